// The start-up benchmark's baselines: the least a Qt Widgets program does to
// show a window, and with `--with-text` the least it does to show a window
// with a line of text in it (the first text sets up the fonts).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    if (argc > 1 && std::strcmp(argv[1], "--with-text") == 0)
        window.setCentralWidget(new QLabel(QStringLiteral("Step 1"), &window));
    window.show();
    return QApplication::exec();
}
