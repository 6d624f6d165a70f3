#include "common/gui/Messages.h"

#include "common/ProjectFiles.h"
#include "common/gui/Text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <exception>
#include <utility>

namespace qs::ui {
namespace {

// A function-local static is built on first use, so the sink can be set at any point of start-up.
// The reference lets setMessageSink() swap the stored value in place.
MessageSink& sinkSlot()
{
    static MessageSink sink;
    return sink;
}

AnswerSource& answerSlot()
{
    static AnswerSource source;
    return source;
}

void show(MessageKind kind, const QString& caption, const QString& text)
{
    if (const MessageSink& sink = sinkSlot()) {
        sink(Message { kind, caption, text });
        return;
    }
    const QMessageBox::Icon icon = kind == MessageKind::Plain ? QMessageBox::NoIcon : QMessageBox::Critical;
    // Without an active window the parent is null; exec() still waits until the box is closed.
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

MessageSink setMessageSink(MessageSink sink)
{
    // The previous sink is returned so that a caller can put it back afterwards.
    return std::exchange(sinkSlot(), std::move(sink));
}

AnswerSource setAnswerSource(AnswerSource source)
{
    return std::exchange(answerSlot(), std::move(source));
}

void showCheckMessage(const QString& text)
{
    show(MessageKind::Check, QString::fromLatin1(kCheckMessageCaption), text);
}

void showPlainMessage(const QString& text)
{
    show(MessageKind::Plain, QString::fromLatin1(kApplicationTitle), text);
}

void showUnhandledError(const QString& text)
{
    show(
        MessageKind::UnhandledError, QString::fromLatin1(kApplicationTitle), qText(unhandledErrorText(coreText(text))));
}

bool showCheckMessage(const ErrorText& error)
{
    if (error)
        showCheckMessage(qText(*error));
    return error.has_value();
}

bool showUnhandledError(const ErrorText& error)
{
    if (error)
        showUnhandledError(qText(*error));
    return error.has_value();
}

Answer askToConfirm(const QString& text, const QString& confirmText)
{
    const Message message { MessageKind::Question, QString::fromLatin1(kApplicationTitle), text };
    if (const MessageSink& sink = sinkSlot()) {
        sink(message);
        const AnswerSource& source = answerSlot();
        // The source is consulted only while a sink is set. With a sink but no source the answer
        // is GoBack, so nothing is confirmed by default.
        return source ? source(message) : Answer::GoBack;
    }
    QMessageBox box(
        QMessageBox::Warning, message.caption, message.text, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* confirm = box.addButton(confirmText, QMessageBox::AcceptRole);
    QPushButton* goBack = box.addButton(QStringLiteral("Go back"), QMessageBox::RejectRole);
    box.setDefaultButton(goBack);
    // Escape and closing the window count as "Go back", which is also the default button, so
    // confirming takes a deliberate choice.
    box.setEscapeButton(goBack);
    box.exec();
    return box.clickedButton() == confirm ? Answer::Confirm : Answer::GoBack;
}

Answer askToReplaceIncompleteFile(const std::string& path)
{
    const QString name = qPath(path);
    return askToConfirm(QStringLiteral("%1 could not be read completely. Saving replaces it with what this window "
                                       "shows; a copy of the old file is kept as %2.")
                            .arg(name, qPath(unreadableCopyPath(path))),
        QStringLiteral("Save"));
}

Answer askToDiscardChanges()
{
    return askToConfirm(QStringLiteral("Discard your changes?"), QStringLiteral("Discard"));
}

void reportCurrentException()
{
    try {
        // Rethrows the exception being handled to find its type, so this must run inside a catch
        // handler; with no current exception, the bare throw ends the program.
        throw;
    } catch (const std::exception& error) {
        showUnhandledError(qText(error.what()));
    } catch (...) {
        // Nothing of ours throws anything else; still, the program keeps running.
        showUnhandledError(QStringLiteral("Unknown error"));
    }
}

} // namespace qs::ui
