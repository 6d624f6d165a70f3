#pragma once

#include <QStyledItemDelegate>

namespace qs {

// The one editor factory of both byte grids. An Offset cell is edited by
// choosing from its column's choice list in a drop-down list without free
// text, made only while the cell is edited; typing a number jumps to that
// item. A Mnemonic cell takes free text of any length.
class SlaveBytesDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit SlaveBytesDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

} // namespace qs
