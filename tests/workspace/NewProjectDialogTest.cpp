#include "DialogDriver.h"
#include "GuiTestSupport.h"
#include "TempDir.h"

#include "common/Paths.h"
#include "workspace/Workspace.h"
#include "workspace/gui/NewProjectDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qs {
namespace {

using test::click;
using test::join;
using test::press;

const QString kNameNotValid = QStringLiteral("Name project not valid");
const QString kDestinationNotValid = QStringLiteral("directory destination not valid");
const QString kFolderExists = QStringLiteral("Name project not valid because directory already exists");

class NewProjectDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_workspace.initialize(m_temp.path());
        test::makeFolder(join(projects(), "Plant1"));
        m_dialog.setDestinationFolder(projects());
    }

    const std::string& projects() const { return m_workspace.ProjectsFolder; }
    QLineEdit* edit() { return &test::child<QLineEdit>(m_dialog, "Edit1"); }
    QPushButton* button(const char* name) { return &test::child<QPushButton>(m_dialog, name); }

    void show()
    {
        m_dialog.open();
        ASSERT_TRUE(m_dialog.isVisible());
    }
    // Replaces the name as the user does: click into it, select all, type.
    void typeName(const QString& name) { test::typeInto(m_dialog, "Edit1", name); }
    void pressOk(const QString& name)
    {
        typeName(name);
        click(m_dialog, "bitbtn1");
    }

    test::TempDir m_temp;
    Workspace m_workspace;
    // Built with m_workspace, so it has to be declared after it; members are destroyed in reverse
    // order, so the dialog also goes first.
    NewProjectDialog m_dialog { m_workspace };
    test::MessageCapture m_messages;
};

TEST_F(NewProjectDialogTest, HasItsCaptionControlsAndTabOrder)
{
    show();
    EXPECT_EQ(m_dialog.windowTitle(), QStringLiteral("New project"));
    EXPECT_EQ(test::child<QLabel>(m_dialog, "Label1").text(), QStringLiteral("Project name"));
    EXPECT_EQ(button("bitbtn1")->text(), QStringLiteral("OK"));
    EXPECT_EQ(button("bitbtn2")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(edit()->nextInFocusChain(), button("bitbtn1"));
    EXPECT_EQ(button("bitbtn1")->nextInFocusChain(), button("bitbtn2"));
    EXPECT_EQ(m_dialog.focusWidget(), edit());
    EXPECT_TRUE(m_dialog.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(m_dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(m_dialog.minimumSize(), m_dialog.maximumSize());
}

// One press of OK that must be refused: the name typed, whether the destination is emptied first,
// and the messages in the order they must appear.
struct RefusedCase {
    const char* name;
    bool emptyDestination;
    const char* typed;
    std::vector<QString> messages;
};

TEST_F(NewProjectDialogTest, RefusesWithItsMessagesInOrderAndStaysOpen)
{
    const RefusedCase cases[] = {
        { "empty name", false, "", { kNameNotValid } },
        { "existing folder", false, "Plant1", { kFolderExists } },
        { "empty destination and name", true, "", { kDestinationNotValid, kNameNotValid } },
        { "empty destination", true, "Plant3", { kDestinationNotValid } },
        // Names that would make a folder elsewhere than one level down.
        { "separator", false, "Area/Plant3", { kNameNotValid } },
        { "parent", false, "..", { kNameNotValid } },
        { "itself", false, ".", { kNameNotValid } },
    };
    const std::string above = m_temp.path();
    const auto projectsBefore = test::listFolder(projects());
    const auto aboveBefore = test::listFolder(above);
    const auto workspaceBefore = m_workspace;
    show();
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        m_dialog.setDestinationFolder(c.emptyDestination ? std::string() : projects());
        pressOk(QString::fromStdString(c.typed));
        EXPECT_EQ(m_messages.texts(), c.messages);
        for (const ui::Message& message : m_messages.messages()) {
            EXPECT_EQ(message.kind, ui::MessageKind::Plain);
            EXPECT_EQ(message.caption, QStringLiteral("Firmware Strandel"));
        }
        EXPECT_TRUE(m_dialog.isVisible());
        EXPECT_EQ(edit()->text(), QString::fromStdString(c.typed)); // left for the user to correct
        EXPECT_EQ(test::fields(m_workspace), test::fields(workspaceBefore));
        EXPECT_EQ(test::listFolder(projects()), projectsBefore);
        EXPECT_EQ(test::listFolder(above), aboveBefore);
    }
}

TEST_F(NewProjectDialogTest, StaysOpenWithoutAMessageWhenTheFolderCannotBeMade)
{
    // An ordinary file serves as the destination. The name Plant3 is valid, but no folder can be
    // made below a file, not even by root, whom a missing write permission would not stop.
    const std::string file = join(projects(), "a file");
    test::writeFile(file, "x");
    const auto workspaceBefore = m_workspace;
    m_dialog.setDestinationFolder(file);
    show();
    pressOk(QStringLiteral("Plant3"));
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(test::fields(m_workspace), test::fields(workspaceBefore));
}

TEST_F(NewProjectDialogTest, CancelAfterARefusalClosesWithTheWorkspaceUnchanged)
{
    const auto workspaceBefore = m_workspace;
    show();
    // An empty name is refused, which leaves the dialog open for the click on Cancel.
    pressOk(QString());
    ASSERT_TRUE(m_dialog.isVisible());
    QTest::mouseClick(button("bitbtn2"), Qt::LeftButton);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
    EXPECT_EQ(test::fields(m_workspace), test::fields(workspaceBefore));
}

TEST_F(NewProjectDialogTest, OkCreatesTheProjectAndMakesItCurrent)
{
    show();
    pressOk(QStringLiteral("Plant2"));
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    // Making the project also makes its bin folder, not just the folder with the project's name.
    EXPECT_TRUE(folderExists(join(join(projects(), "Plant2"), "bin")));
    EXPECT_EQ(m_workspace.ProjectName, "Plant2");
    EXPECT_EQ(m_workspace.ProjectFolder, join(projects(), "Plant2"));
    EXPECT_EQ(m_workspace.DNetFile, join(join(projects(), "Plant2"), "DNET_Net.xml"));
}

// A name the Windows updater could not open is warned about: "Go back", the
// default, leaves it typed in the open dialog; "Create anyway" creates it.
TEST_F(NewProjectDialogTest, WarnsAboutANameTheWindowsUpdaterCannotOpen)
{
    const QString warning = QStringLiteral(
        "The Windows updater could not be handed this project's image: a Windows program cannot open a name that "
        "holds a control character or any of \" * < > ? | \\, or that ends in a dot. Create the project anyway?");
    const char* const names[]
        = { "Hall \"3\"", "Hall*3", "Hall<3", "Hall>3", "Hall?3", "Hall|3", "Hall\\3", "Hall 3." };
    show();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        m_messages.clear();
        m_messages.answerWith(ui::Answer::GoBack);
        pressOk(QString::fromLatin1(name));
        ASSERT_EQ(m_messages.messages().size(), 1u);
        EXPECT_EQ(m_messages.messages()[0].kind, ui::MessageKind::Question);
        EXPECT_EQ(m_messages.messages()[0].text, warning);
        EXPECT_TRUE(m_dialog.isVisible());
        EXPECT_EQ(edit()->text(), QString::fromLatin1(name));
        EXPECT_FALSE(folderExists(join(projects(), name)));
    }

    m_messages.clear();
    m_messages.answerWith(ui::Answer::Confirm); // "Create anyway"
    pressOk(QStringLiteral("Hall 3."));
    EXPECT_EQ(m_messages.messages().size(), 1u);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_workspace.ProjectFolder, join(projects(), "Hall 3."));
    EXPECT_TRUE(folderExists(m_workspace.ProjectFolder));
}

TEST_F(NewProjectDialogTest, TakesTheNameExactlyAsTyped)
{
    show();
    // Blanks at the ends would not survive the preferences file: refused.
    pressOk(QStringLiteral(" Plant 4 "));
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(m_messages.texts(), std::vector<QString> { QStringLiteral("Name project not valid") });
    EXPECT_FALSE(folderExists(join(projects(), " Plant 4 ")));

    // Two blanks inside the name must both survive; only blanks at the ends are refused. The
    // refused name is still in the field and is replaced here.
    pressOk(QStringLiteral("Plant  4"));
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_workspace.ProjectName, "Plant  4");
    EXPECT_TRUE(folderExists(join(projects(), "Plant  4")));
}

// Follows the flag through one dialog: it starts false, a refused OK leaves it false, Cancel sets
// it, and showing the dialog again does not reset it.
TEST_F(NewProjectDialogTest, GrantsACloseRequestExactlyWhenMayCloseIsSet)
{
    show();
    m_dialog.close(); // may-close starts false
    EXPECT_TRUE(m_dialog.isVisible());

    pressOk(QStringLiteral("Plant1")); // refused: stays false
    m_dialog.close();
    EXPECT_TRUE(m_dialog.isVisible());

    QTest::mouseClick(button("bitbtn2"), Qt::LeftButton);
    EXPECT_FALSE(m_dialog.isVisible());

    // The flag outlives the showing: now the window system may close it.
    show();
    m_dialog.close();
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
}

TEST_F(NewProjectDialogTest, ShowingAgainClearsTheNameButKeepsTheFlag)
{
    show();
    pressOk(QStringLiteral("Plant2"));
    ASSERT_FALSE(m_dialog.isVisible());
    show();
    EXPECT_EQ(m_dialog.windowTitle(), QStringLiteral("New project"));
    EXPECT_TRUE(edit()->text().isEmpty());
    EXPECT_EQ(m_dialog.focusWidget(), edit());
    // Granted only because the accepted OK set the flag and showing again left it set; on a new
    // dialog the same call is turned down.
    m_dialog.close();
    EXPECT_FALSE(m_dialog.isVisible());
}

TEST_F(NewProjectDialogTest, ReturnMeansOkAndEscapeMeansCancel)
{
    show();
    // Nothing has set the may-close flag yet, so a plain close() would be turned down here. Escape
    // has to act as Cancel does.
    QTest::keyClick(edit(), Qt::Key_Escape);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);

    show();
    QTest::keyClicks(edit(), QStringLiteral("Plant5"));
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_workspace.ProjectName, "Plant5");
}

TEST_F(NewProjectDialogTest, ReturnOnAFocusedCancelCancels)
{
    const auto workspaceBefore = m_workspace;
    const auto projectsBefore = test::listFolder(projects());
    show();
    QTest::keyClicks(edit(), QStringLiteral("Plant6"));
    press(m_dialog, Qt::Key_Tab);
    EXPECT_EQ(m_dialog.focusWidget(), button("bitbtn1"));
    press(m_dialog, Qt::Key_Tab);
    ASSERT_EQ(m_dialog.focusWidget(), button("bitbtn2"));
    press(m_dialog, Qt::Key_Return);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(m_messages.messages().empty());
    EXPECT_EQ(test::listFolder(projects()), projectsBefore);
    EXPECT_EQ(test::fields(m_workspace), test::fields(workspaceBefore));

    // Once the focus has left Cancel, Return means OK again.
    show();
    QTest::keyClicks(edit(), QStringLiteral("Plant6"));
    press(m_dialog, Qt::Key_Tab);
    press(m_dialog, Qt::Key_Tab);
    ASSERT_EQ(m_dialog.focusWidget(), button("bitbtn2"));
    press(m_dialog, Qt::Key_Backtab);
    press(m_dialog, Qt::Key_Backtab);
    ASSERT_EQ(m_dialog.focusWidget(), edit());
    press(m_dialog, Qt::Key_Return);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(folderExists(join(projects(), "Plant6")));
}

} // namespace
} // namespace qs
