#include "update/UpdaterCommand.h"
#include "common/Error.h"
#include "update/UpdateRun.h"
#include "workspace/Workspace.h"

#include "FolderTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>

namespace qs {
namespace {

using namespace std::chrono_literals;

TEST(WineDrivePath, MapsTheUnixRootToDriveZWithBackslashes)
{
    // A doubled slash counts as one separator, so /a//b gives Z:\a\b, and the root alone keeps its
    // backslash.
    const std::pair<const char*, const char*> cases[] = {
        { "/home/ann/Plant 7/bin/bank.bin", "Z:\\home\\ann\\Plant 7\\bin\\bank.bin" },
        { "/srv/it's here/x", "Z:\\srv\\it's here\\x" },
        { "/a//b", "Z:\\a\\b" },
        { "/", "Z:\\" },
        { "/d\xC3\xBC/x", "Z:\\d\xC3\xBC\\x" }, // UTF-8 as it stands
        { "/a \"b\"/x", "" }, // no Windows program opens these names under Wine
        { "/a*b/x", "" },
        { "/a|b/x", "" },
        { "/a\\b/x", "" }, // would read as two names
        { "/Plant./x", "" }, // Windows drops the dot
        { "/a\tb/x", "" },
        { "relative/x", "" },
    };
    for (const auto& [unixPath, windowsPath] : cases)
        EXPECT_EQ(wineDrivePath(unixPath), windowsPath) << unixPath;
}

TEST(UpdateOutcomeText, SaysHowTheUpdaterEnded)
{
    RunResult result;
    result.outcome = RunOutcome::Ended;
    result.exitStatus = 0;
    EXPECT_EQ(updateOutcomeText(result, kRunAndWaitBound), "Updater finished with exit status 0");
    // The outcome is still Ended here; the signal decides the wording, and the -1 does not appear
    // in the text.
    result.exitStatus = -1;
    result.signal = SIGKILL;
    EXPECT_EQ(updateOutcomeText(result, kRunAndWaitBound), "Updater ended by signal 9");
    // Signal and exit status are left over from the case above, so this also shows that
    // StillRunning takes precedence over them. The seconds come from the bound passed in: 1250 ms
    // reads as 1.25.
    result.outcome = RunOutcome::StillRunning;
    EXPECT_EQ(updateOutcomeText(result, kRunAndWaitBound), "Updater still running after 150 s (left running)");
    EXPECT_EQ(updateOutcomeText(result, 1250ms), "Updater still running after 1.25 s (left running)");
    result = RunResult { RunOutcome::NotStarted, std::string("no such file") };
    EXPECT_EQ(updateOutcomeText(result, kRunAndWaitBound), "Updater could not start: no such file");
}

class FirmwareFileTest : public test::FolderTest { };

// With "Firmware" checked the updater gets MASTER/sim20418.sim, so only a
// regular file there will do, and the message says what stands there instead.
TEST_F(FirmwareFileTest, OnlyARegularFileIsHandedToTheUpdater)
{
    Workspace workspace;
    workspace.MasterFolder = path("MASTER");
    std::filesystem::create_directory(workspace.MasterFolder);
    const std::string firmware = firmwareFilePath(workspace);
    const std::string tail = "; \"Firmware\" and \"Read Firmware when finish\" need a regular file there. Put "
                             "sim20418.sim into the folder "
        + qs::quoted(workspace.MasterFolder) + ", or clear both boxes to update the project alone.";
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        std::string error; // "" when the firmware is accepted
    };
    const Case cases[] = {
        { "a file", [](const std::string& p) { test::writeFile(p, "firmware"); }, "" },
        { "a link to a file",
            [](const std::string& p) {
                test::writeFile(p + ".real", "firmware");
                std::filesystem::create_symlink(p + ".real", p);
            },
            "" },
        { "nothing", [](const std::string&) {},
            "The firmware file " + qs::quoted(firmware)
                + " is missing; \"Firmware\" and \"Read Firmware when finish\" need it. Put sim20418.sim into the "
                  "folder "
                + qs::quoted(workspace.MasterFolder) + ", or clear both boxes to update the project alone." },
        { "a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
            "The firmware file " + qs::quoted(firmware) + " is a folder" + tail },
        { "a named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
            "The firmware file " + qs::quoted(firmware) + " is a named pipe" + tail },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(workspace.MasterFolder);
        std::filesystem::create_directory(workspace.MasterFolder);
        c.make(firmware);
        for (const UpdateOptions options :
            { UpdateOptions { true, false, false, false }, UpdateOptions { false, true, false, false } }) {
            const ErrorText error = checkFirmwareFile(workspace, options);
            EXPECT_EQ(error.value_or(""), c.error);
        }
        // Without either box the firmware is not looked at.
        EXPECT_FALSE(checkFirmwareFile(workspace, UpdateOptions { false, false, true, true }));
    }
}

class UpdateLogTest : public test::FolderTest { };

TEST_F(UpdateLogTest, EachLineIsAddedAndTheOldLinesStay)
{
    // tm_year counts from 1900 and tm_mon from 0, so month 11 is December.
    std::tm time {};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 14;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    const std::string line = updateLogLine(time, "10.0.0.7\n", { true, false, false, true }, "", "Updater\rdone");
    EXPECT_EQ(line.substr(0, 20), "2026-12-14 09:05:07 ");
    // The timestamp and its space fill positions 0 to 19. The search from 20 skips the next field,
    // whose value is not checked. In the rest, the newline after the address is gone and the
    // carriage return has become a space.
    EXPECT_EQ(line.substr(line.find(' ', 20)), " 10.0.0.7  FW NO NO PR - Updater done");

    std::filesystem::create_directory(path("bin"));
    const std::string log = write("bin/update.log", "an earlier line without its end");
    // The first append must end the unfinished old line before adding its own, or the two would
    // run together.
    ASSERT_FALSE(appendUpdateLogLine(folder(), "second"));
    ASSERT_FALSE(appendUpdateLogLine(folder(), "third"));
    EXPECT_EQ(read(log), "an earlier line without its end\nsecond\nthird\n");

    // A log that is no file is left alone, and the error names it.
    std::filesystem::remove(log);
    // A directory in the log's place cannot be opened for writing, whatever rights the test runs
    // with.
    std::filesystem::create_directory(log);
    const ErrorText error = appendUpdateLogLine(folder(), "fourth");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(log), std::string::npos) << *error;
}

// A bin folder that is a link leading out of the project: nothing is
// launched with the image found there, and no log is written there.
TEST_F(UpdateLogTest, ABinFolderLeadingOutOfTheProjectIsRefused)
{
    const std::string outside = path("outside");
    const std::string project = path("Plant1");
    std::filesystem::create_directories(project);
    std::filesystem::create_directory(outside);
    // With an image present behind the link, the refusal cannot be put down to a missing file.
    const std::string image = write("outside/bank.bin", std::string(8192, '\0'));
    std::filesystem::create_directory_symlink(outside, project + "/bin");
    Workspace workspace;
    workspace.ProjectFolder = project;
    bool launched = false;
    const UpdateReport report = runUpdate(
        workspace, {}, {}, "",
        [&](auto&&...) {
            launched = true;
            return RunResult {};
        },
        1s);
    EXPECT_FALSE(launched);
    const std::string refusal = "Cannot write into folder " + qs::quoted(project + "/bin");
    ASSERT_TRUE(report.notStarted);
    // rfind with position 0 matches only at the start, so the message may go on after the folder
    // name.
    EXPECT_EQ(report.notStarted->rfind(refusal, 0), 0u) << *report.notStarted;
    ASSERT_TRUE(report.logError);
    EXPECT_EQ(report.logError->rfind(refusal, 0), 0u) << *report.logError;
    // The one entry left is bank.bin; a log written through the link would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), std::filesystem::directory_iterator()), 1);
}

} // namespace
} // namespace qs
