/*
 * Feeds Qt item views straight from borrowed data: a computed list of offset choices, the slave
 * list's rows, and one slave's input or output bytes. The two table models keep a pointer that
 * showRows or showSlave sets, so a null pointer gives zero rows and there is no copy to keep in
 * step. A change of source goes through a model reset, while an edit, or a change made directly in
 * the record, is announced with dataChanged. Strings are converted by ui::qText on the way to the
 * view and by ui::coreText on the way back.
 */
#include "offsets/gui/OffsetModels.h"

#include "common/gui/Text.h"

#include <algorithm>

namespace qs {

OffsetChoiceModel::OffsetChoiceModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void OffsetChoiceModel::setArraySize(std::int32_t arraySize)
{
    // A reset, since another array size may change the number of rows as well as their texts.
    beginResetModel();
    m_choices = OffsetChoices(arraySize);
    endResetModel();
}

int OffsetChoiceModel::rowCount(const QModelIndex& parent) const
{
    // Items of a flat list have no children, so a valid parent must give 0; the table models below
    // answer the same way.
    return parent.isValid() ? 0 : static_cast<int>(m_choices.count());
}

QVariant OffsetChoiceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return ui::qText(m_choices.text(static_cast<std::size_t>(index.row())));
}

SlaveTableModel::SlaveTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void SlaveTableModel::showRows(const std::vector<SlaveRow>* rows)
{
    // The pointer changes between the two calls, so views drop their old indexes before they ask
    // for the new rows. Nothing here watches the vector: after changing it, call showRows again.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int SlaveTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || m_rows == nullptr ? 0 : static_cast<int>(m_rows->size());
}

int SlaveTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SlaveTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || m_rows == nullptr || role != Qt::DisplayRole)
        return {};
    // The row is not checked against the vector, so the vector must not shrink while indexes made
    // for it are in use.
    const SlaveRow& row = (*m_rows)[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case IdColumn:
        return ui::qText(row.ID);
    case InputCountColumn:
        return ui::qText(row.NB_IN);
    case OutputCountColumn:
        return ui::qText(row.NB_OUT);
    case MnemonicColumn:
        return ui::qText(row.Mnemonic);
    default:
        return {};
    }
}

QVariant SlaveTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class numbers a vertical header from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case IdColumn:
        return QStringLiteral("ID");
    case InputCountColumn:
        return QStringLiteral("Num Byte IN");
    case OutputCountColumn:
        return QStringLiteral("Num Byte OUT");
    case MnemonicColumn:
        return QStringLiteral("Mnemonic");
    default:
        return {};
    }
}

// The choice model is kept by reference and must outlive this one. It is not read here, only
// handed on through choices() to the delegate's drop-down list.
SlaveBytesModel::SlaveBytesModel(ByteDirection direction, const OffsetChoiceModel& choices, QObject* parent)
    : QAbstractTableModel(parent)
    , m_direction(direction)
    , m_choices(choices)
{
}

void SlaveBytesModel::showSlave(SlaveOffsets* record)
{
    beginResetModel();
    m_record = record;
    endResetModel();
}

void SlaveBytesModel::offsetsChanged()
{
    const int rows = rowCount();
    // Without rows the last index would be row -1 and invalid, so nothing is sent. With 3 bytes
    // the signal covers rows 0 to 2 of the Offset column alone.
    if (rows > 0)
        Q_EMIT dataChanged(index(0, OffsetColumn), index(rows - 1, OffsetColumn), { Qt::DisplayRole, Qt::EditRole });
}

int SlaveBytesModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_record == nullptr)
        return 0;
    // The count says how many bytes there are; the lists hold one entry each.
    return static_cast<int>(byteCount(*m_record, m_direction));
}

int SlaveBytesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SlaveBytesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The byte number is the row itself, counted from 0, and is stored nowhere.
    if (index.column() == ByteColumn)
        return QString::number(index.row());
    if (m_record == nullptr)
        return {};
    const auto byte = static_cast<std::size_t>(index.row());
    if (index.column() == OffsetColumn)
        return ui::qText(offsetTexts(*m_record, m_direction).text(byte));
    if (index.column() == MnemonicColumn)
        return ui::qText(mnemonicTexts(*m_record, m_direction)[byte]);
    return {};
}

bool SlaveBytesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || m_record == nullptr)
        return false;
    // The row is also the byte's place in both lists of the record.
    const auto byte = static_cast<std::size_t>(index.row());
    // Stored as chosen or typed, never normalised.
    if (index.column() == OffsetColumn)
        offsetTexts(*m_record, m_direction).setText(byte, ui::coreText(value.toString()));
    else if (index.column() == MnemonicColumn)
        mnemonicTexts(*m_record, m_direction).set(byte, ui::coreText(value.toString()));
    else
        return false;
    // Both roles are named because data() gives the same stored text for either.
    Q_EMIT dataChanged(index, index, { Qt::DisplayRole, Qt::EditRole });
    return true;
}

Qt::ItemFlags SlaveBytesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The Byte column is derived from the row, so there is nothing to edit; setData refuses it
    // too.
    return index.column() == ByteColumn ? flags : flags | Qt::ItemIsEditable;
}

QVariant SlaveBytesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ByteColumn:
        return QStringLiteral("Byte");
    case OffsetColumn:
        return QStringLiteral("Offset");
    case MnemonicColumn:
        return QStringLiteral("Mnemonic");
    default:
        return {};
    }
}

} // namespace qs
