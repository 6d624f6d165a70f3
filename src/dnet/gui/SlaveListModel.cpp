/*
 * Presents a SlaveList to Qt's table views and takes cell edits back into it. The views pull
 * texts, colours and fonts through data(), and both reading and writing find a row's text through
 * the one column-to-member mapping in fieldOf(). Single edits arrive through setData(), which
 * stores the text unchecked; whole lists arrive through setRows() or changeRows(), which differ
 * only in the signals they send. The shape of the grid is constant, so no rows or columns are
 * inserted or removed.
 */
#include "dnet/gui/SlaveListModel.h"

#include "common/gui/Text.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace qs {
namespace {

constexpr const char* kHeaders[SlaveListModel::ColumnCount] = { "N", "ID", "N BYTE IN", "N BYTE OUT", "MNEMONIC" };

// Header and "N" cells stand out in bold, like the fixed cells of a grid.
QFont fixedCellFont()
{
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setBold(true);
    return font;
}

// Guards the row access in data() and setData(): isValid() alone says nothing about the upper
// bounds.
bool isValidCell(const QModelIndex& index)
{
    return index.isValid() && index.row() >= 0 && index.row() < static_cast<int>(kSlaveRowCount) && index.column() >= 0
        && index.column() < SlaveListModel::ColumnCount;
}

// The text a column edits; none for "N".
std::string SlaveRow::*fieldOf(int column)
{
    switch (column) {
    case SlaveListModel::IdColumn:
        return &SlaveRow::ID;
    case SlaveListModel::InputCountColumn:
        return &SlaveRow::NB_IN;
    case SlaveListModel::OutputCountColumn:
        return &SlaveRow::NB_OUT;
    case SlaveListModel::MnemonicColumn:
        return &SlaveRow::Mnemonic;
    // Column "N" ends here too. A null member pointer must not be applied to a row, so data()
    // answers "N" before it asks, and setData() tests the result.
    default:
        return nullptr;
    }
}

} // namespace

SlaveListModel::SlaveListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void SlaveListModel::setRows(const SlaveList& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void SlaveListModel::changeRows(const SlaveList& rows)
{
    m_rows = rows;
    // One range from the first to the last cell makes the views fetch all texts again without a
    // reset.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), { Qt::DisplayRole, Qt::EditRole });
}

QString SlaveListModel::columnTitle(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(kHeaders[column]) : QString();
}

int SlaveListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kSlaveRowCount);
}

int SlaveListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SlaveListModel::data(const QModelIndex& index, int role) const
{
    if (!isValidCell(index))
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Derived from the position and not stored: row index 0 shows 1, index 63 shows 64.
        if (column == NumberColumn)
            return QString::number(index.row() + 1);
        return ui::qText(m_rows[static_cast<std::size_t>(index.row())].*fieldOf(column));
    case Qt::BackgroundRole:
        switch (column) {
        case NumberColumn:
            return QGuiApplication::palette().button();
        case IdColumn:
            return QBrush(QColor(0xCE, 0xFF, 0xCE));
        case InputCountColumn:
        case OutputCountColumn:
            return QBrush(QColor(0xFF, 0xFF, 0xD5));
        default:
            return {}; // the window colour
        }
    case Qt::FontRole:
        if (column == NumberColumn)
            return fixedCellFont();
        return {};
    default:
        return {};
    }
}

bool SlaveListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !isValidCell(index))
        return false;
    const auto member = fieldOf(index.column());
    if (member == nullptr)
        return false;
    m_rows[static_cast<std::size_t>(index.row())].*member = ui::coreText(value.toString());
    // Sent even when the new text equals the old one, so a listener that counts changes has to
    // compare for itself.
    Q_EMIT dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    return true;
}

QVariant SlaveListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columnTitle(section);
    if (role == Qt::FontRole)
        return fixedCellFont();
    return {};
}

Qt::ItemFlags SlaveListModel::flags(const QModelIndex& index) const
{
    if (!isValidCell(index))
        return Qt::NoItemFlags;
    // Not selectable, so a selected range holds only cells with a text behind them.
    if (index.column() == NumberColumn)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace qs
