#pragma once

#include "dnet/SlaveList.h"

#include <QAbstractTableModel>

namespace qs {

// The 64 rows of a SlaveList as the DeviceNet Network grid shows them: the
// row number in the read-only column "N", then the four texts, each editable
// as free text.
class SlaveListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NumberColumn, IdColumn, InputCountColumn, OutputCountColumn, MnemonicColumn, ColumnCount };

    explicit SlaveListModel(QObject* parent = nullptr);

    const SlaveList& rows() const { return m_rows; }
    void setRows(const SlaveList& rows);
    // The same for an edit of the rows shown (undo): the views keep their
    // current cell and selection.
    void changeRows(const SlaveList& rows);
    // "ID", "N BYTE IN", … as the header shows it.
    static QString columnTitle(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    SlaveList m_rows;
};

} // namespace qs
