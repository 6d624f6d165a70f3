#include "common/gui/Messages.h"
#include "platform/NamedEvent.h"
#include "platform/RunAndWait.h"
#include "shell/Application.h"
#include "shell/CommandLine.h"
#include "shell/MainWindow.h"
#include "shell/ShellResources.h"

#include <QIcon>

#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char* argv[])
{
    // Read before any window system is touched, so that --help and --version
    // work without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const qs::CommandLineOutcome commandLine = qs::parseCommandLine(arguments);
    print(stdout, commandLine.output);
    print(stderr, commandLine.errorOutput);
    if (commandLine.exitNow)
        return commandLine.exitCode;

    qs::Application app(argc, argv);
    // The application title. Not the display name: Qt would append that to
    // every window caption.
    QCoreApplication::setApplicationName(QString::fromLatin1(qs::ui::kApplicationTitle));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(qs::kDesktopEntryId));
    qs::ui::loadShellResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/shell/logo.png")));

    if (const qs::ErrorText error = qs::prepareWorkspaceFolder(commandLine.workspace)) {
        print(stderr, QString::fromStdString(*error) + QLatin1Char('\n'));
        qs::ui::showUnhandledError(QString::fromStdString(*error));
        return qs::kExitNoWorkspace;
    }
    // A run killed with its watcher (killall -9) left its wait event behind.
    qs::NamedEvent::removeStale(qs::kRunAndWaitEventName);
    qs::MainWindow window(commandLine.workspace);
    window.show();
    return QApplication::exec();
}
