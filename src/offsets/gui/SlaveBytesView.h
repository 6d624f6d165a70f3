#pragma once

#include <QTableView>

namespace qs {

// A byte grid. Both grids share one delegate, whose commit and close signals
// reach both of them: each grid acts only on its own editors (so
// ui::commitOpenEditor commits the editor of the grid it is given only).
class SlaveBytesView : public QTableView {
    Q_OBJECT

public:
    explicit SlaveBytesView(QWidget* parent = nullptr);

protected:
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool owns(const QWidget* editor) const;
};

} // namespace qs
