/*
 * Lets a test get past message boxes and modal windows without a user, and adds a few folder
 * helpers. A capture object swaps the global message sink for its own list and puts the old one
 * back when it dies. Modal windows are handled by a chain of timers that runs inside the window's
 * own event loop, so the action must be queued before the call that opens the window.
 */
#include "TestSupport.h"

#include "common/Paths.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qs::test {

MessageCapture::MessageCapture()
{
    m_previous = ui::setMessageSink([this](const ui::Message& message) { m_messages.push_back(message); });
}

MessageCapture::~MessageCapture()
{
    // Captures that overlap must end in reverse order, or an older sink would replace a newer one.
    ui::setMessageSink(std::move(m_previous));
}

std::vector<QString> MessageCapture::texts() const
{
    std::vector<QString> result;
    for (const ui::Message& message : m_messages)
        result.push_back(message.text);
    return result;
}

namespace {

void closeForcibly(QWidget& modal)
{
    ADD_FAILURE() << "a modal window was left open: " << modal.objectName().toStdString();
    // The New project dialog only closes once Cancel has allowed it.
    if (auto* cancel = modal.findChild<QPushButton*>(QStringLiteral("bitbtn2")))
        cancel->click();
    if (auto* dialog = qobject_cast<QDialog*>(&modal); dialog != nullptr && dialog->isVisible())
        dialog->reject();
}

void waitForModal(const std::function<void(QWidget&)>& action, int triesLeft)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        if (triesLeft == 0) {
            ADD_FAILURE() << "no modal window was shown";
            return;
        }
        // With 200 tries at 10 ms each, the wait gives up after about two seconds.
        QTimer::singleShot(10, [action, triesLeft] { waitForModal(action, triesLeft - 1); });
        return;
    }
    action(*modal);
    // The pointer is compared before it is used, because the action may have closed the window and
    // destroyed it.
    if (QApplication::activeModalWidget() == modal && modal->isVisible())
        closeForcibly(*modal);
}

} // namespace

void whenModal(std::function<void(QWidget&)> action)
{
    QTimer::singleShot(0, [action = std::move(action)] { waitForModal(action, 200); });
}

std::string join(const std::string& folder, const std::string& name)
{
    return joinPath(folder, name);
}

void makeFolder(const std::string& path)
{
    std::filesystem::create_directories(path);
}

std::vector<std::string> listFolder(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qs::test
