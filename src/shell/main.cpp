#include "common/gui/Messages.h"
#include "shell/Application.h"
#include "shell/MainWindow.h"
#include "shell/ShellResources.h"

#include <QIcon>

int main(int argc, char* argv[])
{
    qs::Application app(argc, argv);
    // The application title. Not the display name: Qt would append that to
    // every window caption.
    QCoreApplication::setApplicationName(QString::fromLatin1(qs::ui::kApplicationTitle));
    qs::ui::loadShellResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/shell/logo.png")));

    qs::MainWindow window(QCoreApplication::applicationDirPath());
    window.show();
    return QApplication::exec();
}
