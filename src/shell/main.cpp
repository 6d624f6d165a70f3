#include "workspace/Workspace.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Firmware Strandel"));

    qs::Workspace workspace;
    workspace.InitWorkspace(QCoreApplication::applicationDirPath().toStdString());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tavrix Strandel QS20418 EtherNet/IP / DeviceNet : ")
                          + QString::fromStdString(workspace.ProjectName));
    window.show();
    const int result = QApplication::exec();
    workspace.SavePreferences();
    return result;
}
