// The start-up benchmark's closest baseline: the main window's own form
// (MainWindow.ui) on a plain widget, shown by a program that does nothing
// else. What the program costs beyond it is its own work at start-up.
#include "ui_MainWindow.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    Ui::MainWindow form;
    form.setupUi(&window);
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window.show();
    return QApplication::exec();
}
