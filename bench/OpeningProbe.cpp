// Preloaded (LD_PRELOAD) by ProgramRunsBenchmark.cpp into the program, which
// runs unchanged: once the first window the window system exposes (the main
// window) has been painted, it clicks the button whose objectName
// QS_OPENING_PROBE_BUTTON names, as a user would; once the next window
// exposed (the dialog that click opens) has been painted, it writes one line
// to the file descriptor QS_OPENING_PROBE_FD names and ends the process at
// once. The line: CPU and wall-clock seconds from the click to that paint,
// the rows Define Offset's two byte grids show, and the window's title.
#include "ProcessFigures.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTableView>
#include <QWindow>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct Click {
    double cpuSeconds = 0;
    std::chrono::steady_clock::time_point wall {};
};

[[noreturn]] void fail()
{
    ::_exit(3);
}

QWidget* widgetOf(const QWindow* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

// The rows of Define Offset's input and output grids: the first slave's bytes.
int shownBytes(const QWidget* dialog)
{
    int rows = 0;
    for (const char* name : { "ACG_ByteIN", "ACG_ByteOUT" }) {
        const auto* grid = dialog == nullptr ? nullptr : dialog->findChild<QTableView*>(QString::fromLatin1(name));
        if (grid != nullptr && grid->model() != nullptr)
            rows += grid->model()->rowCount();
    }
    return rows;
}

void reportAndExit(const Click& click, const QWindow* window)
{
    const double cpu = qs::bench::cpuSeconds() - click.cpuSeconds;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - click.wall;
    char figures[96];
    std::snprintf(figures, sizeof figures, "%.6f %.6f %d ", cpu, wall.count(), shownBytes(widgetOf(window)));
    const std::string line = figures + window->title().toStdString() + '\n';
    const int fd = qEnvironmentVariableIntValue("QS_OPENING_PROBE_FD");
    const bool written = fd > 2 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::_exit(written ? 0 : 1);
}

class OpeningProbe : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (window == nullptr || !window->isExposed() || window == m_mainWindow)
            return false;
        // Queued: the exposure is painted first, in its own handling.
        if (m_mainWindow == nullptr) {
            m_mainWindow = window;
            QMetaObject::invokeMethod(
                this, [this] { clickButton(); }, Qt::QueuedConnection);
        } else if (!m_opened) {
            m_opened = true;
            QMetaObject::invokeMethod(
                this, [this, window] { reportAndExit(m_click, window); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void clickButton()
    {
        const QString name = qEnvironmentVariable("QS_OPENING_PROBE_BUTTON");
        QWidget* mainWindow = widgetOf(m_mainWindow);
        auto* button = mainWindow == nullptr ? nullptr : mainWindow->findChild<QAbstractButton*>(name);
        if (button == nullptr)
            fail();
        m_click = { qs::bench::cpuSeconds(), std::chrono::steady_clock::now() };
        // A modal dialog runs its own event loop inside the click.
        button->click();
        fail(); // the dialog was never painted
    }

    QWindow* m_mainWindow = nullptr;
    bool m_opened = false;
    Click m_click;
};

// A program that never paints the dialog is stopped rather than waited for.
constexpr unsigned kTimeLimitSeconds = 600;

void installProbe()
{
    ::alarm(kTimeLimitSeconds);
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new OpeningProbe(application));
}

[[maybe_unused]] const bool g_installed = [] {
    qAddPreRoutine(installProbe);
    return true;
}();

} // namespace
