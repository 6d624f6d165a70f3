#pragma once

#include <QTableView>

namespace qs {

// A byte grid. Both grids share one delegate, whose commit and close signals
// reach both of them: each grid acts only on its own editors.
class SlaveBytesView : public QTableView {
    Q_OBJECT

public:
    explicit SlaveBytesView(QWidget* parent = nullptr);

    // Writes the cell being edited to the model and closes its editor, so the
    // text being typed counts as the cell's content.
    void commitOpenEditor();

protected:
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool owns(const QWidget* editor) const;
};

} // namespace qs
