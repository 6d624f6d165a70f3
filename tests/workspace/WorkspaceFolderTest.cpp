/*
 * Checks which folder becomes the workspace and what happens when that folder is put to use. A
 * table of cases drives chooseWorkspaceFolder with paths, settings and a canned answer to whether
 * the program folder is writable. The later tests carry a choice onward in the order a start
 * needs: choose, then prepareWorkspaceFolder, then Workspace::initialize with the app and program
 * folders. These run in a temporary folder, so they can look at modes, created folders and error
 * texts on the real file system.
 */
#include "workspace/WorkspaceFolder.h"
#include "workspace/Workspace.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>

namespace qs {
namespace {

namespace fs = std::filesystem;
using Source = WorkspaceFolderChoice::Source;

// One row of the table: the inputs, then the expected choice. The installed flag is an input too,
// but stands last with a default so that rows for a program that is not installed can leave it
// out.
struct ChoiceCase {
    const char* name;
    std::string programPath;
    bool programFolderWritable;
    std::optional<std::string> explicitFolder;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    Source source;
    std::string appFolder;
    std::string programFolder;
    bool installed = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase. Without it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class WorkspaceFolderChoiceTest : public ::testing::TestWithParam<ChoiceCase> { };

TEST_P(WorkspaceFolderChoiceTest, choosesTheFolder)
{
    const ChoiceCase& c = GetParam();
    std::string askedAbout;
    const WorkspaceFolderChoice choice = chooseWorkspaceFolder(
        { c.programPath, c.installed, c.explicitFolder, c.xdgDataHome, c.home }, [&](const std::string& folder) {
            // Records the folder in question, so the test can check what was asked as well as what
            // was answered.
            askedAbout = folder;
            return c.programFolderWritable;
        });
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.appFolder, c.appFolder);
    EXPECT_EQ(choice.programFolder, c.programFolder);
    // An error accompanies a choice exactly when no folder was found; a usable choice must not
    // carry one.
    EXPECT_EQ(choice.error.has_value(), c.source == Source::None);
    // A row may be settled without asking about writability, so silence passes. If the question is
    // asked, it must concern the program folder and no other.
    if (!askedAbout.empty()) {
        EXPECT_EQ(askedAbout, c.programFolder);
    }
}

// Differs from an empty string: the row with an empty XDG_DATA_HOME passes a value that is present
// but holds no characters.
const std::optional<std::string> kUnset;

// Several rows answer "writable" and still expect the data folder: a program below /usr, an
// installed one, and one in the root. Joining must leave single separators: "/x/data//" gives
// "/x/data/qs20418", and HOME "/home/u/" gives "/home/u/.local/share/qs20418". A program in the
// root and an unknown or relative program path all report an empty program folder.
INSTANTIATE_TEST_SUITE_P(Table, WorkspaceFolderChoiceTest,
    ::testing::Values(ChoiceCase { "writable program folder", "/opt/qs/qs20418", true, kUnset, "/x/data", "/home/u",
                          Source::ProgramFolder, "/opt/qs", "/opt/qs" },
        ChoiceCase { "read-only program folder, XDG_DATA_HOME set", "/opt/qs/qs20418", false, kUnset, "/x/data",
            "/home/u", Source::DataFolder, "/x/data/qs20418", "/opt/qs" },
        ChoiceCase { "read-only program folder, XDG_DATA_HOME unset", "/opt/qs/qs20418", false, kUnset, kUnset,
            "/home/u", Source::DataFolder, "/home/u/.local/share/qs20418", "/opt/qs" },
        ChoiceCase { "XDG_DATA_HOME empty counts as unset", "/opt/qs/qs20418", false, kUnset, "", "/home/u",
            Source::DataFolder, "/home/u/.local/share/qs20418", "/opt/qs" },
        ChoiceCase { "XDG_DATA_HOME relative is ignored", "/opt/qs/qs20418", false, kUnset, "data", "/home/u/",
            Source::DataFolder, "/home/u/.local/share/qs20418", "/opt/qs" },
        ChoiceCase { "trailing separators dropped", "/opt/qs/qs20418", false, kUnset, "/x/data//", "/home/u",
            Source::DataFolder, "/x/data/qs20418", "/opt/qs" },
        ChoiceCase { "installed below /usr, even where root may write", "/usr/bin/qs20418", true, kUnset, kUnset,
            "/root", Source::DataFolder, "/root/.local/share/qs20418", "/usr/bin" },
        ChoiceCase { "installed into a writable prefix such as ~/.local", "/home/u/.local/bin/qs20418", true, kUnset,
            kUnset, "/home/u", Source::DataFolder, "/home/u/.local/share/qs20418", "/home/u/.local/bin", true },
        ChoiceCase { "--workspace wins over a writable program folder", "/opt/qs/qs20418", true,
            std::string("/srv/plant/"), "/x/data", "/home/u", Source::Explicit, "/srv/plant", "/opt/qs" },
        ChoiceCase { "--workspace relative is refused", "/opt/qs/qs20418", true, std::string("plant"), kUnset,
            "/home/u", Source::None, "", "/opt/qs" },
        ChoiceCase { "--workspace at the root is refused", "/opt/qs/qs20418", true, std::string("/"), kUnset, "/home/u",
            Source::None, "", "/opt/qs" },
        ChoiceCase { "program path not valid UTF-8 keeps its bytes", "/opt/caf\xE9/\xFF\xFE/qs20418", true, kUnset,
            kUnset, "/home/u", Source::ProgramFolder, "/opt/caf\xE9/\xFF\xFE", "/opt/caf\xE9/\xFF\xFE" },
        ChoiceCase { "program in the root never makes the root the workspace", "/qs20418", true, kUnset, kUnset,
            "/home/u", Source::DataFolder, "/home/u/.local/share/qs20418", "" },
        ChoiceCase { "program path unknown", "", true, kUnset, kUnset, "/home/u", Source::DataFolder,
            "/home/u/.local/share/qs20418", "" },
        ChoiceCase { "program path relative counts as unknown", "bin/qs20418", true, kUnset, kUnset, "/home/u",
            Source::DataFolder, "/home/u/.local/share/qs20418", "" },
        ChoiceCase {
            "no folder at all", "/opt/qs/qs20418", false, kUnset, kUnset, kUnset, Source::None, "", "/opt/qs" },
        ChoiceCase { "relative HOME is no folder either", "", false, kUnset, "rel", "home", Source::None, "", "" }));

// The chosen folder made real, and a Workspace started in it.
class WorkspaceFolderPrepareTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
};

TEST_F(WorkspaceFolderPrepareTest, dataFolderIsCreatedPrivateAndHoldsTheWorkspaceWhileTheUpdaterStaysBesideTheProgram)
{
    const std::string program = m_dir / "opt";
    fs::create_directories(program);
    // The predicate denies the program folder and only XDG_DATA_HOME is set, to a folder that does
    // not exist yet, so preparing has to create it.
    const WorkspaceFolderChoice choice
        = chooseWorkspaceFolder({ program + "/qs20418", false, std::nullopt, m_dir / "data", std::nullopt },
            [](const std::string&) { return false; });
    // Asserted rather than expected, because the steps below would otherwise work in folders this
    // test did not intend.
    ASSERT_EQ(choice.source, Source::DataFolder);
    ASSERT_EQ(prepareWorkspaceFolder(choice), std::nullopt);

    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat info { };
    ASSERT_EQ(::stat((m_dir / "data").c_str(), &info), 0);
    // The mask strips the file type bits, leaving the permissions. This looks at the newly made
    // parent "data", not at the qs20418 folder inside it; a mode of 0755, common under a umask of
    // 022, would fail.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    Workspace workspace;
    workspace.initialize(choice.appFolder, choice.programFolder);
    EXPECT_EQ(workspace.AppFolder, m_dir / "data/qs20418");
    EXPECT_EQ(workspace.ProgramFolder, program);
    EXPECT_EQ(workspace.ProjectsFolder, m_dir / "data/qs20418/PROJECTS");
    EXPECT_TRUE(fs::is_directory(m_dir / "data/qs20418/MASTER"));
    EXPECT_TRUE(fs::is_directory(m_dir / "data/qs20418/PROJECTS"));
    EXPECT_EQ(workspace.savePreferences(), std::nullopt);
    EXPECT_TRUE(fs::exists(m_dir / "data/qs20418/Strandel_QS20418.ini"));
    EXPECT_TRUE(fs::is_empty(program)); // nothing written beside the program
}

TEST_F(WorkspaceFolderPrepareTest, programFolderNamedInBytesThatAreNotUtf8IsUsedAsItIs)
{
    const std::string program = m_dir / "caf\xE9";
    fs::create_directories(program);
    // A machine may already have a /MASTER, so the test compares before and after. If the folder
    // name were lost on the way, "" + "/MASTER" would land in the root.
    const bool rootMasterBefore = fs::exists("/MASTER");
    // Uses the real isWritableFolder, so the odd bytes also pass through the file system check.
    // With no other folder supplied, the program folder is the sole candidate.
    const WorkspaceFolderChoice choice = chooseWorkspaceFolder(
        { program + "/qs20418", false, std::nullopt, std::nullopt, std::nullopt }, isWritableFolder);
    ASSERT_EQ(choice.source, Source::ProgramFolder);
    ASSERT_EQ(prepareWorkspaceFolder(choice), std::nullopt);
    Workspace workspace;
    workspace.initialize(choice.appFolder, choice.programFolder);
    EXPECT_EQ(workspace.MasterFolder, program + "/MASTER");
    EXPECT_TRUE(fs::is_directory(program + "/MASTER"));
    EXPECT_TRUE(fs::is_directory(program + "/PROJECTS"));
    EXPECT_EQ(fs::exists("/MASTER"), rootMasterBefore);
}

TEST_F(WorkspaceFolderPrepareTest, explicitFolderIsCreatedWhenMissingAndAFileInItsPlaceIsAnError)
{
    // Two levels, "a" and "a/b", are missing here. The choice is not const because its folder is
    // swapped further down.
    WorkspaceFolderChoice choice
        = chooseWorkspaceFolder({ "/opt/qs/qs20418", false, m_dir / "a/b", std::nullopt, std::nullopt },
            [](const std::string&) { return true; });
    ASSERT_EQ(choice.source, Source::Explicit);
    EXPECT_EQ(prepareWorkspaceFolder(choice), std::nullopt);
    EXPECT_TRUE(fs::is_directory(m_dir / "a/b"));

    test::writeFile(m_dir / "file", "x");
    // The source stays Explicit; only the path changes, to something that exists but is not a
    // folder.
    choice.appFolder = m_dir / "file";
    const ErrorText error = prepareWorkspaceFolder(choice);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(m_dir / "file"), std::string::npos) << *error;
}

TEST_F(WorkspaceFolderPrepareTest, noFolderRefusesWithTheReason)
{
    const WorkspaceFolderChoice choice = chooseWorkspaceFolder(
        { "", false, std::nullopt, std::nullopt, std::nullopt }, [](const std::string&) { return true; });
    const ErrorText error = prepareWorkspaceFolder(choice);
    ASSERT_TRUE(error.has_value());
    // The user is left without any folder, so the message has to mention the option that supplies
    // one.
    EXPECT_NE(error->find("--workspace"), std::string::npos) << *error;
}

TEST_F(WorkspaceFolderPrepareTest, installedProgramIsToldByItsDesktopEntryBesideItsBinFolder)
{
    fs::create_directories(m_dir / "prefix/bin");
    fs::create_directories(m_dir / "prefix/share/applications");
    fs::create_directories(m_dir / "portable");
    // The bin and share/applications folders alone do not make a program installed; the desktop
    // entry written next tips the answer. Its content is empty, so its presence is what counts.
    EXPECT_FALSE(isInstalledProgram(m_dir / "prefix/bin/qs20418"));
    test::writeFile(m_dir / "prefix/share/applications/example.tavrix_strandel.qs20418.desktop", "");
    EXPECT_TRUE(isInstalledProgram(m_dir / "prefix/bin/qs20418"));
    EXPECT_FALSE(isInstalledProgram(m_dir / "portable/qs20418"));
    EXPECT_FALSE(isInstalledProgram("bin/qs20418"));
}

TEST(WorkspaceProgramFolder, equalsTheWorkspaceFolderForACopyRunFromItsFolder)
{
    test::TempDir dir;
    Workspace workspace;
    // With a single argument both folders come from it, and both lose the trailing separator.
    workspace.initialize(dir.path() + "/");
    EXPECT_EQ(workspace.ProgramFolder, dir.path());
    EXPECT_EQ(workspace.AppFolder, dir.path());
}

} // namespace
} // namespace qs
