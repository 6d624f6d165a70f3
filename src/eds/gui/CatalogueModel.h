#pragma once

#include "eds/Catalogue.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

namespace qs {

// The device catalogue as the picker lists it, one row per entry that
// passes the filter (eds::matchesFilter), sortable by any column.
class CatalogueModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        VendorColumn,
        ProductColumn,
        RevisionColumn,
        InputColumn,
        OutputColumn,
        ConnectionColumn,
        ColumnCount
    };

    explicit CatalogueModel(QObject* parent = nullptr);

    void setEntries(std::vector<eds::CatalogueEntry> entries);
    void setFilter(const std::string& filter);
    std::size_t entryCount() const { return m_entries.size(); }
    // The entry shown in `row`; null for a row that is not shown.
    const eds::CatalogueEntry* entry(int row) const;
    // The row that shows the entry of that file, -1 when none does.
    int rowOfFile(const std::string& fileName) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void applyFilterAndOrder();

    std::vector<eds::CatalogueEntry> m_entries;
    std::vector<std::size_t> m_shown; // indexes into m_entries, in the order shown
    std::string m_filter;
    int m_sortColumn = ProductColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace qs
