#include "shell/CommandLine.h"

#include "AppInfo.h"
#include "common/gui/Text.h"
#include "update/UpdaterCommand.h"
#include "workspace/Workspace.h"

#include <QCommandLineParser>

#include <filesystem>

namespace qs {
namespace {

const QString kProgramName = QString::fromLatin1(app::kName);

// QCommandLineParser works on texts. Each byte of an argument goes in as one
// Latin-1 character, so that a value comes out of it byte for byte (a
// --workspace folder whose name is not UTF-8); only what is shown is
// decoded.
QString bytesAsText(const std::string& bytes)
{
    return QString::fromLatin1(QByteArray::fromStdString(bytes));
}

std::string bytesOf(const QString& parsed)
{
    return parsed.toLatin1().toStdString();
}

QString shown(const QString& parsed)
{
    return ui::qPath(bytesOf(parsed));
}

// An absolute, cleaned path: "." and ".." resolved by name, no trailing
// separator; empty stays empty, so that it is refused rather than taken for
// the current folder.
std::string absoluteFolder(const std::string& folder)
{
    if (folder.empty())
        return folder;
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path given(folder);
    std::string path = (given.is_absolute() ? given : fs::current_path(ignored) / given).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

QString usageError(const QString& reason)
{
    return kProgramName + QStringLiteral(": ") + reason + QStringLiteral("\nTry '") + kProgramName
        + QStringLiteral(" --help' for more information.\n");
}

// The updater this start would use, or where it was looked for and where it goes.
QString describeUpdater(const WorkspaceFolderChoice& choice)
{
    if (choice.source == WorkspaceFolderChoice::Source::None)
        return {};
    Workspace folders; // only the two folders the lookup reads; nothing is created
    folders.AppFolder = choice.appFolder;
    folders.ProgramFolder = choice.programFolder;
    const Expected<std::string> updater = findUpdater(folders);
    if (!updater)
        return ui::qText(updater.error()) + QLatin1Char('\n');
    return QStringLiteral("Updater: ") + ui::qPath(*updater) + QLatin1Char('\n');
}

} // namespace

QString describeWorkspaceFolder(const WorkspaceFolderChoice& choice)
{
    const QString folder = ui::qPath(choice.appFolder);
    switch (choice.source) {
    case WorkspaceFolderChoice::Source::ProgramFolder:
        return QStringLiteral("Workspace folder: %1 (the program folder)").arg(folder);
    case WorkspaceFolderChoice::Source::DataFolder:
        return QStringLiteral("Workspace folder: %1 (the user's data folder)").arg(folder);
    case WorkspaceFolderChoice::Source::Explicit:
        return QStringLiteral("Workspace folder: %1 (given with --workspace)").arg(folder);
    case WorkspaceFolderChoice::Source::None:
        break;
    }
    return QStringLiteral("Workspace folder: none. ") + ui::qText(choice.error.value_or(""));
}

CommandLineOutcome parseCommandLine(
    const QStringList& arguments, const WorkspaceInputsSource& inputs, const WritableTest& isWritable)
{
    std::vector<std::string> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(ui::corePath(argument));
    return parseCommandLine(bytes, inputs, isWritable);
}

CommandLineOutcome parseCommandLine(
    const std::vector<std::string>& arguments, const WorkspaceInputsSource& inputs, const WritableTest& isWritable)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Configures the Tavrix Strandel QS20418 EtherNet/IP / DeviceNet gateway.\n"
                       "MASTER, PROJECTS and the preferences file %1\n"
                       "live in the workspace folder: the program folder when it is writable\n"
                       "and the program was not installed, else the user's data folder\n"
                       "($XDG_DATA_HOME/%2, by default ~/.local/share/%2).")
            .arg(QString::fromLatin1(kPreferencesFileName), QString::fromLatin1(kDataFolderName)));
    // Not addHelpOption(): its --help-all lists Qt's own options, which this
    // parser, running before Qt starts, does not take.
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") },
        QStringLiteral("Displays this help, the workspace folder and the updater."));
    const QCommandLineOption version(
        { QStringLiteral("v"), QStringLiteral("version") }, QStringLiteral("Displays version information."));
    const QCommandLineOption workspace(QStringLiteral("workspace"),
        QStringLiteral("Keeps MASTER, PROJECTS and the preferences file in <dir>."), QStringLiteral("dir"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(workspace);

    QStringList parsed;
    for (const std::string& argument : arguments)
        parsed.append(bytesAsText(argument));
    CommandLineOutcome outcome;
    if (!parser.parse(parsed)) {
        outcome.exitNow = true;
        outcome.exitCode = kExitUsage;
        outcome.errorOutput = usageError(shown(parser.errorText()));
        return outcome;
    }
    if (!parser.positionalArguments().isEmpty()) {
        outcome.exitNow = true;
        outcome.exitCode = kExitUsage;
        outcome.errorOutput
            = usageError(QStringLiteral("unexpected argument '%1'").arg(shown(parser.positionalArguments().first())));
        return outcome;
    }
    if (parser.isSet(version)) {
        outcome.exitNow = true;
        outcome.output = kProgramName + QLatin1Char(' ') + QString::fromLatin1(app::kVersion) + QLatin1Char('\n');
        return outcome;
    }

    std::optional<std::string> explicitFolder;
    if (parser.isSet(workspace))
        explicitFolder = absoluteFolder(bytesOf(parser.value(workspace)));
    outcome.workspace = chooseWorkspaceFolder(inputs(explicitFolder), isWritable);

    if (parser.isSet(help)) {
        outcome.exitNow = true;
        // Without an application object Qt cannot know the program's name.
        QString text = parser.helpText();
        text.replace(QStringLiteral("<executable_name>"), kProgramName);
        outcome.output = text + QLatin1Char('\n') + describeWorkspaceFolder(outcome.workspace) + QLatin1Char('\n')
            + describeUpdater(outcome.workspace);
        return outcome;
    }
    if (explicitFolder && outcome.workspace.source == WorkspaceFolderChoice::Source::None) {
        outcome.exitNow = true;
        outcome.exitCode = kExitUsage;
        outcome.errorOutput = usageError(ui::qText(outcome.workspace.error.value_or("")));
    }
    return outcome;
}

} // namespace qs
