#include "DialogDriver.h"
#include "Digest.h"
#include "GuiTestSupport.h"
#include "PrivateNetwork.h"
#include "TempDir.h"
#include "UpdateTestSupport.h"

#include "update/gui/UpdateDialog.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>

namespace qs {
namespace {

using namespace std::chrono_literals;
using test::click;
using test::join;

// Compared by exact QColor equality with the ping label's text colour: green for a found device,
// red for no answer or an unusable address.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

class UpdateDialogTest : public ::testing::Test {
protected:
    // Leaves a workspace in which Execute finds its firmware and image, but no updater: a test
    // that launches one writes it itself, in the form the case needs.
    void SetUp() override
    {
        // Folders with spaces: both paths must reach the updater whole.
        m_workspace.AppFolder = join(m_temp.path(), "program folder");
        m_workspace.ProgramFolder = m_workspace.AppFolder; // the updater lies beside the program
        m_workspace.MasterFolder = join(m_workspace.AppFolder, "MASTER");
        m_workspace.ProjectsFolder = join(m_workspace.AppFolder, "PROJECTS");
        m_workspace.ProjectFolder = join(m_workspace.ProjectsFolder, "Plant 1");
        test::makeFolder(m_workspace.MasterFolder);
        test::makeFolder(join(m_workspace.ProjectFolder, "bin"));
        test::writeFile(firmwarePath(), "firmware");
        // The log line carries this file's digest, so the image has real content; the firmware
        // file's content matters to no test here, just its presence.
        test::writeFile(imagePath(), std::string(8192, '\x5A'));
        // Built before the tests adjust the workspace. They rely on the dialog reading the paths
        // and the last address at the moment of showing or clicking, not here.
        m_dialog = std::make_unique<UpdateDialog>(m_workspace);
    }

    // May be called again after reject(), which gives a second showing of the same dialog. It
    // returns void because the ASSERT macros need that.
    void show()
    {
        m_dialog->show();
        ASSERT_TRUE(m_dialog->isVisible());
        // Active, so that the focus moves (and selects) as for the user.
        m_dialog->activateWindow();
        // Runs the event loop until the window is active; the checks on focusWidget() and the
        // typed keys depend on it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    }
    // Object names are the key, so renaming a control in the dialog breaks these tests. The plain
    // QWidget form is enough for visibility and geometry. The method can be const because
    // constness does not pass through the unique_ptr to the dialog.
    template <typename T = QWidget> T* widget(const char* name) const { return &test::child<T>(*m_dialog, name); }
    // Counts from 1 to 4, unlike the lists of parts, which start at 0. The temporary string lives
    // until the lookup has returned, so its c_str() stays valid.
    QLineEdit* field(int number) const { return widget<QLineEdit>(("E_IP" + std::to_string(number)).c_str()); }
    QStringList fieldTexts() const
    {
        return { field(1)->text(), field(2)->text(), field(3)->text(), field(4)->text() };
    }
    // Needs at least four parts. setText() emits textChanged but not textEdited, so the test about
    // a user's edit types on the keyboard instead.
    void setAddress(const QStringList& parts)
    {
        for (int i = 0; i < 4; ++i)
            field(i + 1)->setText(parts[i]);
    }
    QString pingText() const { return widget<QLabel>("LPing")->text(); }
    QColor pingColour() const { return widget<QLabel>("LPing")->palette().color(QPalette::WindowText); }
    // Asks for both halves of the switch, so a page with the panel and the address fields showing
    // together does not pass. It is also false while the dialog is closed, since isVisible() takes
    // the parents into account.
    bool onOptionsPage() const { return widget("Panel1")->isVisible() && !field(1)->isVisible(); }

    // Ping 127.0.0.1 and Next: the options page.
    void reachOptions()
    {
        // Needs a shown dialog and a loopback that answers. The Ping result is asserted before
        // Next, so a failure points at the step that went wrong. Next also stores the address in
        // the workspace.
        setAddress({ QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1") });
        click(*m_dialog, "LbButton1");
        ASSERT_EQ(pingText(), QStringLiteral("Device Found!"));
        click(*m_dialog, "LbButton2");
        ASSERT_TRUE(onOptionsPage());
    }
    // The order of the parameters is that of the option words in the updater's arguments: FW, FR,
    // PW, PR.
    void setBoxes(bool firmware, bool readFirmware, bool project, bool readProject)
    {
        widget<QCheckBox>("CB_Firm")->setChecked(firmware);
        widget<QCheckBox>("CB_RFirm")->setChecked(readFirmware);
        widget<QCheckBox>("CB_Proj")->setChecked(project);
        widget<QCheckBox>("CB_RProj")->setChecked(readProject);
    }
    // Both paths are put together on each call, so they follow a later change of the workspace's
    // folders.
    std::string firmwarePath() const { return join(m_workspace.MasterFolder, "sim20418.sim"); }
    std::string imagePath() const { return join(join(m_workspace.ProjectFolder, "bin"), "bank.bin"); }

    // Declared first and so destroyed last: the dialog goes before the workspace it works on, and
    // the folder is removed after both.
    test::TempDir m_temp;
    Workspace m_workspace;
    std::unique_ptr<UpdateDialog> m_dialog;
    test::MessageCapture m_messages;
};

// Covers the form as first shown: window properties, texts, default checks, the hidden options
// panel, the starting focus and the Tab order.
TEST_F(UpdateDialogTest, HasItsCaptionControlsAndTabOrder)
{
    show();
    EXPECT_EQ(m_dialog->objectName(), QStringLiteral("FBootTCP"));
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Update Firmware from Etherner (TCP)"));
    EXPECT_TRUE(m_dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(m_dialog->minimumSize(), m_dialog->maximumSize());
    const std::pair<const char*, const char*> texts[] = {
        { "Label1", "Insert the IP Address of QG20418" },
        { "E_IP1", "0" },
        { "E_IP2", "0" },
        { "E_IP3", "0" },
        { "E_IP4", "0" },
        { "Label2", "." },
        { "Label3", "." },
        { "Label4", "." },
        { "Label5", "Check the Connection the device" },
        { "LbButton1", "Ping" },
        { "LPing", "" },
        { "LbButton3", "Cancel" },
        { "LbButton2", "Next" },
        { "Label7", "Update Device Options" },
        { "CB_Firm", "Firmware" },
        { "CB_RFirm", "Read Firmware when finish" },
        { "CB_Proj", "Project" },
        { "CB_RProj", "Read Project when finish" },
        { "LbButton4", "Execute update firmware" },
    };
    // Reading the text through the property system lets one loop serve labels, line edits, buttons
    // and check boxes without a cast per class.
    for (const auto& [name, text] : texts)
        EXPECT_EQ(widget(name)->property("text").toString(), QString::fromLatin1(text)) << name;
    for (const char* box : { "CB_Firm", "CB_RFirm", "CB_Proj", "CB_RProj" })
        EXPECT_TRUE(widget<QCheckBox>(box)->isChecked()) << box;
    // The read-back boxes stand indented under theirs.
    widget("Panel1")->layout()->activate();
    // The positions can be compared because the layout was activated just before: the panel is
    // still hidden, and Qt puts off laying out hidden widgets.
    EXPECT_GT(widget("CB_RFirm")->x(), widget("CB_Firm")->x());
    EXPECT_GT(widget("CB_RProj")->x(), widget("CB_Proj")->x());
    // isHidden() looks at the widget's own state, so it would still notice a panel left unhidden
    // inside a parent that is not visible.
    EXPECT_TRUE(widget("Panel1")->isHidden());
    EXPECT_EQ(m_dialog->focusWidget(), field(1));

    // The named controls in the order Tab visits them.
    const QStringList order = QStringLiteral("E_IP1 E_IP2 E_IP3 E_IP4 LbButton1 LbButton3 LbButton2 "
                                             "CB_Firm CB_RFirm CB_Proj CB_RProj LbButton4")
                                  .split(QLatin1Char(' '));
    QStringList chain;
    QWidget* at = field(1);
    // The focus chain is a ring that also holds labels and containers, so names outside the list
    // are passed over. The test stands at the end because the walk starts on the very widget that
    // ends it.
    do {
        if (order.contains(at->objectName()))
            chain << at->objectName();
        at = at->nextInFocusChain();
    } while (at != field(1));
    // Comparing whole lists catches a wrong order as well as a control that is absent from the
    // chain.
    EXPECT_EQ(chain, order);

    // Cancel and Next stand apart as OK and Cancel of the editing windows do.
    EXPECT_EQ(test::horizontalGap(*widget("LbButton3"), *widget("LbButton2")), 11);
}

TEST_F(UpdateDialogTest, ShowingFillsTheFieldsFromAValidLastAddressOnly)
{
    struct Case {
        const char* lastAddress;
        QStringList fields;
    };
    // These values differ from the form's initial zeros and from the valid cases, so fields left
    // alone can be told from fields that were filled or reset.
    const QStringList kept = { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4") };
    // A valid address is split at its dots and blanks around a part are dropped, but leading zeros
    // stay: " 007" fills the field with "007". Three parts, a part of 256 or an empty string leave
    // 1, 2, 3, 4 in place.
    const Case cases[] = {
        { "192.168.0.5", { QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"), QStringLiteral("5") } },
        { "10 . 0 . 0 . 007",
            { QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("007") } },
        { "192.168.0", kept },
        { "192.168.0.256", kept },
        { "", kept },
    };
    m_dialog->ensureForm(); // the fields are filled before the first showing too
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastAddress);
        // Must precede show(), since it is the showing that may overwrite the fields.
        setAddress(kept);
        m_workspace.LastIpAddress = c.lastAddress;
        show();
        EXPECT_EQ(fieldTexts(), c.fields);
        // Closes the dialog so that the next round is a new showing; show() on a widget already
        // visible does nothing.
        m_dialog->reject();
    }
}

TEST_F(UpdateDialogTest, ADotMovesOnToTheNextFieldUpToTheLast)
{
    show();
    // The first typed digit then replaces the initial "0" instead of joining it.
    field(1)->selectAll();
    // The first three dots move the focus on and are not entered. The fourth is typed in the last
    // field and stays there, which gives "5.1". The second field reads "168" and not "0168"
    // because moving into a field selects its old text.
    test::typeOnKeyboard(*m_dialog, QStringLiteral("192.168.0.5.1"));
    EXPECT_EQ(fieldTexts(),
        (QStringList { QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"), QStringLiteral("5.1") }));

    // When the next field cannot take the focus the dot is still swallowed.
    field(2)->setEnabled(false);
    field(1)->setFocus();
    field(1)->setText(QStringLiteral("10"));
    test::typeOnKeyboard(*m_dialog, QStringLiteral("."));
    EXPECT_EQ(field(1)->text(), QStringLiteral("10"));
    // The focus does not jump over the disabled second field to the third.
    EXPECT_EQ(m_dialog->focusWidget(), field(1));
}

TEST_F(UpdateDialogTest, PingLoopbackFindsTheDeviceAndNextStoresTheAddress)
{
    // An empty reason means loopback answers. Otherwise the test is skipped, as the cause lies in
    // the machine and not in the dialog.
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    // Differs from the address pinged below, so the moment it is replaced can be seen. Showing
    // copies it into the fields, hence setAddress() after show().
    m_workspace.LastIpAddress = "10.0.0.1";
    show();
    setAddress({ QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1") });
    click(*m_dialog, "LbButton1");
    EXPECT_EQ(pingText(), QStringLiteral("Device Found!"));
    EXPECT_EQ(pingColour(), kGreen);
    EXPECT_EQ(m_workspace.LastIpAddress, "10.0.0.1") << "only Next stores the address";

    click(*m_dialog, "LbButton2");
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_TRUE(onOptionsPage());
    // The panel takes the place of the address page at the window's corner instead of appearing
    // beside or below it.
    EXPECT_EQ(widget("Panel1")->geometry().topLeft(), QPoint(0, 0));
    for (const char* label : { "Label1", "Label5", "Label2", "Label3", "Label4", "LPing" })
        EXPECT_TRUE(widget(label)->isHidden()) << label;
    EXPECT_EQ(m_workspace.LastIpAddress, "127.0.0.1");
}

TEST_F(UpdateDialogTest, NextWithoutAFoundDeviceIsRefused)
{
    // The Ping at the end of the first round sets up the second: "gateway" is no number, so the
    // Ping reports an error, and the next click on Next must be refused just as it was before
    // there had been a Ping.
    show();
    // Before any Ping, and after a Ping to an address that is none.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "no ping" : "after an error");
        m_messages.clear();
        click(*m_dialog, "LbButton2");
        ASSERT_EQ(m_messages.messages().size(), 1u);
        EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Check);
        EXPECT_EQ(m_messages.messages()[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(m_messages.messages()[0].text, QStringLiteral("Device not found in network"));
        EXPECT_FALSE(onOptionsPage());
        EXPECT_TRUE(m_workspace.LastIpAddress.empty());

        setAddress({ QStringLiteral("gateway"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1") });
        click(*m_dialog, "LbButton1");
        EXPECT_EQ(pingText(), QStringLiteral("Error!!! Check the Ip Address"));
        EXPECT_EQ(pingColour(), kRed);
    }
}

// In a private network namespace where loopback ignores echo requests.
TEST_F(UpdateDialogTest, NoAnswerShowsDeviceNotFound)
{
    // The test has two roles. Outside a private network it hands itself over with the kernel
    // setting that silences echo replies, and returns; the body below runs where
    // insidePrivateNetwork() is true.
    if (!test::insidePrivateNetwork()) {
        test::expectPassesInPrivateNetwork({ { "icmp_echo_ignore_all", "1" } });
        return;
    }
    // Silence is what this test wants, so a probe without an answer is fine. An error means echo
    // requests cannot be sent here at all, and the dialog would then not reach its "not found"
    // case.
    if (const EchoResult probe = sendEchoRequest("127.0.0.1", "x", { 10ms }); probe.error)
        GTEST_SKIP() << *probe.error;
    // Nothing answers, so the Ping lasts its full time-out; a short one keeps the test quick.
    m_dialog->setPingTimeout(300ms);
    show();
    setAddress({ QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1") });
    click(*m_dialog, "LbButton1");
    EXPECT_EQ(pingText(), QStringLiteral("Device Not Found!"));
    EXPECT_EQ(pingColour(), kRed);
    click(*m_dialog, "LbButton2");
    EXPECT_EQ(m_messages.texts(), std::vector<QString> { QStringLiteral("Device not found in network") });
}

TEST_F(UpdateDialogTest, EveryShowingStartsOnTheAddressPageWithFieldsAndBoxesKept)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    show();
    reachOptions();
    // One box is moved off its default, so that a reset to checked at the next showing would be
    // noticed.
    widget<QCheckBox>("CB_RProj")->setChecked(false);
    m_dialog->reject();

    show();
    EXPECT_FALSE(onOptionsPage());
    EXPECT_TRUE(widget("Panel1")->isHidden());
    for (const char* label : { "Label1", "Label5", "Label2", "Label3", "Label4", "LPing" })
        EXPECT_TRUE(widget(label)->isVisible()) << label;
    EXPECT_EQ(pingText(), QString());
    // Next stored this address during reachOptions(), so the fields read the same whether they
    // were kept or filled again from the workspace.
    EXPECT_EQ(fieldTexts(),
        (QStringList { QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1") }));
    EXPECT_FALSE(widget<QCheckBox>("CB_RProj")->isChecked());
    EXPECT_TRUE(widget<QCheckBox>("CB_Firm")->isChecked());
    click(*m_dialog, "LbButton2"); // the earlier Ping no longer counts
    EXPECT_EQ(m_messages.texts(), std::vector<QString> { QStringLiteral("Device not found in network") });
}

TEST_F(UpdateDialogTest, ExecuteHandsTheUpdaterItsArgumentVector)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    // Has to be in place before Execute, which looks for the updater at the click.
    test::writeStandInUpdater(m_workspace.AppFolder);
    show();
    reachOptions();
    struct Case {
        const char* name;
        bool boxes[4];
        std::vector<std::string> words;
    };
    // A cleared box puts "NO" in its place instead of dropping the word, so the later arguments
    // keep their positions: with just the project checked the words are NO, NO, PW, NO.
    const Case cases[] = {
        { "all four", { true, true, true, true }, { "FW", "FR", "PW", "PR" } },
        { "no firmware", { false, true, true, true }, { "NO", "FR", "PW", "PR" } },
        { "none", { false, false, false, false }, { "NO", "NO", "NO", "NO" } },
        { "only the project", { false, false, true, false }, { "NO", "NO", "PW", "NO" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setBoxes(c.boxes[0], c.boxes[1], c.boxes[2], c.boxes[3]);
        click(*m_dialog, "LbButton4");
        // The full vector has eight entries: the address, "2007", four option words, then the
        // firmware and image paths. Each path contains blanks, so a vector split at blanks would
        // come out longer.
        std::vector<std::string> expected = { "127.0.0.1", "2007" };
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        expected.insert(expected.end(), { firmwarePath(), imagePath() });
        EXPECT_EQ(test::recordedArguments(m_workspace.AppFolder), expected);
        EXPECT_TRUE(onOptionsPage()) << "Execute may be pressed again";
    }
    EXPECT_TRUE(m_messages.messages().empty()) << "the updater's exit status is not looked at";
}

// The fields hold what was pinged; should one hold more (a quote, a blank),
// it still makes exactly one argument and cannot add another.
TEST_F(UpdateDialogTest, AQuoteOrBlankInAnAddressFieldAddsNoArgument)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    test::writeStandInUpdater(m_workspace.AppFolder);
    show();
    reachOptions();
    // Changed after Next has stored the address. The new text turns up in the first argument, so
    // Execute takes the address from the fields and not from LastIpAddress.
    field(4)->setText(QStringLiteral("1\" -x \"y"));
    click(*m_dialog, "LbButton4");
    EXPECT_EQ(test::recordedArguments(m_workspace.AppFolder),
        (std::vector<std::string> {
            "127.0.0.1\" -x \"y", "2007", "FW", "FR", "PW", "PR", firmwarePath(), imagePath() }));
}

// Looked for in the workspace folder, then beside the program; the message
// names both and where the file goes.
TEST_F(UpdateDialogTest, TheUpdaterIsLookedForInTheWorkspaceThenBesideTheProgram)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    const std::string workspaceFolder = m_workspace.AppFolder;
    const std::string programFolder = join(m_temp.path(), "installed bin");
    test::makeFolder(programFolder);
    // Separates the two places to look in. Neither holds an updater yet, so the first Execute
    // below must fail.
    m_workspace.ProgramFolder = programFolder;
    show();
    reachOptions();

    click(*m_dialog, "LbButton4");
    const std::string missing = "The updater TCP_20418_Update.exe was not found in \"" + workspaceFolder
        + "\" (the workspace folder) or in \"" + programFolder
        + "\" (the program's folder). Put TCP_20418_Update.exe into the workspace folder \"" + workspaceFolder + "\".";
    ASSERT_EQ(m_messages.messages().size(), 1u);
    // A different kind from the Check box that Next shows when it refuses.
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
    EXPECT_EQ(m_messages.messages()[0].text, QString::fromStdString(missing));
    EXPECT_EQ(widget<QLabel>("LOutcome")->text(), QString::fromStdString("Updater could not start: " + missing));
    // A failed start leaves the user on the same page, and the rest of the test presses Execute
    // again from there.
    EXPECT_TRUE(onOptionsPage());

    // Beside the program only: that one runs.
    test::writeStandInUpdater(programFolder);
    m_messages.clear();
    click(*m_dialog, "LbButton4");
    EXPECT_TRUE(m_messages.messages().empty());
    // Eight is the full argument vector, which is enough to show that this copy ran; the contents
    // are checked in other tests.
    EXPECT_EQ(test::recordedArguments(programFolder).size(), 8u);

    // In both: the workspace's runs.
    test::writeStandInUpdater(workspaceFolder);
    // Removes the record of the run before, so the empty result below shows that the copy beside
    // the program was not started again.
    std::filesystem::remove(join(programFolder, "updater-args"));
    click(*m_dialog, "LbButton4");
    EXPECT_EQ(test::recordedArguments(workspaceFolder).size(), 8u);
    EXPECT_TRUE(test::recordedArguments(programFolder).empty());
}

// With "Firmware" or "Read Firmware when finish" checked the firmware file
// must be there; without either the project alone is sent.
TEST_F(UpdateDialogTest, AMissingFirmwareFileIsNamedAndNothingIsLaunched)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    test::writeStandInUpdater(m_workspace.AppFolder);
    std::filesystem::remove(firmwarePath());
    show();
    reachOptions();
    const std::string missing = "The firmware file \"" + firmwarePath()
        + "\" is missing; \"Firmware\" and \"Read Firmware when finish\" need it. Put sim20418.sim into the folder \""
        + m_workspace.MasterFolder + "\", or clear both boxes to update the project alone.";
    // Checks exactly one firmware box per round, since either alone must require the file: true
    // gives "Firmware", false gives "Read Firmware when finish". Both project boxes stay checked
    // and do not let the launch through.
    for (const bool firmware : { true, false }) {
        SCOPED_TRACE(firmware ? "Firmware" : "Read Firmware when finish");
        setBoxes(firmware, !firmware, true, true);
        m_messages.clear();
        click(*m_dialog, "LbButton4");
        EXPECT_EQ(m_messages.texts(), std::vector<QString> { QString::fromStdString(missing) });
        EXPECT_TRUE(test::recordedArguments(m_workspace.AppFolder).empty()) << "the updater was launched";
    }
    setBoxes(false, false, true, true);
    m_messages.clear();
    click(*m_dialog, "LbButton4");
    EXPECT_TRUE(m_messages.messages().empty());
    // Still eight arguments: the two firmware words become "NO" and the path keeps its place,
    // although the file is gone.
    EXPECT_EQ(test::recordedArguments(m_workspace.AppFolder).size(), 8u);
}

// Each Execute shows one outcome line and adds one line to bin/update.log:
// local time, address, option words, the image's SHA-256, the outcome.
TEST_F(UpdateDialogTest, ExecuteShowsItsOutcomeAndLogsIt)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    m_dialog->setUpdaterBound(300ms);
    const std::string noWine = join(m_temp.path(), "no wine here");
    test::makeFolder(noWine);
    // An empty folder as the search path makes the "no Wine" case hold on a machine that has Wine
    // installed.
    m_dialog->setSearchPath(noWine);
    const std::string updater = join(m_workspace.AppFolder, "TCP_20418_Update.exe");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string outcome;
        bool reported; // also in a message box
    };
    // The order counts twice: the log lines are matched to the cases by index, and each
    // preparation starts from the file the case before left. An exit status other than 0 and a
    // time-out show in the outcome line alone; a failure to start also opens a message box.
    const Case cases[] = {
        { "exit 0", [&] { test::writeStandInUpdater(m_workspace.AppFolder, "exit 0"); },
            "Updater finished with exit status 0", false },
        { "exit 5", [&] { test::writeStandInUpdater(m_workspace.AppFolder, "exit 5"); },
            "Updater finished with exit status 5", false },
        { "time-out", [&] { test::writeStandInUpdater(m_workspace.AppFolder, "exec sleep 3"); },
            "Updater still running after 0.3 s (left running)", false },
        { "cannot start",
            [&] {
                // Writing over an existing file keeps its permissions, so the script from the case
                // before would pass on its run bit. Removing it first makes a new file without
                // one.
                std::filesystem::remove(updater);
                test::writeFile(updater, "#!/bin/sh\n"); // no run bit
            },
            "Updater could not start: Cannot start \"" + updater + "\": Permission denied", true },
        { "no Wine", [&] { test::writeFile(updater, std::string("MZ\x90\0", 4)); },
            "Updater could not start: The updater \"" + updater
                + "\" is a Windows program, and Wine, which runs it, was not found. Install the Debian package wine "
                  "(sudo apt install wine).",
            true },
    };
    show();
    reachOptions();
    // A mix of checked and cleared boxes, so the log line must show both forms: "FW NO PW NO".
    setBoxes(true, false, true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        m_messages.clear();
        click(*m_dialog, "LbButton4");
        EXPECT_EQ(widget<QLabel>("LOutcome")->text(), QString::fromStdString(c.outcome));
        EXPECT_EQ(m_messages.messages().size(), c.reported ? 1u : 0u);
        EXPECT_TRUE(onOptionsPage());
    }

    const std::vector<std::string> lines = test::fileLines(join(join(m_workspace.ProjectFolder, "bin"), "update.log"));
    // Asserted, because the loop below uses the line number as an index into the cases.
    ASSERT_EQ(lines.size(), std::size(cases));
    // sha256 of 8192 bytes 0x5A
    const std::string digest = test::sha256Of(test::readFile(imagePath()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // "2026-12-14 21:30:05 +0100 " and the rest.
        ASSERT_GT(lines[i].size(), 26u);
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(lines[i][0])));
        // In the time stamp, positions 4 and 7 are the dashes of the date, and 13 is the colon
        // after the hour.
        EXPECT_EQ(lines[i].substr(4, 1) + lines[i].substr(7, 1) + lines[i].substr(13, 1), "--:");
        // The stamp is 26 characters long: 11 for the date and its blank, 9 for the time and its
        // blank, 6 for the offset and its blank. From there on the whole line is compared.
        EXPECT_EQ(lines[i].substr(26), "127.0.0.1 FW NO PW NO " + digest + " " + cases[i].outcome);
    }
    // Not stale: the log's time is the local time of the Execute.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    // Room for the ten characters of the date and the closing null.
    char today[16] = {};
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    EXPECT_EQ(lines.back().substr(0, 10), today);
}

// A Windows updater goes through wine, with the paths in the form a Windows
// program opens; a path Wine cannot hand over is refused. (The real Wine
// route is WineRoute.)
TEST_F(UpdateDialogTest, AWindowsUpdaterRunsThroughWineWithWindowsPaths)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    const std::string updater = join(m_workspace.AppFolder, "TCP_20418_Update.exe");
    // The length is given because the last byte is a null, which would end a plain C string one
    // byte early. The leading "MZ" marks a Windows executable.
    test::writeFile(updater, std::string("MZ\x90\0", 4));
    // A stand-in for wine that records its argument vector.
    const std::string wineFolder = join(m_temp.path(), "wine bin");
    test::makeFolder(wineFolder);
    test::writeStandInUpdater(wineFolder, "exit 0");
    std::filesystem::rename(join(wineFolder, "TCP_20418_Update.exe"), join(wineFolder, "wine"));
    // The relative entry comes first to show that it does not keep the absolute folder after it
    // from being used.
    m_dialog->setSearchPath("relative:" + wineFolder);
    show();
    reachOptions();
    click(*m_dialog, "LbButton4");
    EXPECT_TRUE(m_messages.messages().empty());
    // Wine's drive Z: stands for the root folder, so "/a/MASTER" becomes "Z:\a\MASTER" once the
    // slashes are turned round.
    std::string windowsProject = "Z:" + m_workspace.ProjectFolder;
    std::replace(windowsProject.begin(), windowsProject.end(), '/', '\\');
    std::string windowsMaster = "Z:" + m_workspace.MasterFolder;
    std::replace(windowsMaster.begin(), windowsMaster.end(), '/', '\\');
    // The updater's own path comes first and stays in Unix form, since it is wine that opens it.
    // The two file arguments are opened by the Windows program and so are converted.
    EXPECT_EQ(test::recordedArguments(wineFolder),
        (std::vector<std::string> { updater, "127.0.0.1", "2007", "FW", "FR", "PW", "PR",
            windowsMaster + "\\sim20418.sim", windowsProject + "\\bin\\bank.bin" }));
    EXPECT_EQ(widget<QLabel>("LOutcome")->text(), QStringLiteral("Updater finished with exit status 0"));

    // A double quote in a folder name: no Windows program can open that path.
    const std::string quoted = join(m_workspace.ProjectsFolder, "Plant \"2\"");
    test::makeFolder(join(quoted, "bin"));
    // The image exists under the quoted folder, so the refusal must come from the quote and not
    // from a missing file.
    test::writeFile(join(join(quoted, "bin"), "bank.bin"), "image");
    m_workspace.ProjectFolder = quoted;
    // Without this the record of the successful run above would still be there, and the empty
    // check at the end could not hold.
    std::filesystem::remove(join(wineFolder, "updater-args"));
    click(*m_dialog, "LbButton4");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_TRUE(m_messages.messages()[0].text.startsWith(
        QString::fromStdString("Wine cannot hand \"" + join(join(quoted, "bin"), "bank.bin") + "\"")));
    EXPECT_TRUE(test::recordedArguments(wineFolder).empty());
}

// A Ping proves only the address it went to: an edit after it makes Next
// refuse until the new address answers.
TEST_F(UpdateDialogTest, EditingTheAddressAfterAPingNeedsANewPing)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    show();
    setAddress({ QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1") });
    click(*m_dialog, "LbButton1");
    ASSERT_EQ(pingText(), QStringLiteral("Device Found!"));
    field(4)->setFocus();
    // Puts the cursor at the end and drops the selection, so that the typed "2" turns "1" into
    // "12" instead of replacing it.
    field(4)->end(false);
    test::typeOnKeyboard(*m_dialog, QStringLiteral("2")); // 127.0.0.12
    EXPECT_EQ(pingText(), QString());
    click(*m_dialog, "LbButton2");
    EXPECT_EQ(m_messages.texts(), std::vector<QString> { QStringLiteral("Device not found in network") });
    EXPECT_FALSE(onOptionsPage());
    // A refused Next stores nothing.
    EXPECT_TRUE(m_workspace.LastIpAddress.empty());

    // The edited address still lies in the loopback block, which Linux answers as a whole, so this
    // second Ping finds a device too.
    click(*m_dialog, "LbButton1");
    ASSERT_EQ(pingText(), QStringLiteral("Device Found!"));
    click(*m_dialog, "LbButton2");
    EXPECT_TRUE(onOptionsPage());
    EXPECT_EQ(m_workspace.LastIpAddress, "127.0.0.12");
}

TEST_F(UpdateDialogTest, TheAddressPageShowsTheAddressTheImageGives)
{
    m_dialog->setImageAddress("192.168.0.7");
    show();
    EXPECT_EQ(
        widget<QLabel>("LImageAddress")->text(), QStringLiteral("After the update the gateway answers at 192.168.0.7"));
    EXPECT_TRUE(widget("LImageAddress")->isVisible());
}

TEST_F(UpdateDialogTest, TheCursorShowsBusyWhileTheUpdaterRuns)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    // The launcher below starts no process, but Execute still has to find an updater file before
    // it gets that far.
    test::writeStandInUpdater(m_workspace.AppFolder);
    std::optional<Qt::CursorShape> shape;
    // Runs at the point where the dialog would wait for the updater, so it sees the cursor the
    // user would see. Without an override cursor the optional stays empty and the comparison with
    // WaitCursor fails.
    m_dialog->setLauncher([&shape](const std::string&, const std::vector<std::string>&, std::chrono::milliseconds) {
        if (const QCursor* cursor = QApplication::overrideCursor())
            shape = cursor->shape();
        return RunResult { RunOutcome::Ended, {} };
    });
    show();
    reachOptions();
    click(*m_dialog, "LbButton4");
    EXPECT_EQ(shape, Qt::WaitCursor);
    // The override must be taken back when the run ends, or the busy cursor would stay over the
    // whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The last outcome goes as Execute starts, and the line saying since when
// the updater runs is painted before the wait, which paints nothing.
TEST_F(UpdateDialogTest, ExecuteShowsSinceWhenTheUpdaterRunsBeforeItsWait)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    test::writeStandInUpdater(m_workspace.AppFolder);
    show();
    reachOptions();
    QLabel& outcome = *widget<QLabel>("LOutcome");
    outcome.setText(QStringLiteral("Updater finished with exit status 3")); // the last run's
    // Records what the label paints, not what it holds: setText() just schedules a repaint, and
    // that would not happen during a wait that blocks the event loop.
    const test::PaintedTexts painted(outcome);
    QString seen;
    m_dialog->setLauncher([&](const std::string&, const std::vector<std::string>&, std::chrono::milliseconds) {
        // Takes the last text painted before the launch. If the old outcome were still the latest
        // on screen, the check of the prefix would fail.
        seen = painted.texts().isEmpty() ? QString() : painted.texts().back();
        return RunResult { RunOutcome::Ended, {}, 0 };
    });
    const QTime before = QTime::currentTime();
    click(*m_dialog, "LbButton4");
    const QTime after = QTime::currentTime();

    const QString prefix = QStringLiteral("Updater running since ");
    const QString suffix = QStringLiteral(" \u2026");
    ASSERT_TRUE(seen.startsWith(prefix) && seen.endsWith(suffix)) << seen.toStdString();
    // Cuts out what stands between the fixed prefix and suffix, which should be the clock time
    // alone.
    const QString clock = seen.mid(prefix.size(), seen.size() - prefix.size() - suffix.size());
    const QTime since = QTime::fromString(clock, QStringLiteral("HH:mm:ss"));
    ASSERT_TRUE(since.isValid()) << clock.toStdString();
    // The line shows whole seconds, so the milliseconds are taken off the lower limit: with a
    // click at 10:20:30.700 the line says 10:20:30, which would otherwise count as too early.
    EXPECT_LE(before.addMSecs(-before.msec()), since);
    EXPECT_LE(since, after);
    EXPECT_EQ(outcome.text(), QStringLiteral("Updater finished with exit status 0"));
}

} // namespace
} // namespace qs
