/*
 * Lists catalogue entries as a flat table without moving them: m_entries keeps the order it was
 * given, and m_shown holds the indexes of the entries that pass the filter, sorted. setEntries,
 * setFilter and sort store their input, then rebuild m_shown through applyFilterAndOrder inside a
 * model reset. Reads by row go through m_shown, so a row number holds until the next such reset,
 * while a pointer from entry() stays good until setEntries.
 */
#include "eds/gui/CatalogueModel.h"

#include "common/gui/Text.h"

#include <algorithm>
#include <tuple>

namespace qs {
namespace {

QString revisionText(const eds::Identity& identity)
{
    return QStringLiteral("%1.%2").arg(identity.MajRev).arg(identity.MinRev);
}

// What a column sorts by: numbers as numbers, a revision by its parts.
QVariant sortKey(const eds::CatalogueEntry& entry, int column)
{
    switch (column) {
    case CatalogueModel::VendorColumn:
        // Folded case puts "alpha" before "Beta", which plain character order would reverse.
        return ui::qText(entry.identity.VendName).toCaseFolded();
    case CatalogueModel::ProductColumn:
        return ui::qText(entry.identity.ProdName).toCaseFolded();
    case CatalogueModel::RevisionColumn:
        // The major part goes above the lower 32 bits, so 1.10 sorts after 1.9 and 2.0 after both;
        // as text, 1.10 would come before 1.9.
        return static_cast<qulonglong>(entry.identity.MajRev) << 32 | entry.identity.MinRev;
    case CatalogueModel::InputColumn:
        return entry.counts.input;
    case CatalogueModel::OutputColumn:
        return entry.counts.output;
    case CatalogueModel::ConnectionColumn:
        return QString::fromLatin1(eds::connectionName(entry.counts.connection));
    default:
        return {};
    }
}

} // namespace

CatalogueModel::CatalogueModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void CatalogueModel::setEntries(std::vector<eds::CatalogueEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    applyFilterAndOrder();
    endResetModel();
}

void CatalogueModel::setFilter(const std::string& filter)
{
    beginResetModel();
    m_filter = filter;
    applyFilterAndOrder();
    endResetModel();
}

// An invalid QModelIndex has row -1 and gets null here, so data() and the picker can pass a row on
// unchecked.
const eds::CatalogueEntry* CatalogueModel::entry(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_shown.size())
        return nullptr;
    return &m_entries[m_shown[static_cast<std::size_t>(row)]];
}

// The name must match exactly, and an entry hidden by the filter counts as not found; the picker
// uses that to decide whether to clear the filter.
int CatalogueModel::rowOfFile(const std::string& fileName) const
{
    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        if (m_entries[m_shown[row]].fileName == fileName)
            return static_cast<int>(row);
    }
    return -1;
}

int CatalogueModel::rowCount(const QModelIndex& parent) const
{
    // Qt asks with a valid parent for the children of a cell; a flat table has none.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int CatalogueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CatalogueModel::data(const QModelIndex& index, int role) const
{
    const eds::CatalogueEntry* shown = entry(index.row());
    if (shown == nullptr)
        return {};
    const eds::Identity& id = shown->identity;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case VendorColumn:
            return ui::qText(id.VendName);
        case ProductColumn:
            return ui::qText(id.ProdName);
        case RevisionColumn:
            return revisionText(id);
        case InputColumn:
            return shown->counts.input;
        case OutputColumn:
            return shown->counts.output;
        case ConnectionColumn:
            return QString::fromLatin1(eds::connectionName(shown->counts.connection));
        default:
            return {};
        }
    case Qt::ToolTipRole:
        return QStringLiteral("%1\nCatalog number: %2\nProduct code: %3\nVendor code: %4\nFile: %5")
            .arg(ui::qText(id.ProdName), ui::qText(id.Catalog))
            .arg(id.ProdCode)
            .arg(id.VendCode)
            .arg(ui::qPath(shown->fileName));
    case Qt::TextAlignmentRole:
        // Byte counts line up on the right; the empty QVariant leaves the other columns to the
        // view's default.
        return index.column() == InputColumn || index.column() == OutputColumn
            ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
            : QVariant();
    default:
        return {};
    }
}

QVariant CatalogueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class numbers the rows of a vertical header from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case VendorColumn:
        return QStringLiteral("Vendor");
    case ProductColumn:
        return QStringLiteral("Product");
    case RevisionColumn:
        return QStringLiteral("Revision");
    case InputColumn:
        return QStringLiteral("Input bytes");
    case OutputColumn:
        return QStringLiteral("Output bytes");
    case ConnectionColumn:
        return QStringLiteral("Connection");
    default:
        return {};
    }
}

void CatalogueModel::sort(int column, Qt::SortOrder order)
{
    // A header without a sorted column passes -1, which leaves the order as it is. The check also
    // keeps sortKey out of its default branch.
    if (column < 0 || column >= ColumnCount)
        return;
    // The picker sets the current entry again afterwards.
    beginResetModel();
    m_sortColumn = column;
    m_sortOrder = order;
    applyFilterAndOrder();
    endResetModel();
}

// Must run between beginResetModel and endResetModel, as it replaces the row mapping that views
// rely on.
void CatalogueModel::applyFilterAndOrder()
{
    m_shown.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (eds::matchesFilter(m_entries[i], m_filter))
            m_shown.push_back(i);
    }
    const auto less = [this](std::size_t a, std::size_t b) {
        const QVariant keyA = sortKey(m_entries[a], m_sortColumn);
        const QVariant keyB = sortKey(m_entries[b], m_sortColumn);
        const QPartialOrdering order = QVariant::compare(keyA, keyB);
        // The direction applies to the chosen column alone: entries of the same vendor still run
        // upwards by product when the vendors are sorted in descending order.
        if (order != QPartialOrdering::Equivalent)
            return m_sortOrder == Qt::AscendingOrder ? order == QPartialOrdering::Less
                                                     : order == QPartialOrdering::Greater;
        // Ties by product, then by revision, newest last: a stable, readable order.
        const eds::Identity& x = m_entries[a].identity;
        const eds::Identity& y = m_entries[b].identity;
        return std::tie(x.ProdName, x.MajRev, x.MinRev, m_entries[a].fileName)
            < std::tie(y.ProdName, y.MajRev, y.MinRev, m_entries[b].fileName);
    };
    std::sort(m_shown.begin(), m_shown.end(), less);
}

} // namespace qs
