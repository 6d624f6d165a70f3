#include "GuiTestSupport.h"
#include "UpdateTestSupport.h"

#include "cli/ImageTool.h"
#include "common/Paths.h"
#include "dnet/SlaveList.h"
#include "offsets/OffsetMap.h"
#include "settings/CommSettings.h"
#include "shell/MainWindow.h"
#include "update/gui/UpdateDialog.h"
#include "workspace/ProfileFile.h"
#include "workspace/gui/NewProjectDialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace qs {
namespace {

using test::join;

QPushButton* button(const QWidget& window, const char* name)
{
    return window.findChild<QPushButton*>(QString::fromLatin1(name));
}

void click(const QWidget& window, const char* name)
{
    QPushButton* target = button(window, name);
    ASSERT_NE(target, nullptr) << name;
    QTest::mouseClick(target, Qt::LeftButton);
}

// From a new project to the updater and the stored address, as the user goes.
TEST(UpdateRoute, FromANewProjectToTheUpdaterAndTheStoredAddress)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    test::MessageCapture messages;
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string app = temp.path().toStdString();
    test::writeStandInUpdater(app);

    MainWindow window(temp.path());
    window.show();
    const Workspace& workspace = window.workspace();

    // Step 1: a new project.
    test::whenModal([](QWidget& modal) {
        ASSERT_NE(qobject_cast<NewProjectDialog*>(&modal), nullptr);
        QTest::keyClicks(modal.findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("Plant 7"));
        click(modal, "bitbtn1");
    });
    click(window, "New");
    const std::string plant = join(join(app, "PROJECTS"), "Plant 7");
    ASSERT_EQ(workspace.ProjectFolder, plant);

    // Steps 2 and 3: settings, slave list and offsets, saved as their dialogs
    // save them.
    CommSettings settings;
    settings.Eth_IP4 = "9";
    settings.DNET_DEV_ID = "2";
    ASSERT_FALSE(validateCommSettings(settings));
    ASSERT_FALSE(saveCommSettings(workspace.ParGenFile, settings));
    SlaveList slaves{};
    slaves[0] = {"7", "2", "1", "valve"};
    slaves[1] = {"9", "1", "0", "sensor"};
    ASSERT_FALSE(validateSlaveList(slaves));
    ASSERT_FALSE(saveSlaveList(workspace.DNetFile, slaves));
    SlavesLoad offsets = loadSlaves(workspace.ProjectFolder);
    ASSERT_FALSE(offsets.error);
    ASSERT_EQ(offsets.map.size(), 2u);
    offsets.map[0].OffsetIN = {"4", "None"};
    offsets.map[0].OffsetOUT = {"0"};
    offsets.map[1].OffsetIN = {"5"};
    ASSERT_FALSE(checkOutputDuplicates(offsets.map));
    ASSERT_FALSE(saveOffsets(workspace.DefOffsetFile, offsets.map));

    // Step 4: Update Device composes, then the update dialog: Ping, Next, Execute.
    const std::string image = join(join(plant, "bin"), "bank.bin");
    bool updated = false;
    test::whenModal([&](QWidget& modal) {
        ASSERT_NE(qobject_cast<UpdateDialog*>(&modal), nullptr);
        ASSERT_TRUE(std::filesystem::exists(image)) << "composed and saved before the dialog opens";
        auto* first = modal.findChild<QLineEdit*>(QStringLiteral("E_IP1"));
        first->setFocus();
        first->selectAll();
        test::typeAtFocus(modal, QStringLiteral("127.0.0.1"));
        click(modal, "LbButton1");
        ASSERT_EQ(modal.findChild<QLabel*>(QStringLiteral("LPing"))->text(), QStringLiteral("Device Found!"));
        click(modal, "LbButton2");
        click(modal, "LbButton4");
        updated = true;
        qobject_cast<QDialog*>(&modal)->reject(); // the window's close button
    });
    click(window, "CreateBin");
    ASSERT_TRUE(updated);
    EXPECT_TRUE(messages.messages().empty());

    const std::string composed = join(app, "compose.bin");
    std::ostringstream out, err;
    ASSERT_EQ(runImageTool({"compose", plant, "-o", composed}, out, err), kToolSuccess) << err.str();
    EXPECT_EQ(test::readFile(image), test::readFile(composed));

    const std::vector<std::string> arguments = test::recordedArguments(app);
    EXPECT_EQ(arguments, (std::vector<std::string>{"127.0.0.1", "2007", "FW", "FR", "PW", "PR",
                                                   join(join(app, "MASTER"), "sim20418.sim"), image}));
    EXPECT_EQ(test::readFile(join(app, "updater-image")), test::readFile(composed)) << "the updater got that image";

    // Closing the program stores the confirmed address.
    window.close();
    ProfileFile preferences;
    ASSERT_FALSE(preferences.load(join(app, "Strandel_QS20418.ini")));
    EXPECT_EQ(preferences.value("Settings", "IP_ADDRESS"), "127.0.0.1");
    EXPECT_EQ(preferences.value("lastproj", "projectname"), "Plant 7");
}

} // namespace
} // namespace qs
