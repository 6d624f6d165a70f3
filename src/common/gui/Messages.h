#pragma once

#include <QString>

#include <functional>

namespace qs::ui {

// Shown on the task bar and as the caption of plain messages and of
// unhandled errors.
inline constexpr const char* kApplicationTitle = "Firmware Strandel";
inline constexpr const char* kCheckMessageCaption = "Error";

enum class MessageKind {
    Check,          // a failed input check: error icon, caption "Error"
    Plain,          // a notice: no icon, the application title
    UnhandledError, // an error that stopped an action: error icon, the application title
};

// One message as the user would see it in its box.
struct Message {
    MessageKind kind = MessageKind::Plain;
    QString caption;
    QString text;
};

// When a sink is set, every message goes to it instead of a modal box, so a
// test can read what the user would have seen without anything blocking.
using MessageSink = std::function<void(const Message&)>;

// Installs `sink` (an empty one restores the message boxes) and returns the
// one it replaces.
MessageSink setMessageSink(MessageSink sink);

// Each shows a modal box with a single OK button and returns when the user
// has pressed it. The box sits over the active window.
void showCheckMessage(const QString& text);
void showPlainMessage(const QString& text);
// Appends "." to the text when its last character sorts after ".".
void showUnhandledError(const QString& text);

// The one handler for an exception that escaped an event handler: call it
// inside a catch block. It shows the exception's text as an unhandled error.
void reportCurrentException();

} // namespace qs::ui
