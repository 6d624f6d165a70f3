/*
 * Checks the program's start, from its arguments to a usable workspace. Parsing either ends at
 * once with output and an exit code or yields a workspace choice, which has to be prepared before
 * a main window is built on it. Most tests feed the parser made-up inputs in place of the real
 * environment, while one runs the built program as a separate process. The rest cover the windows
 * that use the chosen folder and the handler that turns an escaping exception into an exit status.
 */
#include "DialogDriver.h"
#include "GuiTestSupport.h"

#include "common/gui/FolderChooserDialog.h"
#include "shell/AboutDialog.h"
#include "shell/Application.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qs {
namespace {

namespace fs = std::filesystem;

// A start from a read-only program folder in /opt/qs, with HOME /home/u.
WorkspaceFolderInputs installedInputs(std::optional<std::string> explicitFolder)
{
    // The explicit folder is passed on from the parser. The fourth value, a data folder as
    // XDG_DATA_HOME would give it, is left out, so the data folder is derived from the home
    // folder: /home/u becomes /home/u/.local/share/qs20418.
    return { "/opt/qs/qs20418", false, std::move(explicitFolder), std::nullopt, std::string("/home/u") };
}
// Stands for the question whether a folder can be written to, and says no for every one. That
// rules out the program's own folder as the workspace, whatever the rights on the test machine
// are.
bool readOnly(const std::string&)
{
    return false;
}

CommandLineOutcome parse(const QStringList& options)
{
    // The program's name goes first, as in a real argument list, so the cases need to give only
    // the options.
    return parseCommandLine(QStringList { QStringLiteral("qs20418") } + options, installedInputs, readOnly);
}

TEST(CommandLine, HelpVersionAndUsageErrorsEndBeforeAnyWindow)
{
    struct Case {
        QStringList options;
        bool exitNow;
        int exitCode;
        const char* inOutput;
        const char* inErrors;
    };
    // The --help rows repeat the same call to look for different parts of one long text. With -h
    // the folder from --workspace is already taken into account, so the help names the folder that
    // a start with the same options would use. A lone "/" is refused although it is absolute.
    const Case cases[] = {
        { {}, false, kExitSuccess, "", "" },
        { { QStringLiteral("--version") }, true, kExitSuccess, "qs20418 1.004\n", "" },
        { { QStringLiteral("-v") }, true, kExitSuccess, "qs20418 1.004\n", "" },
        { { QStringLiteral("--help") }, true, kExitSuccess,
            "Workspace folder: /home/u/.local/share/qs20418 (the user's data folder)", "" },
        { { QStringLiteral("-h"), QStringLiteral("--workspace=/srv/plant") }, true, kExitSuccess,
            "Workspace folder: /srv/plant (given with --workspace)", "" },
        { { QStringLiteral("--help") }, true, kExitSuccess, "--workspace <dir>", "" },
        { { QStringLiteral("--help") }, true, kExitSuccess,
            "The updater TCP_20418_Update.exe was not found in \"/home/u/.local/share/qs20418\" (the workspace "
            "folder) or in \"/opt/qs\" (the program's folder). Put TCP_20418_Update.exe into the workspace folder "
            "\"/home/u/.local/share/qs20418\".\n",
            "" },
        { { QStringLiteral("--frobnicate") }, true, kExitUsage, "", "Unknown option 'frobnicate'" },
        { { QStringLiteral("--help-all") }, true, kExitUsage, "", "Unknown option 'help-all'" },
        { { QStringLiteral("--workspace") }, true, kExitUsage, "", "Missing value after '--workspace'" },
        { { QStringLiteral("--workspace=") }, true, kExitUsage, "", "must be an absolute path" },
        { { QStringLiteral("--workspace"), QStringLiteral("/") }, true, kExitUsage, "", "must be an absolute path" },
        { { QStringLiteral("Plant1") }, true, kExitUsage, "", "unexpected argument 'Plant1'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        const CommandLineOutcome outcome = parse(c.options);
        EXPECT_EQ(outcome.exitNow, c.exitNow);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_TRUE(outcome.output.contains(QString::fromUtf8(c.inOutput))) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.errorOutput.contains(QString::fromUtf8(c.inErrors))) << outcome.errorOutput.toStdString();
        // Every usage error, whatever its cause, also points the user to --help.
        if (c.exitCode == kExitUsage) {
            EXPECT_TRUE(outcome.errorOutput.contains(QStringLiteral("Try 'qs20418 --help'")));
        }
    }
}

TEST(CommandLine, WorkspaceFolderIsChosenFromTheOptionAndTheProgramPlace)
{
    const CommandLineOutcome installed = parse({});
    EXPECT_EQ(installed.workspace.source, WorkspaceFolderChoice::Source::DataFolder);
    EXPECT_EQ(installed.workspace.appFolder, "/home/u/.local/share/qs20418");
    EXPECT_EQ(installed.workspace.programFolder, "/opt/qs");

    // A relative folder is taken from the current folder, cleaned.
    const CommandLineOutcome relative = parse({ QStringLiteral("--workspace"), QStringLiteral("plants/../site/") });
    EXPECT_FALSE(relative.exitNow);
    EXPECT_EQ(relative.workspace.source, WorkspaceFolderChoice::Source::Explicit);
    EXPECT_EQ(
        QString::fromStdString(relative.workspace.appFolder), QDir::current().absoluteFilePath(QStringLiteral("site")));
    EXPECT_EQ(relative.workspace.programFolder, "/opt/qs");

    // No folder at all: the program starts only to say so.
    const CommandLineOutcome none = parseCommandLine(
        { QStringLiteral("qs20418") }, [](std::optional<std::string>) { return WorkspaceFolderInputs {}; }, readOnly);
    // Having no folder is not a usage error, so parsing lets the start continue. The problem
    // surfaces in prepareWorkspaceFolder(), which returns a value when it fails and nothing when
    // it succeeds.
    EXPECT_FALSE(none.exitNow);
    EXPECT_EQ(none.workspace.source, WorkspaceFolderChoice::Source::None);
    EXPECT_TRUE(prepareWorkspaceFolder(none.workspace).has_value());
}

// The built program, started as a user would, with no display at all: it
// must answer and end without ever reaching the window system.
TEST(CommandLine, ProgramAnswersWithoutADisplay)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* inOutput;
        const char* inErrors;
    };
    // For --help only the label is expected, since the folder behind it depends on the machine and
    // the user running the test.
    const Case cases[] = {
        { { QStringLiteral("--version") }, kExitSuccess, "qs20418 1.004\n", "" },
        { { QStringLiteral("--help") }, kExitSuccess, "\nWorkspace folder: ", "" },
        { { QStringLiteral("--no-such-option") }, kExitUsage, "", "Unknown option 'no-such-option'" },
    };
    // Starts from the real environment, so the program still finds its libraries, and removes only
    // what could lead it to a display. QT_QPA_PLATFORM goes too, because it could select a
    // platform that works without one and hide the mistake.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QS_PROGRAM), c.arguments);
        // Gives the program 20 seconds. A program that could not be started or that hangs fails
        // here, before its exit code is read.
        ASSERT_TRUE(program.waitForFinished(20000));
        // Tells an orderly end from a crash. Qt aborts the process when it cannot load a platform,
        // which would show up here.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        const std::string output = program.readAllStandardOutput().toStdString();
        const std::string errors = program.readAllStandardError().toStdString();
        EXPECT_NE(output.find(c.inOutput), std::string::npos) << output;
        EXPECT_NE(errors.find(c.inErrors), std::string::npos) << errors;
        if (c.exitCode == kExitUsage) {
            EXPECT_EQ(output, "");
        }
    }
}

// An installed copy: the workspace in the data folder, the updater beside
// the program, and the About window saying where the files are.
TEST(CommandLine, MainWindowKeepsWorkspaceAndProgramFoldersApartAndAboutNamesTheWorkspace)
{
    test::TempDir dir;
    test::makeFolder(dir / "opt");
    // Here the data folder is given directly and there is no home folder, so the workspace becomes
    // data/qs20418 in the temporary folder. The program's folder is opt, taken from the path of
    // the program.
    const WorkspaceFolderChoice choice
        = chooseWorkspaceFolder({ dir / "opt/qs20418", false, std::nullopt, dir / "data", std::nullopt }, readOnly);
    ASSERT_EQ(prepareWorkspaceFolder(choice), std::nullopt);
    MainWindow window(choice);
    window.show();
    EXPECT_EQ(window.workspace().AppFolder, dir / "data/qs20418");
    EXPECT_EQ(window.workspace().ProgramFolder, dir / "opt");
    EXPECT_TRUE(fs::is_directory(dir / "data/qs20418/PROJECTS"));
    // Creating the workspace and showing the window must leave nothing in the program's folder.
    EXPECT_TRUE(fs::is_empty(dir / "opt"));

    QString toolTip;
    // Set up before the click because the About window is modal: the code that closes it must
    // already be waiting when it opens. The tool tip is copied out, as the window is gone once the
    // click returns.
    test::whenModal([&](QWidget& modal) {
        ASSERT_NE(qobject_cast<AboutDialog*>(&modal), nullptr);
        toolTip = modal.toolTip();
        test::click(modal, "LbButton1");
    });
    test::click(window, "about");
    EXPECT_EQ(toolTip,
        QStringLiteral("Workspace folder: %1 (the user's data folder)")
            .arg(QString::fromStdString(dir / "data/qs20418")));
}

// A workspace whose path is not valid UTF-8 (0xFF is never UTF-8) is used
// byte for byte, whether it comes from the data folder or from --workspace,
// and Open project still offers only its PROJECTS folder: nothing is read
// or written anywhere else.
TEST(CommandLine, AWorkspaceWhosePathIsNotUtf8IsUsedAsGiven)
{
    test::TempDir dir;
    const std::string odd = dir / "ws\xff";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> xdgDataHome;
        std::string workspace;
    };
    // The data folder gets the program's name appended, while a folder given with --workspace is
    // used as it is. The arguments are byte strings because converting them to QString would not
    // preserve the 0xFF.
    const Case cases[] = {
        { "XDG_DATA_HOME", { "qs20418" }, odd, odd + "/qs20418" },
        { "--workspace", { "qs20418", "--workspace", odd }, std::nullopt, odd },
    };
    const char* const before = std::getenv("XDG_DATA_HOME");
    // Copies the value, since the pointer from getenv() may no longer be valid after the setenv()
    // calls below.
    const std::optional<std::string> xdgBefore = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xdgDataHome)
            ::setenv("XDG_DATA_HOME", c.xdgDataHome->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // An installed copy in a read-only folder, so that the data folder
        // is the choice without --workspace; the environment is the real one.
        const CommandLineOutcome outcome = parseCommandLine(
            c.arguments,
            [](std::optional<std::string> explicitFolder) {
                // Reads the real environment, which is what the XDG_DATA_HOME case is about, and
                // then replaces only the program's path.
                WorkspaceFolderInputs inputs = currentWorkspaceFolderInputs(std::move(explicitFolder));
                inputs.programPath = "/opt/qs/qs20418";
                return inputs;
            },
            readOnly);
        // The environment belongs to the whole process, so it is put back before the first ASSERT
        // can leave the test. Otherwise a failure would pass the odd folder on to later tests.
        if (xdgBefore)
            ::setenv("XDG_DATA_HOME", xdgBefore->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        ASSERT_FALSE(outcome.exitNow) << outcome.errorOutput.toStdString();
        EXPECT_EQ(outcome.workspace.appFolder, c.workspace);
        ASSERT_EQ(prepareWorkspaceFolder(outcome.workspace), std::nullopt);

        MainWindow window(outcome.workspace);
        window.show();
        const std::string projects = c.workspace + "/PROJECTS";
        EXPECT_EQ(window.workspace().ProjectsFolder, projects);
        ASSERT_TRUE(fs::is_directory(projects));
        test::makeFolder(projects + "/Plant1");
        test::whenModal([&](QWidget& modal) {
            ASSERT_NE(qobject_cast<FolderChooserDialog*>(&modal), nullptr);
            // At the top level the chooser offers PROJECTS and nothing else. A path damaged in
            // conversion would lead it to some other folder or to none.
            EXPECT_EQ(test::topFolders(modal, 1), QStringList { QStringLiteral("PROJECTS") });
            const QModelIndex plant = test::revealFolder(modal, QStringLiteral("Plant1"));
            ASSERT_TRUE(plant.isValid());
            test::clickItem(test::folderTree(modal), plant);
            QTest::mouseClick(&test::chooserButton(modal, true), Qt::LeftButton);
        });
        test::click(window, "open");
        // The project's name carries its leading slash, so the folder is the projects folder
        // followed directly by the name.
        EXPECT_EQ(window.workspace().ProjectName, "/Plant1");
        EXPECT_EQ(window.workspace().ProjectFolder, projects + "/Plant1");
        EXPECT_EQ(window.workspace().ParGenFile, projects + "/Plant1/pargen.xml");
    }
}

// Whatever escapes the program's main ends it with one line on standard
// error and the error status, never with an abort.
TEST(CommandLine, TheLastResortPrintsWhatEscapedAndGivesTheErrorStatus)
{
    struct Case {
        const char* name;
        std::function<int()> body;
        int status;
        std::string printed;
    };
    // The throwing bodies state their return type because a lambda that only throws would be
    // deduced as void, which does not fit a function returning int. The 0xFF in the first message
    // must be printed as the same byte.
    const Case cases[] = {
        { "a normal end", [] { return kExitUsage; }, kExitUsage, "" },
        { "an exception", []() -> int { throw std::runtime_error("Disk \xff full"); }, kExitFailure,
            "qs20418: Disk \xff full\n" },
        { "no memory", []() -> int { throw std::bad_alloc(); }, kExitFailure, "qs20418: std::bad_alloc\n" },
        { "anything else", []() -> int { throw 42; }, kExitFailure, "qs20418: unknown error\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        EXPECT_EQ(runWithLastResort(c.body, errors), c.status);
        // The text was written through this same stream, so the position has to go back to the
        // start before reading. C also requires such a step between writing and reading.
        std::rewind(errors);
        std::string printed;
        // The character is kept as an int so that EOF differs from every byte. Held in a signed
        // char, the 0xFF from the exception case would equal -1, the usual EOF, and reading would
        // stop after "Disk ".
        for (int character = std::fgetc(errors); character != EOF; character = std::fgetc(errors))
            printed += static_cast<char>(character);
        std::fclose(errors);
        EXPECT_EQ(printed, c.printed);
    }
}

} // namespace
} // namespace qs
