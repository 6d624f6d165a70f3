/*
 * Exercises the folder chooser against real folders in a temporary directory, both as a dialog
 * constructed directly and through ChooseFolder, which opens it modally. The fixture lays out the
 * folders before a test body runs, and its static helpers find the dialog's tree and OK button
 * among its children. Rows of the tree arrive in the background, so a test that reads names first
 * polls with the event loop running. The modal test registers its reaction to the dialog before
 * making the call that opens it.
 */
#include "TestSupport.h"

#include "workspace/ChooseFolder.h"

#include <QDialogButtonBox>
#include <QAbstractProxyModel>
#include <QDir>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qs {
namespace {

using test::join;

class FolderChooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against
        // paths built from an invalid directory.
        ASSERT_TRUE(m_temp.isValid());
        m_app = m_temp.path().toStdString();
        m_root = join(m_app, "PROJECTS");
        // MASTER is a sibling of the root and must stay out of the tree. Plant1 exists twice,
        // directly below PROJECTS and below Area, so a mix-up between a folder's name and its path
        // shows.
        test::makeFolder(join(m_app, "MASTER"));
        test::makeFolder(join(m_root, "Plant1"));
        test::makeFolder(join(join(m_root, "Area"), "Plant1"));
    }

    static QTreeView& tree(FolderChooserDialog& dialog)
    {
        return *dialog.findChild<QTreeView*>(QStringLiteral("folderTree"));
    }
    static QPushButton& okButton(FolderChooserDialog& dialog)
    {
        return *dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    }
    // The folders the user sees at the top of the tree, once the file system
    // has listed at least `listed` folders there (so that a sibling of the
    // root would have had its chance to show).
    static QStringList topFolders(FolderChooserDialog& dialog, int listed)
    {
        QTreeView& view = tree(dialog);
        auto* files = dialog.findChild<QFileSystemModel*>();
        auto* shown = qobject_cast<QAbstractProxyModel*>(view.model());
        // The view's root index belongs to the proxy, while the rows are counted in the file
        // system model, hence the mapping. It is persistent because rows may be added or moved
        // during the wait, which can leave a plain QModelIndex stale.
        const QPersistentModelIndex topFile = shown->mapToSource(view.rootIndex());
        for (int tries = 0; tries < 500 && files->rowCount(topFile) < listed; ++tries)
            QTest::qWait(10);
        // The loop gives up after 500 waits of 10 ms, about five seconds. A timeout is reported
        // here, so it is not mistaken for a wrong list of names.
        EXPECT_GE(files->rowCount(topFile), listed);
        const QModelIndex top = view.rootIndex(); // the tree may have been re-sorted meanwhile
        QStringList names;
        for (int row = 0; row < view.model()->rowCount(top); ++row)
            names << view.model()->index(row, 0, top).data().toString();
        return names;
    }

    static QString q(const std::string& text) { return QString::fromStdString(text); }

    QTemporaryDir m_temp;
    std::string m_app;
    std::string m_root;
};

TEST_F(FolderChooser, ShowsTheRootAloneAtTheTop)
{
    FolderChooserDialog dialog(QStringLiteral("Select directory of project"), q(m_root), QString());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select directory of project"));
    EXPECT_EQ(topFolders(dialog, 2), QStringList{QStringLiteral("PROJECTS")}); // not MASTER
    // Nothing chosen yet: OK waits for a choice.
    EXPECT_TRUE(dialog.selectedFolder().isEmpty());
    EXPECT_FALSE(okButton(dialog).isEnabled());
}

TEST_F(FolderChooser, PreselectsTheGivenFolder)
{
    const std::string nested = join(join(m_root, "Area"), "Plant1");
    FolderChooserDialog dialog(QStringLiteral("t"), q(m_root), q(nested));
    EXPECT_EQ(dialog.selectedFolder(), q(nested));
    EXPECT_TRUE(okButton(dialog).isEnabled());
}

TEST_F(FolderChooser, OffersTheRootItselfAndTheFoldersBelowIt)
{
    FolderChooserDialog dialog(QStringLiteral("t"), q(m_root), QString());
    QTreeView& view = tree(dialog);
    // Persistent, since it is used again after the wait below, when rows have been inserted.
    const QPersistentModelIndex rootItem = view.model()->index(0, 0, view.rootIndex());
    view.setCurrentIndex(rootItem);
    EXPECT_EQ(dialog.selectedFolder(), q(m_root));

    QStringList below;
    for (int tries = 0; tries < 500 && view.model()->rowCount(rootItem) < 2; ++tries)
        QTest::qWait(10); // the folders are read in the background
    for (int row = 0; row < view.model()->rowCount(rootItem); ++row)
        below << view.model()->index(row, 0, rootItem).data().toString();
    EXPECT_EQ(below, (QStringList{QStringLiteral("Area"), QStringLiteral("Plant1")}));
    // Row 1 is Plant1 in the order just checked: Area is row 0.
    view.setCurrentIndex(view.model()->index(1, 0, rootItem));
    EXPECT_EQ(dialog.selectedFolder(), q(join(m_root, "Plant1")));
}

// A root that does not exist sets no limit: the tree starts at the root of the file system, and
// MASTER can be preselected although it is not below GONE.
TEST_F(FolderChooser, IsNotLimitedWhenTheRootIsMissing)
{
    const std::string missing = join(m_app, "GONE");
    const std::string elsewhere = join(m_app, "MASTER");
    FolderChooserDialog dialog(QStringLiteral("t"), q(missing), q(elsewhere));
    EXPECT_EQ(topFolders(dialog, 1), QStringList{QDir::rootPath()});
    EXPECT_EQ(dialog.selectedFolder(), q(elsewhere));
}

TEST_F(FolderChooser, ReturnsTheChoiceOnlyWhenAccepted)
{
    const std::string plant = join(m_root, "Plant1");
    struct Case {
        const char* name;
        std::string folderIn;
        bool accept;
        bool reported;
        std::string folderOut;
    };
    const Case cases[] = {
        {"accepted", plant, true, true, plant},
        {"cancelled", plant, false, false, plant},
        // A folder that does not exist is dropped before the chooser opens.
        {"cancelled with a gone folder", join(m_root, "Gone"), false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up before ChooseFolder is called, because that call returns only after its dialog
        // has been closed, and this callback is what closes it.
        test::whenModal([&](QWidget& modal) {
            auto* dialog = qobject_cast<FolderChooserDialog*>(&modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select directory of project"));
            if (c.accept)
                okButton(*dialog).click();
            else
                dialog->reject();
        });
        std::string folder = c.folderIn;
        // The last argument goes both ways. Cancelling leaves an existing folder as it was, but a
        // missing one comes back empty even though the call returns false.
        EXPECT_EQ(ChooseFolder(nullptr, "Select directory of project", m_root, folder), c.reported);
        EXPECT_EQ(folder, c.folderOut);
    }
}

} // namespace
} // namespace qs
