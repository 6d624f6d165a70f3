/*
 * Drives the Define Offset dialog through its own widgets and compares what it shows, reports and
 * saves with what a test expects. A test puts project files into the workspace folder, opens the
 * dialog, clicks and types in its grids, then presses OK (bitbtn1) or leaves another way. The
 * result is read back from the messages caught in m_messages and from the text of DefOffset.xml.
 * Project files have to be written before open(), because showing the dialog is what loads them.
 * The last two tests go further: one feeds the saved map to the image composer, the other reaches
 * the dialog from the main window.
 */
#include "DialogDriver.h"
#include "DialogTest.h"
#include "GuiTestSupport.h"
#include "ProjectXml.h"

#include "cli/ImageTool.h"
#include "common/gui/Text.h"
#include "image/ImageCheck.h"
#include "offsets/gui/OffsetMapDialog.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace qs {
namespace {

// The fixed first part of the duplicate report. Tests append a line feed, a carriage return and
// the details naming both bytes, so the whole message is compared exactly.
const QString kDuplicateText = QStringLiteral("Error in ByteOUT! The same byte of EtherNet/IP is used in two bytes "
                                              "DeviceNet.");

using test::click;
using test::OffsetMapXml;
using test::SettingsXml;
using test::SlaveListXml;

// Holds one dialog per test along with the helpers that write its input files and work its grids.
// Several tests close and reopen this same dialog, so anything it remembers between openings is
// under test too.
class OffsetMapDialogTest : public test::DialogTest {
protected:
    // The dialog is built while the project folder still lacks the test's files. That works
    // because each opening reloads them.
    void SetUp() override { m_dialog = std::make_unique<OffsetMapDialog>(m_workspace); }

    std::string file(const char* name) const { return test::join(m_workspace.ProjectFolder, name); }
    // The fields of a row are ID, number of input bytes, number of output bytes and mnemonic. They
    // are text, so a test can write values such as "07", "$1" or "x" just as a file might hold
    // them.
    void writeSlaves(const std::vector<SlaveRow>& rows) const
    {
        test::writeFile(file("DNET_Net.xml"), SlaveListXml(rows).text());
    }
    // The arguments of node() are input offsets, output offsets, input mnemonics and output
    // mnemonics. Nodes carry no slave ID here: the first node belongs to the first slave of the
    // list, the second to the second.
    void writeOffsets(const OffsetMapXml& map) const { test::writeFile(file("DefOffset.xml"), map.text()); }
    // Returns the whole file as text, so a comparison also covers layout and node order, not just
    // the offsets.
    std::string savedOffsets() const { return test::readFile(file("DefOffset.xml")); }

    // Opens the dialog the way every opening goes: shown, so it reloads.
    void open()
    {
        // The dialog has to be hidden at this point: show() on a visible window does nothing, and
        // no reload would follow. The events are then processed so that the widgets have settled
        // before a test looks at them.
        m_dialog->show();
        QApplication::processEvents();
    }

    // The lookup yields a reference, so callers use the pointer without a null check.
    template <typename T> T* child(const char* name) const { return &test::child<T>(*m_dialog, name); }
    QTableView& grid(const char* name) const { return *child<QTableView>(name); }
    QTableView& slaves() const { return grid("ACG_DN_Slaves"); }
    QTableView& bytesIn() const { return grid("ACG_ByteIN"); }
    QTableView& bytesOut() const { return grid("ACG_ByteOUT"); }

    // The texts of one column, top to bottom.
    static QStringList column(const QTableView& view, int column) { return test::columnTexts(view, column); }
    static QStringList headers(const QTableView& view)
    {
        // The titles are taken from the model rather than the header widget, so a hidden column
        // would still be listed.
        QStringList texts;
        for (int section = 0; section < view.model()->columnCount(); ++section)
            texts << view.model()->headerData(section, Qt::Horizontal).toString();
        return texts;
    }

    // Selects the slave of grid row `row` (0 for the first slave) by a click.
    void clickSlave(int row) const { test::clickCell(slaves(), row, 1); }

    // Column 1 is Offset in both byte grids. Callers check the result for null before using the
    // list.
    static QComboBox* openOffsetEditor(QTableView& view, int row) { return test::openCellList(view, row, 1); }
    // Chooses `text` in the Offset cell's drop-down list by typing it.
    static void chooseOffset(QTableView& view, int row, const QString& text)
    {
        // The list stays open afterwards, so the choice still has to reach the model through
        // whatever the test does next, such as a click on another slave or on OK. A failed ASSERT
        // leaves just this helper, not the test that called it.
        QComboBox* list = openOffsetEditor(view, row);
        ASSERT_NE(list, nullptr);
        QTest::keyClicks(list, text);
        // Typing searches the items and adds no new one. Text the list does not offer would leave
        // another item current, and this check shows it here rather than in a later comparison.
        EXPECT_EQ(list->currentText(), text);
    }
    // Types into the Mnemonic cell and leaves its editor open.
    static void typeMnemonic(QTableView& view, int row, const QString& text)
    {
        // Column 2 is Mnemonic. The editor is deliberately not committed, which lets tests check
        // that text still being typed is not lost.
        const QModelIndex index = view.model()->index(row, 2);
        view.setCurrentIndex(index);
        view.edit(index);
        auto* edit = qobject_cast<QLineEdit*>(view.indexWidget(index));
        ASSERT_NE(edit, nullptr);
        // Selecting everything makes the typed text replace the old one: "first" becomes "changed"
        // instead of a mix of both.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static QStringList items(const QComboBox& list)
    {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.itemText(i);
        return texts;
    }

    // Being a member of the derived class, it is destroyed before the members of the base class,
    // among them the workspace it was built with.
    std::unique_ptr<OffsetMapDialog> m_dialog;
};

// Pins names, texts, sizes and colours. The object names matter beyond looks, since the other
// tests find their widgets by them.
TEST_F(OffsetMapDialogTest, WindowAsDescribed)
{
    open();
    EXPECT_EQ(m_dialog->objectName(), QStringLiteral("FDefOffset"));
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Define Offset"));
    EXPECT_EQ(m_dialog->size(), QSize(498, 586));
    const QColor cream(248, 247, 237);
    EXPECT_EQ(m_dialog->palette().color(QPalette::Window), cream);
    // Both checks are needed: a plain child widget paints its palette's background itself only
    // when autoFillBackground is on, so the right colour alone would not prove that it is seen.
    for (const char* panel : { "Panel1", "Panel2", "Panel3" }) {
        SCOPED_TRACE(panel);
        EXPECT_TRUE(child<QFrame>(panel)->autoFillBackground());
        EXPECT_EQ(child<QFrame>(panel)->palette().color(QPalette::Window), cream);
    }
    EXPECT_EQ(child<QFrame>("Panel1")->height(), 169);
    EXPECT_EQ(child<QFrame>("Panel2")->height(), 41);
    EXPECT_EQ(child<QSplitter>("Splitter1")->handleWidth(), 3);
    EXPECT_EQ(child<QSplitter>("Splitter1")->orientation(), Qt::Vertical);

    EXPECT_EQ(child<QLabel>("Label1")->text(), QStringLiteral("Select the Slave DeviceNet"));
    EXPECT_EQ(child<QLabel>("Label2")->text(),
        QStringLiteral("Select the position in the EtherNet/IP array of the DeviceNet bytes. "));
    EXPECT_EQ(child<QLabel>("Label3")->text(),
        QStringLiteral("Use \"None\" to not pass the byte from DeviceNet to EtherNet/IP array"));
    auto* pages = child<QTabWidget>("PageControl1");
    // Fatal, because the lines below dereference the first two pages, and widget() returns null
    // for an index that does not exist.
    ASSERT_EQ(pages->count(), 3); // the third, "Map", is checked with the map page
    EXPECT_EQ(pages->widget(0)->objectName(), QStringLiteral("TabSheet1"));
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Byte IN"));
    EXPECT_EQ(pages->widget(1)->objectName(), QStringLiteral("TabSheet2"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Byte OUT"));
    // Asks for an ancestor rather than the direct parent, so a layout or container between page
    // and grid does not matter.
    EXPECT_TRUE(pages->widget(0)->isAncestorOf(&bytesIn()));
    EXPECT_TRUE(pages->widget(1)->isAncestorOf(&bytesOut()));

    // The extra parentheses keep the macro from splitting its arguments at the commas, since
    // braces do not protect them from the preprocessor. A list of one item has no such comma and
    // needs none.
    EXPECT_EQ(headers(slaves()),
        (QStringList { QStringLiteral("ID"), QStringLiteral("Num Byte IN"), QStringLiteral("Num Byte OUT"),
            QStringLiteral("Mnemonic") }));
    const int slaveWidths[] = { 60, 90, 90, 220 };
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(slaves().columnWidth(c), slaveWidths[c]);
    EXPECT_EQ(slaves().editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(slaves().selectionBehavior(), QAbstractItemView::SelectRows);
    for (QTableView* view : { &bytesIn(), &bytesOut() }) {
        EXPECT_EQ(headers(*view),
            (QStringList { QStringLiteral("Byte"), QStringLiteral("Offset"), QStringLiteral("Mnemonic") }));
        const int widths[] = { 60, 90, 300 };
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(view->columnWidth(c), widths[c]);
    }

    auto* ok = child<QPushButton>("bitbtn1");
    auto* cancel = child<QPushButton>("bitbtn2");
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(ok->size(), QSize(93, 23));
    EXPECT_EQ(cancel->size(), QSize(93, 23));
    EXPECT_LT(ok->x(), cancel->x());
}

// A size of 3 offers "None" and the positions 0 to 2. A size of 0 is a valid setting, not a
// missing one, and leaves "None" alone.
TEST_F(OffsetMapDialogTest, ChoiceListsForSizesZeroAndThree)
{
    test::writeFile(file("pargen.xml"), SettingsXml({ { "Eth_NumByte_IN", "3" }, { "Eth_NumByte_OUT", "0" } }).text());
    writeSlaves({ { "1", "2", "1", "" } });
    open();
    QComboBox* in = openOffsetEditor(bytesIn(), 0);
    ASSERT_NE(in, nullptr);
    // As the list is not editable, typed keys pick an existing item, and chooseOffset relies on
    // that.
    EXPECT_FALSE(in->isEditable());
    EXPECT_EQ(items(*in),
        (QStringList { QStringLiteral("None"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2") }));
    EXPECT_EQ(in->currentText(), QStringLiteral("None"));
    QComboBox* out = openOffsetEditor(bytesOut(), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(items(*out), QStringList { QStringLiteral("None") });

    // One list per column, shared by the editors of all its cells; one
    // delegate for both grids.
    const QAbstractItemModel* inList = in->model();
    // The model of the first list was fetched beforehand, so the comparison does not need the
    // first editor, which may be gone once another cell opens its own.
    QComboBox* second = openOffsetEditor(bytesIn(), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->model(), inList);
    EXPECT_EQ(bytesIn().itemDelegate(), bytesOut().itemDelegate());
}

// Without a usable size each direction falls back to 500 positions. A missing file or a value that
// is not a number does so silently; a file that is not well-formed is reported as well.
TEST_F(OffsetMapDialogTest, MissingOrBadSizesGiveFiveHundredPositions)
{
    struct Case {
        const char* name;
        std::optional<std::string> content; // none: no pargen.xml
        bool reported;
    };
    const Case cases[] = {
        { "no file", std::nullopt, false },
        { "not numbers", SettingsXml({ { "Eth_NumByte_IN", "x" } }).text(), false },
        { "not well-formed", "<Par_Gen><Eth_NumByte_IN>3</Eth_NumByte_IN>", true },
    };
    writeSlaves({ { "1", "1", "1", "" } });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case wrote. In the first case there is nothing to remove, which
        // std::filesystem::remove does not treat as an error.
        std::filesystem::remove(file("pargen.xml"));
        if (c.content)
            test::writeFile(file("pargen.xml"), *c.content);
        // Cleared before opening, because loading the files is what produces the report.
        m_messages.clear();
        open();
        for (QTableView* view : { &bytesIn(), &bytesOut() }) {
            QComboBox* list = openOffsetEditor(*view, 0);
            ASSERT_NE(list, nullptr);
            // "None" plus the positions 0 to 499 makes 501 items, so the item at index 500 reads
            // "499".
            EXPECT_EQ(list->count(), 501);
            EXPECT_EQ(list->itemText(500), QStringLiteral("499"));
        }
        if (c.reported) {
            // Fatal, since the next lines index the first message.
            ASSERT_EQ(m_messages.messages().size(), 1u);
            EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
            EXPECT_TRUE(m_messages.messages()[0].text.startsWith(QString::fromStdString(file("pargen.xml"))));
        } else {
            EXPECT_TRUE(m_messages.messages().empty());
        }
        // Hides the dialog so that the next open() really shows it again. Otherwise the file of
        // the next case would not be loaded.
        m_dialog->reject();
    }
}

// No settings file is written, so the list has its 500 default positions and 437 is among them.
TEST_F(OffsetMapDialogTest, TypingANumberJumpsToItsItem)
{
    writeSlaves({ { "1", "1", "0", "" } });
    open();
    // The first key typed on the cell opens its drop-down list.
    const QModelIndex cell = bytesIn().model()->index(0, 1);
    bytesIn().setCurrentIndex(cell);
    // The key goes to the grid, not to a list, because no editor is open yet. It has to open the
    // list and also count as the first character of the search.
    QTest::keyClick(&bytesIn(), Qt::Key_4);
    auto* list = qobject_cast<QComboBox*>(bytesIn().indexWidget(cell));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 501);
    EXPECT_EQ(list->currentText(), QStringLiteral("4"));
    // The search goes on from the key that opened the list: 4, then 3 and 7, gives 437. Had the
    // first key been swallowed, the result would be 37.
    QTest::keyClicks(list, QStringLiteral("37"));
    EXPECT_EQ(list->currentText(), QStringLiteral("437"));
    click(*m_dialog, "bitbtn1");
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(savedOffsets(), OffsetMapXml().node({ "437" }, {}).text());
}

// With no slave list at all the grids are empty but keep their headers, nothing is reported, and
// OK saves a map holding just its empty root element.
TEST_F(OffsetMapDialogTest, ProjectWithoutSlaves)
{
    open();
    EXPECT_EQ(slaves().model()->rowCount(), 0);
    EXPECT_EQ(bytesIn().model()->rowCount(), 0);
    EXPECT_EQ(bytesOut().model()->rowCount(), 0);
    EXPECT_TRUE(slaves().horizontalHeader()->isVisible());
    EXPECT_TRUE(bytesIn().horizontalHeader()->isVisible());
    click(*m_dialog, "bitbtn1");
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(savedOffsets(), "<Define_Offset/>");
    EXPECT_TRUE(m_messages.messages().empty());
}

// IDs are shown as text and not normalised, so "7" and "07" stay two different rows. The count
// "$1" is shown as written too, yet gives one output byte.
TEST_F(OffsetMapDialogTest, SlaveGridShowsTheListAsWrittenAndTheByteColumnCountsFromZero)
{
    writeSlaves({ { "7", "4", "2", "Pump & valve" }, { "07", "0", "$1", "" } });
    open();
    EXPECT_EQ(column(slaves(), 0), (QStringList { QStringLiteral("7"), QStringLiteral("07") }));
    EXPECT_EQ(column(slaves(), 2), (QStringList { QStringLiteral("2"), QStringLiteral("$1") }));
    EXPECT_EQ(column(slaves(), 3), (QStringList { QStringLiteral("Pump & valve"), QString() }));
    // The first slave is selected, its whole row highlighted.
    EXPECT_EQ(slaves().selectionModel()->selectedRows(), QModelIndexList { slaves().model()->index(0, 0) });
    EXPECT_EQ(column(bytesIn(), 0),
        (QStringList { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") }));
    // QStringList(4, text) is four copies of the text. No map was stored, so the four input bytes
    // start at "None".
    EXPECT_EQ(column(bytesIn(), 1), QStringList(4, QStringLiteral("None")));
    EXPECT_EQ(column(bytesOut(), 0), (QStringList { QStringLiteral("0"), QStringLiteral("1") }));
    // The byte number is the row's position and cannot be edited.
    EXPECT_FALSE(bytesIn().model()->flags(bytesIn().model()->index(0, 0)) & Qt::ItemIsEditable);

    clickSlave(1);
    EXPECT_EQ(slaves().selectionModel()->selectedRows(), QModelIndexList { slaves().model()->index(1, 0) });
    // This slave has 0 input bytes, so the grid must lose the four rows of the slave shown before.
    EXPECT_EQ(bytesIn().model()->rowCount(), 0);
    EXPECT_EQ(column(bytesOut(), 0), QStringList { QStringLiteral("0") });
}

// Two output bytes on one array position would overwrite each other, so OK refuses them, writes
// nothing and leads the user to the byte to correct.
TEST_F(OffsetMapDialogTest, DuplicateOutputPositionsAreRefusedWithTheExactMessage)
{
    struct Case {
        const char* name;
        std::vector<SlaveRow> slaves;
        // Output bytes to place on position 9: (grid row of the slave, byte).
        std::vector<std::pair<int, int>> placed;
        QString details;
    };
    // In the second case ID 1 gets position 9 before ID 3 does, and has the lower ID. The message
    // still names ID 3 first, because bytes are compared in the order of the slave list, not in
    // the order of choice or by ID.
    const Case cases[] = {
        { "two bytes of one slave", { { "7", "0", "6", "" } }, { { 0, 2 }, { 0, 5 } },
            QStringLiteral("(First ID = 7 Byte = 2, Second ID = 7 Byte = 5)") },
        { "the byte met first is named first", { { "3", "0", "1", "" }, { "1", "0", "5", "" } }, { { 1, 4 }, { 0, 0 } },
            QStringLiteral("(First ID = 3 Byte = 0, Second ID = 1 Byte = 4)") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSlaves(c.slaves);
        std::filesystem::remove(file("DefOffset.xml"));
        m_messages.clear();
        open();
        // Grid row of the slave whose bytes are on display. Opening selects the first, so a click
        // is needed only when the next byte belongs to another slave.
        int shown = 0;
        for (const auto& [slave, byte] : c.placed) {
            if (slave != shown)
                clickSlave(slave);
            shown = slave;
            chooseOffset(bytesOut(), byte, QStringLiteral("9"));
        }
        click(*m_dialog, "bitbtn1");
        ASSERT_EQ(m_messages.messages().size(), 1u);
        const ui::Message& message = m_messages.messages()[0];
        EXPECT_EQ(message.kind, ui::MessageKind::Check);
        EXPECT_EQ(message.caption, QStringLiteral("Error"));
        // A line feed, then a carriage return.
        EXPECT_EQ(message.text, kDuplicateText + QStringLiteral("\n\r") + c.details);
        EXPECT_TRUE(m_dialog->isVisible());
        // The check has to come before any writing, so a refused save leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(file("DefOffset.xml")));
        // On the byte named second, to correct it; the choices still shown.
        const auto [refusedSlave, refusedByte]
            = c.details.contains(QStringLiteral("Second ID = 1")) ? c.placed.front() : c.placed.back();
        // In the first case this is slave row 0 with byte 5, the one placed last. In the second it
        // is slave row 1 with byte 4, placed first, so the dialog must switch back to a slave that
        // is no longer shown.
        EXPECT_EQ(slaves().currentIndex().row(), refusedSlave);
        EXPECT_EQ(bytesOut().currentIndex(), bytesOut().model()->index(refusedByte, 1));
        // A grid is visible only while its page is in front, so this also proves that Byte OUT is
        // the current page.
        EXPECT_TRUE(bytesOut().isVisible());
        EXPECT_EQ(bytesOut().model()->index(refusedByte, 1).data().toString(), QStringLiteral("9"));
        // Cancel closes without a question despite the edits, which leaves the dialog hidden for
        // the next case.
        click(*m_dialog, "bitbtn2");
    }
}

// The duplicate check covers output bytes alone. Three input bytes, two of one slave and one of
// another, share position 5 here and are saved without a message.
TEST_F(OffsetMapDialogTest, TwoInputBytesOnOnePositionAreSaved)
{
    writeSlaves({ { "1", "2", "0", "" }, { "2", "1", "0", "" } });
    open();
    chooseOffset(bytesIn(), 0, QStringLiteral("5"));
    chooseOffset(bytesIn(), 1, QStringLiteral("5"));
    clickSlave(1);
    chooseOffset(bytesIn(), 0, QStringLiteral("5"));
    click(*m_dialog, "bitbtn1");
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(savedOffsets(), OffsetMapXml().node({ "5", "5" }, {}).node({ "5" }, {}).text());
}

// Edits are kept per slave in memory until OK writes them. Leaving by Cancel or by the close
// button drops them, and the next opening shows the stored map again.
TEST_F(OffsetMapDialogTest, EditsSurviveSwitchingSlavesAndAreLostByCancelOrClose)
{
    writeSlaves({ { "1", "2", "1", "" }, { "2", "1", "1", "" } });
    const OffsetMapXml stored
        = OffsetMapXml().node({ "3", "None" }, { "None" }, { "first", "" }, { "out" }).node({ "4" }, { "None" });
    writeOffsets(stored);
    open();
    chooseOffset(bytesIn(), 1, QStringLiteral("8"));
    chooseOffset(bytesOut(), 0, QStringLiteral("2"));
    typeMnemonic(bytesIn(), 0, QStringLiteral("changed")); // still being typed when the slave changes

    // The click has to commit the open Mnemonic editor to the slave it was opened for. The next
    // lines check that "changed" does not turn up at the second slave, and after switching back
    // that the first slave has it.
    clickSlave(1);
    EXPECT_EQ(column(bytesIn(), 1), QStringList { QStringLiteral("4") });
    EXPECT_EQ(column(bytesIn(), 2), QStringList { QString() });
    clickSlave(0);
    EXPECT_EQ(column(bytesIn(), 1), (QStringList { QStringLiteral("3"), QStringLiteral("8") }));
    EXPECT_EQ(column(bytesIn(), 2), (QStringList { QStringLiteral("changed"), QString() }));
    EXPECT_EQ(column(bytesOut(), 1), QStringList { QStringLiteral("2") });
    EXPECT_EQ(column(bytesOut(), 2), QStringList { QStringLiteral("out") });

    for (const char* way : { "Cancel", "close button" }) {
        SCOPED_TRACE(way);
        // Compared as a std::string, since == on two char pointers would compare addresses.
        if (std::string(way) == "Cancel") {
            click(*m_dialog, "bitbtn2"); // never asks
            EXPECT_TRUE(m_messages.messages().empty());
        } else {
            m_dialog->close(); // asks first, since there are edits
            ASSERT_EQ(m_messages.texts(), std::vector<QString> { QStringLiteral("Discard your changes?") });
            // No answer has been set so far, and the question is then taken as going back: the
            // dialog stays open with its edits.
            EXPECT_TRUE(m_dialog->isVisible());
            m_messages.clear();
            m_messages.answerWith(ui::Answer::Confirm);
            m_dialog->close();
            m_messages.clear();
            // Back to the answer that refuses, so that a later unexpected question could not be
            // confirmed unnoticed.
            m_messages.answerWith(ui::Answer::GoBack);
        }
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
        EXPECT_EQ(savedOffsets(), stored.text());
        open();
        EXPECT_EQ(column(bytesIn(), 1), (QStringList { QStringLiteral("3"), QStringLiteral("None") }));
        EXPECT_EQ(column(bytesIn(), 2), (QStringList { QStringLiteral("first"), QString() }));
        // Serves two purposes. After the first pass it is the unsaved edit that makes the close
        // button ask; after the second it is the text still being typed when OK is pressed below.
        typeMnemonic(bytesIn(), 1, QStringLiteral("lost"));
    }
    // The mnemonic still being typed counts when OK is pressed, also when
    // the editor keeps the focus (OK pressed without the cell losing it).
    child<QPushButton>("bitbtn1")->click();
    // "lost" belongs to byte 1 of the first slave, and it is the only difference from the stored
    // map.
    EXPECT_EQ(savedOffsets(),
        OffsetMapXml()
            .node({ "3", "None" }, { "None" }, { "first", "lost" }, { "out" })
            .node({ "4" }, { "None" })
            .text());
    EXPECT_TRUE(m_messages.messages().empty());
}

// The settings offer positions 0 to 99, while the stored map uses 450. Such an offset is shown and
// saved as it stands instead of being turned into "None".
TEST_F(OffsetMapDialogTest, OffsetTheListDoesNotOfferIsKeptSavedAndChecked)
{
    test::writeFile(
        file("pargen.xml"), SettingsXml({ { "Eth_NumByte_IN", "100" }, { "Eth_NumByte_OUT", "100" } }).text());
    writeSlaves({ { "1", "1", "2", "" } });
    writeOffsets(OffsetMapXml().node({ "450" }, { "450", "450" }, { "in" }));
    open();
    EXPECT_EQ(column(bytesIn(), 1), QStringList { QStringLiteral("450") });
    QComboBox* list = openOffsetEditor(bytesIn(), 0);
    ASSERT_NE(list, nullptr);
    // Index -1 means that no item is chosen, so merely opening the list does not replace the
    // offset. The placeholder keeps 450 readable meanwhile.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->placeholderText(), QStringLiteral("450"));

    // Still takes part in the duplicate check.
    click(*m_dialog, "bitbtn1");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].text,
        kDuplicateText + QStringLiteral("\n\r(First ID = 1 Byte = 0, Second ID = 1 Byte = 1)"));

    // Freeing one of the two bytes settles the conflict. The other stays on 450 and is saved,
    // though the configured size is 100.
    chooseOffset(bytesOut(), 1, QStringLiteral("None"));
    click(*m_dialog, "bitbtn1");
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(savedOffsets(), OffsetMapXml().node({ "450" }, { "450", "None" }, { "in" }).text());
}

// Position 600 lies beyond the last possible one, 499. A single byte is at fault, so the message
// names one ID and byte and uses a plain line feed, unlike the duplicate report.
TEST_F(OffsetMapDialogTest, OutputOffsetBeyondThePositionsIsReportedOnItsOwn)
{
    writeSlaves({ { "4", "0", "2", "" } });
    writeOffsets(OffsetMapXml().node({}, { "None", "600" }));
    open();
    click(*m_dialog, "bitbtn1");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
    EXPECT_EQ(m_messages.messages()[0].text,
        QStringLiteral("Error in ByteOUT! The EtherNet/IP array has no byte 600: its bytes are numbered 0 to "
                       "499.\n(ID = 4 Byte = 1)"));
    EXPECT_TRUE(m_dialog->isVisible());
}

// When writing fails the dialog stays open with its choices, so the user can remove the cause and
// press OK again.
TEST_F(OffsetMapDialogTest, FailedSaveIsShownAndTheEditsStay)
{
    writeSlaves({ { "1", "1", "0", "" } });
    writeOffsets(OffsetMapXml().node({ "None" }, {}));
    ::chmod(file("DefOffset.xml").c_str(), 0444); // refused by the writer even for root
    // The file is still readable with mode 0444, so opening succeeds and only the save below
    // fails.
    open();
    chooseOffset(bytesIn(), 0, QStringLiteral("12"));
    click(*m_dialog, "bitbtn1");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
    EXPECT_TRUE(m_messages.messages()[0].text.contains(QString::fromStdString(file("DefOffset.xml"))));
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(column(bytesIn(), 1), QStringList { QStringLiteral("12") });

    ::chmod(file("DefOffset.xml").c_str(), 0644);
    // Nothing is chosen again before this second OK: the 12 that gets saved comes from the edit
    // kept after the failure.
    click(*m_dialog, "bitbtn1");
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(savedOffsets(), OffsetMapXml().node({ "12" }, {}).text());
}

// The input count "x" of the second slave cannot be read. Reading stops there, so the third slave
// is missing as well although its own row is fine; the first is shown with its offsets.
TEST_F(OffsetMapDialogTest, UnreadableFilesAreReportedAndWhatCouldBeReadIsShown)
{
    writeSlaves({ { "1", "1", "0", "" }, { "2", "x", "0", "" }, { "3", "1", "0", "" } });
    const std::string stored = OffsetMapXml().node({ "1" }, {}, { "a" }).node({ "2" }, {}).node({ "3" }, {}).text();
    test::writeFile(file("DefOffset.xml"), stored);
    open();
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
    EXPECT_TRUE(m_messages.messages()[0].text.contains(QString::fromStdString(file("DNET_Net.xml"))));
    EXPECT_EQ(column(slaves(), 0), QStringList { QStringLiteral("1") });
    EXPECT_EQ(column(bytesIn(), 1), QStringList { QStringLiteral("1") });
    EXPECT_EQ(column(bytesIn(), 2), QStringList { QStringLiteral("a") });

    // Saving the first slave alone would lose the offsets of the other two.
    m_messages.clear();
    click(*m_dialog, "bitbtn1");
    // The refusal comes as a Check message rather than an error, and the stored map with its three
    // nodes stays as it was.
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(savedOffsets(), stored);
}

// Whether there are edits is decided by comparing with what was loaded, not by whether a cell was
// touched.
TEST_F(OffsetMapDialogTest, EscapeAsksOnlyWhenThereAreEdits)
{
    writeSlaves({ { "1", "2", "0", "" } });
    writeOffsets(OffsetMapXml().node({ "3", "None" }, {}));
    open();
    // No cell editor is open, so Escape passes from the grid to the dialog and closes it.
    QTest::keyClick(&bytesIn(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_TRUE(m_messages.messages().empty());

    open();
    chooseOffset(bytesIn(), 1, QStringLiteral("7"));
    // Takes the focus away from the list that chooseOffset left open, so that Escape concerns the
    // dialog and not a cell editor.
    bytesIn().setFocus();
    QTest::keyClick(&bytesIn(), Qt::Key_Escape);
    ASSERT_EQ(m_messages.texts(), std::vector<QString> { QStringLiteral("Discard your changes?") });
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Question);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(column(bytesIn(), 1), (QStringList { QStringLiteral("3"), QStringLiteral("7") }));

    // Choosing back what was loaded is no edit.
    chooseOffset(bytesIn(), 1, QStringLiteral("None"));
    // Drops the question asked earlier, so that the empty check below speaks for the last Escape
    // alone.
    m_messages.clear();
    bytesIn().setFocus();
    QTest::keyClick(&bytesIn(), Qt::Key_Escape);
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog->isVisible());
}

// Tab must not trap the keyboard user in a grid, and Ctrl+Return must work as OK even from inside
// a cell.
TEST_F(OffsetMapDialogTest, CtrlReturnPressesOkAndTabLeavesTheGrids)
{
    writeSlaves({ { "1", "2", "0", "" }, { "2", "1", "0", "" } });
    open();
    bytesIn().setFocus();
    // Row 1, column 2 is the last cell of two bytes by three columns. Tab has to move on from here
    // instead of wrapping round to the first cell.
    bytesIn().setCurrentIndex(bytesIn().model()->index(1, 2));
    QTest::keyClick(&bytesIn(), Qt::Key_Tab);
    EXPECT_FALSE(bytesIn().hasFocus());
    bytesIn().setFocus();
    // From a cell in the first row plain Tab would have further cells to visit; with Ctrl it
    // leaves the grid at once.
    bytesIn().setCurrentIndex(bytesIn().model()->index(0, 1));
    QTest::keyClick(&bytesIn(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(bytesIn().hasFocus());
    slaves().setFocus();
    slaves().setCurrentIndex(slaves().model()->index(0, 0));
    QTest::keyClick(&slaves(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(slaves().hasFocus());
    // The slave grid selects rows: Tab leaves it at once rather than walk
    // its cells into the next slave.
    slaves().setFocus();
    QTest::keyClick(&slaves(), Qt::Key_Tab);
    EXPECT_FALSE(slaves().hasFocus());
    // The selected slave must not change on the way out, since that would swap the bytes shown in
    // the grids below.
    EXPECT_EQ(slaves().currentIndex().row(), 0);

    chooseOffset(bytesIn(), 0, QStringLiteral("5"));
    // Sent to whichever widget has the focus after the choice, as a real key press would be. The
    // choice of 5 has to be committed before saving.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(m_dialog->isVisible());
    // The second slave was not visited in this test, yet its node is written too, with "None" for
    // its byte.
    EXPECT_EQ(savedOffsets(), OffsetMapXml().node({ "5", "None" }, {}).node({ "None" }, {}).text());
}

// A map read only in part is never replaced silently: what could not be
// read would be gone.
TEST_F(OffsetMapDialogTest, OkAsksBeforeReplacingAMapReadOnlyInPart)
{
    // Both slaves are readable here, so only the map is damaged. That leads to a question, whereas
    // an incomplete slave list makes OK refuse outright.
    writeSlaves({ { "1", "1", "0", "" }, { "2", "1", "0", "" } });
    // The second node's row lacks its Offset: the rest is read.
    const std::string damaged = OffsetMapXml()
                                    .node({ "1" }, {}, { "a" })
                                    .raw("<Nodo_DNET><ByteIN><row Mnemonic=\"b\"/></ByteIN><ByteOUT/></Nodo_DNET>")
                                    .text();
    test::writeFile(file("DefOffset.xml"), damaged);
    const QString path = QString::fromStdString(file("DefOffset.xml"));
    const QString question = path
        + QStringLiteral(" could not be read completely. Saving replaces it with what this window shows; a copy of "
                         "the old file is kept as ")
        + path + QStringLiteral(".unreadable.");
    open();
    ASSERT_EQ(m_messages.messages().size(), 1u); // the report of the opening, as before
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
    m_messages.clear();

    // Without an answer set, the question is taken as going back: the dialog stays, and the file
    // is neither replaced nor copied.
    click(*m_dialog, "bitbtn1");
    ASSERT_EQ(m_messages.texts(), std::vector<QString> { question });
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Question);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(savedOffsets(), damaged);
    EXPECT_FALSE(std::filesystem::exists(file("DefOffset.xml") + ".unreadable"));

    m_messages.clear();
    m_messages.answerWith(ui::Answer::Confirm);
    click(*m_dialog, "bitbtn1");
    EXPECT_EQ(m_messages.texts(), std::vector<QString> { question });
    EXPECT_FALSE(m_dialog->isVisible());
    // The copy must hold the old text unchanged, including the row that could not be read.
    EXPECT_EQ(test::readFile(file("DefOffset.xml") + ".unreadable"), damaged);
    // rfind with position 0 can match only at the very start, so this is a prefix test. It
    // requires the first node to be saved intact and leaves open what is written for the damaged
    // one; the file is printed on failure.
    EXPECT_EQ(savedOffsets().rfind("<Define_Offset>" + OffsetMapXml().node({ "1" }, {}, { "a" }).content(), 0), 0u)
        << savedOffsets();
}

// The page is kept whether the dialog is left by Cancel or by OK. The same dialog object is
// reopened, so this says nothing about a newly built one.
TEST_F(OffsetMapDialogTest, PageLastChosenComesBack)
{
    writeSlaves({ { "1", "1", "1", "" } });
    open();
    auto* pages = child<QTabWidget>("PageControl1");
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
    pages->setCurrentIndex(1);
    click(*m_dialog, "bitbtn2");
    open();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
    click(*m_dialog, "bitbtn1");
    open();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
}

// Define Offset saves, then the command-line composer places exactly the
// chosen bytes, matching stored nodes to slaves the same way.
TEST_F(OffsetMapDialogTest, RoundTripThroughTheImageComposer)
{
    // With 20 positions each way the last is 19, which the test uses to cover both ends of the
    // input array.
    test::writeFile(
        file("pargen.xml"), SettingsXml({ { "Eth_NumByte_IN", "20" }, { "Eth_NumByte_OUT", "20" } }).text());
    writeSlaves({ { "5", "3", "2", "" }, { "9", "2", "1", "" } });
    // A hand-edited map with a comment between the nodes: the comment belongs
    // to no slave, in the dialog as in the image.
    writeOffsets(OffsetMapXml()
                     .node({ "None", "None", "None" }, { "None", "None" })
                     .raw("<!-- kept by hand -->")
                     .node({ "7", "None" }, { "None" }));
    open();
    chooseOffset(bytesIn(), 0, QStringLiteral("0"));
    chooseOffset(bytesIn(), 2, QStringLiteral("19"));
    chooseOffset(bytesOut(), 1, QStringLiteral("3"));
    clickSlave(1);
    // Were the comment counted as a node, the second slave would get no offsets and show "None"
    // twice instead of 7.
    EXPECT_EQ(column(bytesIn(), 1), (QStringList { QStringLiteral("7"), QStringLiteral("None") }));
    chooseOffset(bytesOut(), 0, QStringLiteral("4"));
    click(*m_dialog, "bitbtn1");
    // Fatal, because the composer reads the saved file and would otherwise work on the old map.
    ASSERT_FALSE(m_dialog->isVisible());
    ASSERT_TRUE(m_messages.messages().empty());

    std::ostringstream out, err;
    // Whatever the tool wrote to its error stream is added to the failure text.
    ASSERT_EQ(runImageTool({ "compose", m_workspace.ProjectFolder }, out, err), kToolSuccess) << err.str();
    const ImageCheck image = checkImage(test::readFile(file("bin/bank.bin")));
    ASSERT_TRUE(image.sound());
    // Reduces each entry to the byte reference and its array position, so that lists can be
    // compared as plain pairs.
    const auto entries = [](const std::vector<MapEntry>& list) {
        std::vector<std::pair<int, int>> pairs;
        for (const MapEntry& entry : list)
            pairs.emplace_back(entry.ByteRef, entry.EtherNetIpOffset);
        return pairs;
    };
    // The first argument of byteRef is the slave's ID, the second its byte number. Bytes left at
    // "None" have no entry: byte 1 of slave 5 and byte 1 of slave 9 are absent, and the rest
    // follow slave order, then byte order.
    EXPECT_EQ(entries(image.entries[qs::ByteDirection::Input]),
        (std::vector<std::pair<int, int>> { { byteRef(5, 0), 0 }, { byteRef(5, 2), 19 }, { byteRef(9, 0), 7 } }));
    EXPECT_EQ(entries(image.entries[qs::ByteDirection::Output]),
        (std::vector<std::pair<int, int>> { { byteRef(5, 1), 3 }, { byteRef(9, 0), 4 } }));
}

// Does without the fixture, because here the main window has to find the project and create the
// dialog itself.
TEST(OffsetMapDialogStep, DefineOffsetButtonOpensTheDialogModally)
{
    test::TempDir app;
    const std::string plant = test::join(test::join(app.path(), "PROJECTS"), "Plant1");
    test::makeFolder(plant);
    test::writeFile(test::join(plant, "DNET_Net.xml"), SlaveListXml({ { "7", "1", "0", "Drive" } }).text());
    // Names the project last used, which is how the window comes to work on Plant1 without anyone
    // choosing it.
    test::writeFile(test::join(app.path(), "Strandel_QS20418.ini"), "[lastproj]\nprojectname=Plant1\n");
    // Created before the window, so messages shown while it starts up are caught as well.
    test::MessageCapture messages;
    MainWindow window(ui::qPath(app.path()));
    window.show();
    bool seen = false;
    // Has to be set up before the click, since a modal dialog holds the click until it is closed.
    // The callback closes it with OK, which lets the test go on.
    test::whenModal([&](QWidget& modal) {
        seen = true;
        EXPECT_EQ(modal.objectName(), QStringLiteral("FDefOffset"));
        auto* slaves = &test::child<QTableView>(modal, "ACG_DN_Slaves");
        ASSERT_NE(slaves, nullptr);
        EXPECT_EQ(slaves->model()->index(0, 3).data().toString(), QStringLiteral("Drive"));
        click(modal, "bitbtn1");
    });
    click(window, "btn_DefByte");
    // Without this the test would pass even if no dialog opened, as the checks in the callback
    // would simply not run.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(messages.messages().empty());
    // One input byte and no stored map: OK alone writes a node with a single "None", which also
    // shows that the dialog worked in the folder of Plant1.
    EXPECT_EQ(test::readFile(test::join(plant, "DefOffset.xml")), OffsetMapXml().node({ "None" }, {}).text());
}

} // namespace
} // namespace qs
