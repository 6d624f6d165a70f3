/*
 * Swaps the program's message, answer, status and prompt hooks for recording ones, and drives
 * modal windows and the folder chooser through real mouse and key events. Each capture object
 * keeps the hook it displaced and puts it back when destroyed, so nested captures of one kind must
 * end in reverse order. Modal windows are handled from timers: the action is queued first, then
 * the test opens the window, whose event loop runs the action. The chooser functions wait on
 * conditions because its folders are listed in the background.
 */
#include "GuiTestSupport.h"

#include "common/Paths.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qs::test {

MessageCapture::MessageCapture()
{
    m_previous = ui::setMessageSink([this](const ui::Message& message) { m_messages.push_back(message); });
    // The answer is read when a question comes, so answerWith also affects a capture that is
    // already installed.
    m_previousAnswers = ui::setAnswerSource([this](const ui::Message&) { return m_answer; });
}

MessageCapture::~MessageCapture()
{
    ui::setAnswerSource(std::move(m_previousAnswers));
    ui::setMessageSink(std::move(m_previous));
}

// m_said is declared before m_previous, so it already exists when the sink that appends to it is
// installed.
StatusCapture::StatusCapture()
    : m_previous(ui::setStatusSink([this](const QString& text) { m_said.push_back(text); }))
{
}

StatusCapture::~StatusCapture()
{
    ui::setStatusSink(std::move(m_previous));
}

std::vector<QString> MessageCapture::texts() const
{
    std::vector<QString> result;
    for (const ui::Message& message : m_messages)
        result.push_back(message.text);
    return result;
}

PromptCapture::PromptCapture(ui::PromptAnswerer answerer)
    : m_answerer(std::move(answerer))
{
    // The prompt is recorded before it is answered, so cancelled prompts are kept too. m_answerer
    // is looked up at each prompt, which lets the answer functions change it without installing
    // the hook again.
    m_previous = ui::setPromptAnswerer([this](const ui::Prompt& prompt) -> std::optional<ui::PromptAnswer> {
        m_prompts.push_back(prompt);
        return m_answerer ? m_answerer(prompt) : std::nullopt;
    });
}

PromptCapture::~PromptCapture()
{
    ui::setPromptAnswerer(std::move(m_previous));
}

void PromptCapture::answerPath(const std::string& path)
{
    m_answerer = [path](const ui::Prompt&) {
        return path.empty() ? std::nullopt : std::optional<ui::PromptAnswer>(ui::PromptAnswer { path, 0, {} });
    };
}

void PromptCapture::answerPaths(const std::vector<std::string>& paths)
{
    m_answerer = [paths](const ui::Prompt&) {
        return paths.empty() ? std::nullopt : std::optional<ui::PromptAnswer>(ui::PromptAnswer { {}, 0, paths });
    };
}

void PromptCapture::answerNumber(std::optional<int> number)
{
    // The test is for presence, not value: 0 is an answer, only an absent number cancels.
    m_answerer = [number](const ui::Prompt&) {
        return number ? std::optional<ui::PromptAnswer>(ui::PromptAnswer { {}, *number, {} }) : std::nullopt;
    };
}

namespace {

void closeForcibly(QWidget& modal)
{
    ADD_FAILURE() << "a modal window was left open: " << modal.objectName().toStdString();
    // The New project dialog only closes once Cancel has allowed it.
    if (auto* cancel = modal.findChild<QPushButton*>(QStringLiteral("bitbtn2")))
        QTest::mouseClick(cancel, Qt::LeftButton);
    // Last resort, so that the test goes on to report its failure.
    if (auto* dialog = qobject_cast<QDialog*>(&modal); dialog != nullptr && dialog->isVisible())
        dialog->reject();
}

// Looks once per call and, finding nothing, queues the next look 10 ms later. Starting from 200
// tries that gives 201 looks over at least 2 seconds before the test fails.
void waitForModal(const std::function<void(QWidget&)>& action, int triesLeft)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        if (triesLeft == 0) {
            ADD_FAILURE() << "no modal window was shown";
            return;
        }
        // A timer rather than a loop, since control must return to the event loop for the window
        // to appear.
        QTimer::singleShot(10, [action, triesLeft] { waitForModal(action, triesLeft - 1); });
        return;
    }
    action(*modal);
    // The action may have closed or even deleted the window, so the pointer is compared before it
    // is used.
    if (QApplication::activeModalWidget() == modal && modal->isVisible())
        closeForcibly(*modal);
}

} // namespace

class PaintedTexts::Filter : public QObject {
public:
    explicit Filter(QStringList& texts)
        : m_texts(texts)
    {
    }

protected:
    // Runs before the label handles the event, so it records the text about to be painted.
    // Returning false lets the painting go ahead. The cast relies on the filter being installed on
    // a QLabel only.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_texts << static_cast<QLabel*>(watched)->text();
        return false;
    }

private:
    QStringList& m_texts;
};

// m_texts is declared after m_filter and is not yet constructed here, so the Filter constructor
// may bind the reference but not use the list.
PaintedTexts::PaintedTexts(QLabel& label)
    : m_label(label)
    , m_filter(std::make_unique<Filter>(m_texts))
{
    m_label.installEventFilter(m_filter.get());
}

// The label must outlive this object, which still calls it here.
PaintedTexts::~PaintedTexts()
{
    m_label.removeEventFilter(m_filter.get());
}

void whenModal(std::function<void(QWidget&)> action)
{
    QTimer::singleShot(0, [action = std::move(action)] { waitForModal(action, 200); });
}

QTreeView& folderTree(QWidget& chooser)
{
    return *chooser.findChild<QTreeView*>(QStringLiteral("folderTree"));
}

QWidget& chooserButton(QWidget& chooser, bool ok)
{
    return *chooser.findChild<QDialogButtonBox*>()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
}

QStringList topFolders(QWidget& chooser, int listed)
{
    QTreeView& view = folderTree(chooser);
    auto* files = chooser.findChild<QFileSystemModel*>();
    auto* shown = qobject_cast<QAbstractProxyModel*>(view.model());
    // Persistent, because rows can be inserted or moved while the wait below runs the event loop.
    // The wait counts rows of the source model, which include those the proxy hides.
    const QPersistentModelIndex topFile = shown->mapToSource(view.rootIndex());
    // The file system is listed in the background.
    EXPECT_TRUE(QTest::qWaitFor([&] { return files->rowCount(topFile) >= listed; }));
    const QModelIndex top = view.rootIndex(); // the tree may have been re-sorted meanwhile
    QStringList names;
    for (int row = 0; row < view.model()->rowCount(top); ++row)
        names << view.model()->index(row, 0, top).data().toString();
    return names;
}

namespace {

QModelIndex childNamed(const QAbstractItemModel& model, const QModelIndex& parent, const QString& name)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        if (child.data().toString() == name)
            return child;
    }
    return {};
}

} // namespace

// For "Area/Plant1" the top item is opened and Area found in it, then Area is opened and Plant1
// found. The last folder is returned without being opened itself.
QModelIndex revealFolder(QWidget& chooser, const QString& path)
{
    QTreeView& view = folderTree(chooser);
    const QAbstractItemModel& model = *view.model();
    QPersistentModelIndex item;
    if (!QTest::qWaitFor([&] { return (item = model.index(0, 0, view.rootIndex())).isValid(); }))
        return {};
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A folder already open is left alone: Right would not open it and could move the current
        // item into it.
        if (!view.isExpanded(item)) {
            clickItem(view, item);
            QTest::keyClick(&view, Qt::Key_Right);
            EXPECT_TRUE(view.isExpanded(item));
        }
        // The wait overwrites item at every try, with an invalid index while the name is missing,
        // so the parent needs its own copy.
        const QPersistentModelIndex parent = item;
        if (!QTest::qWaitFor([&] { return (item = childNamed(model, parent, name)).isValid(); }))
            return {};
    }
    return item;
}

void clickItem(QTreeView& view, const QModelIndex& index)
{
    const QRect place = view.visualRect(index);
    // Nothing is scrolled here, so an item outside the visible part fails the test. The assertion
    // leaves only this function; the caller carries on.
    ASSERT_TRUE(view.viewport()->rect().contains(place.center())) << index.data().toString().toStdString();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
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
    // Directory iteration has no defined order. The sort compares bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace qs::test
