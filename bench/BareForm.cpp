// The start-up benchmark's closest baseline: the main window's form
// (MainWindow.ui, with its own texts) and its icon, on a plain widget shown by
// a program that does nothing else. What the program costs beyond it is its
// own work at start-up.
#include "shell/ShellResources.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(qs::ui::logoPixmap()));
    QWidget window;
    Ui::MainWindow form;
    form.setupUi(&window);
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window.show();
    return QApplication::exec();
}
