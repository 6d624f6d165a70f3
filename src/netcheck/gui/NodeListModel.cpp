#include "netcheck/gui/NodeListModel.h"

#include "common/gui/Text.h"
#include "dnet/SlaveBus.h"

#include <QColor>

namespace qs {
namespace {

const char* const kHeaders[] = { "MAC ID", "Row", "Mnemonic", "NB_IN", "NB_OUT", "Input on bus", "Output on bus",
    "Frames", "Also seen", "Vendor / serial", "Last heard", "Finding" };
constexpr int kColumns = static_cast<int>(std::size(kHeaders));

QString number(const std::optional<std::uint32_t>& value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

void NodeListModel::show(const netcheck::BusWatch& watch, const netcheck::BusComparison& comparison, std::int64_t now)
{
    const BusSlaves slaves = busSlaves(watch.project().rows);
    for (std::size_t mac = 0; mac < netcheck::kMacIds; ++mac) {
        const netcheck::NodeSeen& node = watch.nodes()[mac];
        Line& line = m_lines[mac];
        line = Line {};
        line.cells[0] = QString::number(mac);
        for (const bus::BusSlave& slave : slaves.slaves) {
            if (slave.id != mac)
                continue;
            line.cells[1] = QString::number(slave.row);
            line.cells[2] = ui::qText(watch.project().rows[slave.row - 1].Mnemonic);
            line.cells[3] = QString::number(slave.inputBytes);
            line.cells[4] = QString::number(slave.outputBytes);
            break;
        }
        line.cells[5] = number(node.pollResponseBytes);
        line.cells[6] = number(node.pollCommandBytes);
        line.cells[7] = node.frames ? QString::number(node.frames) : QString();
        QStringList kinds;
        if (node.strobeResponse)
            kinds << QStringLiteral("strobe");
        if (node.changeOfState)
            kinds << QStringLiteral("change of state");
        if (node.explicitMessages)
            kinds << QStringLiteral("explicit");
        if (node.brokenFragments)
            kinds << QStringLiteral("%1 broken fragments").arg(node.brokenFragments);
        line.cells[8] = kinds.join(QStringLiteral(", "));
        if (node.vendorId)
            line.cells[9] = QStringLiteral("%1 / %2").arg(*node.vendorId).arg(*node.serialNumber);
        if (node.heard)
            line.cells[10] = QStringLiteral("%1 s ago").arg(double(now - node.lastHeard) / 1e6, 0, 'f', 1);
        if (mac == watch.project().gatewayMacId) {
            line.state = State::Gateway;
            line.cells[11] = QStringLiteral("the gateway");
        } else if (node.heard) {
            line.state = State::Answers;
        }
    }
    for (const netcheck::Finding& finding : comparison.findings) {
        Line& line = m_lines[finding.macId];
        line.state = State::Finding;
        const QString text = ui::qText(finding.text.substr(finding.text.find(": ") + 2));
        line.cells[11] = line.cells[11].isEmpty() || line.cells[11] == QStringLiteral("the gateway")
            ? text
            : line.cells[11] + QStringLiteral("; ") + text;
    }
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
}

int NodeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(netcheck::kMacIds);
}

int NodeListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant NodeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Line& line = m_lines[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return line.cells[index.column()];
    case Qt::BackgroundRole:
        switch (line.state) {
        case State::Finding:
            return QColor(255, 205, 205);
        case State::Answers:
            return QColor(214, 240, 214);
        case State::Gateway:
            return QColor(214, 228, 248);
        case State::Absent:
            return {};
        }
        return {};
    case Qt::ForegroundRole:
        // The coloured lines keep dark text whatever the palette.
        return line.state == State::Absent ? QVariant() : QVariant(QColor(Qt::black));
    default:
        return {};
    }
}

QVariant NodeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < kColumns)
        return QString::fromLatin1(kHeaders[section]);
    return {};
}

} // namespace qs
