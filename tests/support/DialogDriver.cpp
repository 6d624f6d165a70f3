/*
 * Imitates a user's mouse, keyboard and file drops on Qt widgets, mostly found by object name. The
 * key helpers differ in where keys go: some look up the focused widget again for each key and so
 * follow a moving focus, others keep sending to one fixed widget. The cell helpers work through
 * the view's viewport and the editor it opens for an index. A failed ASSERT returns only from the
 * helper it stands in, so the calling test carries on with a recorded failure.
 */
#include "DialogDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QUrl>

namespace qs::test {

// Looks for a plain QWidget, so the name alone decides and any widget class will do. The click
// lands in the widget's centre.
void click(const QWidget& window, const char* name)
{
    auto* target = window.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(target, nullptr) << name;
    QTest::mouseClick(target, Qt::LeftButton);
}

void clickTab(const QWidget& window, const char* pages, int tab)
{
    QTabBar* bar = child<QTabWidget>(window, pages).tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
}

// Activation may take effect only after events have been processed. Until then
// QApplication::focusWidget() need not lie in this window, and keys sent by focus could go
// elsewhere.
void activate(QWidget& modal)
{
    modal.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&modal] { return QApplication::activeWindow() == &modal; }));
}

namespace {

// Where a key goes: the widget with the input focus, else the active window.
QWidget* keyTarget()
{
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus : QApplication::activeWindow();
}

} // namespace

// Uses the window's own focus widget, which it remembers even while it is not the active window;
// the overload without a window depends on the application's focus.
void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = window.focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = keyTarget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

void pressIn(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    widget.window()->activateWindow();
    widget.setFocus();
    QTest::keyClick(&widget, key, modifiers);
}

// The focus is read again for each key, because a key may move it: the next character then goes to
// the new widget, as on a real keyboard. Characters outside Latin-1 turn into 0, so keep to
// Latin-1 text.
void typeOnKeyboard(QWidget& window, const QString& keys)
{
    for (const QChar key : keys) {
        QWidget* focus = window.focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key.toLatin1());
    }
}

void typeOnKeyboard(const QString& keys)
{
    for (const QChar key : keys) {
        QWidget* target = keyTarget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key.toLatin1());
    }
}

void tabTo(const char* name, bool backward)
{
    // The focus is checked before each press, so a target up to 39 presses away is found and one
    // already focused needs none. The limit ends the loop when the focus cycles without meeting
    // the name.
    for (int presses = 0; presses < 40; ++presses) {
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && focus->objectName() == QString::fromLatin1(name))
            return;
        Qt::KeyboardModifiers modifiers = backward ? Qt::ShiftModifier : Qt::NoModifier;
        // An item view can use plain Tab to move between its cells, which would keep the focus
        // inside it; Ctrl is added to get out.
        if (qobject_cast<QAbstractItemView*>(focus) != nullptr)
            modifiers |= Qt::ControlModifier;
        press(backward ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
    }
    FAIL() << "Tab never reached " << name;
}

// Ctrl+A selects the old text so that the first typed character replaces it. An empty text
// therefore sends no key and leaves the old content selected; typeInto deletes first and can clear
// a field.
void replaceText(QWidget& window, const char* edit, const QString& text)
{
    auto* target = window.findChild<QLineEdit*>(QString::fromLatin1(edit));
    ASSERT_NE(target, nullptr) << edit;
    QTest::mouseClick(target, Qt::LeftButton);
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    typeOnKeyboard(window, text);
}

void typeInto(QWidget& window, const char* edit, const QString& text)
{
    auto* target = window.findChild<QLineEdit*>(QString::fromLatin1(edit));
    ASSERT_NE(target, nullptr) << edit;
    QTest::mouseClick(target, Qt::LeftButton);
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    QTest::keyClicks(target, text);
    // Catches characters that a validator, input mask or length limit kept out of the field.
    ASSERT_EQ(target->text(), text);
}

void clickCell(QTableView& view, int row, int column)
{
    const QModelIndex index = view.model()->index(row, column);
    // Scrolling comes first because visualRect depends on the scroll position. Its result is in
    // viewport coordinates, hence the click on the viewport and not on the view.
    view.scrollTo(index);
    const QRect cell = view.visualRect(index);
    ASSERT_TRUE(view.viewport()->rect().contains(cell.center())) << row << ',' << column;
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

void doubleClickCell(QTableView& view, int row, int column)
{
    const QModelIndex index = view.model()->index(row, column);
    view.scrollTo(index);
    const QPoint centre = view.visualRect(index).center();
    ASSERT_TRUE(view.viewport()->rect().contains(centre)) << row << ',' << column;
    // A double-click follows a complete first click and ends with a release, so both are sent
    // around mouseDClick.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

void typeCell(QTableView& view, int row, int column, const QString& text, CellEnd end)
{
    const QModelIndex index = view.model()->index(row, column);
    clickCell(view, row, column);
    // F2 edits the current cell, so the click must have made this one current.
    ASSERT_EQ(view.currentIndex(), index);
    QTest::keyClick(&view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(view.indexWidget(index));
    ASSERT_NE(editor, nullptr) << row << ',' << column;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
    // Leaves the editor open with its text not yet committed, for tests that look at that state.
    if (end == CellEnd::StayOpen)
        return;
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate takes the text once the key has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.indexWidget(index) == nullptr; }));
}

// Returns null if no editor opened or if it is not a combo box; callers must check.
QComboBox* openCellList(QTableView& view, int row, int column)
{
    const QModelIndex index = view.model()->index(row, column);
    view.setCurrentIndex(index);
    view.edit(index);
    return qobject_cast<QComboBox*>(view.indexWidget(index));
}

// Typing into a combo box that is not editable selects the entry starting with those characters.
// No key is sent to commit or close the list.
void chooseInCell(QTableView& view, int row, int column, const QString& text)
{
    QComboBox* list = openCellList(view, row, column);
    ASSERT_NE(list, nullptr) << row << ',' << column;
    QTest::keyClicks(list, text);
}

// Sends enter, move and drop in the order of a real drag and stops at the first one refused, so
// false means that the target declined at some stage.
bool dropFiles(QWidget& target, const std::vector<std::string>& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        // Percent-encoded bytes, as a file manager sends a name that is not UTF-8.
        urls << QUrl(
            QStringLiteral("file://") + QString::fromLatin1(QByteArray::fromStdString(path).toPercentEncoding("/")),
            QUrl::StrictMode);
    }
    data.setUrls(urls);
    const QPoint centre = target.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

// Reads the model's display text, not the painted cells, so text in an editor that is still open
// does not count.
QStringList columnTexts(const QTableView& view, int column)
{
    QStringList texts;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        texts << view.model()->index(row, column).data().toString();
    return texts;
}

} // namespace qs::test
