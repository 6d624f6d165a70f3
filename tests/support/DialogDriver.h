#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

#include <gtest/gtest.h>

class QComboBox;
class QTableView;

// Drives a window the way the user does: widgets found by their objectName,
// clicked with the mouse, typed into with keys. Every window test uses these
// instead of a copy of its own.
namespace qs::test {

// The child widget of that objectName and type; without a name, the first
// child of that type. The test fails when there is none (and stops at the
// first use of the missing widget).
template <typename T = QWidget> T& child(const QWidget& window, const char* name = nullptr)
{
    T* found = window.findChild<T*>(name != nullptr ? QString::fromLatin1(name) : QString());
    EXPECT_NE(found, nullptr) << (name != nullptr ? name : T::staticMetaObject.className());
    return *found;
}

// Every child of that type (with `Qt::FindDirectChildrenOnly`, only the
// window's own children).
template <typename T>
QList<T*> children(const QWidget& window, Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    return window.findChildren<T*>(QString(), options);
}

// The pixels between two widgets side by side, `left` before `right`.
inline int horizontalGap(const QWidget& left, const QWidget& right)
{
    return right.mapToGlobal(QPoint()).x() - (left.mapToGlobal(QPoint()).x() + left.width());
}

// A left click on the widget of that objectName (a button, a check box).
void click(const QWidget& window, const char* name);

// A left click on tab `tab` of the tab bar of the page control of that
// objectName.
void clickTab(const QWidget& window, const char* pages, int tab);

// The headless platform leaves a closed dialog as the active window; the
// keys of the dialog in front must reach it.
void activate(QWidget& modal);

// A key pressed where the focus of `window` is.
void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A key pressed as from a keyboard: it goes to the widget with the input
// focus, else to the active window.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Gives `widget` the focus, its window made active first, and presses the
// key there, as the user who works in that widget.
void pressIn(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Keys go where the focus of `window` is at each press, as from a keyboard.
void typeOnKeyboard(QWidget& window, const QString& keys);
// Keys go where the input focus is at each press (else to the active window).
void typeOnKeyboard(const QString& keys);

// Tab (or Shift+Tab) until the widget of that objectName has the input
// focus, as the user does; fails when it never comes. A grid is left with
// Ctrl+Tab (Ctrl+Shift+Tab), since Tab goes from cell to cell there.
void tabTo(const char* name, bool backward = false);

// Clicks into the line edit of that objectName, selects all it holds and
// types over it.
void replaceText(QWidget& window, const char* edit, const QString& text);

// Replaces the text of the line edit of that objectName as the user does:
// click into it, select all, delete, then type `text` into that edit (keys
// that would move the focus elsewhere stay in it).
void typeInto(QWidget& window, const char* edit, const QString& text);

// A left click into a cell of a grid, which must show on screen.
void clickCell(QTableView& view, int row, int column);

// A double click on a cell as the mouse makes it: press, release, then the
// second press that the system reports as a double click, and release.
void doubleClickCell(QTableView& view, int row, int column);

// How typeCell leaves the cell.
enum class CellEnd {
    Return, // Return: the grid takes the text and closes the editor
    StayOpen, // the editor stays open with the text typed
};

// Types into a text cell as the user does: scrolls to it, clicks it, F2,
// replaces what the editor holds with `text`, then ends as `end` says.
void typeCell(QTableView& view, int row, int column, const QString& text, CellEnd end = CellEnd::Return);

// Makes a cell current and opens its editor, a drop-down list (an Offset
// cell): the list, or null when the cell is edited otherwise.
QComboBox* openCellList(QTableView& view, int row, int column);
// Opens the cell's list and types `text`, which picks the item it begins.
void chooseInCell(QTableView& view, int row, int column, const QString& text);

// Drags local files (paths as the file system's bytes) from outside onto
// `target` and drops them there, as a file manager does: true when the
// window took the drop, false when it refused the drag.
bool dropFiles(QWidget& target, const std::vector<std::string>& paths);

// The texts of one column of a grid, top to bottom.
QStringList columnTexts(const QTableView& view, int column);

} // namespace qs::test
