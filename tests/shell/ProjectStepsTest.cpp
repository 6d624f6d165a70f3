/*
 * Plays a user's first three steps in the main window with simulated mouse and keyboard input:
 * create a project, enter communication settings, fill in two slave rows. The files this leaves in
 * the project folder are then composed twice, by the command-line tool and by ImageComposer, and
 * the two images must match byte for byte. Last, the composer's settings and slave table are
 * compared with what was typed. Each step needs the one before, since everything works on the
 * project folder created first.
 */
#include "DialogDriver.h"
#include "GuiTestSupport.h"
#include "TempDir.h"

#include "cli/ImageTool.h"
#include "common/gui/Text.h"
#include "image/ImageComposer.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace qs {
namespace {

using test::activate;
using test::click;
using test::join;
using test::replaceText;
using test::typeCell;
using test::typeOnKeyboard;

// Steps 1 to 3 the way a user goes through them, then the image that the
// command-line tool composes from what the dialogs wrote.
TEST(ProjectSteps, WhatTheDialogsWriteComposesLikeTheCoreComposer)
{
    test::TempDir app;
    test::MessageCapture messages;
    MainWindow window(ui::qPath(app.path()));
    window.show();

    // Step 1: New project.
    test::whenModal([](QWidget& modal) {
        ASSERT_EQ(modal.objectName(), QStringLiteral("Fsaveproj"));
        QTest::keyClicks(&test::child<QLineEdit>(modal, "Edit1"), QStringLiteral("Plant1"));
        click(modal, "bitbtn1");
    });
    // The handler must be registered before this click, which returns only after the modal
    // dialog's event loop has ended.
    click(window, "New");
    const std::string plant = join(join(app.path(), "PROJECTS"), "Plant1");
    ASSERT_EQ(window.workspace().ProjectFolder, plant);

    // Step 2: Set Communication.
    bool closed = false;
    test::whenModal([&closed](QWidget& modal) {
        ASSERT_EQ(modal.objectName(), QStringLiteral("Fpargen"));
        activate(modal);
        // Each key goes to the widget focused at that moment, so one string can fill several
        // fields if the dialog moves the focus at a dot.
        replaceText(modal, "E_IP1", QStringLiteral("127.0.0.9"));
        replaceText(modal, "E_SM3", QStringLiteral("0.0"));
        replaceText(modal, "E_NumByte_IN", QStringLiteral("16"));
        replaceText(modal, "E_DNET_ID", QStringLiteral("5"));
        auto* baud = &test::child<QComboBox>(modal, "CB_DNET_Baud");
        baud->setFocus();
        QTest::keyClick(baud, Qt::Key_Home); // "125K"
        click(modal, "bitbtn1");
        // Stays false if OK left the dialog open, if the handler never ran, or if an ASSERT
        // returned from the lambda early.
        closed = !modal.isVisible();
    });
    click(window, "btn_Prm_Gen");
    EXPECT_TRUE(closed);

    // Step 3: DeviceNet Network.
    closed = false;
    test::whenModal([&closed](QWidget& modal) {
        ASSERT_EQ(modal.objectName(), QStringLiteral("FDNet"));
        activate(modal);
        auto& grid = test::child<QTableView>(modal, "ASG");
        const char* rows[][4] = { { "7", "2", "1", "Valve" }, { "12", "4", "0", "Drive" } };
        for (int row = 0; row < 2; ++row) {
            // Column 0 is not typed into, so grid column 1 takes rows[row][0].
            for (int column = 1; column <= 4; ++column)
                typeCell(grid, row, column, QString::fromLatin1(rows[row][column - 1]));
        }
        click(modal, "bitbtn1");
        closed = !modal.isVisible();
    });
    click(window, "Btn_DNET");
    EXPECT_TRUE(closed);
    // The streamed part is evaluated only on failure, when the list has an entry, so front() is
    // never called on an empty one.
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();

    // The command-line tool and the core composer agree on those files...
    const std::string composed = join(app.path(), "compose.bin");
    std::ostringstream out, err;
    ASSERT_EQ(runImageTool({ "compose", plant, "-o", composed }, out, err), kToolSuccess) << err.str();
    auto composer = std::make_unique<ImageComposer>();
    composer->composeImage(plant);
    const ConfigImage& image = composer->image();
    EXPECT_EQ(test::readFile(composed), std::string(image.begin(), image.end()));

    // ... and the image holds what was typed.
    const ImageSettings& settings = composer->settings();
    EXPECT_EQ(std::vector<int>(settings.IpAddress, settings.IpAddress + 4), (std::vector<int> { 127, 0, 0, 9 }));
    EXPECT_EQ(std::vector<int>(settings.SubnetMask, settings.SubnetMask + 4), (std::vector<int> { 255, 255, 0, 0 }));
    EXPECT_EQ(settings.BaudRate, 125000u);
    EXPECT_EQ(composer->slaveTable()[0].NodeId, 7);
    EXPECT_EQ(composer->slaveTable()[0].InputSize, 2);
    EXPECT_EQ(composer->slaveTable()[1].NodeId, 12);
    // Not typed but derived: the first slave's 2 input bytes come before the second's, 0 + 2 = 2.
    EXPECT_EQ(composer->slaveTable()[1].InputStart, 2);
}

} // namespace
} // namespace qs
