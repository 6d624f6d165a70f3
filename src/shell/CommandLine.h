#pragma once

#include "workspace/WorkspaceFolder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qs {

// Exit statuses of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // an error ended the program
inline constexpr int kExitNoWorkspace = kExitFailure; // no folder for MASTER, PROJECTS and the preferences
inline constexpr int kExitUsage = 2;

// What the program does after reading its command line.
struct CommandLineOutcome {
    bool exitNow = false; // --help, --version or a usage error: no window opens
    int exitCode = kExitSuccess;
    QString output; // for standard output
    QString errorOutput; // for standard error
    WorkspaceFolderChoice workspace; // where the run keeps its files, when it starts
};

// Gives the inputs of the workspace choice for an explicit folder (or none).
using WorkspaceInputsSource = std::function<WorkspaceFolderInputs(std::optional<std::string> explicitFolder)>;

// Reads the program's command line (`arguments` as the program received
// them, bytes, beginning with the program name) with QCommandLineParser:
//   -h, --help         usage, the workspace folder this start would use and
//                      the updater it would run (or where the updater goes)
//   -v, --version      "qs20418 1.004"
//   --workspace DIR    keeps MASTER, PROJECTS and the preferences file in DIR
//                      (a relative DIR is taken from the current folder)
// An unknown option, a missing value, an empty or root --workspace, or any
// other argument is a usage error (exit 2). The --workspace folder is used
// byte for byte as given, also when it is not valid UTF-8. When no workspace
// folder can be found otherwise, the outcome says so and the program refuses
// to start after telling the user. Nothing is created here; it needs no application object,
// so --help and --version work without a display.
CommandLineOutcome parseCommandLine(const std::vector<std::string>& arguments,
    const WorkspaceInputsSource& inputs = currentWorkspaceFolderInputs,
    const WritableTest& isWritable = isWritableFolder);
// The same for arguments held as texts, each taken as the file system's bytes.
CommandLineOutcome parseCommandLine(const QStringList& arguments,
    const WorkspaceInputsSource& inputs = currentWorkspaceFolderInputs,
    const WritableTest& isWritable = isWritableFolder);

// One line naming the workspace folder and why it was chosen, for --help and
// the About window.
QString describeWorkspaceFolder(const WorkspaceFolderChoice& choice);

} // namespace qs
