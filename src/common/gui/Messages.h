#pragma once

#include "common/Error.h"

#include <QString>

#include <functional>
#include <string>

namespace qs::ui {

// Shown on the task bar and as the caption of plain messages and of
// unhandled errors.
inline constexpr const char* kApplicationTitle = "Firmware Strandel";
inline constexpr const char* kCheckMessageCaption = "Error";

enum class MessageKind {
    Check, // a failed input check: error icon, caption "Error"
    Plain, // a notice: no icon, the application title
    UnhandledError, // an error that stopped an action: error icon, the application title
    Question, // asks before an action that loses data: warning icon, the application title
};

// The user's choice in a question box.
enum class Answer {
    GoBack, // the default: nothing happens, the user goes back to the window
    Confirm, // the action goes ahead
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

// While a sink is set, questions go to it too and are answered by this
// source; without a source they take the default answer, GoBack.
using AnswerSource = std::function<Answer(const Message&)>;
AnswerSource setAnswerSource(AnswerSource source);

// Each shows a modal box with a single OK button and returns when the user
// has pressed it. The box sits over the active window.
void showCheckMessage(const QString& text);
void showPlainMessage(const QString& text);
// Appends "." to the text when its last character sorts after ".".
void showUnhandledError(const QString& text);

// The same for an error of the core: shown when there is one, and true then,
// so that a slot can stop where the check or the action failed:
//   if (ui::showCheckMessage(validateSlaveList(rows)))
//       return;
bool showCheckMessage(const ErrorText& error);
bool showUnhandledError(const ErrorText& error);

// A modal box with two buttons: `confirmText`, and "Go back", which is the
// default and also what Escape and the window's close button choose, so that
// only a deliberate click lets the action go ahead.
Answer askToConfirm(const QString& text, const QString& confirmText);

// Asked by OK before it replaces a file that could not be read completely
// (the file at `path`, named in full): "Save" or "Go back".
Answer askToReplaceIncompleteFile(const std::string& path);

// Asked when a window that holds edits is left by Escape or its close
// button: "Discard" or "Go back".
Answer askToDiscardChanges();

// The one handler for an exception that escaped an event handler: call it
// inside a catch block. It shows the exception's text as an unhandled error.
void reportCurrentException();

} // namespace qs::ui
