#include "shell/CommandLine.h"

#include "AppInfo.h"
#include "update/UpdaterCommand.h"
#include "workspace/Workspace.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>

namespace qs {
namespace {

const QString kProgramName = QString::fromLatin1(app::kName);

QString pathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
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
    std::string updater;
    if (const ErrorText missing = findUpdater(folders, updater))
        return QString::fromStdString(*missing) + QLatin1Char('\n');
    return QStringLiteral("Updater: ") + pathText(updater) + QLatin1Char('\n');
}

} // namespace

QString describeWorkspaceFolder(const WorkspaceFolderChoice& choice)
{
    const QString folder = pathText(choice.appFolder);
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
    return QStringLiteral("Workspace folder: none. ") + QString::fromStdString(choice.error.value_or(""));
}

CommandLineOutcome parseCommandLine(
    const QStringList& arguments, const WorkspaceInputsSource& inputs, const WritableTest& isWritable)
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

    CommandLineOutcome outcome;
    if (!parser.parse(arguments)) {
        outcome.exitNow = true;
        outcome.exitCode = kExitUsage;
        outcome.errorOutput = usageError(parser.errorText());
        return outcome;
    }
    if (!parser.positionalArguments().isEmpty()) {
        outcome.exitNow = true;
        outcome.exitCode = kExitUsage;
        outcome.errorOutput
            = usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
        return outcome;
    }
    if (parser.isSet(version)) {
        outcome.exitNow = true;
        outcome.output = kProgramName + QLatin1Char(' ') + QString::fromLatin1(app::kVersion) + QLatin1Char('\n');
        return outcome;
    }

    std::optional<std::string> explicitFolder;
    if (parser.isSet(workspace)) {
        const QString folder = parser.value(workspace);
        // An empty value stays empty, so that it is refused rather than taken
        // for the current folder.
        explicitFolder = folder.isEmpty()
            ? std::string()
            : QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(folder))).toStdString();
    }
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
        outcome.errorOutput = usageError(QString::fromStdString(outcome.workspace.error.value_or("")));
    }
    return outcome;
}

} // namespace qs
