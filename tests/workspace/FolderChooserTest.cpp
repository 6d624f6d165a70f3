#include "DialogDriver.h"
#include "GuiTestSupport.h"
#include "TempDir.h"

#include "common/gui/FolderChooserDialog.h"
#include "common/gui/Prompts.h"

#include <QDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qs {
namespace {

using test::join;

const QString kTitle = QStringLiteral("Select directory of project");

class FolderChooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app = m_temp.path();
        m_root = join(m_app, "PROJECTS");
        test::makeFolder(join(m_app, "MASTER"));
        test::makeFolder(join(m_root, "Plant1"));
        test::makeFolder(join(join(m_root, "Area"), "Plant1"));
    }

    // A failed ASSERT returns from this helper only: the test is marked failed, but its body runs
    // on.
    static void show(FolderChooserDialog& dialog)
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    test::TempDir m_temp;
    std::string m_app;
    std::string m_root;
};

TEST_F(FolderChooser, ShowsTheRootAloneAtTheTopAndOffersItAtOnce)
{
    FolderChooserDialog dialog(kTitle, m_root, "");
    EXPECT_EQ(dialog.windowTitle(), kTitle);
    EXPECT_EQ(test::topFolders(dialog, 2), QStringList { QStringLiteral("PROJECTS") }); // not MASTER
    // Nothing preselected: the root is current, so OK takes it straight away.
    EXPECT_EQ(dialog.selectedFolder(), m_root);
    EXPECT_TRUE(test::chooserButton(dialog, true).isEnabled());
}

TEST_F(FolderChooser, PreselectsTheGivenFolder)
{
    const std::string nested = join(join(m_root, "Area"), "Plant1");
    FolderChooserDialog dialog(kTitle, m_root, nested);
    EXPECT_EQ(dialog.selectedFolder(), nested);
    EXPECT_TRUE(test::chooserButton(dialog, true).isEnabled());
}

TEST_F(FolderChooser, OffersTheRootItselfAndTheFoldersBelowIt)
{
    FolderChooserDialog dialog(kTitle, m_root, "");
    show(dialog);
    QTreeView& view = test::folderTree(dialog);
    // A persistent index, because rows may still be added while the folders are being read, which
    // can make a plain QModelIndex stale.
    const QPersistentModelIndex rootItem = test::revealFolder(dialog, QString());
    ASSERT_TRUE(rootItem.isValid());
    // Waits until the folders below the root have been read in the background.
    ASSERT_TRUE(test::revealFolder(dialog, QStringLiteral("Plant1")).isValid());

    QStringList below;
    for (int row = 0; row < view.model()->rowCount(rootItem); ++row)
        below << view.model()->index(row, 0, rootItem).data().toString();
    // The order counts as well as the names: the click below takes row 1 to be Plant1.
    EXPECT_EQ(below, (QStringList { QStringLiteral("Area"), QStringLiteral("Plant1") }));

    test::clickItem(view, view.model()->index(1, 0, rootItem));
    EXPECT_EQ(dialog.selectedFolder(), join(m_root, "Plant1"));
    test::clickItem(view, rootItem);
    EXPECT_EQ(dialog.selectedFolder(), m_root);
    test::clickItem(view, test::revealFolder(dialog, QStringLiteral("Area/Plant1")));
    EXPECT_EQ(dialog.selectedFolder(), join(join(m_root, "Area"), "Plant1"));
}

TEST_F(FolderChooser, IsNotLimitedWhenTheRootIsMissing)
{
    // GONE is never created. With no root to hold the user to, the tree starts at the file
    // system's root, and MASTER, which lies outside PROJECTS, can be preselected.
    const std::string missing = join(m_app, "GONE");
    const std::string elsewhere = join(m_app, "MASTER");
    FolderChooserDialog dialog(kTitle, missing, elsewhere);
    EXPECT_EQ(test::topFolders(dialog, 1), QStringList { QDir::rootPath() });
    EXPECT_EQ(dialog.selectedFolder(), elsewhere);
}

TEST_F(FolderChooser, ReturnsTheChoiceOnlyWhenAccepted)
{
    const std::string plant = join(m_root, "Plant1");
    const std::string nested = join(join(m_root, "Area"), "Plant1");
    struct Case {
        const char* name;
        std::string folderIn;
        const char* clicked; // below the root, nullptr for no click
        bool accept;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        { "accepted: the clicked folder", plant, "Area/Plant1", true, nested },
        { "accepted at once: the preselected folder", plant, nullptr, true, plant },
        { "accepted at once with nothing preselected: the root", "", nullptr, true, m_root },
        { "cancelled after a click", plant, "Area/Plant1", false, std::nullopt },
        // A folder that does not exist is dropped before the chooser opens.
        { "accepted at once with a gone folder: the root", join(m_root, "Gone"), nullptr, true, m_root },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        test::whenModal([&](QWidget& modal) {
            ASSERT_NE(qobject_cast<FolderChooserDialog*>(&modal), nullptr);
            seen = true;
            EXPECT_EQ(modal.windowTitle(), kTitle);
            if (c.clicked != nullptr) {
                QTreeView& view = test::folderTree(modal);
                const QModelIndex item = test::revealFolder(modal, QString::fromLatin1(c.clicked));
                ASSERT_TRUE(item.isValid());
                test::clickItem(view, item);
                EXPECT_EQ(view.currentIndex(), item);
            }
            QTest::mouseClick(&test::chooserButton(modal, c.accept), Qt::LeftButton);
        });
        EXPECT_EQ(ui::askFolder(nullptr, kTitle, m_root, c.folderIn), c.chosen);
        EXPECT_TRUE(seen);
    }
}

} // namespace
} // namespace qs
