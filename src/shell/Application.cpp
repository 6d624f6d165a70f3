#include "shell/Application.h"

#include "common/gui/Messages.h"

namespace qs {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ui::reportCurrentException();
        return false;
    }
}

} // namespace qs
