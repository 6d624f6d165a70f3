#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QModelIndex;

namespace qs::ui {

// Copy and paste in a grid, in the form spreadsheets put on the clipboard:
// one line per row, each ended by a line break, the cells of a row separated
// by tabs.

// The selected cells, as the rectangle that holds them all (a cell inside
// it that is not selected gives an empty text); the current cell when none
// is selected; empty without either.
QString tabSeparatedText(const QAbstractItemView& view);

// The rows of cells of such a text. Lines may end in CR LF, LF or CR; the
// break after the last line ends it and starts no row.
QList<QStringList> tabSeparatedCells(const QString& text);

// Why the cell at `row`, `column` (which may lie outside the grid) cannot
// take `text`, or an empty string when it can.
using PasteCheck = std::function<QString(int row, int column, const QString& text)>;
// How messages name a cell: "row 3, ID".
using CellName = std::function<QString(int row, int column)>;

// Pastes `cells` with their first cell at `at`, all or nothing: every cell
// is checked first: inside the grid, editable (a read-only cell passes when
// it already shows its text, such as a row number copied with its row), and
// by `check`. Returns the first refusal, naming its cell; empty when the
// cells were written.
QString pasteCells(QAbstractItemModel& model, const QModelIndex& at, const QList<QStringList>& cells,
    const CellName& cellName, const PasteCheck& check = {});

} // namespace qs::ui
