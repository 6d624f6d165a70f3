#include "DialogDriver.h"
#include "DialogTest.h"
#include "GuiTestSupport.h"
#include "ProjectXml.h"

#include "cli/ImageTool.h"
#include "common/gui/Text.h"
#include "offsets/PlacementCsv.h"
#include "offsets/SlaveColour.h"
#include "offsets/gui/OffsetMapDialog.h"
#include "offsets/gui/OffsetMapView.h"
#include "review/Configuration.h"
#include "review/ProjectReport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace qs {
namespace {

namespace fs = std::filesystem;
using State = OffsetMapView::CellState;
using test::pressIn;

constexpr auto In = ByteDirection::Input;
constexpr auto Out = ByteDirection::Output;

// The fixture project "placement": input array of 16 and output array of 8
// positions; slaves ID 3, 12 and 1. Input position 5 is shared by ID 3 byte
// 1 and ID 12 byte 0; output position 2 is claimed by ID 3 byte 1 and ID 12
// byte 0; ID 12's output byte 2 sits on 450, beyond the array.
class OffsetMapPageTest : public test::DialogTest {
protected:
    OffsetMapPageTest()
        : DialogTest("placement")
    {
    }

    void SetUp() override
    {
        m_dialog = std::make_unique<OffsetMapDialog>(m_workspace);
        m_prompts.answerWith([this](const ui::Prompt& prompt) -> std::optional<ui::PromptAnswer> {
            if (prompt.kind == ui::Prompt::Kind::Number) {
                m_asked.push_back({ prompt.text, prompt.number, prompt.highest });
                return m_start ? std::optional<ui::PromptAnswer>({ {}, *m_start }) : std::nullopt;
            }
            m_offeredFile = ui::qPath(prompt.path);
            return m_exportFile.isEmpty() ? std::nullopt
                                          : std::optional<ui::PromptAnswer>({ ui::corePath(m_exportFile), 0 });
        });
    }

    void useFixture() const
    {
        for (const char* name : { "pargen.xml", "DNET_Net.xml", "DefOffset.xml" })
            fs::copy_file(fs::path(QS_FIXTURES_DIR) / "placement" / name, file(name));
    }
    std::string file(const char* name) const { return test::join(m_workspace.ProjectFolder, name); }

    void open()
    {
        m_dialog->show();
        QApplication::processEvents();
    }

    template <typename T> T& child(const char* name) const { return test::child<T>(*m_dialog, name); }
    QTableView& grid(const char* name) const { return child<QTableView>(name); }
    QTableView& slaves() const { return grid("ACG_DN_Slaves"); }
    QTableView& bytesIn() const { return grid("ACG_ByteIN"); }
    QTableView& bytesOut() const { return grid("ACG_ByteOUT"); }
    OffsetMapView& map() const { return child<OffsetMapView>("MapView"); }
    QTabWidget& pages() const { return child<QTabWidget>("PageControl1"); }

    void showMap() const
    {
        pages().setCurrentWidget(&child<QWidget>("TabSheet3"));
        QApplication::processEvents();
    }
    void clickSlave(int row) const { test::clickCell(slaves(), row, 1); }
    void clickCell(ByteDirection direction, int position) const
    {
        const QRect cell = map().cellRect(direction, position);
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(&map(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    static QStringList offsets(const QTableView& view) { return test::columnTexts(view, 1); }
    static void chooseOffset(QTableView& view, int row, const QString& text) { test::chooseInCell(view, row, 1, text); }
    // Shows the page of a byte grid, selects its rows `first` to `last` and
    // gives it the focus.
    void selectRows(QTableView& view, int first, int last) const
    {
        pages().setCurrentWidget(view.parentWidget());
        view.setFocus();
        view.setCurrentIndex(view.model()->index(first, 1));
        view.selectionModel()->select(QItemSelection(view.model()->index(first, 0), view.model()->index(last, 2)),
            QItemSelectionModel::ClearAndSelect);
    }
    // The colour just inside a cell's top left corner, as painted.
    QColor frameColour(ByteDirection direction, int position) const
    {
        const QImage image = map().grab().toImage();
        return image.pixelColor(map().cellRect(direction, position).topLeft() + QPoint(2, 2));
    }

    struct Question {
        QString prompt;
        int offered;
        int highest;
    };

    test::PromptCapture m_prompts;
    std::unique_ptr<OffsetMapDialog> m_dialog;
    std::optional<int> m_start;
    std::vector<Question> m_asked;
    QString m_exportFile;
    QString m_offeredFile;
};

TEST_F(OffsetMapPageTest, MapPageFollowsTheByteGrids)
{
    open();
    ASSERT_EQ(pages().count(), 3);
    EXPECT_EQ(pages().widget(2)->objectName(), QStringLiteral("TabSheet3"));
    EXPECT_EQ(pages().tabText(2), QStringLiteral("Map"));
    EXPECT_TRUE(pages().widget(2)->isAncestorOf(&map()));
    EXPECT_EQ(child<QScrollArea>("MapScroll").widget(), &map());
    EXPECT_EQ(child<QPushButton>("ExportCsv").text(), QStringLiteral("Export CSV\u2026"));
    // The page last chosen comes back, the map page too.
    showMap();
    m_dialog->reject();
    open();
    EXPECT_EQ(pages().currentWidget()->objectName(), QStringLiteral("TabSheet3"));
    // Without a project all 500 positions of each array are drawn, free.
    EXPECT_EQ(map().cellState(In, 499), State::Free);
    EXPECT_FALSE(map().cellRect(In, 500).isValid());
}

TEST_F(OffsetMapPageTest, ShowsOverlapsCollisionsAndPositionsBeyondTheArray)
{
    useFixture();
    open();
    showMap();
    EXPECT_EQ(map().cellState(In, 0), State::Placed);
    EXPECT_EQ(map().cellState(In, 5), State::Shared);
    EXPECT_EQ(map().cellState(In, 6), State::Free);
    EXPECT_EQ(map().cellState(In, 16), State::Outside);
    EXPECT_EQ(map().cellState(Out, 2), State::Shared);
    EXPECT_EQ(map().cellState(Out, 7), State::Placed);
    EXPECT_EQ(map().cellState(Out, 8), State::Outside);
    EXPECT_EQ(map().cellState(Out, 450), State::PlacedOutside);
    // Drawn up to the array size, and on up to the last byte placed beyond it.
    EXPECT_EQ(map().shownPositions(In), 16);
    EXPECT_FALSE(map().cellRect(In, 16).isValid());
    EXPECT_EQ(map().shownPositions(Out), 451);
    EXPECT_TRUE(map().cellRect(Out, 450).isValid());

    // As painted: an orange frame for the input overlap, a red one for the
    // output collision, none around a cell of one byte.
    EXPECT_EQ(frameColour(In, 5), QColor(230, 130, 0));
    EXPECT_EQ(frameColour(Out, 2), QColor(220, 0, 0));
    EXPECT_EQ(frameColour(In, 6), QColor(255, 255, 255));
    EXPECT_NE(frameColour(Out, 7), QColor(220, 0, 0));
    EXPECT_NE(frameColour(Out, 7), QColor(255, 255, 255));

    EXPECT_EQ(map().cellToolTip(In, 5),
        QStringLiteral("Byte IN, position 5\nShared by 2 input bytes (allowed)\n"
                       "ID 3 \"Pump, left\", byte 1 \"Speed low\"\nID 12 \"Valve \"V2\"\", byte 0 \"Open\""));
    EXPECT_EQ(map().cellToolTip(Out, 2),
        QStringLiteral("Byte OUT, position 2\nClaimed by 2 output bytes: OK refuses this\n"
                       "ID 3 \"Pump, left\", byte 1 \"Stop\"\nID 12 \"Valve \"V2\"\", byte 0 \"Cmd\""));
    EXPECT_EQ(map().cellToolTip(Out, 450),
        QStringLiteral("Byte OUT, position 450: beyond the output array of 8 positions\n"
                       "ID 12 \"Valve \"V2\"\", byte 2 \"beyond\""));
    EXPECT_EQ(map().cellToolTip(In, 6), QStringLiteral("Byte IN, position 6: free"));

    // An edit in a byte grid shows at once: the collision goes, and so does
    // its red frame.
    clickSlave(1);
    chooseOffset(bytesOut(), 0, QStringLiteral("None"));
    EXPECT_EQ(map().cellState(Out, 2), State::Placed);
    EXPECT_NE(frameColour(Out, 2), QColor(220, 0, 0));
    chooseOffset(bytesOut(), 1, QStringLiteral("6"));
    EXPECT_EQ(map().cellState(Out, 6), State::Placed);
    EXPECT_EQ(map().cellToolTip(Out, 6), QStringLiteral("Byte OUT, position 6\nID 12 \"Valve \"V2\"\", byte 1 \"x\""));
}

// The report takes the Map page's colours from the core: they must stay the
// pale HSV colours the page has always painted, one per DeviceNet address.
TEST(SlaveColourTest, IsTheMapPagesColourForEverySlaveId)
{
    for (unsigned id = 0; id < 256; ++id) {
        const QColor expected = QColor::fromHsv(static_cast<int>(id * 137.508) % 360, 110, 245);
        const RgbColour colour = slaveColour(id);
        EXPECT_EQ(QColor(colour.red, colour.green, colour.blue).rgb(), expected.rgb()) << id;
        EXPECT_EQ(colourText(colour), expected.name().toStdString()) << id;
    }
}

TEST_F(OffsetMapPageTest, ClickOnACellSelectsItsSlaveAndByte)
{
    useFixture();
    open();
    struct Case {
        ByteDirection direction;
        int position;
        int slave;
        int byte;
        const char* page;
    };
    const Case cases[] = {
        { In, 10, 1, 1, "TabSheet1" }, // ID 12 byte 1, written "$A"
        { Out, 7, 0, 0, "TabSheet2" }, // ID 3 byte 0
        { In, 12, 2, 0, "TabSheet1" }, // ID 1 byte 0
        { In, 5, 0, 1, "TabSheet1" }, // shared: the first of its bytes
        { Out, 450, 1, 2, "TabSheet2" }, // beyond the array
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        showMap();
        clickCell(c.direction, c.position);
        EXPECT_EQ(pages().currentWidget()->objectName(), QString::fromLatin1(c.page));
        EXPECT_EQ(slaves().currentIndex().row(), c.slave);
        EXPECT_EQ(slaves().selectionModel()->selectedRows(), QModelIndexList { slaves().model()->index(c.slave, 0) });
        QTableView& view = c.direction == In ? bytesIn() : bytesOut();
        EXPECT_EQ(view.currentIndex().row(), c.byte);
        EXPECT_TRUE(view.selectionModel()->isRowSelected(c.byte, QModelIndex())
            || view.selectionModel()->isSelected(view.currentIndex()));
    }
    // A free cell selects nothing.
    showMap();
    clickCell(Out, 3);
    EXPECT_EQ(pages().currentWidget()->objectName(), QStringLiteral("TabSheet3"));
    EXPECT_EQ(slaves().currentIndex().row(), 1);
}

// The Map page and the report judge a shared position by one rule: the
// fixture's input overlap is allowed on both, its output collision a problem
// on both.
TEST_F(OffsetMapPageTest, TheMapPageAndTheReportJudgeASharedPositionAlike)
{
    useFixture();
    open();
    const ConfigurationLoad load = loadProjectConfiguration(m_workspace.ProjectFolder);
    ASSERT_FALSE(load.error) << *load.error;
    const std::vector<Problem> problems = findProblems(load.configuration);
    struct Case {
        ByteDirection direction;
        int position;
        bool allowed;
    };
    for (const Case& c : { Case { In, 5, true }, Case { Out, 2, false } }) {
        SCOPED_TRACE(directionName(c.direction));
        EXPECT_EQ(maySharePosition(c.direction), c.allowed);
        ASSERT_EQ(map().cellState(c.direction, c.position), State::Shared);
        EXPECT_EQ(map().cellToolTip(c.direction, c.position).contains(QStringLiteral("(allowed)")), c.allowed);
        const bool listed = std::any_of(problems.begin(), problems.end(), [&c](const Problem& p) {
            return p.hasDirection && p.direction == c.direction && p.position == c.position;
        });
        EXPECT_EQ(listed, !c.allowed);
    }
}

// Output array of 4, input array of 8. ID 5 has three bytes each way, ID 6
// two output bytes, the first on position 1.
class BulkPlacementPageTest : public OffsetMapPageTest {
protected:
    void SetUp() override
    {
        OffsetMapPageTest::SetUp();
        test::writeFile(
            file("pargen.xml"), test::SettingsXml({ { "Eth_NumByte_IN", "8" }, { "Eth_NumByte_OUT", "4" } }).text());
        test::writeFile(
            file("DNET_Net.xml"), test::SlaveListXml({ { "5", "3", "3", "" }, { "6", "0", "2", "" } }).text());
        test::writeFile(file("DefOffset.xml"), kStored);
    }
    std::string saved() const { return test::readFile(file("DefOffset.xml")); }

    const std::string kStored = test::OffsetMapXml()
                                    .node({ "None", "None", "None" }, { "None", "None", "None" })
                                    .node({}, { "1", "None" })
                                    .text();
};

TEST_F(BulkPlacementPageTest, GridsOfferTheActionsInTheirContextMenus)
{
    open();
    const auto names = [](const QWidget& widget) {
        QStringList texts;
        for (const QAction* action : widget.actions())
            texts << action->text() + QLatin1Char('|') + action->shortcut().toString();
        return texts;
    };
    // The window's undo steps first, then a separator.
    const QStringList undo
        = { QStringLiteral("Undo|Ctrl+Z"), QStringLiteral("Redo|Ctrl+Shift+Z"), QStringLiteral("|") };
    const QStringList byteActions = undo
        + QStringList { QStringLiteral("Place from position\u2026|Ctrl+P"),
              QStringLiteral("Place in free positions|Ctrl+F"), QStringLiteral("Set to None|Del"),
              QStringLiteral("Copy|Ctrl+C"), QStringLiteral("Paste|Ctrl+V") };
    for (QTableView* view : { &bytesIn(), &bytesOut() }) {
        EXPECT_EQ(view->contextMenuPolicy(), Qt::ActionsContextMenu);
        EXPECT_EQ(names(*view), byteActions);
    }
    EXPECT_EQ(slaves().contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(names(slaves()), undo + QStringList { QStringLiteral("Place in free positions|Ctrl+F") });
}

TEST_F(BulkPlacementPageTest, SelectedRowsPlacedBySetToNoneAndUndoneByCancel)
{
    open();
    // Bytes 0 to 2 of ID 5 into the free output positions 0, 2 and 3.
    selectRows(bytesOut(), 0, 2);
    pressIn(bytesOut(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(offsets(bytesOut()), (QStringList { QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3") }));
    EXPECT_TRUE(m_messages.messages().empty());
    // The map follows, and the selection stays for the next action.
    EXPECT_EQ(map().cellState(Out, 3), State::Placed);
    EXPECT_TRUE(bytesOut().selectionModel()->isSelected(bytesOut().model()->index(2, 1)));

    // Set to None on two of them.
    selectRows(bytesOut(), 1, 2);
    pressIn(bytesOut(), Qt::Key_Delete);
    EXPECT_EQ(
        offsets(bytesOut()), (QStringList { QStringLiteral("0"), QStringLiteral("None"), QStringLiteral("None") }));
    EXPECT_EQ(map().cellState(Out, 3), State::Free);

    // Every byte of every slave from the slave grid: three input bytes fit,
    // of the three output bytes without a position one finds none, and the
    // placed ones stay.
    slaves().setFocus();
    pressIn(slaves(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(offsets(bytesIn()), (QStringList { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2") }));
    EXPECT_EQ(offsets(bytesOut()), (QStringList { QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("3") }));
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
    EXPECT_EQ(m_messages.messages()[0].text,
        QStringLiteral("1 byte was not placed: the EtherNet/IP output array has no free position left.\n"
                       "ID 6 Byte OUT: 1"));
    clickSlave(1);
    EXPECT_EQ(offsets(bytesOut()), (QStringList { QStringLiteral("1"), QStringLiteral("None") }));

    // Cancel undoes it all, like any edit.
    child<QPushButton>("bitbtn2").click();
    EXPECT_EQ(saved(), kStored);
    open();
    EXPECT_EQ(offsets(bytesOut()), QStringList(3, QStringLiteral("None")));
    EXPECT_EQ(map().cellState(Out, 0), State::Free);
}

// Ctrl+F on an output byte that shares its position moves it to a free one;
// one that holds its position alone, or finds no free one, stays, and a
// message over the page in view says why.
TEST_F(BulkPlacementPageTest, CtrlFMovesACollidingByteOrSaysWhyItStays)
{
    test::writeFile(file("DefOffset.xml"),
        test::OffsetMapXml()
            .node({ "None", "None", "None" }, { "1", "None", "None" })
            .node({}, { "1", "None" })
            .text());
    open();
    ASSERT_EQ(map().cellState(Out, 1), State::Shared);
    selectRows(bytesOut(), 0, 0);
    pressIn(bytesOut(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(
        offsets(bytesOut()), (QStringList { QStringLiteral("0"), QStringLiteral("None"), QStringLiteral("None") }));
    EXPECT_EQ(map().cellState(Out, 1), State::Placed);
    EXPECT_EQ(map().cellState(Out, 0), State::Placed);
    EXPECT_TRUE(m_messages.messages().empty());

    pressIn(bytesOut(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(offsets(bytesOut()).front(), QStringLiteral("0"));
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
    EXPECT_EQ(m_messages.messages()[0].text,
        QStringLiteral("Nothing was placed: the selected output bytes have positions already, none of them shared "
                       "with another output byte."));
    EXPECT_EQ(pages().currentWidget()->objectName(), QStringLiteral("TabSheet2"));

    // Every position taken, and ID 6's second byte on 1 beside its first.
    child<QPushButton>("bitbtn2").click();
    test::writeFile(file("DefOffset.xml"),
        test::OffsetMapXml().node({ "None", "None", "None" }, { "0", "2", "3" }).node({}, { "1", "1" }).text());
    open();
    m_messages.clear();
    clickSlave(1);
    selectRows(bytesOut(), 1, 1);
    pressIn(bytesOut(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(offsets(bytesOut()), (QStringList { QStringLiteral("1"), QStringLiteral("1") }));
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].text,
        QStringLiteral("1 byte was not placed: the EtherNet/IP output array has no free position left.\n"
                       "ID 6 Byte OUT: 1"));
}

TEST_F(BulkPlacementPageTest, MapPageButtonsAndShortcutsReportInTheStatusLine)
{
    open();
    showMap();
    const QLabel& status = child<QLabel>("MapStatus");
    EXPECT_TRUE(status.text().isEmpty());
    QPushButton& placeAll = child<QPushButton>("PlaceAll");
    QPushButton& setAll = child<QPushButton>("SetAllToNone");
    EXPECT_EQ(placeAll.text(), QStringLiteral("Place all in free positions"));
    EXPECT_EQ(setAll.text(), QStringLiteral("Set all to None"));
    EXPECT_LT(child<QWidget>("MapScroll").geometry().bottom(), status.geometry().top()); // under the map

    // Three input and three output bytes find a position, one output byte none.
    QTest::mouseClick(&placeAll, Qt::LeftButton);
    EXPECT_EQ(status.text(), QStringLiteral("Place all in free positions: 6 bytes placed, 1 found no free position."));
    EXPECT_TRUE(status.wordWrap()); // a long summary wraps instead of being cut off
    EXPECT_EQ(map().cellState(Out, 3), State::Placed);
    EXPECT_EQ(offsets(bytesIn()), (QStringList { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2") }));
    ASSERT_EQ(m_messages.messages().size(), 1u); // the bytes that found none, named
    m_messages.clear();

    QTest::mouseClick(&setAll, Qt::LeftButton); // the byte placed before the action too
    EXPECT_EQ(status.text(), QStringLiteral("Set all to None: 7 bytes set to None."));
    EXPECT_EQ(offsets(bytesIn()), QStringList(3, QStringLiteral("None")));
    EXPECT_EQ(map().cellState(Out, 1), State::Free);

    // The same from the keyboard while the Map page has the focus.
    m_dialog->activateWindow();
    setAll.setFocus();
    QTest::keyClick(&setAll, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(status.text(), QStringLiteral("Place all in free positions: 7 bytes placed, 1 found no free position."));
    QTest::keyClick(&placeAll, Qt::Key_Delete);
    EXPECT_EQ(status.text(), QStringLiteral("Set all to None: 7 bytes set to None."));
    EXPECT_EQ(m_messages.messages().size(), 1u);
    m_messages.clear();

    // A grid's bulk action reports there too; every opening starts blank.
    selectRows(bytesOut(), 0, 1);
    pressIn(bytesOut(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(status.text(), QStringLiteral("Place in free positions: 2 bytes placed, 0 found no free position."));
    child<QPushButton>("bitbtn2").click();
    open();
    EXPECT_TRUE(status.text().isEmpty());
}

// Each bulk action is one step: undone, every byte is back where it was;
// OK says on the status line how much of the map is placed.
TEST_F(BulkPlacementPageTest, BulkActionsAreUndoneAsOneStepAndOkSaysHowMuchIsPlaced)
{
    open();
    showMap();
    QTest::mouseClick(&child<QPushButton>("PlaceAll"), Qt::LeftButton);
    m_messages.clear();
    const QStringList placedIn = offsets(bytesIn());
    const QStringList placedOut = offsets(bytesOut());
    QTest::mouseClick(&child<QPushButton>("SetAllToNone"), Qt::LeftButton);
    EXPECT_EQ(offsets(bytesIn()), QStringList(3, QStringLiteral("None")));
    QAction& undo = child<QAction>("Undo");
    EXPECT_EQ(undo.text(), QStringLiteral("Undo Set all to None"));
    child<QPushButton>("SetAllToNone").setFocus();
    QTest::keyClick(&child<QPushButton>("SetAllToNone"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(offsets(bytesIn()), placedIn);
    EXPECT_EQ(offsets(bytesOut()), placedOut);
    EXPECT_EQ(map().cellState(In, 0), State::Placed);
    EXPECT_EQ(undo.text(), QStringLiteral("Undo Place all in free positions"));
    QTest::keyClick(&child<QPushButton>("SetAllToNone"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(map().cellState(In, 0), State::Free);
    EXPECT_FALSE(undo.isEnabled());
    // Undone back to the file: Escape leaves without a question.
    QTest::keyClick(&child<QPushButton>("SetAllToNone"), Qt::Key_Escape);
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog->isVisible());

    // A chosen offset is a step named after its byte.
    open();
    pages().setCurrentWidget(bytesOut().parentWidget());
    chooseOffset(bytesOut(), 0, QStringLiteral("3"));
    EXPECT_EQ(undo.text(), QStringLiteral("Undo Edit offset of output byte 0 of slave 5"));
    child<QPushButton>("bitbtn1").click();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(m_status.said(), std::vector<QString> { QStringLiteral("Saved DefOffset.xml: 2 of 8 bytes placed") });
}

// Offsets and mnemonics copied from one slave paste onto another as one
// step; a cell that cannot take its text is named and nothing is pasted.
TEST_F(BulkPlacementPageTest, ByteGridsCopyAndPasteTabSeparatedCells)
{
    open();
    pages().setCurrentWidget(bytesOut().parentWidget());
    QGuiApplication::clipboard()->setText(QStringLiteral("0\tfirst\r\n3\tsecond\r\n"));
    bytesOut().setFocus();
    bytesOut().setCurrentIndex(bytesOut().model()->index(0, 1));
    QTest::keyClick(&bytesOut(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_EQ(offsets(bytesOut()), (QStringList { QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("None") }));
    EXPECT_EQ(test::columnTexts(bytesOut(), 2).mid(0, 2),
        (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
    EXPECT_EQ(map().cellState(Out, 3), State::Placed);
    EXPECT_EQ(child<QAction>("Undo").text(), QStringLiteral("Undo Paste 2 bytes"));

    bytesOut().selectionModel()->select(
        QItemSelection(bytesOut().model()->index(0, 1), bytesOut().model()->index(1, 2)),
        QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(&bytesOut(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0\tfirst\n3\tsecond\n"));

    struct Case {
        int row;
        const char* text;
        const char* message;
    } const cases[] = {
        { 0, "9\tx\n",
            "Nothing was pasted: Byte OUT byte 0, Offset cannot take \"9\": its list offers None and the array's "
            "positions." },
        { 2, "1\tx\n2\ty\n", "Nothing was pasted: Byte OUT byte 3, Offset lies beyond the grid." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_messages.clear();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.text));
        bytesOut().setCurrentIndex(bytesOut().model()->index(c.row, 1));
        QTest::keyClick(&bytesOut(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(m_messages.messages().size(), 1u);
        EXPECT_EQ(m_messages.messages()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(
            offsets(bytesOut()), (QStringList { QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("None") }));
    }
    QTest::keyClick(&bytesOut(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(offsets(bytesOut()), QStringList(3, QStringLiteral("None")));
    EXPECT_EQ(map().cellState(Out, 3), State::Free);
}

// Place all…: the form's choices, one step, the outcome on the Map page
// before OK; the image after OK is the one `place` gives with the same
// choices, and the choices stay for the next opening.
TEST_F(BulkPlacementPageTest, PlaceAllLaysOutByTheChoicesAsOneStepLikeThePlaceCommand)
{
    // Room for every byte.
    test::writeFile(
        file("pargen.xml"), test::SettingsXml({ { "Eth_NumByte_IN", "8" }, { "Eth_NumByte_OUT", "8" } }).text());
    open();
    showMap();
    QPushButton& form = child<QPushButton>("PlaceAllForm");
    EXPECT_EQ(form.text(), QStringLiteral("Place all\u2026"));
    test::whenModal([](QWidget& placeAll) {
        test::activate(placeAll);
        EXPECT_EQ(placeAll.objectName(), QStringLiteral("FPlaceAll"));
        // Node ID order, 16-bit words, from the keyboard.
        QComboBox& order = test::child<QComboBox>(placeAll, "CB_Order");
        EXPECT_TRUE(order.hasFocus());
        QTest::keyClick(&order, Qt::Key_Down);
        test::tabTo("CB_Align");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        test::press(placeAll, Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::mouseClick(&form, Qt::LeftButton);
    EXPECT_TRUE(m_messages.messages().empty());
    // ID 5's three input bytes from 0; its outputs from 2, past ID 6's
    // hand-placed byte on 1; ID 6's other byte on 0.
    EXPECT_EQ(offsets(bytesIn()), (QStringList { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2") }));
    EXPECT_EQ(offsets(bytesOut()), (QStringList { QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4") }));
    EXPECT_TRUE(child<QLabel>("MapStatus").text().startsWith(QStringLiteral("Placed")))
        << child<QLabel>("MapStatus").text().toStdString();
    EXPECT_EQ(map().cellState(In, 2), State::Placed);
    EXPECT_EQ(child<QAction>("Undo").text(), QStringLiteral("Undo Place all"));
    test::activate(*m_dialog);
    form.setFocus();
    QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(offsets(bytesIn()), QStringList(3, QStringLiteral("None")));
    QTest::keyClick(&form, Qt::Key_Y, Qt::ControlModifier);
    const QStringList placedOut = offsets(bytesOut());
    child<QPushButton>("bitbtn1").click();
    ASSERT_FALSE(m_dialog->isVisible());

    std::ostringstream out, err;
    const std::string window = test::join(m_workspace.ProjectFolder, "window.bin");
    ASSERT_EQ(runImageTool({ "compose", m_workspace.ProjectFolder, "-o", window }, out, err), kToolSuccess)
        << err.str();
    test::writeFile(file("DefOffset.xml"), kStored);
    ASSERT_EQ(
        runImageTool({ "place", m_workspace.ProjectFolder, "--order", "id", "--align", "2" }, out, err), kToolSuccess)
        << err.str();
    const std::string command = test::join(m_workspace.ProjectFolder, "command.bin");
    ASSERT_EQ(runImageTool({ "compose", m_workspace.ProjectFolder, "-o", command }, out, err), kToolSuccess)
        << err.str();
    EXPECT_EQ(test::readFile(window), test::readFile(command));

    // The next opening finds the choices as they were left; a refused
    // choice changes nothing and says why.
    open();
    showMap();
    test::whenModal([](QWidget& placeAll) {
        test::activate(placeAll);
        EXPECT_EQ(test::child<QComboBox>(placeAll, "CB_Order").currentIndex(), 1);
        EXPECT_EQ(test::child<QComboBox>(placeAll, "CB_Align").currentIndex(), 1);
        test::child<QCheckBox>(placeAll, "CB_Slots").setChecked(true);
        test::child<QSpinBox>(placeAll, "SE_SlotIn").setValue(3); // not a multiple of the alignment
        test::child<QCheckBox>(placeAll, "CB_ReplaceAll").setChecked(true);
        test::click(placeAll, "btn_Place");
    });
    QTest::mouseClick(&form, Qt::LeftButton);
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
    EXPECT_EQ(offsets(bytesOut()), placedOut);
    EXPECT_FALSE(child<QAction>("Undo").isEnabled());
}

// Import CSV… reads back what Export CSV… wrote as one step, and OK then
// saves the file the placement was exported from, byte for byte; a bad line
// is refused by its number and nothing changes.
TEST_F(BulkPlacementPageTest, ImportCsvReadsBackTheExportAsOneStep)
{
    open();
    showMap();
    QTest::mouseClick(&child<QPushButton>("PlaceAll"), Qt::LeftButton);
    m_messages.clear();
    child<QPushButton>("bitbtn1").click();
    const std::string placed = saved();

    open();
    showMap();
    m_exportFile = QString::fromStdString(test::join(m_project.workspaceFolder(), "kept.csv"));
    QTest::mouseClick(&child<QPushButton>("ExportCsv"), Qt::LeftButton);
    QTest::mouseClick(&child<QPushButton>("SetAllToNone"), Qt::LeftButton);
    QTest::mouseClick(&child<QPushButton>("ImportCsv"), Qt::LeftButton);
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_EQ(child<QLabel>("MapStatus").text(), QStringLiteral("Placed 7 bytes as the file says."));
    EXPECT_EQ(m_status.last(), QStringLiteral("Imported the placement of ") + m_exportFile);
    EXPECT_EQ(child<QAction>("Undo").text(), QStringLiteral("Undo Import CSV"));
    child<QPushButton>("bitbtn1").click();
    ASSERT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(saved(), placed);

    open();
    showMap();
    const QStringList before = offsets(bytesOut());
    test::writeFile(ui::corePath(m_exportFile),
        "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\nIN,0,5,,0,\r\nOUT,99,5,,1,\r\n");
    QTest::mouseClick(&child<QPushButton>("ImportCsv"), Qt::LeftButton);
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
    EXPECT_TRUE(m_messages.messages()[0].text.startsWith(m_exportFile + QStringLiteral(": line 3: ")))
        << m_messages.messages()[0].text.toStdString();
    EXPECT_EQ(offsets(bytesOut()), before);
    EXPECT_FALSE(child<QAction>("Undo").isEnabled());
}

TEST_F(BulkPlacementPageTest, PlaceFromPositionRefusesAndChangesNothingOrPlacesAndOkSaves)
{
    open();
    selectRows(bytesOut(), 0, 1);
    // Offered: the first two free positions in a row.
    m_start = 2;
    pressIn(bytesOut(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(
        m_asked[0].prompt, QStringLiteral("First position in the EtherNet/IP output array for the 2 selected bytes:"));
    EXPECT_EQ(m_asked[0].offered, 2);
    EXPECT_EQ(m_asked[0].highest, 3);
    EXPECT_EQ(offsets(bytesOut()), (QStringList { QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("None") }));

    struct Case {
        const char* name;
        int start;
        QString message;
    };
    const Case cases[] = {
        { "onto a taken output position", 0,
            QStringLiteral("No byte was placed: position 1 of the EtherNet/IP output array is already taken by ID 6 "
                           "Byte 0.") },
        { "past the array end", 3,
            QStringLiteral("No byte was placed: 3 bytes from position 3 would need positions up to 5, but the "
                           "EtherNet/IP output array has positions 0 to 3.") },
    };
    selectRows(bytesOut(), 0, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        m_start = c.start;
        pressIn(bytesOut(), Qt::Key_P, Qt::ControlModifier);
        ASSERT_EQ(m_messages.messages().size(), 1u);
        EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
        EXPECT_EQ(m_messages.messages()[0].text, c.message);
        EXPECT_EQ(
            offsets(bytesOut()), (QStringList { QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("None") }));
    }

    // Cancelling the question changes nothing either.
    m_messages.clear();
    m_start.reset();
    pressIn(bytesOut(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_EQ(offsets(bytesOut()), (QStringList { QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("None") }));

    // Input bytes may overlap: from 0 and again from 1.
    selectRows(bytesIn(), 0, 2);
    m_start = 0;
    pressIn(bytesIn(), Qt::Key_P, Qt::ControlModifier);
    selectRows(bytesIn(), 0, 0);
    m_start = 1;
    pressIn(bytesIn(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(offsets(bytesIn()), (QStringList { QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2") }));
    EXPECT_EQ(map().cellState(In, 1), State::Shared);

    child<QPushButton>("bitbtn1").click();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(saved(),
        "<Define_Offset><Nodo_DNET><ByteIN><row Offset=\"1\" Mnemonic=\"\"/><row Offset=\"1\" Mnemonic=\"\"/>"
        "<row Offset=\"2\" Mnemonic=\"\"/></ByteIN><ByteOUT><row Offset=\"2\" Mnemonic=\"\"/>"
        "<row Offset=\"3\" Mnemonic=\"\"/><row Offset=\"None\" Mnemonic=\"\"/></ByteOUT></Nodo_DNET>"
        "<Nodo_DNET><ByteIN/><ByteOUT><row Offset=\"1\" Mnemonic=\"\"/><row Offset=\"None\" Mnemonic=\"\"/>"
        "</ByteOUT></Nodo_DNET></Define_Offset>");
}

TEST_F(OffsetMapPageTest, ExportWritesThePlacementWhereTheUserChooses)
{
    useFixture();
    m_workspace.ProjectName = "Plant1";
    open();
    // A mnemonic still being typed counts.
    const QModelIndex cell = bytesIn().model()->index(0, 2);
    bytesIn().setCurrentIndex(cell);
    bytesIn().edit(cell);
    auto* edit = qobject_cast<QLineEdit*>(bytesIn().indexWidget(cell));
    ASSERT_NE(edit, nullptr);
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral(" fast"));
    showMap();

    const std::string target = test::join(m_workspace.ProjectFolder, "out.csv");
    m_exportFile = QString::fromStdString(target);
    QTest::mouseClick(&child<QPushButton>("ExportCsv"), Qt::LeftButton);
    // Named after the project's own folder.
    const std::string folderName = fs::path(m_workspace.ProjectFolder).filename().string();
    EXPECT_EQ(
        m_offeredFile, QString::fromStdString(test::join(m_workspace.ProjectFolder, folderName + " placement.csv")));
    EXPECT_TRUE(m_messages.messages().empty());
    // Said on the page and on the main window's status line.
    const QString said = QStringLiteral("Exported the placement to ") + m_exportFile;
    EXPECT_EQ(child<QLabel>("MapStatus").text(), said + QLatin1Char('.'));
    EXPECT_EQ(m_status.said(), std::vector<QString> { said });
    const std::string csv = test::readFile(target);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n", csv.find("\r\n") + 2) + 2),
        "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\nIN,0,3,\"Pump, left\",0,Run fast\r\n");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 10);

    // A project in a sub-folder, as opened: its last folder names the file.
    const Workspace before = m_workspace;
    m_workspace.ProjectName = "/Area/Plant1";
    m_workspace.ProjectFolder += "/Area/Plant1";
    m_exportFile.clear();
    QTest::mouseClick(&child<QPushButton>("ExportCsv"), Qt::LeftButton);
    EXPECT_EQ(m_offeredFile, QString::fromStdString(m_workspace.ProjectFolder + "/Plant1 placement.csv"));
    m_workspace = before;
    m_exportFile = QString::fromStdString(target);

    // Cancelled: nothing written. A file that cannot be written: the error,
    // naming it, and the old file stays.
    fs::remove(target);
    m_exportFile.clear();
    QTest::mouseClick(&child<QPushButton>("ExportCsv"), Qt::LeftButton);
    EXPECT_FALSE(fs::exists(target));
    test::writeFile(target, "old");
    ::chmod(target.c_str(), 0444);
    m_exportFile = QString::fromStdString(target);
    QTest::mouseClick(&child<QPushButton>("ExportCsv"), Qt::LeftButton);
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
    EXPECT_TRUE(m_messages.messages()[0].text.contains(m_exportFile));
    EXPECT_EQ(test::readFile(target), "old");
    EXPECT_TRUE(m_dialog->isVisible());
}

} // namespace
} // namespace qs
