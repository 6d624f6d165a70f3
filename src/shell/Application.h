#pragma once

#include <QApplication>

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

} // namespace qs
