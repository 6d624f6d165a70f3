/*
 * Exercises a workspace against real folders on disk: first start, restoring a stored project,
 * creating and opening projects, and saving preferences. Each test gets its own temporary program
 * folder, arranges files and folders in it, builds a workspace from it and compares the
 * workspace's paths and names with what is on disk. A restart is played by saving the preferences
 * and initializing a fresh workspace on the same folder, so the ini file and the folder tree are
 * all that carries over. Opening a project goes through a callback that stands in for the user and
 * records what it was offered.
 */
#include "workspace/Workspace.h"

#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using qs::test::readFile;
using qs::test::TempDir;
using qs::test::writeFile;

// A program folder with a preferences file and project folders, and the
// Workspace a start in it gives.
class WorkspaceTest : public ::testing::Test {
protected:
    std::string app() const { return m_dir.path(); }
    std::string projects() const { return m_dir / "PROJECTS"; }
    std::string ini() const { return m_dir / "Strandel_QS20418.ini"; }

    // Uses the same section order and spelling that savePreferences is expected to write, so tests
    // can compare the saved file with it byte for byte.
    void writePreferences(const std::string& projectName, const std::string& address = "")
    {
        writeFile(ini(), "[lastproj]\nprojectname=" + projectName + "\n[Settings]\nIP_ADDRESS=" + address + "\n");
    }
    // Creates missing parents too, so a nested path such as "Area/Plant1" works, as does a call
    // made before any workspace has created PROJECTS.
    void makeProject(const std::string& relative) { fs::create_directories(projects() + "/" + relative); }

    // Initialization reads the disk as it stands at the call, so anything to be restored must be
    // in place beforehand. A second call in the same test acts as a restart.
    qs::Workspace start()
    {
        qs::Workspace workspace;
        workspace.initialize(app());
        return workspace;
    }

    // A chooser that answers as a user would, recording what it was offered.
    qs::FolderChooser chooser(bool accept, std::string chosen)
    {
        // The answer is captured by value but the fixture by pointer, so the returned chooser must
        // not outlive the test. An empty optional means the user cancelled.
        return [this, accept, chosen](const std::string& title, const std::string& root,
                   const std::string& offered) -> std::optional<std::string> {
            m_offeredTitle = title;
            m_offeredRoot = root;
            m_offeredFolder = offered;
            if (!accept)
                return std::nullopt;
            return chosen;
        };
    }

    TempDir m_dir;
    // These hold the latest chooser call only; each new call overwrites them.
    std::string m_offeredTitle, m_offeredRoot, m_offeredFolder;
};

TEST_F(WorkspaceTest, FirstStartInAnEmptyProgramFolder)
{
    qs::Workspace ws = start();
    EXPECT_EQ(ws.AppFolder, app());
    EXPECT_EQ(ws.MasterFolder, app() + "/MASTER");
    EXPECT_EQ(ws.ProjectsFolder, projects());
    EXPECT_TRUE(fs::is_directory(ws.MasterFolder));
    EXPECT_TRUE(fs::is_directory(ws.ProjectsFolder));
    EXPECT_EQ(ws.EdsFolder, app() + "/EDS");
    EXPECT_FALSE(fs::exists(ws.EdsFolder)); // made by the first import
    // With no stored project the name is empty and the project folder falls back to the projects
    // folder itself, so the three project files resolve directly below PROJECTS.
    EXPECT_EQ(ws.ProjectName, "");
    EXPECT_EQ(ws.ProjectFolder, projects());
    EXPECT_EQ(ws.ParGenFile, projects() + "/pargen.xml");
    EXPECT_EQ(ws.DNetFile, projects() + "/DNET_Net.xml");
    EXPECT_EQ(ws.DefOffsetFile, projects() + "/DefOffset.xml");
    EXPECT_EQ(ws.LastIpAddress, "");
    EXPECT_TRUE(ws.passesProjectGate());

    // The result holds a text only on failure, so false means the file was written. Both keys
    // appear even when their values are empty.
    ASSERT_FALSE(ws.savePreferences());
    EXPECT_EQ(readFile(ini()), "[lastproj]\nprojectname=\n[Settings]\nIP_ADDRESS=\n");
}

TEST_F(WorkspaceTest, ATrailingSeparatorOnTheProgramFolderIsDropped)
{
    qs::Workspace ws;
    ws.initialize(app() + "/");
    EXPECT_EQ(ws.AppFolder, app());
    EXPECT_EQ(ws.MasterFolder, app() + "/MASTER");
}

TEST_F(WorkspaceTest, RestoresTheLastProjectAndAddress)
{
    struct Case {
        std::string stored;
        std::string folder; // below PROJECTS
        std::string expectedName;
    };
    const std::vector<Case> cases = {
        { "Plant1", "Plant1", "/Plant1" }, // as written after New project
        { "/Plant1", "Plant1", "/Plant1" }, // as written after Open project
        // "\" is a character of the name, kept byte for byte.
        { "Pl\\ant1", "Pl\\ant1", "/Pl\\ant1" },
        { "/Area\\Plant1", "Area\\Plant1", "/Area\\Plant1" },
        { "/Area/Pl\\ant1", "Area/Pl\\ant1", "/Area/Pl\\ant1" },
    };
    // Each case gets its own program folder, so a folder made for an earlier case cannot satisfy a
    // later one.
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directories(dir / ("PROJECTS/" + c.folder));
        // Section and key names differ in case from what is saved, and the project line has blanks
        // around "=", so reading has to ignore both.
        writeFile(dir / "Strandel_QS20418.ini",
            "[LastProj]\nProjectName = " + c.stored + "\n[SETTINGS]\nip_address=10.0.0.7\n");
        qs::Workspace ws;
        ws.initialize(dir.path());
        EXPECT_EQ(ws.ProjectName, c.expectedName) << c.stored;
        EXPECT_EQ(ws.ProjectFolder, dir / ("PROJECTS/" + c.folder)) << c.stored;
        EXPECT_EQ(ws.DNetFile, dir / ("PROJECTS/" + c.folder + "/DNET_Net.xml")) << c.stored;
        EXPECT_EQ(ws.LastIpAddress, "10.0.0.7") << c.stored;
    }
}

TEST_F(WorkspaceTest, AStoredProjectThatIsGoneOrOutsideIsNotOpenedButWrittenBack)
{
    // This folder exists, so "/../elsewhere" must be turned down for lying outside PROJECTS and
    // not for being absent. Likewise "/../.." leads to the existing parent of the program folder.
    fs::create_directories(m_dir / "elsewhere");
    fs::create_directories(projects() + "/Area/Gone"); // a "\" never stands for a separator
    for (const std::string& stored : { std::string("Gone"), std::string("/../elsewhere"), std::string("/../.."),
             std::string("/Area\\Gone"), std::string("\\Area\\Gone") }) {
        writePreferences(stored, "127.0.0.1");
        qs::Workspace ws = start();
        EXPECT_EQ(ws.ProjectFolder, projects()) << stored;
        EXPECT_EQ(ws.ParGenFile, projects() + "/pargen.xml") << stored;
        // The name is kept with one leading "/" although the folder fell back to PROJECTS: "Gone"
        // becomes "/Gone", and "\Area\Gone" becomes "/\Area\Gone". Saving then writes that name
        // back instead of losing the user's entry.
        const std::string expectedName = stored.front() == '/' ? stored : "/" + stored;
        EXPECT_EQ(ws.ProjectName, expectedName) << stored;
        ASSERT_FALSE(ws.savePreferences());
        EXPECT_EQ(readFile(ini()), "[lastproj]\nprojectname=" + expectedName + "\n[Settings]\nIP_ADDRESS=127.0.0.1\n");
    }
}

// The chooser offers every folder below PROJECTS, links included; the
// restore follows the same rule, so what was opened is what comes back.
TEST_F(WorkspaceTest, AProjectReachedThroughALinkInsidePROJECTSIsRestoredAsOpened)
{
    fs::create_directories(m_dir / "elsewhere");
    start(); // creates PROJECTS
    // The link's target lies outside PROJECTS, yet the path through the link counts as inside,
    // unlike a stored name that climbs out with "..".
    fs::create_directory_symlink(m_dir / "elsewhere", projects() + "/Linked");
    qs::Workspace ws = start();
    ws.openProject(chooser(true, projects() + "/Linked"));
    ASSERT_EQ(ws.ProjectFolder, projects() + "/Linked");
    ASSERT_FALSE(ws.savePreferences());

    const qs::Workspace restored = start();
    EXPECT_EQ(restored.ProjectName, "/Linked");
    EXPECT_EQ(restored.ProjectFolder, projects() + "/Linked");
}

TEST_F(WorkspaceTest, CreatingPlant2MakesItCurrent)
{
    qs::Workspace ws = start();
    const qs::NewProjectOutcome outcome = ws.createProject(ws.ProjectsFolder, "Plant2");
    EXPECT_TRUE(outcome.mayClose);
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_TRUE(fs::is_directory(projects() + "/Plant2/bin"));
    // A created project carries its bare name, while one restored or opened carries a leading "/".
    // Both forms lead to the same folder, which is why the name reads "/Plant2" after the restart
    // below.
    EXPECT_EQ(ws.ProjectName, "Plant2");
    EXPECT_EQ(ws.ProjectFolder, projects() + "/Plant2");
    EXPECT_EQ(ws.DNetFile, projects() + "/Plant2/DNET_Net.xml");

    ASSERT_FALSE(ws.savePreferences());
    EXPECT_EQ(start().ProjectName, "/Plant2");
}

TEST_F(WorkspaceTest, ANameHoldingABackslashSurvivesARestartWhetherCreatedOrOpened)
{
    qs::Workspace ws = start();
    ASSERT_TRUE(ws.createProject(ws.ProjectsFolder, "Area\\Plant1").mayClose);
    EXPECT_TRUE(fs::is_directory(projects() + "/Area\\Plant1/bin"));
    ASSERT_FALSE(ws.savePreferences());
    qs::Workspace restored = start();
    EXPECT_EQ(restored.ProjectName, "/Area\\Plant1");
    EXPECT_EQ(restored.ProjectFolder, projects() + "/Area\\Plant1");

    makeProject("Line\\2");
    restored.openProject(chooser(true, projects() + "/Line\\2"));
    ASSERT_FALSE(restored.savePreferences());
    EXPECT_EQ(readFile(ini()), "[lastproj]\nprojectname=/Line\\2\n[Settings]\nIP_ADDRESS=\n");
    EXPECT_EQ(start().ProjectFolder, projects() + "/Line\\2");
}

TEST_F(WorkspaceTest, NewProjectMessagesAndRefusals)
{
    struct Case {
        std::string destination; // "*" for the projects folder
        std::string name;
        // Expected texts in order, the destination's before the name's. An empty list still means
        // a refusal, only a silent one.
        std::vector<std::string> messages;
    };
    const std::string nameNotValid = qs::kMsgNameNotValid;
    // The name with an embedded NUL is built with an explicit length of 3, since a plain literal
    // would end at the NUL and test just "a".
    const std::vector<Case> cases = {
        { "*", "", { nameNotValid } }, { "", "Plant9", { qs::kMsgDestinationNotValid } },
        { "", "", { qs::kMsgDestinationNotValid, nameNotValid } }, { "*", "Plant1", { qs::kMsgFolderExists } },
        { "*", ".", { nameNotValid } }, { "*", "..", { nameNotValid } }, { "*", "../escape", { nameNotValid } },
        { "*", "Area/Plant3", { nameNotValid } }, { "*", "/tmp", { nameNotValid } },
        { "*", std::string("a\0b", 3), { nameNotValid } },
        { "*", "Plant1\nPlant5", { nameNotValid } }, // a pasted line break
        { "*", "Tab\tname", { nameNotValid } },
        // Names the preferences file would not give back unchanged.
        { "*", " Plant1", { nameNotValid } }, { "*", "Plant1 ", { nameNotValid } }, { "*", "   ", { nameNotValid } },
        { "*", "\"Plant1\"", { nameNotValid } }, { "*", "'Plant1'", { nameNotValid } },
        { "*/missing", "Plant4", {} }, // the file system refuses: no message, stays open
    };
    makeProject("Plant1");
    makeProject("Area");
    for (const auto& c : cases) {
        qs::Workspace ws = start();
        const qs::Workspace before = ws;
        std::string destination = c.destination;
        if (!destination.empty() && destination.front() == '*')
            destination = projects() + destination.substr(1);
        // Counted after start(), so the folders that initialization creates are already included
        // and any difference comes from createProject. The empty braces give the end iterator.
        const auto entriesBefore = std::distance(fs::recursive_directory_iterator(app()), {});

        const qs::NewProjectOutcome outcome = ws.createProject(destination, c.name);
        EXPECT_FALSE(outcome.mayClose) << c.name;
        EXPECT_EQ(outcome.messages, c.messages) << c.name;
        EXPECT_EQ(ws.ProjectName, before.ProjectName) << c.name;
        EXPECT_EQ(ws.ProjectFolder, before.ProjectFolder) << c.name;
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(app()), {}), entriesBefore)
            << c.name << ": a folder was created";
    }
    // "../escape" taken from PROJECTS would land here, directly in the program folder.
    EXPECT_FALSE(fs::exists(m_dir / "escape"));
}

TEST_F(WorkspaceTest, OpenProjectDerivesTheName)
{
    makeProject("Area/Plant1");
    qs::Workspace ws = start();
    ws.openProject(chooser(true, projects() + "/Area/Plant1"));
    EXPECT_EQ(m_offeredTitle, "Select directory of project");
    EXPECT_EQ(m_offeredRoot, projects());
    EXPECT_EQ(m_offeredFolder, projects()); // no project: the projects folder is preselected
    EXPECT_EQ(ws.ProjectName, "/Area/Plant1");
    EXPECT_EQ(ws.ProjectFolder, projects() + "/Area/Plant1");
    EXPECT_EQ(ws.ParGenFile, projects() + "/Area/Plant1/pargen.xml");

    // Choosing the projects folder itself is accepted and returns to the state without a project.
    ws.openProject(chooser(true, projects()));
    EXPECT_EQ(ws.ProjectName, "");
    EXPECT_EQ(ws.ProjectFolder, projects());
}

TEST_F(WorkspaceTest, OpeningOrRestoringAProjectRemovesTemporariesLeftByKilledSaves)
{
    makeProject("Plant1");
    const std::string folder = projects() + "/Plant1";
    fs::create_directories(folder + "/bin");
    const std::string stale[] = { folder + "/pargen.xml.tmp-Ab12Cd", folder + "/DNET_Net.xml.tmp-XXXXXX",
        folder + "/DefOffset.xml.tmp-zzzzzz", folder + "/bin/bank.bin.tmp-a1b2c3" };
    // The order matters: the opening pass runs while no preferences file exists, so start()
    // restores nothing and the removal must come from openProject. The second pass stores Plant1,
    // so start() alone has to do it.
    for (const bool restored : { false, true }) {
        SCOPED_TRACE(restored ? "restored at start-up" : "opened");
        for (const std::string& path : stale)
            std::ofstream(path) << "partial";
        // Has the same kind of suffix but does not belong to a file the project saves, so it must
        // survive the removal.
        std::ofstream(folder + "/notes.tmp-Ab12Cd") << "keep";

        if (restored) {
            writePreferences("Plant1");
            ASSERT_EQ(start().ProjectFolder, folder);
        } else {
            qs::Workspace ws = start();
            ws.openProject(chooser(true, folder));
        }
        for (const std::string& path : stale)
            EXPECT_FALSE(fs::exists(path)) << path;
        EXPECT_TRUE(fs::exists(folder + "/notes.tmp-Ab12Cd"));
    }
}

TEST_F(WorkspaceTest, CancelledOpenRecomputesTheNameOfACreatedProject)
{
    qs::Workspace ws = start();
    ASSERT_TRUE(ws.createProject(ws.ProjectsFolder, "Plant2").mayClose);
    // Cancelling keeps the folder but derives the name from it again, turning "Plant2" into
    // "/Plant2".
    ws.openProject(chooser(false, ""));
    EXPECT_EQ(m_offeredFolder, projects() + "/Plant2");
    EXPECT_EQ(ws.ProjectName, "/Plant2");
    EXPECT_EQ(ws.ProjectFolder, projects() + "/Plant2");
}

TEST_F(WorkspaceTest, CancelledOpenOfAVanishedProjectLeavesNoValidFolder)
{
    makeProject("Plant1");
    writePreferences("Plant1");
    qs::Workspace ws = start();
    // Removed only after start(), so the workspace still points at a folder that no longer exists
    // when the chooser is called.
    fs::remove_all(projects() + "/Plant1");
    ws.openProject(chooser(false, ""));
    EXPECT_EQ(m_offeredFolder, "");
    EXPECT_EQ(ws.ProjectFolder, "");
    EXPECT_EQ(ws.ProjectName, "");
    // The file paths are the folder plus "/" and the file name, so an empty folder leaves just
    // "/pargen.xml". The project gate is what stops work from going on in this state.
    EXPECT_EQ(ws.ParGenFile, "/pargen.xml");
    EXPECT_FALSE(ws.passesProjectGate());
}

TEST_F(WorkspaceTest, ANameWithALineBreakIsNeverWrittenIntoThePreferences)
{
    writePreferences("Plant1", "127.0.0.1");
    const std::string before = readFile(ini());
    makeProject("Plant1\nprojectname=Other"); // a folder the file system allows
    qs::Workspace ws = start();
    ws.openProject(chooser(true, projects() + "/Plant1\nprojectname=Other"));
    // Written out, this name would put a second projectname line into the file, and a later start
    // could read the wrong project. The save has to fail before touching the file, whose earlier
    // content is compared below.
    const qs::ErrorText error = ws.savePreferences();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Unable to write to " + ini());
    EXPECT_EQ(readFile(ini()), before);
}

TEST_F(WorkspaceTest, AFailedPreferencesWriteNamesTheFile)
{
    qs::Workspace ws = start();
    // A directory in the file's place makes opening it for writing fail whatever rights the test
    // runs with. It is created after start(), so initialization does not meet it.
    fs::create_directory(ini()); // nothing can be written there
    const qs::ErrorText error = ws.savePreferences();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Unable to write to " + ini());
}

} // namespace

namespace {

// A project's own bin folder is no project: the current one stays, and the
// refusal names both folders. A folder of that name that belongs to no
// project opens as any other.
TEST_F(WorkspaceTest, OpenProjectRefusesAProjectsOwnBinFolder)
{
    makeProject("Plant1/bin");
    // The pargen.xml beside bin is what marks Plant1 as a project; Area gets a bin folder but no
    // such file, so its bin may be opened.
    std::ofstream(projects() + "/Plant1/pargen.xml") << "<Par_Gen/>";
    makeProject("Area/bin");
    qs::Workspace ws = start();
    // Opening Plant1 first gives the refusal a current project to preserve, which the checks on
    // folder and name below rely on.
    ASSERT_FALSE(ws.openProject(chooser(true, projects() + "/Plant1")));
    const qs::ErrorText refused = ws.openProject(chooser(true, projects() + "/Plant1/bin"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused,
        "\"" + projects() + "/Plant1/bin\" is the bin folder of the project \"" + projects()
            + "/Plant1\"; open the project's own folder.");
    EXPECT_EQ(ws.ProjectFolder, projects() + "/Plant1");
    EXPECT_EQ(ws.ProjectName, "/Plant1");

    EXPECT_FALSE(ws.openProject(chooser(true, projects() + "/Area/bin")));
    EXPECT_EQ(ws.ProjectFolder, projects() + "/Area/bin");
}

} // namespace
