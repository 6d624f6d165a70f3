#include "offsets/gui/SlaveBytesView.h"

namespace qs {

SlaveBytesView::SlaveBytesView(QWidget* parent)
    : QTableView(parent)
{
}

bool SlaveBytesView::owns(const QWidget* editor) const
{
    // Editors are made on the viewport of the grid that edits.
    return editor != nullptr && editor->parentWidget() == viewport();
}

void SlaveBytesView::commitData(QWidget* editor)
{
    if (owns(editor))
        QTableView::commitData(editor);
}

void SlaveBytesView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (owns(editor))
        QTableView::closeEditor(editor, hint);
}

} // namespace qs
