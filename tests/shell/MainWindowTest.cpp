/*
 * Drives a real main window through its widgets, found by object name, and checks the caption, the
 * workspace, the messages and the files on disk. A typical test lays out PROJECTS and the
 * preferences file in a temporary program folder, calls start(), then clicks buttons. The
 * remembered project is restored while the window starts, so those files have to exist before
 * start(). A modal dialog holds up the click that opens it, so its handler is registered with
 * whenModal before the click. Messages and web links go to capture objects, which the checks read
 * afterwards.
 */
#include "DialogDriver.h"
#include "GuiTestSupport.h"
#include "ProjectXml.h"
#include "TempDir.h"

#include "cli/ImageTool.h"
#include "common/Error.h"
#include "common/Paths.h"
#include "common/gui/FolderChooserDialog.h"
#include "common/gui/FormDialog.h"
#include "common/gui/Text.h"
#include "dnet/gui/SlaveListDialog.h"
#include "settings/gui/SettingsDialog.h"
#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"
#include "shell/ShellResources.h"
#include "shell/WebLink.h"
#include "workspace/ProfileFile.h"
#include "workspace/gui/NewProjectDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace qs {
namespace {

using test::click;
using test::join;

// The prefix ends in " : ", so a window without a project shows it bare and the project name is
// appended directly: a restored Plant1 gives the prefix followed by "/Plant1".
const QString kCaption = QStringLiteral("Tavrix Strandel QS20418 EtherNet/IP / DeviceNet : ");
// The address has to match in full, query part included, for the main window's link and for both
// links of the About dialog.
const QString kWebPage = QStringLiteral("https://www.tavrix-strandel.example/HOME/default.asp?frompg=QS20418");

// Gives a test its own program folder, a message recorder and a window slot that stays null until
// start(). The helpers that click dereference m_window, so start() has to come before them.
class MainWindowTest : public ::testing::Test {
protected:
    // This folder is handed to the window as its program folder; PROJECTS and the preferences file
    // are expected directly below it.
    std::string app() const { return m_temp.path(); }
    std::string projects() const { return join(app(), "PROJECTS"); }
    std::string preferences() const { return join(app(), "Strandel_QS20418.ini"); }
    // Replaces the whole preferences file with what an earlier run could have left behind. A call
    // after start() comes too late to influence which project is restored.
    void remember(const std::string& project, const std::string& address = "")
    {
        test::writeFile(
            preferences(), "[lastproj]\nprojectname=" + project + "\n[Settings]\nIP_ADDRESS=" + address + "\n");
    }

    MainWindow& start()
    {
        // The new window is fully built before the assignment destroys the previous one. A test
        // that restarts therefore closes the old window first if the new one is to read the
        // preferences that closing writes.
        m_window = std::make_unique<MainWindow>(ui::qPath(m_temp.path()));
        m_window->show();
        return *m_window;
    }
    QPushButton* button(const char* name) const { return &test::child<QPushButton>(*m_window, name); }
    QString caption() const { return m_window->windowTitle(); }
    const Workspace& workspace() const { return m_window->workspace(); }

    // New project with `name` typed and OK pressed; or Cancel when empty.
    void newProject(const QString& name)
    {
        test::whenModal([name](QWidget& modal) {
            // ASSERT_NE returns from the lambda alone, not from the test; a wrong dialog is
            // recorded as a failure and nothing more is typed or pressed in it.
            ASSERT_NE(qobject_cast<NewProjectDialog*>(&modal), nullptr);
            const char* pressed = name.isEmpty() ? "bitbtn2" : "bitbtn1";
            QTest::keyClicks(&test::child<QLineEdit>(modal, "Edit1"), name); // shown empty
            click(modal, pressed);
        });
        // Returns once the dialog has been answered, so callers can check the caption and the
        // folders on the next line.
        click(*m_window, "New");
    }
    // Clicks a step button and cancels the dialog it opens; the dialog's
    // objectName, or empty when none opened.
    QString openAndCancel(const char* step)
    {
        // Stays empty if the handler never runs, which tells a refused step from an opened dialog
        // in one comparison.
        QString shown;
        test::whenModal([&shown](QWidget& modal) {
            shown = modal.objectName();
            // The settings and slave list dialogs share this object name for their Cancel button,
            // so one helper serves both.
            click(modal, "bitbtn2");
        });
        click(*m_window, step);
        return shown;
    }
    // Open project with a chooser that picks `chosen`, or cancels when it is empty.
    void openProject(const std::string& chosen)
    {
        // Lives for this one click, so the folder prompt is answered without a chooser on screen
        // and later prompts are unaffected. The test of the real chooser clicks "open" itself for
        // that reason.
        test::PromptCapture prompts;
        prompts.answerPath(chosen);
        click(*m_window, "open");
    }

    test::TempDir m_temp;
    test::MessageCapture m_messages;
    // Declared last, so destroyed first: the window goes while the message recorder and the
    // temporary folder still exist.
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowTest, CaptionAtStartUp)
{
    // One start-up situation: what the preferences remember, what exists on disk, and what should
    // follow the caption prefix.
    struct Case {
        const char* name;
        const char* remembered; // nullptr: no preferences file
        const char* folder; // made below PROJECTS, nullptr for none
        QString suffix;
    };
    // A restored name comes out with a leading slash whichever way it was remembered: "Plant1"
    // gives "/Plant1" and "/Area/Plant1" stays as it is. A remembered folder that no longer exists
    // counts as no project.
    const Case cases[] = {
        { "first start", nullptr, nullptr, QString() },
        { "restored as created", "Plant1", "Plant1", QStringLiteral("/Plant1") },
        { "restored as opened", "/Area/Plant1", "Area/Plant1", QStringLiteral("/Area/Plant1") },
        { "remembered folder gone", "Plant9", nullptr, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes the preferences file along with PROJECTS; otherwise a later case could see the
        // project of an earlier one.
        std::filesystem::remove_all(app());
        test::makeFolder(app());
        if (c.remembered != nullptr)
            remember(c.remembered);
        if (c.folder != nullptr)
            test::makeFolder(join(projects(), c.folder));
        start();
        EXPECT_EQ(caption(), kCaption + c.suffix);
    }
}

TEST_F(MainWindowTest, CaptionFollowsNewProject)
{
    remember("Plant1");
    test::makeFolder(join(projects(), "Plant1"));
    start();
    ASSERT_EQ(caption(), kCaption + QStringLiteral("/Plant1"));

    // A name just created is shown as typed, so the caption changes from "/Plant1" to "Plant2"
    // without a slash. The slash appears once the name is worked out from the folder, on a restart
    // or after Open project.
    newProject(QStringLiteral("Plant2"));
    EXPECT_EQ(caption(), kCaption + QStringLiteral("Plant2"));
    EXPECT_TRUE(folderExists(join(join(projects(), "Plant2"), "bin")));
    EXPECT_EQ(workspace().ProjectFolder, join(projects(), "Plant2"));
}

// Cancel has to leave the caption, the label and the workspace folder alone. Opening a Step 2
// dialog at the end shows that the project still counts as valid, not merely that its name is
// still displayed.
TEST_F(MainWindowTest, CancelledNewProjectKeepsTheCaptionAndTheProject)
{
    remember("Plant1");
    test::makeFolder(join(projects(), "Plant1"));
    start();
    newProject(QString());
    EXPECT_EQ(caption(), kCaption + QStringLiteral("/Plant1"));
    EXPECT_EQ(test::child<QLabel>(*m_window, "ProjectNameLabel").text(), QStringLiteral("/Plant1"));
    EXPECT_EQ(workspace().ProjectFolder, join(projects(), "Plant1"));
    EXPECT_EQ(openAndCancel("btn_Prm_Gen"), QStringLiteral("Fpargen")); // the gate passes: no message
    EXPECT_TRUE(m_messages.messages().empty());
}

// The caption is too narrow for a long name; the top left shows it whole,
// or elided in the middle with the whole name as its tooltip.
TEST_F(MainWindowTest, TheProjectNameStandsInFullAtTheTopLeft)
{
    start();
    const QLabel& label = test::child<QLabel>(*m_window, "ProjectNameLabel");
    EXPECT_EQ(label.text(), QStringLiteral("No project"));
    EXPECT_TRUE(label.toolTip().isEmpty());
    // The label has to end left of the About button; this is the room within which a long name is
    // elided.
    EXPECT_LT(label.geometry().right(), button("about")->geometry().left());

    newProject(QStringLiteral("Line 4 packaging"));
    EXPECT_EQ(label.text(), QStringLiteral("Line 4 packaging"));
    EXPECT_TRUE(label.toolTip().isEmpty());

    const QString longName = QStringLiteral("Plant Nord hall 3 line 12 palletiser and stretch wrapper cell B");
    // Taken before the long name is set, because a label asking for its full text width could
    // stretch the window.
    const QSize size = m_window->size();
    newProject(longName);
    EXPECT_EQ(m_window->size(), size); // the window does not grow
    EXPECT_EQ(label.toolTip(), longName);
    // U+2026 is the single ellipsis character. Together with the next two checks it shows that the
    // cut is in the middle: the text still begins with "Plant" and ends with "cell B".
    EXPECT_TRUE(label.text().contains(QChar(0x2026))) << label.text().toStdString();
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("Plant")));
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("cell B")));
}

// "\" is a character of a folder name here: a project so named is created,
// remembered and restored byte for byte.
TEST_F(MainWindowTest, ANameWithABackslashSurvivesARestart)
{
    start();
    // Set before the dialog opens, since the question is asked while newProject is still running
    // and cannot be answered afterwards.
    m_messages.answerWith(ui::Answer::Confirm); // "Create anyway": a Windows updater could not open it
    newProject(QStringLiteral("Hall\\3"));
    ASSERT_EQ(workspace().ProjectFolder, join(projects(), "Hall\\3"));
    m_window->close();
    // Reads the raw text instead of going through ProfileFile, so a backslash doubled on writing
    // would be noticed even if reading undid it. The C++ literal stands for one backslash in the
    // file.
    EXPECT_NE(test::readFile(preferences()).find("projectname=Hall\\3\n"), std::string::npos);

    start();
    EXPECT_EQ(workspace().ProjectFolder, join(projects(), "Hall\\3"));
    EXPECT_EQ(caption(), kCaption + QStringLiteral("/Hall\\3"));
    EXPECT_EQ(test::child<QLabel>(*m_window, "ProjectNameLabel").text(), QStringLiteral("/Hall\\3"));
    m_window->close();
    // After the restart the name is the one worked out from the folder, so the second close writes
    // it with the leading slash. The file thus holds "Hall\3" after the first run and "/Hall\3"
    // after the second, and both mean the same folder.
    EXPECT_NE(test::readFile(preferences()).find("projectname=/Hall\\3\n"), std::string::npos);
}

TEST_F(MainWindowTest, NewProjectIsOfferedTheProjectsFolder)
{
    start();
    // A destination outside PROJECTS is planted in the dialog first. The project has to appear
    // below PROJECTS all the same, which shows that the New button sets the destination on the way
    // in.
    const std::string outside = join(app(), "MASTER");
    test::child<NewProjectDialog>(*m_window).setDestinationFolder(outside); // overridden by the button
    newProject(QStringLiteral("Plant2"));
    EXPECT_TRUE(folderExists(join(projects(), "Plant2")));
    EXPECT_FALSE(folderExists(join(outside, "Plant2")));
}

TEST_F(MainWindowTest, CaptionFollowsOpenProject)
{
    test::makeFolder(join(join(projects(), "Area"), "Plant1"));
    start();
    struct Case {
        const char* name;
        std::string chosen; // empty: cancelled
        QString suffix;
    };
    // The cases run in this order on one window. The cancelled case relies on the folder chosen
    // just before it, and the last one shows that PROJECTS itself yields an empty name, not "/".
    const Case cases[] = {
        { "nested folder", join(join(projects(), "Area"), "Plant1"), QStringLiteral("/Area/Plant1") },
        { "cancelled: recomputed from the same folder", "", QStringLiteral("/Area/Plant1") },
        { "the projects folder itself", projects(), QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openProject(c.chosen);
        EXPECT_EQ(caption(), kCaption + c.suffix);
    }
}

// Cancelling Open project is not a complete no-op: the name is worked out again from the current
// folder, which turns the typed "Plant2" into "/Plant2" in both the caption and the workspace.
TEST_F(MainWindowTest, CancelledOpenAfterNewProjectShowsTheRecomputedName)
{
    start();
    newProject(QStringLiteral("Plant2"));
    ASSERT_EQ(caption(), kCaption + QStringLiteral("Plant2"));
    openProject("");
    EXPECT_EQ(caption(), kCaption + QStringLiteral("/Plant2"));
    EXPECT_EQ(workspace().ProjectName, "/Plant2");
}

TEST_F(MainWindowTest, OpenProjectAsksForAFolderBelowTheProjectsFolder)
{
    test::makeFolder(join(projects(), "Plant1"));
    remember("Plant1");
    start();
    test::PromptCapture prompts; // cancels
    click(*m_window, "open");
    ASSERT_EQ(prompts.prompts().size(), 1u);
    const ui::Prompt& asked = prompts.prompts()[0];
    EXPECT_EQ(asked.kind, ui::Prompt::Kind::Folder);
    EXPECT_EQ(asked.title, QStringLiteral("Select directory of project"));
    // The prompt carries two folders: PROJECTS in path, and in folder the current project, here
    // the remembered Plant1.
    EXPECT_EQ(asked.path, projects());
    EXPECT_EQ(asked.folder, join(projects(), "Plant1"));
}

TEST_F(MainWindowTest, OpenProjectWithTheFolderChooser)
{
    test::makeFolder(join(join(projects(), "Area"), "Plant1"));
    // A second Plant1 directly below PROJECTS makes the choice distinguishable: picking the wrong
    // one would give "/Plant1" instead of "/Area/Plant1".
    test::makeFolder(join(projects(), "Plant1"));
    start();
    bool seen = false;
    // No PromptCapture is in place here, so the click brings up the real chooser and the handler
    // works its tree.
    test::whenModal([&](QWidget& modal) {
        ASSERT_NE(qobject_cast<FolderChooserDialog*>(&modal), nullptr);
        seen = true;
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Select directory of project"));
        EXPECT_EQ(test::topFolders(modal, 2), QStringList { QStringLiteral("PROJECTS") }); // not MASTER
        // The path is relative to PROJECTS. The nested folder has to be revealed in the tree
        // before its item can be clicked.
        const QModelIndex nested = test::revealFolder(modal, QStringLiteral("Area/Plant1"));
        ASSERT_TRUE(nested.isValid());
        test::clickItem(test::folderTree(modal), nested);
        QTest::mouseClick(&test::chooserButton(modal, true), Qt::LeftButton);
    });
    click(*m_window, "open");
    EXPECT_TRUE(seen);
    EXPECT_EQ(caption(), kCaption + QStringLiteral("/Area/Plant1"));
    EXPECT_EQ(workspace().ProjectFolder, join(join(projects(), "Area"), "Plant1"));
    EXPECT_TRUE(m_messages.messages().empty());
}

TEST_F(MainWindowTest, GateRefusesStepsTwoAndThreeWithoutAProjectFolder)
{
    test::makeFolder(join(projects(), "Plant1"));
    remember("Plant1");
    start();
    // Removed after the start, so the window did restore Plant1 and then lost it. A project
    // missing from the beginning would test the start-up path instead.
    std::filesystem::remove_all(join(projects(), "Plant1"));
    openProject(""); // the folder has gone and the user cancels: no valid folder
    ASSERT_TRUE(workspace().ProjectFolder.empty());

    for (const char* step : { "btn_Prm_Gen", "Btn_DNET", "btn_DefByte" }) {
        SCOPED_TRACE(step);
        // Clearing before the click makes the count of one belong to this step alone.
        m_messages.clear();
        click(*m_window, step);
        ASSERT_EQ(m_messages.messages().size(), 1u);
        EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Plain);
        EXPECT_EQ(m_messages.messages()[0].caption, QStringLiteral("Firmware Strandel"));
        EXPECT_EQ(m_messages.messages()[0].text, QStringLiteral("Project not valid"));
    }
    for (const char* action : { "CreateBin", "btn_NetworkCheck" }) { // Update Device and the check need a project too
        SCOPED_TRACE(action);
        m_messages.clear();
        click(*m_window, action);
        ASSERT_EQ(m_messages.messages().size(), 1u);
        EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Plain);
        EXPECT_EQ(m_messages.messages()[0].text, QStringLiteral("Project not valid"));
    }

    m_messages.clear();
    newProject(QStringLiteral("Plant3")); // a new project lifts the refusal
    EXPECT_EQ(openAndCancel("btn_Prm_Gen"), QStringLiteral("Fpargen"));
    EXPECT_EQ(openAndCancel("Btn_DNET"), QStringLiteral("FDNet"));
    EXPECT_TRUE(m_messages.messages().empty());
}

TEST_F(MainWindowTest, ClosingWritesBothPreferences)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*close)(MainWindow&);
    };
    const Case cases[] = {
        { "the X button", [](MainWindow& w) { click(w, "LbButton1"); } },
        { "the window system", [](MainWindow& w) { w.close(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Plant2 was created in the previous pass; with it still there, newProject would meet an
        // existing folder in the second pass.
        std::filesystem::remove_all(projects());
        remember("Plant1", "127.0.0.1");
        test::makeFolder(join(projects(), "Plant1"));
        start();
        newProject(QStringLiteral("Plant2"));
        c.close(*m_window);
        EXPECT_FALSE(m_window->isVisible());

        ProfileFile written;
        // load() gives a value that tests false on success, hence ASSERT_FALSE.
        ASSERT_FALSE(written.load(preferences()));
        EXPECT_EQ(written.value("lastproj", "projectname"), "Plant2");
        // The address was never touched in the window, so finding it again shows that closing
        // carries it over along with the changed project name.
        EXPECT_EQ(written.value("Settings", "IP_ADDRESS"), "127.0.0.1");
        EXPECT_TRUE(m_messages.messages().empty());
    }
}

// Without a preferences file at the start, closing creates one that loads, with both values empty.
TEST_F(MainWindowTest, FirstCloseWritesEmptyPreferences)
{
    start();
    m_window->close();
    ProfileFile written;
    ASSERT_FALSE(written.load(preferences()));
    EXPECT_EQ(written.value("lastproj", "projectname"), "");
    EXPECT_EQ(written.value("Settings", "IP_ADDRESS"), "");
}

TEST_F(MainWindowTest, AFailedPreferencesWriteIsReportedAndTheWindowStillCloses)
{
    // A directory at this path makes opening the file for writing fail whatever rights the user
    // has, which removing write permission would not guarantee.
    test::makeFolder(preferences()); // a folder where the file should go
    start();
    m_window->close();
    // The window is gone although the write failed: the error is reported once and does not hold
    // up closing.
    EXPECT_FALSE(m_window->isVisible());
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
    EXPECT_EQ(m_messages.messages()[0].text, QString::fromStdString("Unable to write to " + preferences() + "."));
}

TEST_F(MainWindowTest, HasItsStepsAndCornerButtons)
{
    start();
    const std::pair<const char*, const char*> texts[] = {
        { "Label2", "Step 1" },
        { "New", "New project" },
        { "open", "Open project" },
        { "Label3", "Step 2" },
        { "btn_Prm_Gen", "Set Communication" },
        { "Label4", "Step 3" },
        { "Btn_DNET", "DeviceNet Network" },
        { "btn_DefByte", "Define Offset" },
        { "Label5", "Step 4" },
        { "CreateBin", "Update Device" },
        { "about", "About" },
        { "LbButton1", "X" },
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        const auto* widget = &test::child<QWidget>(*m_window, name);
        ASSERT_NE(widget, nullptr);
        // Read through the property system, so labels and buttons can share one table without
        // casting to their own types.
        const QString shown = widget->property("text").toString();
        EXPECT_EQ(shown, QString::fromLatin1(text));
    }
    // The tools' row lies under Step 4, the steps where they were: Hand
    // over…, then Network check… beside it.
    const auto& handOver = test::child<QPushButton>(*m_window, "btn_Handover");
    const auto& check = test::child<QPushButton>(*m_window, "btn_NetworkCheck");
    EXPECT_EQ(handOver.text(), QStringLiteral("Hand over…"));
    EXPECT_EQ(check.text(), QStringLiteral("Network check…"));
    EXPECT_GT(check.geometry().top(), test::child<QWidget>(*m_window, "CreateBin").geometry().bottom());
    EXPECT_EQ(handOver.geometry().top(), check.geometry().top());
    // The positions in the layout pin the order within the row, while the geometry checks above
    // pin where the row lies.
    EXPECT_EQ(test::child<QHBoxLayout>(*m_window, "toolsRow").indexOf(&handOver), 0);
    EXPECT_EQ(test::child<QHBoxLayout>(*m_window, "toolsRow").indexOf(&check), 1);
    // Equal minimum and maximum sizes mean the user cannot resize the window. It also has no close
    // button of the window system's, so the X button inside it is the visible way out.
    EXPECT_EQ(m_window->minimumSize(), m_window->maximumSize());
    EXPECT_FALSE(m_window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // The other windows exist from the start, and once.
    EXPECT_EQ(test::children<NewProjectDialog>(*m_window).size(), 1);
    EXPECT_EQ(test::children<AboutDialog>(*m_window).size(), 1);
    EXPECT_EQ(test::children<SettingsDialog>(*m_window).size(), 1);
    EXPECT_EQ(test::children<SlaveListDialog>(*m_window).size(), 1);
}

// A start builds the main window alone: every other window builds its form
// when it is first shown, and only that one.
TEST_F(MainWindowTest, TheOtherWindowsBuildTheirFormsWhenFirstShown)
{
    test::makeFolder(join(projects(), "Plant1"));
    remember("Plant1");
    start();
    const QList<ui::FormDialog*> dialogs = test::children<ui::FormDialog>(*m_window);
    // A lower bound, so a new dialog does not break the test, yet the loops below cannot pass by
    // running over an empty list.
    ASSERT_GE(dialogs.size(), 6);
    QStringList names;
    for (const ui::FormDialog* dialog : dialogs) {
        EXPECT_FALSE(dialog->hasForm()) << dialog->metaObject()->className();
        // Collected while no form exists yet; names[i] belongs to dialogs[i], and the last loop
        // relies on that pairing.
        names << dialog->objectName();
    }

    EXPECT_EQ(openAndCancel("btn_Prm_Gen"), QStringLiteral("Fpargen"));
    // Showing the Step 2 dialog must have built the form of SettingsDialog and no other, so
    // hasForm() is expected true for that type and false for the rest.
    for (const ui::FormDialog* dialog : dialogs)
        EXPECT_EQ(dialog->hasForm(), qobject_cast<const SettingsDialog*>(dialog) != nullptr)
            << dialog->metaObject()->className();

    // Each window has its name from the start, the one its form gives it.
    for (int i = 0; i < dialogs.size(); ++i) {
        // Builds the form without showing the dialog. The object name must come out unchanged,
        // since lookups by name could otherwise work before the first showing and fail after it.
        dialogs[i]->ensureForm();
        EXPECT_FALSE(names[i].isEmpty()) << dialogs[i]->metaObject()->className();
        EXPECT_EQ(dialogs[i]->objectName(), names[i]);
    }
}

// The dialogs refer to the window's Workspace, so they have to go while the
// window is still whole: in ~QWidget, where Qt would delete its children, the
// window is a bare QWidget and its members are gone.
TEST_F(MainWindowTest, DialogsGoBeforeTheWindowsMembers)
{
    start();
    // Owned by the window through its parent alone. It is included so that the rule also covers a
    // dialog that MainWindow knows nothing about.
    new QDialog(m_window.get()); // as a dialog added later would be
    // Direct children are enough: a dialog nested in another goes when its own parent does.
    const QList<QDialog*> dialogs = test::children<QDialog>(*m_window, Qt::FindDirectChildrenOnly);
    ASSERT_GE(dialogs.size(), 5);
    QObject* window = m_window.get();
    int goneWhileWhole = 0;
    for (QDialog* dialog : dialogs) {
        QObject::connect(dialog, &QObject::destroyed, [window, &goneWhileWhole] {
            // qobject_cast asks the object's virtual metaObject(). Once ~MainWindow has finished,
            // the object answers as a plain QWidget and the cast gives null, so a dialog deleted
            // that late is not counted.
            if (qobject_cast<MainWindow*>(window) != nullptr)
                ++goneWhileWhole;
        });
    }
    m_window.reset();
    // The list now holds dangling pointers; its size may still be read, its elements may not.
    EXPECT_EQ(goneWhileWhole, dialogs.size());
}

// Replaces the application-wide URL opener for its lifetime and records addresses instead of
// starting a browser. The installed lambda holds this object's address, so the capture has to stay
// where it was constructed.
class WebLinkCapture {
public:
    WebLinkCapture()
    {
        m_previous = ui::setUrlOpener([this](const QUrl& url) { m_opened << url.toString(); });
    }
    // Puts back the opener found at construction, so captures nested in scope unwind in the right
    // order.
    ~WebLinkCapture() { ui::setUrlOpener(std::move(m_previous)); }
    QStringList m_opened;

private:
    ui::UrlOpener m_previous;
};

TEST_F(MainWindowTest, WebLinkOpensTheMakersPage)
{
    WebLinkCapture links;
    start();
    auto* link = &test::child<QLabel>(*m_window, "Label1");
    EXPECT_TRUE(link->font().bold());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(links.m_opened, QStringList { kWebPage });
}

TEST_F(MainWindowTest, AboutShowsItsLabelsAndLinks)
{
    WebLinkCapture links;
    start();
    // The checks on the dialog sit in the handler, so without this flag some of them could be
    // skipped unnoticed if the dialog did not open.
    bool seen = false;
    test::whenModal([&](QWidget& modal) {
        ASSERT_NE(qobject_cast<AboutDialog*>(&modal), nullptr);
        seen = true;
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("About..."));
        // The spaces at the end of some texts are part of the expected value; the comparison is
        // exact.
        const std::pair<const char*, const char*> texts[] = {
            { "Label1", "Software Strandel " },
            { "Label2", "EtherNet/IP / DeviceNet Master - Converter" },
            { "Label6", "Software Code : " },
            { "Label9", "QS20418" },
            { "Label3", "Version :" },
            { "Label10", "1.004" },
            { "Label8", "Document Code :" },
            { "Label12", "QD20418" },
            { "Label4", "www.tavrix-strandel.example" },
        };
        for (const auto& [name, text] : texts)
            EXPECT_EQ(test::child<QLabel>(modal, name).text(), QString::fromLatin1(text)) << name;
        auto* logo = &test::child<QLabel>(modal, "Image2");
        EXPECT_FALSE(logo->pixmap().isNull());
        QTest::mouseClick(&test::child<QLabel>(modal, "Label4"), Qt::LeftButton);
        QTest::mouseClick(logo, Qt::LeftButton);
        click(modal, "LbButton1");
        EXPECT_FALSE(modal.isVisible());
        // Both link clicks leave the dialog open. Its own X button then closes it as accepted,
        // unlike the update dialog below, which the test rejects.
        EXPECT_EQ(qobject_cast<QDialog*>(&modal)->result(), QDialog::Accepted);
    });
    click(*m_window, "about");
    EXPECT_TRUE(seen);
    // One entry for the address label and one for the logo, both leading to the same page.
    EXPECT_EQ(links.m_opened, (QStringList { kWebPage, kWebPage }));
}

} // namespace
} // namespace qs

namespace qs {
namespace {

// Builds the image twice from one project, by the Update Device button and by the command line
// tool, and compares the two byte for byte, so the window and the tool cannot drift apart.
TEST_F(MainWindowTest, UpdateDeviceWritesTheImageThatComposeWrites)
{
    const std::string plant = join(projects(), "Plant1");
    test::makeFolder(plant); // opened, not created here: no bin folder yet
    test::writeFile(join(plant, "DNET_Net.xml"), test::SlaveListXml({ { "7", "2", "1", "" } }).text());
    test::writeFile(join(plant, "DefOffset.xml"), test::OffsetMapXml().node({ "4", "None" }, { "0" }).text());
    test::writeFile(join(plant, "pargen.xml"), test::SettingsXml({ { "Eth_IP4", "9" }, { "Eth_EN_GAT", "1" } }).text());
    remember("Plant1");
    start();

    bool updateShown = false;
    test::whenModal([&](QWidget& modal) {
        updateShown = modal.objectName() == QStringLiteral("FBootTCP");
        // The image is on disk by the time the update dialog opens.
        EXPECT_TRUE(std::filesystem::exists(join(plant, "bin/bank.bin")));
        // Leaves the update dialog without starting an update, as the image on disk is what
        // matters here.
        qobject_cast<QDialog*>(&modal)->reject();
    });
    click(*m_window, "CreateBin");
    EXPECT_TRUE(updateShown);
    EXPECT_TRUE(m_messages.messages().empty());
    const std::string written = join(plant, "bin/bank.bin");
    ASSERT_TRUE(std::filesystem::exists(written));
    // Pins the size separately: the comparison below would also hold for two files cut short in
    // the same way.
    EXPECT_EQ(std::filesystem::file_size(written), 8192u);

    const std::string composed = join(app(), "compose.bin");
    std::ostringstream out, err;
    // Composes straight from the project folder into a file outside it, so the image written by
    // the window is not overwritten before the comparison.
    ASSERT_EQ(runImageTool({ "compose", plant, "-o", composed }, out, err), kToolSuccess) << err.str();
    EXPECT_EQ(test::readFile(written), test::readFile(composed));
}

// A project whose bin folder is a link leading out of it: Update Device names
// the folder, writes nothing there and opens no update dialog.
TEST_F(MainWindowTest, UpdateDeviceRefusesABinFolderLeadingOutOfTheProject)
{
    const std::string plant = join(projects(), "Plant1");
    const std::string outside = join(app(), "elsewhere");
    test::makeFolder(plant);
    test::makeFolder(outside);
    // A recognisable content, so any write through the link would show.
    test::writeFile(join(outside, "bank.bin"), "someone's image");
    // The target comes first and the link second: PROJECTS/Plant1/bin leads to the folder outside
    // the project.
    std::filesystem::create_directory_symlink(outside, join(plant, "bin"));
    test::writeFile(join(plant, "pargen.xml"), test::SettingsXml({ { "Eth_IP4", "9" } }).text());
    test::writeFile(join(plant, "DNET_Net.xml"), test::SlaveListXml({ { "7", "1", "0", "" } }).text());
    test::writeFile(join(plant, "DefOffset.xml"), test::OffsetMapXml().node({ "0" }, {}).text());
    remember("Plant1");
    start();

    click(*m_window, "CreateBin");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
    // The test fixes the start of the message, including the quoted folder, and leaves the reason
    // that follows it open.
    EXPECT_TRUE(m_messages.messages()[0].text.startsWith(
        QString::fromStdString("Cannot write into folder " + qs::quoted(join(plant, "bin")))))
        << m_messages.messages()[0].text.toStdString();
    EXPECT_EQ(test::readFile(join(outside, "bank.bin")), "someone's image");
    // Counts the entries of the outside folder: exactly one means that not even a temporary or
    // extra file was left beside bank.bin.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), std::filesystem::directory_iterator()), 1);
}

TEST_F(MainWindowTest, UpdateDeviceReportsACompositionErrorAndKeepsTheOldImage)
{
    const std::string plant = join(projects(), "Plant1");
    test::makeFolder(join(plant, "bin"));
    test::writeFile(join(plant, "bin/bank.bin"), "previous image");
    // The row lacks NB_OUT, so composing fails while the slave list is read. The message has to
    // name both the file and the missing attribute, so the user can find the place.
    test::writeFile(join(plant, "DNET_Net.xml"), "<DNET_Net><row ID=\"7\" NB_IN=\"2\" Mnemonic=\"\"/></DNET_Net>");
    remember("Plant1");
    start();

    click(*m_window, "CreateBin");
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::UnhandledError);
    EXPECT_TRUE(m_messages.messages()[0].text.contains(QStringLiteral("DNET_Net.xml")));
    EXPECT_TRUE(m_messages.messages()[0].text.contains(QStringLiteral("NB_OUT")));
    // The old image has to survive unchanged, so a failed composition must not have truncated or
    // replaced it.
    EXPECT_EQ(test::readFile(join(plant, "bin/bank.bin")), "previous image");
    EXPECT_TRUE(m_window->isVisible());
}

// The logo is compiled in as pixels converted from its PNG at build time: a
// wrong byte order or a lost alpha channel would show here.
TEST(ShellResources, TheLogoIsThePictureOfItsFile)
{
    // Compared premultiplied, as the pixels are kept: exact whatever the
    // colour of a transparent pixel.
    const QImage file = QImage(QStringLiteral(QS_LOGO_PNG), "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Stops here if the PNG could not be read; comparing against a null image would say nothing
    // about the compiled pixels.
    ASSERT_FALSE(file.isNull());
    const QImage compiled = ui::logoPixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Checked apart from the pixels, so a logo of the wrong dimensions is reported as such and not
    // just as a difference.
    EXPECT_EQ(compiled.size(), file.size());
    EXPECT_TRUE(compiled == file);
    EXPECT_TRUE(file.hasAlphaChannel());
}

// OK of each editing window leaves its word on the status line.
TEST_F(MainWindowTest, TheStatusLineSaysWhatEachEditingWindowSaved)
{
    start();
    newProject(QStringLiteral("Plant1"));
    const QLabel& status = test::child<QLabel>(*m_window, "LStatus");
    // The steps run in order on one new, empty project. With OK pressed and nothing entered there
    // are no slaves, hence no bytes to place, which gives "0 slaves" and "0 of 0 bytes placed".
    const std::pair<const char*, QString> steps[] = {
        { "btn_Prm_Gen", QStringLiteral("Saved pargen.xml") },
        { "Btn_DNET", QStringLiteral("Saved DNET_Net.xml: 0 slaves") },
        { "btn_DefByte", QStringLiteral("Saved DefOffset.xml: 0 of 0 bytes placed") },
    };
    for (const auto& [step, said] : steps) {
        SCOPED_TRACE(step);
        // Registered anew for each step, ahead of the click, since every step opens a dialog of
        // its own.
        test::whenModal([](QWidget& modal) { click(modal, "bitbtn1"); });
        click(*m_window, step);
        EXPECT_TRUE(m_messages.messages().empty());
        EXPECT_EQ(status.text(), said);
    }
}

} // namespace
} // namespace qs
