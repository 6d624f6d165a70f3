#pragma once

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QLabel;
class QString;
class QWidget;

namespace qs::ui {

// Fits a top-level window into the available area of the screen it is on
// (shrunk no further than its minimum size) and moves it to the middle of
// that area. Called when the window is shown, once its size is known.
void centreOnScreen(QWidget& window);

// Runs `handler` when the left mouse button is released over `widget`, the
// way a button is clicked; for labels and pictures that act as links.
void onClick(QWidget& widget, std::function<void()> handler);

// Writes the text of the cell being edited in `view` to its model and
// closes the editor, so that what the user is typing counts when a button is
// pressed without the grid losing the focus first (a shortcut, a click that
// does not take the focus).
void commitOpenEditor(QAbstractItemView& view);

// Shows `text` in the label, elided in the middle when the label is too
// narrow for it (then the whole text is the label's tooltip), and again
// whenever the label changes its width.
void setElidedText(QLabel& label, const QString& text);

// Ctrl+Return (and Ctrl+Enter) anywhere in the button's window presses it:
// OK from the keyboard, even inside a grid whose Return edits a cell.
void pressWithCtrlReturn(QAbstractButton& button);

// Return and Enter press the button while it has the focus, as Space does,
// for a button that is no auto-default one (so that Return in the window's
// grid never presses it).
void pressWithReturnWhenFocused(QAbstractButton& button);

// Tab leaves the grid after its last cell and Shift+Tab before its first;
// Ctrl+Tab and Ctrl+Shift+Tab leave it from any cell.
void leaveGridAtEnds(QAbstractItemView& view);

// leaveGridAtEnds, and Return (or Enter) moves down a row as in a
// spreadsheet, taking what is typed in the cell first.
void useSpreadsheetKeys(QAbstractItemView& view);

} // namespace qs::ui
