// Preloaded (LD_PRELOAD) by the start-up benchmark into the Qt program it
// starts, which runs unchanged. From the application object's construction it
// watches for the first window the window system exposes; once that exposure
// and the painting it brings have been handled, it writes the process's CPU
// seconds so far and the window's title, one line, to the file descriptor
// QS_STARTUP_PROBE_FD names, and ends the process at once: nothing after the
// mapped window is measured.
#include "ProcessFigures.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void reportAndExit(const QString& title)
{
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.6f ", qs::bench::cpuSeconds());
    const std::string line = figure + title.toStdString() + '\n';
    const int fd = qEnvironmentVariableIntValue("QS_STARTUP_PROBE_FD");
    const bool written = fd > 2 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::_exit(written ? 0 : 1);
}

class ExposureProbe : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !m_seen) {
            const auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isExposed()) {
                m_seen = true;
                // Queued: the exposure is painted first, in its own handling.
                const QString title = window->title();
                QMetaObject::invokeMethod(
                    this, [title] { reportAndExit(title); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};

void installProbe()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new ExposureProbe(application));
}

[[maybe_unused]] const bool g_installed = [] {
    qAddPreRoutine(installProbe);
    return true;
}();

} // namespace
