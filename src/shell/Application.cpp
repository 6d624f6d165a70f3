#include "shell/Application.h"

#include "AppInfo.h"
#include "common/gui/Messages.h"
#include "shell/CommandLine.h"

#include <exception>
#include <string>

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

int runWithLastResort(const std::function<int()>& body, std::FILE* errors)
{
    std::string what;
    try {
        return body();
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
        what = "unknown error";
    }
    // Bytes as they are: a path in the message that is not UTF-8 reaches
    // the terminal as the file system has it.
    std::fputs((std::string(app::kName) + ": " + what + '\n').c_str(), errors);
    std::fflush(errors);
    return kExitFailure;
}

} // namespace qs
