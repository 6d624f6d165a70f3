#include "DialogDriver.h"
#include "GuiTestSupport.h"
#include "ProjectXml.h"
#include "TempDir.h"
#include "UpdateTestSupport.h"

#include "cli/ImageTool.h"
#include "common/gui/Text.h"
#include "image/ImageCheck.h"
#include "shell/MainWindow.h"
#include "workspace/ProfileFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qs {
namespace {

using test::activate;
using test::click;
using test::clickCell;
using test::clickTab;
using test::join;
using test::press;
using test::replaceText;
using test::tabTo;
using test::typeCell;
using test::typeOnKeyboard;

QTableView& grid(const QWidget& window, const char* name)
{
    return test::child<QTableView>(window, name);
}

// An Offset cell of Define Offset: clicked, then the number typed; the first
// key opens the cell's drop-down list, the others pick within it.
void chooseOffset(QWidget& window, QTableView& view, int row, const QString& offset)
{
    clickCell(view, row, 1);
    typeOnKeyboard(window, offset);
    auto* list = qobject_cast<QComboBox*>(view.indexWidget(view.model()->index(row, 1)));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), offset);
}

// A step's dialog, opened by its button, filled in by `fill` and left by OK.
void runStep(QWidget& window, const char* button, const char* dialog, std::function<void(QWidget&)> fill)
{
    bool closed = false;
    test::whenModal([&](QWidget& modal) {
        ASSERT_EQ(modal.objectName(), QString::fromLatin1(dialog));
        activate(modal);
        fill(modal);
        click(modal, "bitbtn1");
        closed = !modal.isVisible();
    });
    click(window, button);
    EXPECT_TRUE(closed) << dialog << " stayed open";
}

std::vector<std::pair<int, int>> entries(const std::vector<MapEntry>& list)
{
    std::vector<std::pair<int, int>> pairs;
    for (const MapEntry& entry : list)
        pairs.emplace_back(entry.ByteRef, entry.EtherNetIpOffset);
    return pairs;
}

// From a new project to the updater and the stored address, every step
// through its dialog as the user goes.
TEST(UpdateRoute, FromANewProjectToTheUpdaterAndTheStoredAddress)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    test::MessageCapture messages;
    test::TempDir temp;
    const std::string app = temp.path();
    test::writeStandInUpdater(app);
    test::makeFolder(join(app, "MASTER"));
    test::writeFile(join(join(app, "MASTER"), "sim20418.sim"), "firmware");

    MainWindow window(ui::qPath(temp.path()));
    window.show();

    // Step 1: New project.
    test::whenModal([](QWidget& modal) {
        ASSERT_EQ(modal.objectName(), QStringLiteral("Fsaveproj"));
        QTest::keyClicks(&test::child<QLineEdit>(modal, "Edit1"), QStringLiteral("Plant 7"));
        click(modal, "bitbtn1");
    });
    click(window, "New");
    const std::string plant = join(join(app, "PROJECTS"), "Plant 7");
    ASSERT_EQ(window.workspace().ProjectFolder, plant);

    // Step 2: Set Communication.
    runStep(window, "btn_Prm_Gen", "Fpargen", [](QWidget& modal) {
        replaceText(modal, "E_IP1", QStringLiteral("127.0.0.9")); // a dot moves on to the next field
        replaceText(modal, "E_NumByte_IN", QStringLiteral("16"));
        replaceText(modal, "E_NumByte_OUT", QStringLiteral("8"));
        replaceText(modal, "E_DNET_ID", QStringLiteral("2"));
        auto* baud = &test::child<QComboBox>(modal, "CB_DNET_Baud");
        ASSERT_NE(baud, nullptr);
        baud->setFocus();
        QTest::keyClick(baud, Qt::Key_Home); // "125K"
        QTest::keyClick(baud, Qt::Key_Down); // "250K", not the preset "500K"
    });
    ASSERT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();

    // Step 3: DeviceNet Network, two slaves.
    runStep(window, "Btn_DNET", "FDNet", [](QWidget& modal) {
        QTableView& slaves = grid(modal, "ASG");
        const char* rows[][4] = { { "7", "2", "1", "valve" }, { "9", "1", "0", "sensor" } };
        for (int row = 0; row < 2; ++row) {
            for (int column = 1; column <= 4; ++column)
                typeCell(slaves, row, column, QString::fromLatin1(rows[row][column - 1]));
        }
    });
    ASSERT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();

    // Step 3b: Define Offset. Slave 7 byte IN 0 on 4, slave 9 byte IN 0 on 12,
    // then back on slave 7 (its choice kept) byte OUT 0 on 3.
    runStep(window, "btn_DefByte", "FDefOffset", [](QWidget& modal) {
        QTableView& slaves = grid(modal, "ACG_DN_Slaves");
        chooseOffset(modal, grid(modal, "ACG_ByteIN"), 0, QStringLiteral("4"));
        clickCell(slaves, 1, 1);
        chooseOffset(modal, grid(modal, "ACG_ByteIN"), 0, QStringLiteral("12"));
        clickTab(modal, "PageControl1", 1);
        clickCell(slaves, 0, 1);
        chooseOffset(modal, grid(modal, "ACG_ByteOUT"), 0, QStringLiteral("3"));
    });
    ASSERT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();

    // Step 4: Update Device composes and saves the image, then the update
    // dialog: Ping, Next, Execute, and its close button.
    const std::string image = join(join(plant, "bin"), "bank.bin");
    bool updated = false;
    test::whenModal([&](QWidget& modal) {
        ASSERT_EQ(modal.objectName(), QStringLiteral("FBootTCP"));
        ASSERT_TRUE(std::filesystem::exists(image)) << "composed and saved before the dialog opens";
        activate(modal);
        EXPECT_EQ(test::child<QLabel>(modal, "LImageAddress").text(),
            QStringLiteral("After the update the gateway answers at 127.0.0.9"));
        replaceText(modal, "E_IP1", QStringLiteral("127.0.0.1"));
        click(modal, "LbButton1");
        ASSERT_EQ(test::child<QLabel>(modal, "LPing").text(), QStringLiteral("Device Found!"));
        click(modal, "LbButton2");
        click(modal, "LbButton4");
        EXPECT_EQ(test::child<QLabel>(modal, "LOutcome").text(), QStringLiteral("Updater finished with exit status 3"));
        updated = true;
        qobject_cast<QDialog*>(&modal)->reject(); // the window's close button
    });
    click(window, "CreateBin");
    ASSERT_TRUE(updated);
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();

    // The saved image is the one the command-line tool composes...
    const std::string composed = join(app, "compose.bin");
    std::ostringstream out, err;
    ASSERT_EQ(runImageTool({ "compose", plant, "-o", composed }, out, err), kToolSuccess) << err.str();
    const std::string bytes = test::readFile(image);
    EXPECT_EQ(bytes, test::readFile(composed));

    // ... and holds what was typed and chosen.
    const ImageCheck checked = checkImage(bytes);
    ASSERT_TRUE(checked.sound());
    const ImageSettings& settings = checked.settings;
    EXPECT_EQ(std::vector<int>(settings.IpAddress, settings.IpAddress + 4), (std::vector<int> { 127, 0, 0, 9 }));
    EXPECT_EQ(settings.EthInputSize, 16u);
    EXPECT_EQ(settings.EthOutputSize, 8u);
    EXPECT_EQ(settings.DeviceId, 2);
    EXPECT_EQ(settings.BaudRate, 250000u);
    ASSERT_EQ(checked.slaves.size(), 2u);
    EXPECT_EQ(checked.slaves[0].NodeId, 7);
    EXPECT_EQ(checked.slaves[0].InputSize, 2);
    EXPECT_EQ(checked.slaves[1].NodeId, 9);
    EXPECT_EQ(entries(checked.entries[qs::ByteDirection::Input]),
        (std::vector<std::pair<int, int>> { { byteRef(7, 0), 4 }, { byteRef(9, 0), 12 } }));
    EXPECT_EQ(entries(checked.entries[qs::ByteDirection::Output]),
        (std::vector<std::pair<int, int>> { { byteRef(7, 0), 3 } }));

    // The updater got the pinged address and that image.
    EXPECT_EQ(test::recordedArguments(app),
        (std::vector<std::string> {
            "127.0.0.1", "2007", "FW", "FR", "PW", "PR", join(join(app, "MASTER"), "sim20418.sim"), image }));
    EXPECT_EQ(test::readFile(join(app, "updater-image")), bytes);

    // Closing the program stores the confirmed address.
    window.close();
    ProfileFile preferences;
    ASSERT_FALSE(preferences.load(join(app, "Strandel_QS20418.ini")));
    EXPECT_EQ(preferences.value("Settings", "IP_ADDRESS"), "127.0.0.1");
    EXPECT_EQ(preferences.value("lastproj", "projectname"), "Plant 7");
}

// A button of the focus chain pressed with the space bar; a modal window it
// opens is handled by `modal` and must be closed by it.
void pressButton(QWidget& window, const char* button, const char* dialog, std::function<void(QWidget&)> inModal)
{
    // The headless platform may leave the last dialog active: the window
    // system gives the main window its focus back.
    activate(window);
    tabTo(button);
    bool closed = false;
    test::whenModal([&](QWidget& modal) {
        ASSERT_EQ(modal.objectName(), QString::fromLatin1(dialog));
        activate(modal);
        inModal(modal);
        closed = !modal.isVisible();
    });
    press(Qt::Key_Space);
    EXPECT_TRUE(closed) << dialog << " stayed open";
}

// The whole job without a mouse: every window reached with Tab, filled with
// keys, confirmed with Ctrl+Return, ending in the composed image at the updater.
TEST(UpdateRoute, TheWholeJobWithKeysOnly)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    test::MessageCapture messages;
    test::TempDir temp;
    const std::string app = temp.path();
    test::writeStandInUpdater(app);
    test::makeFolder(join(app, "MASTER"));
    test::writeFile(join(join(app, "MASTER"), "sim20418.sim"), "firmware");

    MainWindow window(ui::qPath(temp.path()));
    window.show();

    pressButton(window, "New", "Fsaveproj", [](QWidget&) {
        typeOnKeyboard(QStringLiteral("Plant 8"));
        press(Qt::Key_Return, Qt::ControlModifier);
    });
    const std::string plant = join(join(app, "PROJECTS"), "Plant 8");
    ASSERT_EQ(window.workspace().ProjectFolder, plant);

    pressButton(window, "btn_Prm_Gen", "Fpargen", [](QWidget&) {
        typeOnKeyboard(QStringLiteral("2")); // the node address has the focus, its text selected
        press(Qt::Key_Tab);
        press(Qt::Key_Up); // "250K"
        tabTo("E_IP1");
        typeOnKeyboard(QStringLiteral("127.0.0.9"));
        tabTo("E_NumByte_IN");
        typeOnKeyboard(QStringLiteral("16"));
        press(Qt::Key_Tab);
        typeOnKeyboard(QStringLiteral("8"));
        press(Qt::Key_Return, Qt::ControlModifier);
    });
    ASSERT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();

    pressButton(window, "Btn_DNET", "FDNet", [](QWidget&) {
        // Typing starts a cell; Tab takes it and goes on to the next cell.
        for (const char* cell : { "7", "2", "1", "valve" }) {
            typeOnKeyboard(QString::fromLatin1(cell));
            press(Qt::Key_Tab);
        }
        press(Qt::Key_Tab); // past the row number
        for (const char* cell : { "9", "1", "0", "sensor" }) {
            typeOnKeyboard(QString::fromLatin1(cell));
            press(Qt::Key_Tab);
        }
        press(Qt::Key_Return, Qt::ControlModifier);
    });
    ASSERT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();

    pressButton(window, "btn_DefByte", "FDefOffset", [](QWidget& modal) {
        // Slave 7's first input byte on 4.
        tabTo("ACG_ByteIN");
        press(Qt::Key_Home);
        press(Qt::Key_Right);
        typeOnKeyboard(QStringLiteral("4"));
        press(Qt::Key_Return);
        // Slave 9's on 12.
        tabTo("ACG_DN_Slaves", true);
        press(Qt::Key_Down);
        tabTo("ACG_ByteIN");
        press(Qt::Key_Home);
        press(Qt::Key_Right);
        typeOnKeyboard(QStringLiteral("12"));
        press(Qt::Key_Return);
        // The rest from the Map page, in free positions.
        tabTo("ACG_DN_Slaves", true);
        press(Qt::Key_Tab, Qt::ControlModifier); // out of the grid, to the page tabs
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        ASSERT_EQ(test::child<QTabWidget>(modal, "PageControl1").currentIndex(), 2);
        tabTo("PlaceAll");
        press(Qt::Key_Space);
        EXPECT_EQ(test::child<QLabel>(modal, "MapStatus").text(),
            QStringLiteral("Place all in free positions: 2 bytes placed, 0 found no free position."));
        press(Qt::Key_Return, Qt::ControlModifier);
    });
    ASSERT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();

    const std::string image = join(join(plant, "bin"), "bank.bin");
    pressButton(window, "CreateBin", "FBootTCP", [&](QWidget& modal) {
        typeOnKeyboard(QStringLiteral("127.0.0.1"));
        tabTo("LbButton1"); // Ping
        press(Qt::Key_Space);
        ASSERT_EQ(test::child<QLabel>(modal, "LPing").text(), QStringLiteral("Device Found!"));
        press(Qt::Key_Return, Qt::ControlModifier); // Next
        press(Qt::Key_Return, Qt::ControlModifier); // Execute
        EXPECT_EQ(test::child<QLabel>(modal, "LOutcome").text(), QStringLiteral("Updater finished with exit status 3"));
        press(Qt::Key_Escape);
    });
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();

    // The updater got the composed image of what was typed.
    const std::string bytes = test::readFile(image);
    EXPECT_TRUE(test::readFile(join(app, "updater-image")) == bytes);
    ASSERT_FALSE(test::recordedArguments(app).empty());
    EXPECT_EQ(test::recordedArguments(app)[0], "127.0.0.1");
    const ImageCheck checked = checkImage(bytes);
    ASSERT_TRUE(checked.sound());
    EXPECT_EQ(std::vector<int>(checked.settings.IpAddress, checked.settings.IpAddress + 4),
        (std::vector<int> { 127, 0, 0, 9 }));
    EXPECT_EQ(checked.settings.EthInputSize, 16u);
    EXPECT_EQ(checked.settings.EthOutputSize, 8u);
    EXPECT_EQ(checked.settings.DeviceId, 2);
    EXPECT_EQ(checked.settings.BaudRate, 250000u);
    ASSERT_EQ(checked.slaves.size(), 2u);
    EXPECT_EQ(checked.slaves[0].NodeId, 7);
    EXPECT_EQ(checked.slaves[1].NodeId, 9);
    EXPECT_EQ(entries(checked.entries[qs::ByteDirection::Input]),
        (std::vector<std::pair<int, int>> { { byteRef(7, 0), 4 }, { byteRef(7, 1), 0 }, { byteRef(9, 0), 12 } }));
    EXPECT_EQ(entries(checked.entries[qs::ByteDirection::Output]),
        (std::vector<std::pair<int, int>> { { byteRef(7, 0), 0 } }));
}

// Arms a check for a modal window that must not open: should one open, it
// is closed and `opened` set. Flushed by processEvents after the action.
void closeAnyModal(bool& opened)
{
    QTimer::singleShot(0, [&opened] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            modal->reject();
        }
    });
}

// Update Device with no project open is refused like Steps 2 and 3, and
// writes nothing (no stray PROJECTS/bin).
TEST(UpdateDevice, WithNoProjectOpenNothingIsCreatedOrSent)
{
    test::MessageCapture messages;
    test::TempDir temp;
    MainWindow window(ui::qPath(temp.path()));
    window.show();
    const std::string projects = join(temp.path(), "PROJECTS");
    ASSERT_EQ(window.workspace().ProjectFolder, projects);

    for (const bool noFolder : { false, true }) {
        SCOPED_TRACE(noFolder ? "no valid folder" : "no project");
        if (noFolder) {
            window.workspace().ProjectFolder.clear();
            window.workspace().updateProjectFiles();
        }
        messages.clear();
        bool opened = false;
        closeAnyModal(opened);
        click(window, "CreateBin");
        QCoreApplication::processEvents();
        EXPECT_FALSE(opened);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].kind, ui::MessageKind::Plain);
        EXPECT_EQ(messages.messages()[0].text, QStringLiteral("Project not valid"));
        EXPECT_TRUE(test::listFolder(projects).empty());
    }
}

// Without pargen.xml the image would give the gateway 0.0.0.0: the user is
// asked first; "Go back" (the default) opens no update dialog.
TEST(UpdateDevice, AProjectWithoutCommunicationSettingsIsAskedAbout)
{
    test::MessageCapture messages;
    test::TempDir temp;
    MainWindow window(ui::qPath(temp.path()));
    window.show();
    const std::string plant = join(join(temp.path(), "PROJECTS"), "Plant1");
    test::makeFolder(plant);
    test::writeFile(join(plant, "DNET_Net.xml"), test::SlaveListXml({ { "7", "1", "0", "" } }).text());
    test::writeFile(join(plant, "DefOffset.xml"), test::OffsetMapXml().node({ "0" }, {}).text());
    window.workspace().ProjectFolder = plant;
    window.workspace().updateProjectFiles();

    bool opened = false;
    closeAnyModal(opened);
    click(window, "CreateBin");
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].kind, ui::MessageKind::Question);
    EXPECT_EQ(messages.messages()[0].text,
        QStringLiteral("This project has no communication settings (pargen.xml). The image would give the gateway "
                       "the address 0.0.0.0. Open Set Communication first, or update anyway?"));
    EXPECT_EQ(test::readFile(join(join(plant, "bin"), "bank.bin")).size(), 8192u) << "composed and saved as before";

    messages.clear();
    messages.answerWith(ui::Answer::Confirm); // "Update anyway"
    QString imageAddress;
    test::whenModal([&](QWidget& modal) {
        ASSERT_EQ(modal.objectName(), QStringLiteral("FBootTCP"));
        imageAddress = test::child<QLabel>(modal, "LImageAddress").text();
        qobject_cast<QDialog*>(&modal)->reject();
    });
    click(window, "CreateBin");
    EXPECT_EQ(imageAddress, QStringLiteral("After the update the gateway answers at 0.0.0.0"));
    EXPECT_EQ(messages.messages().size(), 1u);
}

// A project that places no byte is asked about before its image is written:
// "Go back", the default, keeps the image on disk and opens nothing; "Update
// anyway" writes it, says so on the status line and goes on.
TEST(UpdateDevice, AProjectThatPlacesNoByteIsAskedAboutBeforeItsImageIsWritten)
{
    test::MessageCapture messages;
    test::TempDir temp;
    MainWindow window(ui::qPath(temp.path()));
    window.show();
    const std::string plant = join(join(temp.path(), "PROJECTS"), "Plant1");
    const std::string image = join(join(plant, "bin"), "bank.bin");
    test::writeFile(image, "previous image");
    test::writeFile(join(plant, "pargen.xml"), test::SettingsXml({ { "Eth_IP4", "9" } }).text());
    test::writeFile(join(plant, "DNET_Net.xml"), test::SlaveListXml({ { "7", "2", "1", "" } }).text());
    test::writeFile(join(plant, "DefOffset.xml"), test::OffsetMapXml().node({ "None", "None" }, { "None" }).text());
    window.workspace().ProjectFolder = plant;
    window.workspace().updateProjectFiles();
    const QLabel& status = test::child<QLabel>(window, "LStatus");

    bool opened = false;
    closeAnyModal(opened);
    click(window, "CreateBin");
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].kind, ui::MessageKind::Question);
    EXPECT_EQ(messages.messages()[0].text,
        QStringLiteral("No byte of this project is placed in the EtherNet/IP input or output array (every byte is "
                       "\"None\"): the gateway would pass no data. Open Define Offset first, or update anyway?"));
    EXPECT_EQ(test::readFile(image), "previous image");
    EXPECT_FALSE(status.text().startsWith(QStringLiteral("Image written")));

    messages.clear();
    messages.answerWith(ui::Answer::Confirm); // "Update anyway"
    bool shown = false;
    test::whenModal([&](QWidget& modal) {
        shown = modal.objectName() == QStringLiteral("FBootTCP");
        qobject_cast<QDialog*>(&modal)->reject();
    });
    click(window, "CreateBin");
    EXPECT_TRUE(shown);
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(test::readFile(image).size(), 8192u);
    EXPECT_EQ(status.text(), QStringLiteral("Image written: bin/bank.bin"));
}

} // namespace
} // namespace qs
