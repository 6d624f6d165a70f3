#include "common/gui/Messages.h"

#include "common/Error.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <utility>

namespace qs::ui {
namespace {

MessageSink& sinkSlot()
{
    static MessageSink sink;
    return sink;
}

void show(MessageKind kind, const QString& caption, const QString& text)
{
    if (const MessageSink& sink = sinkSlot()) {
        sink(Message{kind, caption, text});
        return;
    }
    const QMessageBox::Icon icon = kind == MessageKind::Plain ? QMessageBox::NoIcon : QMessageBox::Critical;
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

MessageSink setMessageSink(MessageSink sink)
{
    return std::exchange(sinkSlot(), std::move(sink));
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
    show(MessageKind::UnhandledError, QString::fromLatin1(kApplicationTitle),
         QString::fromStdString(unhandledErrorText(text.toStdString())));
}

void reportCurrentException()
{
    try {
        throw;
    } catch (const std::exception& error) {
        showUnhandledError(QString::fromUtf8(error.what()));
    } catch (...) {
        // Nothing of ours throws anything else; still, the program keeps running.
        showUnhandledError(QStringLiteral("Unknown error"));
    }
}

} // namespace qs::ui
