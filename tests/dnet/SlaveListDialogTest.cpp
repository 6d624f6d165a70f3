/*
 * Works the DeviceNet Network dialog with clicks, keys and the clipboard, and checks the grid, the
 * messages and the file that OK writes. The fixture keeps one SlaveListDialog for a whole test,
 * and show() opens it again after it was closed, which is how the tests see what an opening
 * reloads. cell() and rowAt() read the grid's model, while saved() reads the file back through
 * loadSlaveList(). Messages are collected in m_messages, where a question is answered with "Go
 * back" until answerWith() sets another answer; tests clear the list before they count again.
 */
#include "DialogDriver.h"
#include "DialogTest.h"
#include "GuiTestSupport.h"
#include "ProjectXml.h"

#include "dnet/SlaveList.h"
#include "dnet/gui/SlaveListDialog.h"
#include "workspace/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

namespace qs {
namespace {

using test::click;
using test::SlaveListXml;

// The values are the model's column indexes, so their order must follow the grid; N is the
// read-only row number.
enum Column { N, ID, NB_IN, NB_OUT, MNEMONIC };

class SlaveListDialogTest : public test::DialogTest {
protected:
    // Asks the workspace at each call, so the path follows a change of project within a test.
    const std::string& file() const { return m_workspace.DNetFile; }
    QTableView* grid() const { return &test::child<QTableView>(m_dialog, "ASG"); }
    QPushButton* button(const char* name) const { return &test::child<QPushButton>(m_dialog, name); }
    // Row numbers count from 1, as the column "N" shows them.
    QModelIndex index(int row, int column) const { return grid()->model()->index(row - 1, column); }
    // Gives the text held by the model. What is typed in an editor that is still open does not
    // show up here.
    QString cell(int row, int column) const { return index(row, column).data().toString(); }

    void show()
    {
        // open() returns at once where exec() would block, so the test can go on to work the
        // dialog. Key presses and focus need an active window, hence the wait; if it fails,
        // ASSERT_TRUE leaves only this helper and not the test.
        m_dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dialog));
    }
    // Types into a cell as the user does, and Return unless the editor is to stay open.
    void typeCell(int row, int column, const QString& text, bool finish = true)
    {
        // Rows count from 1 in these tests but from 0 in test::typeCell().
        test::typeCell(*grid(), row - 1, column, text, finish ? test::CellEnd::Return : test::CellEnd::StayOpen);
    }
    // Finishes each of the four cells with Return, so no editor is open afterwards. Without a
    // mnemonic argument that cell is given an empty text, which also wipes an earlier one.
    void typeRow(int row, const char* id, const char* in, const char* out, const char* mnemonic = "")
    {
        typeCell(row, ID, QString::fromUtf8(id));
        typeCell(row, NB_IN, QString::fromUtf8(in));
        typeCell(row, NB_OUT, QString::fromUtf8(out));
        typeCell(row, MNEMONIC, QString::fromUtf8(mnemonic));
    }
    SlaveList saved() const
    {
        // Goes through the program's own loader. EXPECT_FALSE is used because the ASSERT macros
        // can't stand in a function that returns a value.
        const SlaveListLoad loaded = loadSlaveList(file());
        EXPECT_FALSE(loaded.error);
        return loaded.rows;
    }

    // The row as the grid shows it, in the form of a SlaveRow, to be compared with what saved()
    // finds in the file.
    SlaveRow rowAt(int row) const
    {
        return { cell(row, ID).toStdString(), cell(row, NB_IN).toStdString(), cell(row, NB_OUT).toStdString(),
            cell(row, MNEMONIC).toStdString() };
    }

    // The workspace belongs to the base class, which is constructed first, so the dialog can take
    // it here.
    SlaveListDialog m_dialog { m_workspace };
};

TEST_F(SlaveListDialogTest, HasItsCaptionLookAndButtons)
{
    show();
    EXPECT_EQ(m_dialog.objectName(), QStringLiteral("FDNet"));
    EXPECT_EQ(m_dialog.windowTitle(), QStringLiteral("DeviceNet Network"));
    EXPECT_EQ(m_dialog.size(), QSize(625, 554));
    EXPECT_EQ(m_dialog.palette().color(QPalette::Window), QColor(0xF8, 0xF7, 0xED));
    EXPECT_EQ(m_dialog.font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(m_dialog.font().pointSize(), 8);
    EXPECT_EQ(button("bitbtn1")->text(), QStringLiteral("OK"));
    EXPECT_EQ(button("bitbtn2")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(button("bitbtn1")->geometry(), QRect(12, 10, 93, 23));
    EXPECT_EQ(button("bitbtn2")->geometry(), QRect(116, 10, 93, 23));

    // The grid fills the window above the 39-pixel button panel, and follows its size.
    const QWidget* panel = button("bitbtn1")->parentWidget();
    // The last size is smaller than the one the dialog opens with, so shrinking is covered as well
    // as growing.
    for (const QSize size : { QSize(625, 554), QSize(800, 600), QSize(500, 300) }) {
        m_dialog.resize(size);
        EXPECT_EQ(m_dialog.size(), size); // resizable
        // At 800 by 600 the panel starts at y = 561 and the grid above it is 561 pixels high, so
        // the two meet without a gap or an overlap.
        EXPECT_EQ(panel->geometry(), QRect(0, size.height() - 39, size.width(), 39));
        EXPECT_EQ(grid()->geometry(), QRect(0, 0, size.width(), size.height() - 39));
    }
}

TEST_F(SlaveListDialogTest, GridHasItsColumnsRowsAndColours)
{
    show();
    QTableView& view = *grid();
    const QAbstractItemModel& model = *view.model();
    // The loops below index up to row 64 and column 4, so the test stops here if the model is
    // smaller.
    ASSERT_EQ(model.rowCount(), 64);
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_FALSE(view.verticalHeader()->isVisible()); // "N" is the first column
    EXPECT_FALSE(view.isSortingEnabled());

    struct ColumnLook {
        const char* header;
        int width;
        // For a column without a colour the model has to return an invalid QVariant as its
        // background, not a brush in the window colour.
        QVariant colour; // invalid: the window colour
    };
    const ColumnLook columns[] = {
        { "N", 45, {} },
        { "ID", 65, QColor(0xCE, 0xFF, 0xCE) },
        { "N BYTE IN", 75, QColor(0xFF, 0xFF, 0xD5) },
        { "N BYTE OUT", 75, QColor(0xFF, 0xFF, 0xD5) },
        { "MNEMONIC", 255, {} },
    };
    for (int column = 0; column < 5; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), QString::fromLatin1(columns[column].header));
        const auto headerFont = model.headerData(column, Qt::Horizontal, Qt::FontRole).value<QFont>();
        EXPECT_EQ(headerFont.family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(headerFont.pointSize(), 8);
        EXPECT_TRUE(headerFont.bold());
        EXPECT_EQ(view.columnWidth(column), columns[column].width);
        // Column N is left out because it isn't editable; its flags and font are checked after the
        // loops.
        if (column > N) {
            EXPECT_EQ(index(1, column).data(Qt::BackgroundRole),
                columns[column].colour.isValid() ? QVariant(QBrush(columns[column].colour.value<QColor>()))
                                                 : QVariant());
            // Tried on the last row, while the background is read from the first.
            EXPECT_TRUE(model.flags(index(64, column)).testFlag(Qt::ItemIsEditable));
        }
    }
    for (int row = 1; row <= 64; ++row) {
        EXPECT_EQ(cell(row, N), QString::number(row));
        // rowHeight() counts from 0, unlike cell().
        EXPECT_EQ(view.rowHeight(row - 1), 21);
    }
    EXPECT_EQ(view.horizontalHeader()->height(), 21);
    EXPECT_FALSE(model.flags(index(1, N)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.flags(index(1, N)).testFlag(Qt::ItemIsSelectable));
    // The model itself has to refuse the change, since setData() can be called without asking
    // flags() first.
    EXPECT_FALSE(view.model()->setData(index(1, N), QStringLiteral("9")));
    EXPECT_TRUE(index(1, N).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(view.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(view.font().pointSize(), 8);
    EXPECT_EQ(view.palette().color(QPalette::Active, QPalette::Highlight), QColor(0xB6, 0xCA, 0xEA));
    // The same colour for the inactive group keeps the selection looking alike when the window is
    // not the active one.
    EXPECT_EQ(view.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(0xB6, 0xCA, 0xEA));
}

TEST_F(SlaveListDialogTest, AnEmptyProjectSavesTheEmptyRootAtOnce)
{
    show();
    // All 64 rows are there from the start, and a project without a file shows them empty, with no
    // error.
    for (int row = 1; row <= 64; ++row)
        ASSERT_TRUE(cell(row, ID).isEmpty() && cell(row, MNEMONIC).isEmpty());
    click(m_dialog, "bitbtn1");
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    pugi::xml_document written;
    ASSERT_TRUE(written.load_file(file().c_str()));
    EXPECT_STREQ(written.document_element().name(), "DNET_Net");
    // OK with no rows still writes a file, which holds the root and nothing in it.
    EXPECT_TRUE(written.document_element().first_child().empty());
}

TEST_F(SlaveListDialogTest, RowsAfterAGapAreDroppedOnlyWhenTheUserConfirms)
{
    show();
    typeRow(1, "1", "2", "3", "first");
    typeRow(2, "2", "0", "0");
    // Row 3 is left empty on purpose: its empty ID ends the rows in use, so row 4 is the one that
    // would be lost.
    typeRow(4, "4", "1", "1", "after the gap");

    click(m_dialog, "bitbtn1"); // the capture answers like the box's default: go back
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Question);
    EXPECT_EQ(m_messages.messages()[0].text, QStringLiteral("Row 4 comes after an empty ID and will not be saved."));
    EXPECT_TRUE(m_dialog.isVisible());
    // There was no file before, so its absence shows that going back wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(cell(4, MNEMONIC), QStringLiteral("after the gap"));

    // Clearing makes the next count that of the second press alone.
    m_messages.clear();
    m_messages.answerWith(ui::Answer::Confirm);
    click(m_dialog, "bitbtn1");
    EXPECT_EQ(m_messages.messages().size(), 1u);
    EXPECT_FALSE(m_dialog.isVisible());
    pugi::xml_document written;
    ASSERT_TRUE(written.load_file(file().c_str()));
    // Counts the child nodes of the root: rows 1 and 2 only, with no trace of the empty row 3.
    EXPECT_EQ(std::distance(written.document_element().begin(), written.document_element().end()), 2);
    const SlaveList rows = saved();
    EXPECT_EQ(rows[0], (SlaveRow { "1", "2", "3", "first" }));
    EXPECT_EQ(rows[1], (SlaveRow { "2", "0", "0", "" }));

    // Opening again reloads the file, so the dropped row must not linger in the grid from the last
    // time.
    show(); // row 4 is gone
    EXPECT_EQ(cell(2, ID), QStringLiteral("2"));
    EXPECT_TRUE(cell(4, ID).isEmpty());
    EXPECT_TRUE(cell(4, MNEMONIC).isEmpty());
}

TEST_F(SlaveListDialogTest, ACheckFailureInRow64ShowsItsMessageAndSavesNothing)
{
    SlaveListXml list;
    // Rows 1 to 63 take the IDs 0 to 62, which leaves 63 as the only free one for row 64.
    for (int row = 1; row <= 63; ++row)
        list.row({ std::to_string(row - 1), "1", "1", "" });
    const std::string stored = list.text();
    test::writeFile(file(), stored);
    show();
    EXPECT_EQ(cell(63, ID), QStringLiteral("62"));
    // 70 lies above the highest ID, 63, and stands in the last row, so the check has to run
    // through to the end of the list.
    typeRow(64, "70", "1", "1");
    click(m_dialog, "bitbtn1");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
    EXPECT_EQ(m_messages.messages()[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(m_messages.messages()[0].text, QStringLiteral("Error in row 64!! ID must be 0 or 63. "));
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(cell(64, ID), QStringLiteral("70"));
    // The stored file must be byte for byte as before: the check comes before anything is written.
    EXPECT_EQ(test::readFile(file()), stored);

    // Corrected, all 64 rows are saved.
    m_messages.clear();
    typeCell(64, ID, QStringLiteral("63"));
    click(m_dialog, "bitbtn1");
    EXPECT_TRUE(m_messages.messages().empty());
    // The list counts from 0, so index 63 is row 64.
    EXPECT_EQ(saved()[63], (SlaveRow { "63", "1", "1", "" }));
}

TEST_F(SlaveListDialogTest, TheCellStillBeingTypedCountsOnOk)
{
    show();
    typeCell(1, ID, QStringLiteral("7"));
    typeCell(1, NB_IN, QStringLiteral("1"));
    typeCell(1, NB_OUT, QStringLiteral("2"));
    // The last argument leaves the editor open, so this text has not reached the model when OK is
    // clicked.
    typeCell(1, MNEMONIC, QStringLiteral("typed, not yet entered"), false);
    ASSERT_TRUE(cell(1, MNEMONIC).isEmpty()); // still only in the editor
    click(m_dialog, "bitbtn1");
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(saved()[0], (SlaveRow { "7", "1", "2", "typed, not yet entered" }));

    // Also when OK is pressed without taking the focus from the cell (an
    // accessibility tool, a shortcut), and a check failure there is found.
    show();
    typeCell(1, NB_OUT, QStringLiteral("65536"), false);
    // Calling click() on the button sends no mouse event and moves no focus, so the editor isn't
    // closed by losing it; the dialog has to fetch the text itself. 65536 is one above the highest
    // count, so the message proves that the text was both taken and checked.
    button("bitbtn1")->click();
    EXPECT_EQ(m_messages.texts(),
        std::vector<QString> { QStringLiteral("Error in row 1!! Number Byte OUT must be 0 or 65535. ") });
    EXPECT_TRUE(m_dialog.isVisible());
}

TEST_F(SlaveListDialogTest, ADamagedFileShowsItsErrorAndTheRowsReadBeforeIt)
{
    // rowsRead counts the rows read whole. A damaged row may still show the cells that were read
    // before the fault.
    struct Case {
        const char* name;
        const char* content;
        const char* message; // nullptr: the parse error
        int rowsRead;
    };
    // In the first case row 3 lacks NB_OUT: its ID and NB_IN are already in the grid, and the
    // mnemonic "c" after the gap is not. In the second the comment ends the reading after row 1,
    // and in the third nothing is read because the text doesn't parse.
    const Case cases[] = {
        { "a row without NB_OUT",
            "<DNET_Net><row ID=\"1\" NB_IN=\"1\" NB_OUT=\"1\" Mnemonic=\"a\"/><row ID=\"2\" NB_IN=\"2\" NB_OUT=\"2\" "
            "Mnemonic=\"b\"/><row ID=\"3\" NB_IN=\"3\" Mnemonic=\"c\"/></DNET_Net>",
            "Could not convert variant of type (Null) into type (String)", 2 },
        { "a comment among the rows",
            "<DNET_Net><row ID=\"1\" NB_IN=\"1\" NB_OUT=\"1\" Mnemonic=\"a\"/><!-- spare --></DNET_Net>",
            "Attributes are not supported on this node type.", 1 },
        { "not well-formed", "<DNET_Net><row ID=\"1\" NB_IN=\"1\" NB_OUT=\"1\" Mnemonic=\"a\"></DNET_Net>", nullptr,
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages from the case before would otherwise add to the count of one below.
        m_messages.clear();
        test::writeFile(file(), c.content);
        show();
        ASSERT_EQ(m_messages.messages().size(), 1u);
        EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
        // The wording of a parse error is not compared as a whole, only the line that gives the
        // position.
        if (c.message != nullptr)
            EXPECT_EQ(m_messages.messages()[0].text, QString::fromLatin1(c.message));
        else
            EXPECT_TRUE(m_messages.messages()[0].text.contains(QStringLiteral("\nLine: 1\n")));
        for (int row = 1; row <= c.rowsRead; ++row)
            EXPECT_EQ(cell(row, ID), QString::number(row));
        // The row numbers are there from first to last, however little was read.
        EXPECT_EQ(cell(1, N), QStringLiteral("1"));
        EXPECT_EQ(cell(64, N), QStringLiteral("64"));
        // Only the first case has a row that was read in part; in the others the row after the
        // last good one must be empty.
        if (c.rowsRead == 2) { // the damaged row keeps what was read of it
            EXPECT_EQ(cell(3, ID), QStringLiteral("3"));
            EXPECT_EQ(cell(3, NB_IN), QStringLiteral("3"));
            EXPECT_TRUE(cell(3, NB_OUT).isEmpty());
            EXPECT_TRUE(cell(3, MNEMONIC).isEmpty());
        } else {
            EXPECT_TRUE(cell(c.rowsRead + 1, ID).isEmpty());
        }
        // Cancel closes the dialog, so that show() can open it for the next case with the next
        // file.
        click(m_dialog, "bitbtn2");
    }
}

// A file read only in part is never replaced silently: the slaves after the
// damage were never shown and would be lost.
TEST_F(SlaveListDialogTest, OkAsksBeforeReplacingAFileReadOnlyInPart)
{
    // The comment node stands between the two slaves, so reading stops after "a", and "b" is in
    // the file but never in the window.
    const std::string damaged
        = SlaveListXml().row({ "1", "1", "1", "a" }).raw("<!-- x -->").row({ "2", "2", "2", "b" }).text();
    test::writeFile(file(), damaged);
    const QString question = QString::fromStdString(file())
        + QStringLiteral(" could not be read completely. Saving replaces it with what this window shows; a copy of "
                         "the old file is kept as ")
        + QString::fromStdString(file()) + QStringLiteral(".unreadable.");
    show();
    // Drops the error that the opening itself showed, so that only the question is counted.
    m_messages.clear();
    click(m_dialog, "bitbtn1");
    ASSERT_EQ(m_messages.texts(), std::vector<QString> { question });
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Question);
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(test::readFile(file()), damaged);
    // The copy is made only once the user has agreed, so going back leaves no new file behind.
    EXPECT_FALSE(std::filesystem::exists(file() + ".unreadable"));

    m_messages.clear();
    m_messages.answerWith(ui::Answer::Confirm);
    click(m_dialog, "bitbtn1");
    // Going back settles nothing for good: the next OK puts the same question again.
    EXPECT_EQ(m_messages.texts(), std::vector<QString> { question });
    EXPECT_FALSE(m_dialog.isVisible());
    // The copy holds the old bytes, "b" included, while the new file has only the row that was
    // shown.
    EXPECT_EQ(test::readFile(file() + ".unreadable"), damaged);
    EXPECT_EQ(saved()[0].Mnemonic, "a");
    EXPECT_TRUE(saved()[1].ID.empty());
}

// The list holds 64 rows: the others of a longer file would go without a word.
TEST_F(SlaveListDialogTest, ASeventyRowFileIsReadInPartAndKeptBesideTheSave)
{
    std::vector<SlaveRow> rows;
    // i % 64 keeps the IDs within 0 to 63: rows 1 to 63 get their own number, row 64 gets 0, and
    // row 65 starts again at 1. The 64 rows shown thus have distinct IDs, and the mnemonic tells
    // which row of the file a cell came from.
    for (int i = 1; i <= 70; ++i)
        rows.push_back({ std::to_string(i % 64), "1", "1", "s" + std::to_string(i) });
    const std::string seventy = SlaveListXml(rows).text();
    test::writeFile(file(), seventy);
    show();
    EXPECT_EQ(m_messages.texts(),
        std::vector<QString> { QStringLiteral(
            "The slave list holds more than 64 rows; the first 64 are shown, and the others are not saved.") });
    EXPECT_EQ(cell(64, MNEMONIC), QStringLiteral("s64"));
    m_messages.clear();
    m_messages.answerWith(ui::Answer::Confirm);
    // Ctrl+Return stands for OK here, with the focus in the grid.
    QTest::keyClick(grid(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Question);
    EXPECT_FALSE(m_dialog.isVisible());
    // All 70 rows survive in the copy, whereas the new file ends with the 64th.
    EXPECT_EQ(test::readFile(file() + ".unreadable"), seventy);
    EXPECT_EQ(saved()[63].Mnemonic, "s64");
}

TEST_F(SlaveListDialogTest, KeyboardCtrlReturnTabOutOfTheGridAndDeleteClearsCells)
{
    show();
    typeRow(1, "1", "2", "3", "first");
    typeRow(2, "4", "5", "6", "second");
    // Delete clears the selected cells, never the row numbers.
    grid()->setFocus();
    grid()->setCurrentIndex(index(1, NB_IN));
    // The range starts at column N, which can't be selected, so only ID and NB_IN of the two rows
    // are cleared.
    grid()->selectionModel()->select(QItemSelection(index(1, N), index(2, NB_IN)), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(grid(), Qt::Key_Delete);
    for (int row : { 1, 2 }) {
        EXPECT_EQ(cell(row, N), QString::number(row));
        EXPECT_TRUE(cell(row, ID).isEmpty());
        EXPECT_TRUE(cell(row, NB_IN).isEmpty());
    }
    // Lies outside the range and must keep its text.
    EXPECT_EQ(cell(2, NB_OUT), QStringLiteral("6"));

    // Tab moves between cells, and leaves after the last one; Shift+Tab
    // leaves before the first; Ctrl+Tab leaves from anywhere.
    grid()->setCurrentIndex(index(64, MNEMONIC - 1));
    // Starts one cell before the last, so the first Tab stays in the grid and only the second
    // leaves it.
    QTest::keyClick(grid(), Qt::Key_Tab);
    EXPECT_EQ(grid()->currentIndex(), index(64, MNEMONIC));
    EXPECT_TRUE(grid()->hasFocus());
    QTest::keyClick(grid(), Qt::Key_Tab);
    EXPECT_FALSE(grid()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), button("bitbtn1"));
    grid()->setFocus();
    grid()->setCurrentIndex(index(1, N));
    // Column N of row 1 is the very first cell, so there is no cell left to go back to.
    QTest::keyClick(grid(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(grid()->hasFocus());
    grid()->setFocus();
    grid()->setCurrentIndex(index(5, ID));
    QTest::keyClick(grid(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), button("bitbtn1"));
    // From a cell being typed: the text counts, and the grid is left.
    typeCell(64, MNEMONIC, QStringLiteral("last"), false);
    // While a cell is being edited its editor has the focus, so the key is sent there and not to
    // the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button("bitbtn1"));
    EXPECT_EQ(cell(64, MNEMONIC), QStringLiteral("last"));
    typeCell(2, ID, QStringLiteral("typed"), false);
    // Ctrl+Tab leaves from the middle of the grid too, and the open text is stored first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), button("bitbtn1"));
    EXPECT_EQ(cell(2, ID), QStringLiteral("typed"));
    // Both cells typed for the Tab checks are emptied again. Row 2 then has an empty ID but still
    // its output count and mnemonic, which brings the question further down.
    typeCell(2, ID, QString());
    typeCell(64, MNEMONIC, QString());

    // Ctrl+Return presses OK, taking the cell still being typed.
    typeRow(1, "1", "2", "3", "first");
    typeCell(1, MNEMONIC, QStringLiteral("typed"), false);
    m_messages.answerWith(ui::Answer::Confirm); // row 2 comes after an empty ID and goes
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(saved()[0].Mnemonic, "typed");
}

// Return or Enter on a focused button presses it, as Space does; in the grid
// they edit the cell and press nothing.
TEST_F(SlaveListDialogTest, ReturnPressesTheFocusedButton)
{
    // What the key should lead to: the file written, the dialog closed without a file, the
    // catalogue picker opened, or the dialog left as it was.
    enum Effect { Saved, Discarded, PickerOpened, Nothing };
    struct Case {
        const char* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Effect effect;
    };
    // Key_Return is the main key and Key_Enter the one on the keypad, which comes with
    // KeypadModifier; a button has to take both. The last case has the focus in the grid, where
    // Return must not reach OK.
    const Case cases[] = {
        { "bitbtn1", Qt::Key_Return, Qt::NoModifier, Saved },
        { "bitbtn1", Qt::Key_Enter, Qt::KeypadModifier, Saved },
        { "bitbtn1", Qt::Key_Space, Qt::NoModifier, Saved },
        { "bitbtn2", Qt::Key_Return, Qt::NoModifier, Discarded },
        { "Btn_Catalogue", Qt::Key_Return, Qt::NoModifier, PickerOpened },
        { "Btn_Catalogue", Qt::Key_Enter, Qt::KeypadModifier, PickerOpened },
        { "ASG", Qt::Key_Return, Qt::NoModifier, Nothing },
    };
    for (const Case& c : cases) {
        // QTest::toString hands over a copy of its own to delete.
        const std::unique_ptr<char[]> keyName(QTest::toString(c.key));
        SCOPED_TRACE(std::string(c.focus) + " " + keyName.get());
        // A file saved by the case before would make the check for its existence true and would
        // fill the grid on opening.
        std::filesystem::remove(file());
        show();
        typeRow(1, "1", "2", "3", "typed");
        test::tabTo(c.focus);
        bool pickerOpened = false;
        // Has to be set up before the key is pressed, because it is this callback that closes the
        // picker the press opens. It also records that the window really was the picker.
        if (c.effect == PickerOpened) {
            test::whenModal([&pickerOpened](QWidget& picker) {
                pickerOpened = picker.objectName() == QStringLiteral("FCatalogue");
                test::activate(picker);
                test::press(picker, Qt::Key_Escape);
            });
        }
        test::press(c.key, c.modifiers);
        EXPECT_EQ(pickerOpened, c.effect == PickerOpened);
        // Only saving and discarding close the dialog; after the picker is left with Escape the
        // dialog is still there.
        EXPECT_EQ(m_dialog.isVisible(), c.effect == PickerOpened || c.effect == Nothing);
        EXPECT_EQ(std::filesystem::exists(file()), c.effect == Saved);
        // Cancel drops the typed row without a question and closes the dialog for the next case.
        if (m_dialog.isVisible())
            click(m_dialog, "bitbtn2");
    }
}

TEST_F(SlaveListDialogTest, MarkupCharactersInAMnemonicSurviveARoundTrip)
{
    const QString mnemonic = QStringLiteral("<Valve> & \"pump\"");
    show();
    // The ID keeps a leading blank to show that texts are stored as typed, without trimming.
    typeRow(1, " 7", "1", "1");
    typeCell(1, MNEMONIC, mnemonic);
    click(m_dialog, "bitbtn1");
    ASSERT_FALSE(m_dialog.isVisible());
    const std::string written = test::readFile(file());
    // Only these pieces are looked for; how the ">" after Valve is written is left open.
    for (const char* escaped : { "&lt;Valve", "&amp;", "&quot;pump&quot;" })
        EXPECT_NE(written.find(escaped), std::string::npos) << escaped << " in " << written;
    show();
    EXPECT_EQ(cell(1, MNEMONIC), mnemonic);
    EXPECT_EQ(cell(1, ID), QStringLiteral(" 7")); // unchanged
}

TEST_F(SlaveListDialogTest, CancelEscapeAndTheCloseButtonDiscardAndEveryOpeningReloads)
{
    struct Case {
        const char* name;
        void (*leave)(SlaveListDialog&);
        bool asks; // Cancel discards without a question
    };
    // Escape is sent to the grid itself. An open editor would take the key to end its own editing,
    // and the dialog would not be left.
    const Case cases[] = {
        { "Cancel", [](SlaveListDialog& d) { click(d, "bitbtn2"); }, false },
        { "the close button", [](SlaveListDialog& d) { d.close(); }, true },
        { "Escape", [](SlaveListDialog& d) { QTest::keyClick(&test::child<QTableView>(d, "ASG"), Qt::Key_Escape); },
            true },
    };
    // One stored row is enough to tell a reload, which brings back "kept", from edits that
    // lingered.
    const std::string stored = SlaveListXml({ { "1", "1", "1", "kept" } }).text();
    test::writeFile(file(), stored);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show();
        EXPECT_EQ(cell(1, MNEMONIC), QStringLiteral("kept"));
        // Without edits nothing is asked.
        c.leave(m_dialog);
        EXPECT_FALSE(m_dialog.isVisible());
        EXPECT_TRUE(m_messages.messages().empty());
        show();
        typeCell(1, MNEMONIC, QStringLiteral("changed"));
        typeRow(2, "2", "2", "2", "added");
        // Leaves an editor open on purpose: its text has to go with the other edits, and the
        // editor must not come back at the next opening.
        typeCell(3, ID, QStringLiteral("open editor"), false);
        // The first attempt is answered with "Go back" and must change nothing; the same way out
        // is tried again below with the answer Confirm.
        if (c.asks) { // "Go back" keeps every edit
            c.leave(m_dialog);
            ASSERT_EQ(m_messages.texts(), std::vector<QString> { QStringLiteral("Discard your changes?") });
            EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Question);
            EXPECT_TRUE(m_dialog.isVisible());
            EXPECT_EQ(cell(2, MNEMONIC), QStringLiteral("added"));
            m_messages.clear();
            m_messages.answerWith(ui::Answer::Confirm);
        }
        c.leave(m_dialog);
        // One question for the ways that ask, counted since the last clearing, and none for
        // Cancel.
        EXPECT_EQ(m_messages.messages().size(), c.asks ? 1u : 0u);
        m_messages.clear();
        // The answer would otherwise stay Confirm, and the next case expects "Go back" first.
        m_messages.answerWith(ui::Answer::GoBack);
        EXPECT_FALSE(m_dialog.isVisible());
        EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
        // Leaving must not write, whichever way was taken.
        EXPECT_EQ(test::readFile(file()), stored);
        show();
        EXPECT_EQ(cell(1, MNEMONIC), QStringLiteral("kept"));
        EXPECT_TRUE(cell(2, ID).isEmpty());
        EXPECT_TRUE(cell(3, ID).isEmpty());
        // No editor is left over the cell that was being typed in when the dialog was closed.
        EXPECT_EQ(grid()->indexWidget(index(3, ID)), nullptr);
        click(m_dialog, "bitbtn2");
    }
    // Another project's file is read afresh.
    ASSERT_TRUE(m_workspace.createProject(m_workspace.ProjectsFolder, "Plant2").mayClose);
    // The workspace now points to the new project, so file() gives another path than before and
    // the stored row of the first project must not appear.
    test::writeFile(file(), SlaveListXml({ { "9", "0", "0", "" } }).text());
    show();
    EXPECT_EQ(cell(1, ID), QStringLiteral("9"));
    EXPECT_TRUE(cell(1, MNEMONIC).isEmpty());
}

TEST_F(SlaveListDialogTest, AFailedSaveIsReportedAndTheDialogStaysOpen)
{
    const std::string stored = SlaveListXml({ { "1", "1", "1", "" } }).text();
    // Has to be written before the chmod below takes the write permission away.
    test::writeFile(file(), stored);
    ASSERT_EQ(::chmod(file().c_str(), 0444), 0); // refused even to root: the user protected it
    show();
    typeCell(1, MNEMONIC, QStringLiteral("new"));
    click(m_dialog, "bitbtn1");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
    // The message has to name the file, so that the user knows what could not be written.
    EXPECT_TRUE(m_messages.messages()[0].text.contains(QString::fromStdString(file())));
    EXPECT_TRUE(m_dialog.isVisible());
    // The edit is still in the grid after the failure, so it isn't lost and OK can be pressed
    // again.
    EXPECT_EQ(cell(1, MNEMONIC), QStringLiteral("new"));
    EXPECT_EQ(test::readFile(file()), stored);
}

// A block kept in a spreadsheet, pasted at row 1, as the user copies it from
// there: one undoable step, redone by either key.
TEST_F(SlaveListDialogTest, APastedSpreadsheetBlockFillsRowsAsOneStep)
{
    show();
    // Tabs part the cells and CR LF the rows, with a line end after the last row too. That makes 5
    // rows of 4 cells, 20 in all, and the final line end must not count as a sixth row.
    QGuiApplication::clipboard()->setText(QStringLiteral("1\t4\t4\tVFD-7\r\n2\t1\t1\tValve\r\n3\t2\t0\tIO\r\n"
                                                         "4\t0\t8\tDrive\r\n5\t16\t16\tScanner\r\n"));
    grid()->setFocus();
    grid()->setCurrentIndex(index(1, ID));
    QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(m_messages.messages().empty());
    const QStringList ids
        = { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5") };
    // Six IDs are read although five were pasted, so a text in row 6 would show.
    EXPECT_EQ(test::columnTexts(*grid(), ID).mid(0, 6), ids + QStringList { QString() });
    EXPECT_EQ(cell(5, MNEMONIC), QStringLiteral("Scanner"));
    // The pasted block stays selected.
    EXPECT_EQ(grid()->selectionModel()->selectedIndexes().size(), 20);

    // Refers to the dialog's own action, whose text changes with the step to undo. The reference
    // is used again after the dialog was closed and opened.
    QAction& undo = test::child<QAction>(m_dialog, "Undo");
    EXPECT_EQ(undo.text(), QStringLiteral("Undo Paste 5 rows"));
    QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier);
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(rowAt(row), SlaveRow {}) << row;
    EXPECT_EQ(test::child<QAction>(m_dialog, "Redo").text(), QStringLiteral("Redo Paste 5 rows"));
    // Each round redoes the paste and then undoes it, so both keys start from the same state and
    // the grid ends as it was loaded.
    for (const QKeyCombination redo : { Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y }) {
        QTest::keyClick(grid(), redo.key(), redo.keyboardModifiers());
        EXPECT_EQ(cell(3, NB_IN), QStringLiteral("2"));
        QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(cell(3, NB_IN).isEmpty());
    }
    // Undone back to what was loaded: Escape leaves without asking.
    QTest::keyClick(grid(), Qt::Key_Escape);
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog.isVisible());
    // The next opening starts without steps.
    show();
    // Steps of the last opening must not reach into the rows just loaded.
    EXPECT_FALSE(undo.isEnabled());
    EXPECT_EQ(undo.text(), QStringLiteral("Undo"));
}

// Nothing is pasted unless every cell can take its text; the message names
// the first that cannot.
TEST_F(SlaveListDialogTest, APasteThatDoesNotFitNamesItsCellAndPastesNothing)
{
    show();
    // Row 63 lies one above the end and holds text, so a paste that was carried out in part would
    // overwrite something visible.
    typeRow(63, "7", "1", "1", "kept");
    struct Case {
        int row;
        int column;
        const char* text;
        // Row 63 plus three lines reaches row 65, and the first cell beyond row 64 is named. Three
        // cells from NB_OUT on need one column after MNEMONIC, so the message gives the last
        // column instead. The third paste starts in N, which is read-only.
        const char* message;
    } const cases[] = {
        { 63, ID, "1\t2\n3\t4\n5\t6\n", "Nothing was pasted: row 65, ID lies beyond the grid." },
        { 63, NB_OUT, "1\t2\t3\n", "Nothing was pasted: the cells go past row 63, MNEMONIC, the last column." },
        { 62, N, "9\t8\n", "Nothing was pasted: row 62, N cannot be edited." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_messages.clear();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.text));
        grid()->setFocus();
        grid()->setCurrentIndex(index(c.row, c.column));
        QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(m_messages.messages().size(), 1u);
        EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
        EXPECT_EQ(m_messages.messages()[0].text, QString::fromUtf8(c.message));
        // In the first case two of the three lines reach beyond or into this row, so its unchanged
        // text shows that the fitting part wasn't pasted either.
        EXPECT_EQ(rowAt(63), (SlaveRow { "7", "1", "1", "kept" }));
        // Row 62 is the target of the third case, where "8" would have fitted into the ID.
        EXPECT_TRUE(cell(62, ID).isEmpty());
    }
    // A row copied (its number is no cell to select) pastes back as it was.
    grid()->setCurrentIndex(index(63, ID));
    grid()->selectionModel()->select(
        QItemSelection(index(63, N), index(63, MNEMONIC)), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    // The selection was asked for from column N on, but the copied text begins with the ID, so it
    // can be pasted back at the ID column.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("7\t1\t1\tkept\n"));
    QTest::keyClick(grid(), Qt::Key_Delete);
    EXPECT_EQ(rowAt(63), SlaveRow {});
    // The current cell is still the ID of row 63, which is where the paste starts.
    QTest::keyClick(grid(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(rowAt(63), (SlaveRow { "7", "1", "1", "kept" }));
}

// The grid as a spreadsheet: ranges by Shift+arrows and Ctrl+A, Delete
// clears the lot as one step, Return moves down.
TEST_F(SlaveListDialogTest, RangesClearAsOneStepAndReturnMovesDown)
{
    show();
    grid()->setFocus();
    grid()->setCurrentIndex(index(1, ID));
    // Typing on the grid opens an editor, and Return stores its text and moves one row down, so
    // five rounds fill rows 1 to 5 and end on row 6.
    for (const char* id : { "1", "2", "3", "4", "5" }) {
        test::typeOnKeyboard(*grid(), QString::fromLatin1(id));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_EQ(test::columnTexts(*grid(), ID).mid(0, 5),
        (QStringList {
            QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5") }));
    EXPECT_EQ(grid()->currentIndex(), index(6, ID));
    // Return without an editor moves down too.
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(grid()->currentIndex(), index(7, ID));

    grid()->setCurrentIndex(index(2, ID));
    // Down and then Right widen the range from the ID of row 2 to NB_IN of row 3, two rows by two
    // columns.
    QTest::keyClick(grid(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);
    // An empty cell in the range still gets its tab, so each line ends with a tab and the block
    // keeps its shape.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2\t\n3\t\n"));
    QTest::keyClick(grid(), Qt::Key_Delete);
    EXPECT_EQ(test::columnTexts(*grid(), ID).mid(0, 5),
        (QStringList { QStringLiteral("1"), QString(), QString(), QStringLiteral("4"), QStringLiteral("5") }));
    // The two empty NB_IN cells count as well, although clearing them changed nothing.
    EXPECT_EQ(test::child<QAction>(m_dialog, "Undo").text(), QStringLiteral("Undo Clear 4 cells"));
    QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(test::columnTexts(*grid(), ID).mid(0, 5),
        (QStringList {
            QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5") }));

    // Ctrl+A and Delete must again be a single step: one Ctrl+Z below brings the texts back.
    QTest::keyClick(grid(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(grid(), Qt::Key_Delete);
    EXPECT_EQ(rowAt(1), SlaveRow {});
    EXPECT_EQ(rowAt(5), SlaveRow {});
    QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cell(5, ID), QStringLiteral("5"));
}

// Each typed cell is a step, named in the grid's context menu; Ctrl+Z while
// typing takes back what was typed.
TEST_F(SlaveListDialogTest, TypedCellsAreNamedStepsAndTheStatusLineSaysWhatOkSaved)
{
    show();
    typeCell(2, ID, QStringLiteral("9"));
    // The list holds pointers to the actions, Undo first and Redo second, so their texts can be
    // read again after each step without fetching the list anew.
    QList<QAction*> menu = grid()->actions();
    ASSERT_GE(menu.size(), 2);
    EXPECT_EQ(menu[0]->text(), QStringLiteral("Undo Edit ID of row 2"));
    // Nothing has been undone yet, so there is nothing to redo.
    EXPECT_FALSE(menu[1]->isEnabled());
    typeCell(2, NB_IN, QStringLiteral("12"), false);
    // The key goes to the open editor. What was typed there becomes a step that is taken back at
    // once, which is why the cell is empty and Redo names the edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(cell(2, NB_IN).isEmpty());
    EXPECT_EQ(menu[1]->text(), QStringLiteral("Redo Edit N BYTE IN of row 2"));
    // With the editor gone the key goes to the grid and takes back the step before, the ID.
    QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(cell(2, ID).isEmpty());

    typeRow(1, "1", "2", "3", "first");
    typeRow(2, "4", "5", "6", "second");
    test::click(m_dialog, "bitbtn1");
    EXPECT_FALSE(m_dialog.isVisible());
    // The count is that of the rows saved, and the name is given without its folder.
    EXPECT_EQ(m_status.said(), std::vector<QString> { QStringLiteral("Saved DNET_Net.xml: 2 slaves") });
}

// A refused check puts the current cell on the cell to correct.
TEST_F(SlaveListDialogTest, ARefusedCheckGoesToItsCell)
{
    show();
    typeRow(1, "1", "2", "3");
    // A text that isn't a number brings the same message as a number out of range.
    typeRow(2, "4", "5", "x");
    // Moves the current cell to row 1 first, so that it can only be the refused check that brings
    // it to row 2.
    grid()->setCurrentIndex(index(1, ID));
    test::click(m_dialog, "bitbtn1");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].text, QStringLiteral("Error in row 2!! Number Byte OUT must be 0 or 65535. "));
    EXPECT_EQ(grid()->currentIndex(), index(2, NB_OUT));
    // The status line speaks of a save only after one, and here nothing was written.
    EXPECT_TRUE(m_status.said().empty());
}

} // namespace
} // namespace qs

namespace qs {
namespace {

// The bus time under the grid follows the rows as they are typed, at the
// rate pargen.xml gives the gateway: the first warning in a second line, all
// of them in the tooltip.
TEST_F(SlaveListDialogTest, TheBusTimeFollowsTheRows)
{
    // Both files are written before show(), so the dialog finds the rate and the row when it
    // opens. The stored rate "0" appears as 125 kbit/s in the label.
    test::writeFile(m_workspace.ParGenFile, test::SettingsXml({ { "DNET_BAUD", "0" } }).text());
    test::writeFile(file(), SlaveListXml({ { "1", "4", "4", "" } }).text());
    show();
    m_dialog.resize(1000, 554); // room for the longest line
    // A bit takes 4 µs at 250 kbit/s, so 158 to 190 bit times give 0.632 to 0.760 ms, shown as 0.6
    // to 0.8; at 500 kbit/s they take half as long.
    const QLabel& label = test::child<QLabel>(m_dialog, "LBusTime");
    // Two frames of 4 bytes: 158 to 190 bit times of 8 µs.
    EXPECT_EQ(label.text(),
        QStringLiteral("Bus time per scan: 1.3\u20131.5 ms at 125 kbit/s\n250 kbit/s: 0.6\u20130.8 ms, "
                       "500 kbit/s: 0.3\u20130.4 ms"));
    // A CAN frame carries at most 8 data bytes, so 10 input bytes need two. This warning takes the
    // second line, where the times at the other rates stood.
    typeCell(1, NB_IN, QStringLiteral("10"));
    EXPECT_EQ(label.text(),
        QStringLiteral(
            "Bus time per scan: 2.2\u20132.6 ms at 125 kbit/s\nslave 1 (row 1): 10 input bytes in 2 frames"));
    EXPECT_TRUE(label.toolTip().contains(QStringLiteral("interscan delay are not included")));
    // The count "x" can't be reckoned with, so the row is left out and adds a second warning. The
    // label still shows the first with the number of the others, and the new one is found in the
    // tooltip.
    typeRow(2, "2", "x", "0");
    EXPECT_TRUE(label.text().endsWith(QStringLiteral(" (and 1 more)"))) << label.text().toStdString();
    EXPECT_TRUE(label.toolTip().contains(QStringLiteral("row 2 is left out"))) << label.toolTip().toStdString();
    EXPECT_EQ(grid()->geometry().height(), m_dialog.height() - 39); // the grid keeps the rest
    // A narrow window shortens the lines, never the tooltip.
    m_dialog.resize(625, 554);
    // The line ends in an ellipsis once it is too long for the window, so the full text has to
    // stay in the tooltip.
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("\u2026"))) << label.text().toStdString();
    EXPECT_TRUE(label.toolTip().contains(QStringLiteral("row 2 is left out")));
}

// A row with counts but no ID would be lost on OK: the question comes first,
// and going back keeps everything.
TEST_F(SlaveListDialogTest, ARowWithCountsButNoIdIsNotDroppedWithoutAQuestion)
{
    // The cells are typed one by one because typeRow() would also type into the ID, which has to
    // stay untouched here.
    show();
    typeCell(1, NB_IN, QStringLiteral("4"));
    typeCell(1, NB_OUT, QStringLiteral("4"));
    typeCell(1, MNEMONIC, QStringLiteral("Borealis VFD-7"));
    QTest::keyClick(grid(), Qt::Key_Return, Qt::ControlModifier); // Go back, the default
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Question);
    EXPECT_EQ(m_messages.messages()[0].text, QStringLiteral("Row 1 has no ID and will not be saved."));
    EXPECT_TRUE(m_dialog.isVisible());
    // The question comes before the save, so going back leaves the project without a file.
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(cell(1, MNEMONIC), QStringLiteral("Borealis VFD-7"));
}

} // namespace
} // namespace qs
