#include "DialogDriver.h"
#include "Digest.h"
#include "GuiTestSupport.h"
#include "ProjectXml.h"
#include "TempDir.h"
#include "UpdateTestSupport.h"

#include "platform/RunAndWait.h"
#include "shell/MainWindow.h"
#include "update/UpdateRun.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace qs {
namespace {

using test::click;
using test::join;

// Splits a Windows command line the way the C runtime and CommandLineToArgvW
// do: the program name runs to the next blank, or between quotes; in the
// arguments, 2n backslashes before a quote give n backslashes and the quote
// opens or closes a quoted part, 2n+1 give n backslashes and a quote; other
// backslashes stand for themselves.
std::vector<std::string> splitWindowsCommandLine(const std::string& line)
{
    std::vector<std::string> arguments;
    std::size_t at = 0;
    std::string program;
    if (!line.empty() && line[0] == '"') {
        const std::size_t end = line.find('"', 1);
        program = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        at = end == std::string::npos ? line.size() : end + 1;
    } else {
        at = std::min(line.find_first_of(" \t"), line.size());
        program = line.substr(0, at);
    }
    arguments.push_back(program);
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        if (at >= line.size())
            break;
        std::string argument;
        bool quoted = false;
        while (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t'))) {
            std::size_t backslashes = 0;
            while (at < line.size() && line[at] == '\\') {
                ++backslashes;
                ++at;
            }
            if (at < line.size() && line[at] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                    argument += '"'; // "" inside quotes
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else {
                argument.append(backslashes, '\\');
                if (at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t')))
                    argument += line[at++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

// What a Windows program under Wine calls a Unix path: on drive Z:, with backslashes.
std::string onDriveZ(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

TEST(WindowsCommandLine, SplitsLikeTheCRuntime)
{
    EXPECT_EQ(splitWindowsCommandLine(R"("Z:\a b\u.exe" 1 "x y" a\\b "q\"t" "e\\" z)"),
        (std::vector<std::string> { R"(Z:\a b\u.exe)", "1", "x y", R"(a\\b)", "q\"t", "e\\", "z" }));
}

// A scratch Wine prefix for the test program, taken down (its wineserver
// ended) at the end.
class WineRoute : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new test::TempDir;
        ::setenv("WINEPREFIX", (s_prefix->path() + "/prefix").c_str(), 1);
        ::setenv("WINEDEBUG", "-all", 1);
        // No Mono or Gecko installer: the stand-in needs neither.
        ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        ::unsetenv("DISPLAY"); // headless, like the window tests
    }
    static void TearDownTestSuite()
    {
        const char* path = std::getenv("PATH");
        const std::string wineserver = findInSearchPath("wineserver", path != nullptr ? path : "");
        if (!wineserver.empty())
            runAndWait(wineserver, { "-k" }, std::chrono::seconds(30), "qs-test-wineserver");
        delete s_prefix;
        s_prefix = nullptr;
    }

    // Why the Windows stand-in cannot run under Wine here, or empty.
    static std::string whyWineCannotRun()
    {
        if (std::string(QS_STAND_IN_UPDATER).empty())
            return "the MinGW-w64 cross compiler x86_64-w64-mingw32-gcc was not found when the build was configured "
                   "(Debian package gcc-mingw-w64-x86-64; ./scripts/test installs it)";
        const char* path = std::getenv("PATH");
        const std::string wine = findInSearchPath("wine", path != nullptr ? path : "");
        if (wine.empty())
            return "wine is not on PATH (Debian packages wine and wine64; ./scripts/test installs them)";
        // The stand-in itself, run once; the first run also sets up the prefix.
        const std::string probe = join(s_prefix->path(), "probe");
        test::makeFolder(probe);
        std::filesystem::copy_file(QS_STAND_IN_UPDATER, join(probe, "probe.exe"));
        test::writeFile(join(probe, "input"), "probe");
        const RunResult result = runAndWait(wine, { join(probe, "probe.exe"), onDriveZ(join(probe, "input")) },
            std::chrono::seconds(240), "qs-test-wine-probe");
        if (result.outcome != RunOutcome::Ended || result.exitStatus != 0
            || test::readFile(join(probe, "updater-image")) != "probe")
            return "Wine cannot run a 64-bit Windows program here: "
                + updateOutcomeText(result, std::chrono::seconds(240));
        return {};
    }

    static test::TempDir* s_prefix;
};

test::TempDir* WineRoute::s_prefix = nullptr;

// The whole route with a real Windows program: New project, Set
// Communication, Update Device, Ping 127.0.0.1, Next, Execute under Wine.
// The folders hold blanks and quotes; the program gets the exact arguments
// and opens the exact image.
TEST_F(WineRoute, AWindowsUpdaterGetsItsArgumentsAndTheImageThroughWine)
{
    if (const std::string why = test::whyLoopbackCannotBePinged(); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = whyWineCannotRun(); !why.empty())
        GTEST_SKIP() << why;
    test::MessageCapture messages;
    test::TempDir temp;
    const std::string app = join(temp.path(), "work space 'A'");
    test::makeFolder(join(app, "MASTER"));
    test::writeFile(join(join(app, "MASTER"), "sim20418.sim"), "firmware");
    const std::string updater = join(app, "TCP_20418_Update.exe");
    std::filesystem::copy_file(QS_STAND_IN_UPDATER, updater);

    MainWindow window(QString::fromStdString(app));
    window.show();
    test::whenModal([](QWidget& modal) {
        QTest::keyClicks(&test::child<QLineEdit>(modal, "Edit1"), QStringLiteral("Plant 'B' 2"));
        click(modal, "bitbtn1");
    });
    click(window, "New");
    const std::string plant = join(join(app, "PROJECTS"), "Plant 'B' 2");
    ASSERT_EQ(window.workspace().ProjectFolder, plant);

    test::whenModal([](QWidget& modal) {
        test::activate(modal);
        test::replaceText(modal, "E_IP1", QStringLiteral("127.0.0.9"));
        test::replaceText(modal, "E_NumByte_IN", QStringLiteral("16"));
        test::replaceText(modal, "E_NumByte_OUT", QStringLiteral("8"));
        test::replaceText(modal, "E_DNET_ID", QStringLiteral("2"));
        click(modal, "bitbtn1");
    });
    click(window, "btn_Prm_Gen");
    ASSERT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();
    // One byte placed, so that Update Device does not ask.
    test::writeFile(join(plant, "DNET_Net.xml"), test::SlaveListXml({ { "7", "1", "0", "" } }).text());
    test::writeFile(join(plant, "DefOffset.xml"), test::OffsetMapXml().node({ "0" }, {}).text());

    QString outcome;
    test::whenModal([&](QWidget& modal) {
        test::activate(modal);
        test::replaceText(modal, "E_IP1", QStringLiteral("127.0.0.1"));
        click(modal, "LbButton1");
        ASSERT_EQ(test::child<QLabel>(modal, "LPing").text(), QStringLiteral("Device Found!"));
        click(modal, "LbButton2");
        click(modal, "LbButton4");
        outcome = test::child<QLabel>(modal, "LOutcome").text();
        qobject_cast<QDialog*>(&modal)->reject();
    });
    click(window, "CreateBin");
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();
    EXPECT_EQ(outcome, QStringLiteral("Updater finished with exit status 0"));

    const std::string image = join(join(plant, "bin"), "bank.bin");
    const std::string bytes = test::readFile(image);
    ASSERT_EQ(bytes.size(), 8192u);
    EXPECT_TRUE(test::readFile(join(app, "updater-image")) == bytes) << "the updater did not open the image";
    const std::string commandLine = test::readFile(join(app, "updater-commandline"));
    std::cout << "The stand-in's command line as Windows gave it: " << commandLine << '\n';
    EXPECT_EQ(splitWindowsCommandLine(commandLine),
        (std::vector<std::string> { onDriveZ(updater), "127.0.0.1", "2007", "FW", "FR", "PW", "PR",
            onDriveZ(join(join(app, "MASTER"), "sim20418.sim")), onDriveZ(image) }));

    const std::vector<std::string> log = test::fileLines(join(join(plant, "bin"), "update.log"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(
        log[0].substr(26), "127.0.0.1 FW FR PW PR " + test::sha256Of(bytes) + " Updater finished with exit status 0");
}

} // namespace
} // namespace qs
