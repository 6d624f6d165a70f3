#include "AppInfo.h"
#include "common/gui/Messages.h"
#include "platform/NamedEvent.h"
#include "platform/RunAndWait.h"
#include "shell/Application.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"
#include "shell/ShellResources.h"

#include <QIcon>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// A message of the core goes out as its bytes: a path in it that is not
// UTF-8 reaches the terminal as the file system has it.
void printLine(std::FILE* stream, const std::string& text)
{
    std::fputs((text + '\n').c_str(), stream);
}

int run(int argc, char* argv[])
{
    // Read before any window system is touched, so that --help and --version
    // work without a display. The arguments stay bytes: a --workspace folder
    // whose name is not UTF-8 is used as given.
    const std::vector<std::string> arguments(argv, argv + argc);
    const qs::CommandLineOutcome commandLine = qs::parseCommandLine(arguments);
    print(stdout, commandLine.output);
    print(stderr, commandLine.errorOutput);
    if (commandLine.exitNow)
        return commandLine.exitCode;

    qs::Application app(argc, argv);
    // The application title. Not the display name: Qt would append that to
    // every window caption.
    QCoreApplication::setApplicationName(QString::fromLatin1(qs::ui::kApplicationTitle));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(qs::app::kAppId));
    QApplication::setWindowIcon(QIcon(qs::ui::logoPixmap()));

    if (const qs::ErrorText error = qs::prepareWorkspaceFolder(commandLine.workspace)) {
        printLine(stderr, *error);
        qs::ui::showUnhandledError(error);
        return qs::kExitNoWorkspace;
    }
    // A run killed with its watcher (killall -9) left its wait event behind.
    qs::NamedEvent::removeStale(qs::kRunAndWaitEventName);
    qs::MainWindow window(commandLine.workspace);
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // An event handler's errors are shown by the application object and
    // never get this far.
    return qs::runWithLastResort([argc, argv]() mutable { return run(argc, argv); });
}
