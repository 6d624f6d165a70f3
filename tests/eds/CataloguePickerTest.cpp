// The device catalogue in the windows: the picker opened from DeviceNet
// Network filling a row, its filter, keyboard, imports and drops, and the
// Define Offset dialog's Map page hint.
#include "DialogDriver.h"
#include "DialogTest.h"
#include "GuiTestSupport.h"
#include "ProjectXml.h"

#include "dnet/SlaveList.h"
#include "dnet/gui/SlaveListDialog.h"
#include "eds/Catalogue.h"
#include "eds/gui/CataloguePickerDialog.h"
#include "offsets/gui/OffsetMapDialog.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

// The values serve as column indexes into the grid's model, so their order must follow the model's
// columns, counted from 0.
enum Column { N, ID, NB_IN, NB_OUT, MNEMONIC };

std::string fixture(const std::string& name)
{
    return std::string(QS_FIXTURES_DIR) + "/" + name;
}

using test::press;
using test::SlaveListXml;

class CataloguePickerTest : public test::DialogTest {
protected:
    // Imports straight into the workspace's catalogue folder, without the picker and its messages.
    // ASSERT_FALSE leaves by a plain return, so the helper has to be void, and a failure ends the
    // helper rather than the test that called it.
    void importFixtures(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            ASSERT_FALSE(eds::importEdsFile(m_workspace.EdsFolder, fixture(name)).error) << name;
    }
    // Builds a path in the project's workspace folder; the caller creates the file or folder.
    std::string scratch(const std::string& name) const { return m_project.workspaceFolder() + "/" + name; }

    static QTableView& list(QWidget& picker) { return test::child<QTableView>(picker, "CatalogueList"); }
    // Reads the product column as the view shows it, so a comparison covers the filter and the
    // sort order as well as the names.
    static QStringList products(QWidget& picker) { return test::columnTexts(list(picker), 1); }
    // The current cell may be in another column, so the product is taken from column 1 of its row.
    // With no current row the index is invalid and the result is an empty string.
    static QString currentProduct(QWidget& picker)
    {
        const QModelIndex current = list(picker).currentIndex();
        return current.siblingAtColumn(1).data().toString();
    }
    // An empty name means that no widget in the window has the focus, which keeps the comparisons
    // free of a null check.
    static QString focusName(QWidget& window)
    {
        return window.focusWidget() != nullptr ? window.focusWidget()->objectName() : QString();
    }
    // open() returns at once, so the wait is needed before keys are sent: focus and key presses
    // depend on the window being active.
    void showPicker()
    {
        m_picker.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_picker));
    }

    // Built before a test imports anything, so the list has to be read after construction. The
    // same object serves every opening within a test, which is how state left over from an earlier
    // opening would show.
    CataloguePickerDialog m_picker { m_workspace };
    test::PromptCapture m_prompts;
};

TEST_F(CataloguePickerTest, FillsTheCurrentRowOfDeviceNetNetworkAndTheFileKeepsItsFormat)
{
    importFixtures({ "poll_only.eds", "poll_cos.eds", "cos_only.eds", "hex_sizes.eds" });
    // Row 1 has a name and zero sizes, row 2 just an ID with a leading blank. Between them they
    // show which cells a pick fills and which it leaves to the user.
    test::writeFile(
        m_workspace.DNetFile, SlaveListXml({ { "1", "0", "0", "Left valve" }, { " 2", "", "", "" } }).text());
    SlaveListDialog dialog(m_workspace);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTableView& grid = test::child<QTableView>(dialog, "ASG");
    // Takes the row as the user counts it, from 1, and the column as the model does, from 0.
    // clickCell below counts both from 0, so clickCell(grid, 1, ID) and cell(2, ID) mean the same
    // cell.
    auto cell = [&grid](int row, int column) { return grid.model()->index(row - 1, column).data().toString(); };
    EXPECT_EQ(test::child<QPushButton>(dialog, "Btn_Catalogue").text(), QStringLiteral("Catalogue…"));

    // Keyboard: row 2, the filter typed, Return uses the one device left.
    test::clickCell(grid, 1, ID);
    // The handler must be set before the click that opens the picker, because its checks run while
    // the picker is open. The cells are read after the click has returned.
    test::whenModal([](QWidget& picker) {
        test::activate(picker);
        EXPECT_EQ(picker.objectName(), QStringLiteral("FCatalogue"));
        EXPECT_EQ(test::child<QPushButton>(picker, "Btn_Use").text(), QStringLiteral("Use for row 2"));
        EXPECT_EQ(focusName(picker), QStringLiteral("E_Filter"));
        // The keys go to whatever has the focus, so this depends on the filter having it from the
        // start, as just checked.
        test::typeOnKeyboard(picker, QStringLiteral("8/8"));
        EXPECT_EQ(products(picker), QStringList { QStringLiteral("DN-IO 8/8") });
        press(picker, Qt::Key_Return);
    });
    test::click(dialog, "Btn_Catalogue");
    EXPECT_EQ(cell(2, ID), QStringLiteral(" 2")); // the user's
    EXPECT_EQ(cell(2, NB_IN), QStringLiteral("2"));
    EXPECT_EQ(cell(2, NB_OUT), QStringLiteral("1"));
    // The name is filled in because the cell was empty; row 1 below already has one and keeps it.
    EXPECT_EQ(cell(2, MNEMONIC), QStringLiteral("DN-IO 8/8"));

    // Mouse: row 1 keeps its name; a double click uses the entry.
    test::clickCell(grid, 0, MNEMONIC);
    test::whenModal([](QWidget& picker) {
        test::activate(picker);
        EXPECT_EQ(test::child<QPushButton>(picker, "Btn_Use").text(), QStringLiteral("Use for row 1"));
        test::typeInto(picker, "E_Filter", QStringLiteral("valve"));
        // Makes sure that row 0 of the list is the valve before it is double-clicked.
        ASSERT_EQ(products(picker), QStringList { QStringLiteral("DN-Valve 16") });
        test::doubleClickCell(list(picker), 0, 1);
    });
    test::click(dialog, "Btn_Catalogue");
    EXPECT_EQ(cell(1, ID), QStringLiteral("1"));
    EXPECT_EQ(cell(1, NB_IN), QStringLiteral("4"));
    EXPECT_EQ(cell(1, NB_OUT), QStringLiteral("2"));
    EXPECT_EQ(cell(1, MNEMONIC), QStringLiteral("Left valve"));

    // Closing the picker (Escape, Close) changes nothing.
    for (const bool escape : { true, false }) {
        test::whenModal([escape](QWidget& picker) {
            test::activate(picker);
            if (escape)
                press(picker, Qt::Key_Escape);
            else
                test::click(picker, "Btn_Close");
        });
        test::click(dialog, "Btn_Catalogue");
        EXPECT_EQ(cell(1, NB_IN), QStringLiteral("4"));
    }
    EXPECT_TRUE(m_messages.messages().empty());

    // Closing with this button writes the file, which is why the dialog must be gone before the
    // file is read.
    test::click(dialog, "bitbtn1");
    ASSERT_FALSE(dialog.isVisible());
    // Exactly what the slave list writes: four attributes a row, no trace of the data sheet.
    EXPECT_EQ(test::readFile(m_workspace.DNetFile),
        "<DNET_Net><row ID=\"1\" NB_IN=\"4\" NB_OUT=\"2\" Mnemonic=\"Left valve\"/>"
        "<row ID=\" 2\" NB_IN=\"2\" NB_OUT=\"1\" Mnemonic=\"DN-IO 8/8\"/></DNET_Net>");
}

// A pick into a row without an ID says that the row would not be saved and
// goes to its ID; the pick is one step, and OK asks before the row goes.
TEST_F(CataloguePickerTest, APickIntoARowWithoutAnIdSaysSoAndIsOneStep)
{
    importFixtures({ "poll_only.eds" });
    // Row 1 starts blank here, without an ID, so the pick has to fill the two sizes and the name
    // beside an empty ID cell.
    SlaveListDialog dialog(m_workspace);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTableView& grid = test::child<QTableView>(dialog, "ASG");
    test::clickCell(grid, 0, MNEMONIC);
    test::whenModal([](QWidget& picker) {
        test::activate(picker);
        test::doubleClickCell(list(picker), 0, 1);
    });
    test::click(dialog, "Btn_Catalogue");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(
        m_messages.messages()[0].text, QStringLiteral("Row 1 has no ID: type one, or the row will not be saved."));
    // The click was on the MNEMONIC cell, so the pick itself has moved the current cell to ID,
    // where the user has to type.
    EXPECT_EQ(grid.currentIndex(), grid.model()->index(0, ID));
    EXPECT_FALSE(grid.model()->index(0, MNEMONIC).data().toString().isEmpty());
    // Cleared so that the next count covers just the question that OK asks.
    m_messages.clear();

    test::activate(dialog);
    // Ctrl+Return stands for OK. With the default answer the dialog stays open, and so the pick
    // can still be undone below.
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier); // Go back, the default
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].text, QStringLiteral("Row 1 has no ID and will not be saved."));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(test::child<QAction>(dialog, "Undo").text(), QStringLiteral("Undo Catalogue pick for row 1"));
    // A single Ctrl+Z has to empty the three cells at once. If the pick were stored as one step
    // per cell, two of them would still be filled.
    QTest::keyClick(&grid, Qt::Key_Z, Qt::ControlModifier);
    for (int column : { NB_IN, NB_OUT, MNEMONIC })
        EXPECT_TRUE(grid.model()->index(0, column).data().toString().isEmpty()) << column;
}

TEST_F(CataloguePickerTest, ListsAndFiltersTheCatalogue)
{
    importFixtures({ "poll_only.eds", "poll_cos.eds", "cos_only.eds", "strobe_only.eds", "hex_sizes.eds" });
    m_picker.setTargetRow(5);
    showPicker();
    QTableView& view = list(m_picker);
    // The loops below run over six columns, so the test stops here if the number changes.
    ASSERT_EQ(view.model()->columnCount(), 6);
    QStringList headers;
    for (int column = 0; column < 6; ++column)
        headers << view.model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers,
        (QStringList { QStringLiteral("Vendor"), QStringLiteral("Product"), QStringLiteral("Revision"),
            QStringLiteral("Input bytes"), QStringLiteral("Output bytes"), QStringLiteral("Connection") }));
    // By product name at first.
    EXPECT_EQ(products(m_picker),
        (QStringList { QStringLiteral("DN-Analog 4"), QStringLiteral("DN-IO 8/8"), QStringLiteral("DN-Valve 16"),
            QStringLiteral("Photo eye PE-44"), QStringLiteral("Proximity PX-12") }));
    // Joins a row into one string, so that a failed comparison shows the whole row, its empty
    // cells included.
    const auto row = [&view](int r) {
        QStringList texts;
        for (int column = 0; column < 6; ++column)
            texts << view.model()->index(r, column).data().toString();
        return texts.join(QLatin1Char('|'));
    };
    EXPECT_EQ(row(0), QStringLiteral("Tavrix Test Devices|DN-Analog 4|1.10|16|8|polled"));
    EXPECT_EQ(row(3), QStringLiteral("Nordkamp|Photo eye PE-44|3.0|1|0|change of state"));
    EXPECT_EQ(row(4), QStringLiteral("Nordkamp|Proximity PX-12|1.0|1|0|strobe"));
    EXPECT_EQ(test::child<QLabel>(m_picker, "L_Status").text(), QStringLiteral("5 devices in the catalogue"));

    struct Case {
        const char* filter;
        QStringList shown;
    };
    // Case does not matter, and the words of a filter may match in different fields: for "tavrix
    // dn-v" the vendor gives "tavrix" and the product "dn-v". The catalog number and the product
    // code are found although no column shows them.
    const Case cases[] = {
        { "nordkamp", { QStringLiteral("Photo eye PE-44"), QStringLiteral("Proximity PX-12") } },
        { "TX-1201", { QStringLiteral("DN-IO 8/8") } }, // catalog number
        { "1302", { QStringLiteral("DN-Valve 16") } }, // product code
        { "tavrix dn-v", { QStringLiteral("DN-Valve 16") } }, // every word
        { "siemens", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // typeInto replaces the filter of the case before, so the cases do not add up.
        test::typeInto(m_picker, "E_Filter", QString::fromUtf8(c.filter));
        EXPECT_EQ(products(m_picker), c.shown);
        // The first match is current, ready for Return; nothing to use without one.
        EXPECT_EQ(test::child<QPushButton>(m_picker, "Btn_Use").isEnabled(), !c.shown.isEmpty());
        // front() needs a list that is not empty; the last case has no match.
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(currentProduct(m_picker), c.shown.front());
        }
    }
    // Relies on the last case leaving the list empty. Return must then not close the picker as if
    // a device had been chosen.
    press(m_picker, Qt::Key_Return); // nothing matches: nothing happens
    EXPECT_TRUE(m_picker.isVisible());

    // Sorting by a column, numbers as numbers.
    test::typeInto(m_picker, "E_Filter", QString());
    // Sorted as text, descending order would be 4, 2, 16, 1, 1; as numbers it is 16, 4, 2, 1, 1.
    view.sortByColumn(3, Qt::DescendingOrder);
    EXPECT_EQ(test::columnTexts(view, 3),
        (QStringList { QStringLiteral("16"), QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("1"),
            QStringLiteral("1") }));
    m_picker.reject();
}

TEST_F(CataloguePickerTest, WorksFromTheKeyboardAlone)
{
    importFixtures({ "poll_only.eds", "poll_cos.eds", "cos_only.eds" });
    m_picker.setTargetRow(3);
    showPicker();
    // Every control has its name, in a sane Tab order.
    QStringList order { focusName(m_picker) };
    for (int i = 0; i < 6; ++i) {
        press(m_picker, Qt::Key_Tab);
        order << focusName(m_picker);
    }
    EXPECT_EQ(order,
        (QStringList { QStringLiteral("E_Filter"), QStringLiteral("CatalogueList"), QStringLiteral("Btn_ImportEds"),
            QStringLiteral("Btn_ImportFolder"), QStringLiteral("Btn_Use"), QStringLiteral("Btn_Close"),
            QStringLiteral("E_Filter") }));

    // Down goes from the filter to the list, Down again to the second device, Return uses it.
    press(m_picker, Qt::Key_Down);
    EXPECT_EQ(focusName(m_picker), QStringLiteral("CatalogueList"));
    EXPECT_EQ(currentProduct(m_picker), QStringLiteral("DN-IO 8/8"));
    press(m_picker, Qt::Key_Down);
    press(m_picker, Qt::Key_Return);
    EXPECT_FALSE(m_picker.isVisible());
    EXPECT_EQ(m_picker.result(), QDialog::Accepted);
    // chosenEntry is dereferenced next, so an empty one has to end the test here.
    ASSERT_TRUE(m_picker.chosenEntry());
    EXPECT_EQ(m_picker.chosenEntry()->identity.ProdName, "DN-Valve 16");

    // The next opening starts afresh, with the last filter ready to be typed over.
    showPicker();
    EXPECT_FALSE(m_picker.chosenEntry());
    press(m_picker, Qt::Key_Escape);
    EXPECT_EQ(m_picker.result(), QDialog::Rejected);
}

TEST_F(CataloguePickerTest, ImportsSeveralFilesAndFoldersAndSaysWhatHappened)
{
    showPicker();
    // Nothing has been imported yet, so the list is empty and the status label says so instead of
    // giving a count.
    EXPECT_EQ(list(m_picker).model()->rowCount(), 0);
    EXPECT_TRUE(test::child<QLabel>(m_picker, "L_Status").text().startsWith(QStringLiteral("The catalogue is empty")));

    // Several files, one of them broken: the others go in, the message names the broken one.
    m_prompts.answerPaths({ fixture("poll_only.eds"), fixture("broken_number.eds"), fixture("cos_only.eds") });
    test::click(m_picker, "Btn_ImportEds");
    ASSERT_EQ(m_prompts.prompts().size(), 1u);
    EXPECT_EQ(m_prompts.prompts()[0].kind, ui::Prompt::Kind::OpenFiles);
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
    EXPECT_EQ(m_messages.messages()[0].text,
        QStringLiteral("2 data sheets imported: 2 new, 0 replaced, 0 already in the catalogue.\n"
                       "1 data sheet refused:\n"
                       "\"broken_number.eds\", line 3: ProdCode: the value \"12a\" is not a number"));
    EXPECT_EQ(products(m_picker), (QStringList { QStringLiteral("DN-IO 8/8"), QStringLiteral("Photo eye PE-44") }));
    // The current row follows the last sheet imported, not the first by name, which would be DN-IO
    // 8/8.
    EXPECT_EQ(currentProduct(m_picker), QStringLiteral("Photo eye PE-44")); // the last one imported
    // The next prompt starts where this one chose.
    m_prompts.answerPaths({});
    test::click(m_picker, "Btn_ImportEds");
    EXPECT_EQ(m_prompts.prompts()[1].path, std::string(QS_FIXTURES_DIR));
    // The messages have not been cleared since the first import, so a count of 1 means that
    // cancelling added none.
    EXPECT_EQ(m_messages.messages().size(), 1u); // cancelled: nothing said

    // A folder: its data sheets (any case of the extension), nothing else.
    m_messages.clear();
    const std::string folder = scratch("vendor sheets");
    test::makeFolder(folder);
    // The capitals in the extension must not hide this file. The strobe sheet is new, while
    // dn-io.eds holds what was imported above under another file name: 1 new and 1 already there.
    // The text file is passed over and not counted as refused.
    std::filesystem::copy_file(fixture("strobe_only.eds"), folder + "/px12.EDS");
    std::filesystem::copy_file(fixture("poll_only.eds"), folder + "/dn-io.eds");
    test::writeFile(folder + "/readme.txt", "not a data sheet");
    m_prompts.answerPath(folder);
    test::click(m_picker, "Btn_ImportFolder");
    EXPECT_EQ(m_prompts.prompts().back().kind, ui::Prompt::Kind::OpenFolder);
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Plain);
    EXPECT_EQ(m_messages.messages()[0].text,
        QStringLiteral("2 data sheets imported: 1 new, 0 replaced, 1 already in the catalogue."));
    // Two devices from before plus the one new one.
    EXPECT_EQ(list(m_picker).model()->rowCount(), 3);
    EXPECT_EQ(currentProduct(m_picker), QStringLiteral("Proximity PX-12"));

    // A folder without one.
    m_messages.clear();
    // A folder without data sheets gets its own message instead of a summary, and the path in it
    // is the one chosen.
    const std::string empty = scratch("empty");
    test::makeFolder(empty);
    m_prompts.answerPath(empty);
    test::click(m_picker, "Btn_ImportFolder");
    EXPECT_EQ(m_messages.texts(),
        std::vector<QString> {
            QStringLiteral("The folder \"%1\" holds no EDS file.").arg(QString::fromStdString(empty)) });

    // An import hidden by the filter clears the filter to show it.
    test::typeInto(m_picker, "E_Filter", QStringLiteral("photo"));
    m_prompts.answerPaths({ fixture("hex_sizes.eds") });
    test::click(m_picker, "Btn_ImportEds");
    EXPECT_TRUE(test::child<QLineEdit>(m_picker, "E_Filter").text().isEmpty());
    EXPECT_EQ(currentProduct(m_picker), QStringLiteral("DN-Analog 4"));
    m_picker.reject();
}

TEST_F(CataloguePickerTest, AsksBeforeAnotherProductReplacesACatalogueFile)
{
    importFixtures({ "poll_only.eds" });
    std::string relay = test::readFile(fixture("poll_only.eds"));
    // Changes the product name and keeps the codes, so the sheet is bound for the file that the
    // fixture already occupies. Both the question and the listed product depend on this name.
    relay.replace(relay.find("DN-IO 8/8"), 9, "Relay 4");
    const std::string source = scratch("relay.eds");
    test::writeFile(source, relay);
    const std::string there = m_workspace.EdsFolder + "/V90-P1201-R2.1.eds";
    const QString question = QStringLiteral("would replace V90-P1201-R2.1.eds (product \"DN-IO 8/8\") with product "
                                            "\"Relay 4\".\nReplace the catalogue's files?");
    showPicker();

    struct Case {
        ui::Answer answer;
        QString product; // listed afterwards
        QString summary;
    };
    // The order matters, because the catalogue is not reset between the passes. Going back leaves
    // DN-IO 8/8 in place, so the second pass meets the same conflict. After Confirm the file is
    // Relay 4 already, and the same import would have no other product to ask about.
    const Case cases[] = {
        { ui::Answer::GoBack, QStringLiteral("DN-IO 8/8"),
            QStringLiteral("1 data sheet not imported, each of another product than the catalogue's file of its "
                           "name:\nwould replace V90-P1201-R2.1.eds (product \"DN-IO 8/8\") with product "
                           "\"Relay 4\"") },
        { ui::Answer::Confirm, QStringLiteral("Relay 4"),
            QStringLiteral("1 data sheet imported: 0 new, 1 replaced, 0 already in the catalogue.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product.toStdString());
        // Without this the messages of the pass before would still be there, and the indexes 0 for
        // the question and 1 for the summary would not hold.
        m_messages.clear();
        m_messages.answerWith(c.answer);
        m_prompts.answerPaths({ source });
        test::click(m_picker, "Btn_ImportEds");
        ASSERT_EQ(m_messages.messages().size(), 2u);
        EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Question);
        EXPECT_EQ(m_messages.messages()[0].text, question);
        EXPECT_EQ(m_messages.messages()[1].text, c.summary);
        EXPECT_EQ(products(m_picker), QStringList { c.product });
        // Compares two truths, so it checks both ways: equal to the new sheet after Confirm,
        // different from it after going back.
        EXPECT_EQ(test::readFile(there) == relay, c.answer == ui::Answer::Confirm);
    }
    m_picker.reject();
}

TEST_F(CataloguePickerTest, DroppedDataSheetsAreImported)
{
    showPicker();
    // A table view receives drops through its viewport, the widget under the mouse, and not
    // through its frame.
    QWidget& target = *list(m_picker).viewport();
    // A name that is not UTF-8 reaches the file as the file system has it.
    const std::string odd = scratch("Ger\xE4t.eds");
    std::filesystem::copy_file(fixture("hex_sizes.eds"), odd);
    // dropFiles tells whether the target accepted the drop. The sheets go through the same import
    // and summary as those from the file prompt.
    EXPECT_TRUE(test::dropFiles(target, { odd, fixture("poll_only.eds") }));
    EXPECT_EQ(m_messages.texts(),
        std::vector<QString> {
            QStringLiteral("2 data sheets imported: 2 new, 0 replaced, 0 already in the catalogue.") });
    EXPECT_EQ(products(m_picker), (QStringList { QStringLiteral("DN-Analog 4"), QStringLiteral("DN-IO 8/8") }));

    // Anything else is refused at the door.
    m_messages.clear();
    test::writeFile(scratch("notes.txt"), "text");
    EXPECT_FALSE(test::dropFiles(target, { scratch("notes.txt") }));
    // A line edit takes dropped text by itself, so the filter is tried as well as the list.
    EXPECT_FALSE(test::dropFiles(test::child<QLineEdit>(m_picker, "E_Filter"), { scratch("notes.txt") }));
    EXPECT_TRUE(m_messages.messages().empty());
    // Still the two devices from the accepted drop.
    EXPECT_EQ(list(m_picker).model()->rowCount(), 2);
    m_picker.reject();
}

TEST_F(CataloguePickerTest, TheMapPageTitleSaysWhenARowDiffersFromTheCatalogue)
{
    importFixtures({ "poll_only.eds" }); // "DN-IO 8/8": 2 input, 1 output byte
    // Writes three rows, of which just the first varies. Row 2 agrees with the catalogue and row 3
    // has a name that the catalogue does not know, so neither may appear in the title, whatever
    // row 1 holds.
    const auto slaves = [this](const char* firstIn, const char* firstOut) {
        test::writeFile(m_workspace.DNetFile,
            SlaveListXml({ { "1", firstIn, firstOut, "DN-IO 8/8" }, { "2", "2", "1", "DN-IO 8/8" },
                             { "3", "9", "9", "not catalogued" } })
                .text());
    };
    OffsetMapDialog dialog(m_workspace);
    dialog.ensureForm(); // its widgets are kept from before the first showing
    // The references to the pages and the label are used across both openings, so the dialog must
    // keep its widgets when it closes.
    auto& pages = test::child<QTabWidget>(dialog, "PageControl1");
    const int map = pages.indexOf(&test::child<QWidget>(dialog, "TabSheet3"));

    // The row has 4 input bytes where the catalogue has 2. The output byte agrees, yet the hint
    // gives both numbers of both sides.
    slaves("4", "1");
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(pages.tabText(map), QStringLiteral("Map \u2013 row 1 differs from the catalogue"));
    const QString hint = QStringLiteral("Row 1: \"DN-IO 8/8\" in the catalogue (V90-P1201-R2.1.eds): 2 input and 1 "
                                        "output bytes (polled connection), the row has 4 and 1");
    EXPECT_EQ(pages.tabToolTip(map), hint);
    // A label on a page that is not in front counts as not visible, so the page has to be brought
    // forward before isVisible can be checked.
    pages.setCurrentIndex(map);
    auto& label = test::child<QLabel>(dialog, "CatalogueHint");
    EXPECT_TRUE(label.isVisible());
    EXPECT_EQ(label.text(), hint);
    EXPECT_TRUE(m_messages.messages().empty()); // a hint, never an error
    test::click(dialog, "bitbtn1");
    EXPECT_FALSE(dialog.isVisible()); // and nothing refused

    // Now row 1 has the catalogue's 2 and 1. The file changes while the dialog is closed, so the
    // next opening has to read it again and take back the title, the tooltip and the label.
    slaves("2", "1");
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(pages.tabText(map), QStringLiteral("Map"));
    EXPECT_TRUE(pages.tabToolTip(map).isEmpty());
    EXPECT_FALSE(label.isVisible());
    dialog.reject();
}

} // namespace
} // namespace qs
