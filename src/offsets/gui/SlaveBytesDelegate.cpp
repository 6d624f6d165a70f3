#include "offsets/gui/SlaveBytesDelegate.h"

#include "common/gui/Text.h"
#include "offsets/gui/OffsetModels.h"

#include <QComboBox>
#include <QLineEdit>

#include <limits>

namespace qs {
namespace {

const SlaveBytesModel* bytesModel(const QModelIndex& index)
{
    return qobject_cast<const SlaveBytesModel*>(index.model());
}

} // namespace

SlaveBytesDelegate::SlaveBytesDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QWidget* SlaveBytesDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SlaveBytesModel* model = bytesModel(index);
    if (model == nullptr)
        return QStyledItemDelegate::createEditor(parent, option, index);

    if (index.column() == SlaveBytesModel::OffsetColumn) {
        auto* list = new QComboBox(parent);
        list->setEditable(false);
        // Sizing to the contents would measure every item of a long list.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setModel(const_cast<OffsetChoiceModel*>(&model->choices()));
        // A choice counts at once, so it is kept however the editor is left.
        auto* self = const_cast<SlaveBytesDelegate*>(this); // createEditor is const, commitData is not
        connect(list, &QComboBox::activated, self, [self, list] { Q_EMIT self->commitData(list); });
        return list;
    }
    if (index.column() == SlaveBytesModel::MnemonicColumn) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setMaxLength(std::numeric_limits<int>::max()); // any length, not QLineEdit's 32767
        return edit;
    }
    return nullptr;
}

void SlaveBytesDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        const SlaveBytesModel* model = bytesModel(index);
        const auto item = model != nullptr ? model->choices().choices().find(ui::coreText(text)) : std::nullopt;
        if (item) {
            list->setCurrentIndex(static_cast<int>(*item));
        } else {
            // A stored offset the list does not offer ("450" after the array
            // shrank) is shown as it is and kept unless another is chosen.
            list->setCurrentIndex(-1);
            list->setPlaceholderText(text);
        }
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void SlaveBytesDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        if (list->currentIndex() >= 0 && list->currentText() != index.data(Qt::EditRole).toString())
            model->setData(index, list->currentText(), Qt::EditRole);
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace qs
