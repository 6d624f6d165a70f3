#include "common/gui/GridClipboard.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <algorithm>
#include <climits>

namespace qs::ui {

QString tabSeparatedText(const QAbstractItemView& view)
{
    const QAbstractItemModel* model = view.model();
    if (!model)
        return {};
    QModelIndexList cells = view.selectionModel() ? view.selectionModel()->selectedIndexes() : QModelIndexList {};
    if (cells.isEmpty() && view.currentIndex().isValid())
        cells.append(view.currentIndex());
    if (cells.isEmpty())
        return {};
    int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
    for (const QModelIndex& cell : cells) {
        top = std::min(top, cell.row());
        bottom = std::max(bottom, cell.row());
        left = std::min(left, cell.column());
        right = std::max(right, cell.column());
    }
    const int width = right - left + 1;
    QList<QStringList> rows(bottom - top + 1, QStringList(width));
    for (const QModelIndex& cell : cells)
        rows[cell.row() - top][cell.column() - left] = model->data(cell, Qt::DisplayRole).toString();
    QString text;
    for (const QStringList& row : rows)
        text += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
    return text;
}

QList<QStringList> tabSeparatedCells(const QString& text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (lines.endsWith(QLatin1Char('\n')))
        lines.chop(1);
    QList<QStringList> cells;
    if (lines.isEmpty() && text.isEmpty())
        return cells;
    for (const QString& line : lines.split(QLatin1Char('\n')))
        cells.append(line.split(QLatin1Char('\t')));
    return cells;
}

QString pasteCells(QAbstractItemModel& model, const QModelIndex& at, const QList<QStringList>& cells,
    const CellName& cellName, const PasteCheck& check)
{
    if (!at.isValid())
        return QStringLiteral("Nothing was pasted: choose the cell where the pasted cells begin.");
    const auto refused = [&](int row, int column, const QString& why) {
        return QStringLiteral("Nothing was pasted: %1 %2.").arg(cellName(row, column), why);
    };
    for (int r = 0; r < cells.size(); ++r) {
        for (int c = 0; c < cells[r].size(); ++c) {
            const int row = at.row() + r;
            const int column = at.column() + c;
            if (column >= model.columnCount()) {
                return QStringLiteral("Nothing was pasted: the cells go past %1, the last column.")
                    .arg(cellName(row, model.columnCount() - 1));
            }
            if (row >= model.rowCount())
                return refused(row, column, QStringLiteral("lies beyond the grid"));
            const QModelIndex index = model.index(row, column);
            if (!model.flags(index).testFlag(Qt::ItemIsEditable)) {
                if (model.data(index, Qt::DisplayRole).toString() != cells[r][c])
                    return refused(row, column, QStringLiteral("cannot be edited"));
                continue;
            }
            if (check) {
                if (const QString why = check(row, column, cells[r][c]); !why.isEmpty())
                    return refused(row, column, why);
            }
        }
    }
    for (int r = 0; r < cells.size(); ++r) {
        for (int c = 0; c < cells[r].size(); ++c) {
            const QModelIndex index = model.index(at.row() + r, at.column() + c);
            if (model.flags(index).testFlag(Qt::ItemIsEditable))
                model.setData(index, cells[r][c]);
        }
    }
    return {};
}

} // namespace qs::ui
