#include "DialogDriver.h"
#include "DialogTest.h"
#include "TempDir.h"
#include "common/Paths.h"
#include "common/gui/Text.h"
#include "shell/MainWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qs {
namespace {

class HandoverWindowTest : public test::DialogTest {
protected:
    HandoverWindowTest()
    {
        OffsetMap map;
        map.push_back(test::slaveOffsets(5, { "0", "1" }, { "0" }, { "Coil A", "" }, { "Run" }));
        m_project.withSettings(CommSettings {}).withSlaves(map, { "Valve" });
        test::writeFile(test::join(m_project.workspaceFolder(), "Strandel_QS20418.ini"),
            "[lastproj]\nprojectname=Plant1\n[Settings]\nIP_ADDRESS=\n");
        m_window = std::make_unique<MainWindow>(ui::qPath(m_project.workspaceFolder()));
        m_window->show();
    }

    // Tabs to Hand over… and presses Space, as the user does; `inModal` runs in the dialog.
    void handOver(const std::function<void(QWidget&)>& inModal)
    {
        test::activate(*m_window);
        test::tabTo("btn_Handover");
        test::whenModal([&](QWidget& modal) {
            EXPECT_EQ(modal.objectName(), QStringLiteral("FHandover"));
            test::activate(modal);
            inModal(modal);
        });
        test::press(Qt::Key_Space);
    }

    std::unique_ptr<MainWindow> m_window;
};

TEST_F(HandoverWindowTest, TheButtonStandsInTheToolsRowUnderStep4)
{
    QPushButton& button = test::child<QPushButton>(*m_window, "btn_Handover");
    const QPushButton& update = test::child<QPushButton>(*m_window, "CreateBin");
    EXPECT_GT(button.mapTo(m_window.get(), QPoint()).y(), update.mapTo(m_window.get(), QPoint()).y());
    EXPECT_EQ(button.text(), QStringLiteral("Hand over\u2026"));
}

TEST_F(HandoverWindowTest, OkWritesThePackWhereTypedAndTheStatusLineLinksTheFolder)
{
    const std::string folder = test::join(m_project.workspaceFolder(), "plc");
    handOver([&](QWidget& modal) {
        EXPECT_EQ(test::child<QLineEdit>(modal, "E_Folder").text(),
            ui::qPath(joinPath(m_workspace.ProjectFolder, "handoff")));
        test::replaceText(modal, "E_Folder", ui::qPath(folder));
        test::replaceText(modal, "E_Module", QStringLiteral("Line3"));
        test::press(Qt::Key_Return, Qt::ControlModifier);
    });
    EXPECT_TRUE(m_messages.texts().empty());
    EXPECT_TRUE(fileExists(test::join(folder, "logix-Line3_IN.L5X")));
    const QLabel& status = test::child<QLabel>(*m_window, "LStatus");
    EXPECT_EQ(status.text(),
        QStringLiteral("Handed over to <a href=\"")
            + QUrl::fromLocalFile(ui::qPath(folder)).toString(QUrl::FullyEncoded) + QStringLiteral("\">")
            + ui::qPath(folder) + QStringLiteral("</a>"));
    // The caption keeps to its rule.
    EXPECT_FALSE(m_window->windowTitle().contains(QStringLiteral("handed over")));
}

TEST_F(HandoverWindowTest, AModuleNameThatIsNoIdentifierIsRefusedAndNothingWritten)
{
    handOver([&](QWidget& modal) {
        test::replaceText(modal, "E_Module", QStringLiteral("END"));
        test::press(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(modal.isVisible());
        test::press(Qt::Key_Escape);
    });
    ASSERT_EQ(m_messages.texts().size(), 1u);
    EXPECT_TRUE(m_messages.texts().front().contains(QStringLiteral("IEC 61131-3")));
    EXPECT_FALSE(folderExists(joinPath(m_workspace.ProjectFolder, "handoff")));
}

} // namespace
} // namespace qs
