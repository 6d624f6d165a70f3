#pragma once

#include "dnet/SlaveList.h"
#include "offsets/OffsetChoices.h"
#include "offsets/OffsetMap.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>

#include <vector>

namespace qs {

// The choice list of one Offset column, shared by every cell of it and by
// each drop-down editor opened on one. Its items are computed on request.
class OffsetChoiceModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit OffsetChoiceModel(QObject* parent = nullptr);

    void setArraySize(std::int32_t arraySize);
    const OffsetChoices& choices() const { return m_choices; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    OffsetChoices m_choices;
};

// The slave grid: the slave list's four texts as they stand in the file,
// read-only.
class SlaveTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { IdColumn, InputCountColumn, OutputCountColumn, MnemonicColumn, ColumnCount };

    explicit SlaveTableModel(QObject* parent = nullptr);

    // `rows` must outlive their showing; nullptr shows no slave.
    void showRows(const std::vector<SlaveRow>* rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const std::vector<SlaveRow>* m_rows = nullptr;
};

// One byte grid: the input or the output bytes of one slave, read from and
// edited straight in its record, so a slave of 65535 bytes costs the view
// only the rows it paints.
class SlaveBytesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ByteColumn, OffsetColumn, MnemonicColumn, ColumnCount };

    SlaveBytesModel(ByteDirection direction, const OffsetChoiceModel& choices, QObject* parent = nullptr);

    // Shows the bytes of `record` in this direction; nullptr shows none. The
    // record must outlive its showing.
    void showSlave(SlaveOffsets* record);
    // Tells the views that offsets of the shown record were changed in it
    // directly, keeping their current cell and selection.
    void offsetsChanged();
    const OffsetChoiceModel& choices() const { return m_choices; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ByteDirection m_direction;
    const OffsetChoiceModel& m_choices;
    SlaveOffsets* m_record = nullptr;
};

} // namespace qs
