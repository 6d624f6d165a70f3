#pragma once

#include <QApplication>

#include <cstdio>
#include <functional>

namespace qs {

// The application object. Any exception that escapes an event handler ends
// up here and is shown to the user as an unhandled error; the action that
// threw stops where it was, and every window stays open with its state.
class Application : public QApplication {
    Q_OBJECT

public:
    explicit Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The program's last resort, around all of main: runs `body` and returns its
// exit status. Whatever escapes it (outside an event handler) ends the
// program with one line "qs20418: <what went wrong>" on `errors` and the
// error status, never with an abort.
int runWithLastResort(const std::function<int()>& body, std::FILE* errors = stderr);

} // namespace qs
