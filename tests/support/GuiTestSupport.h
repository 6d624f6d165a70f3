#pragma once

#include "common/gui/Messages.h"
#include "common/gui/Prompts.h"
#include "common/gui/StatusLine.h"
#include "workspace/Workspace.h"

#include "TempDir.h" // writeFile, readFile

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <ostream>

class QLabel;
class QTreeView;
class QWidget;

// Lets test failures show texts readably.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qs::test {

// Collects every message shown while it lives, instead of a modal box.
// Questions are collected too and get the answer set by answerWith (at first
// GoBack, the question box's default).
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<ui::Message>& messages() const { return m_messages; }
    std::vector<QString> texts() const;
    void clear() { m_messages.clear(); }
    void answerWith(ui::Answer answer) { m_answer = answer; }

private:
    std::vector<ui::Message> m_messages;
    ui::Answer m_answer = ui::Answer::GoBack;
    ui::MessageSink m_previous;
    ui::AnswerSource m_previousAnswers;
};

// Collects every word said on the status line while it lives.
class StatusCapture {
public:
    StatusCapture();
    ~StatusCapture();
    StatusCapture(const StatusCapture&) = delete;
    StatusCapture& operator=(const StatusCapture&) = delete;

    const std::vector<QString>& said() const { return m_said; }
    QString last() const { return m_said.empty() ? QString() : m_said.back(); }

private:
    std::vector<QString> m_said;
    ui::StatusSink m_previous;
};

// Answers every prompt (folder, number, file to save) while it lives,
// instead of a modal window, and keeps what was asked. The answerer decides;
// without one every prompt is cancelled.
class PromptCapture {
public:
    explicit PromptCapture(ui::PromptAnswerer answerer = {});
    ~PromptCapture();
    PromptCapture(const PromptCapture&) = delete;
    PromptCapture& operator=(const PromptCapture&) = delete;

    const std::vector<ui::Prompt>& prompts() const { return m_prompts; }
    void answerWith(ui::PromptAnswerer answerer) { m_answerer = std::move(answerer); }
    // Answers a folder or file prompt with `path`, and cancels when it is empty.
    void answerPath(const std::string& path);
    // Answers a prompt for files to open with `paths`, and cancels when there are none.
    void answerPaths(const std::vector<std::string>& paths);
    // Answers a number prompt with `number`, and cancels when there is none.
    void answerNumber(std::optional<int> number);

private:
    std::vector<ui::Prompt> m_prompts;
    ui::PromptAnswerer m_answerer;
    ui::PromptAnswerer m_previous;
};

// Runs `action` on the modal window as soon as one is shown, from inside its
// event loop. If the action leaves it open, it is closed anyway (and the test
// fails) so that a broken test cannot hang.
void whenModal(std::function<void(QWidget&)> action);

// Keeps the text a label showed each time it was painted, while it lives:
// what the user saw, not only what the label holds.
class PaintedTexts {
public:
    explicit PaintedTexts(QLabel& label);
    ~PaintedTexts();
    PaintedTexts(const PaintedTexts&) = delete;
    PaintedTexts& operator=(const PaintedTexts&) = delete;

    const QStringList& texts() const { return m_texts; }

private:
    class Filter;
    QLabel& m_label;
    std::unique_ptr<Filter> m_filter;
    QStringList m_texts;
};

// Every field, for comparing a workspace before and after.
inline auto fields(const Workspace& w)
{
    return std::tie(w.AppFolder, w.MasterFolder, w.ProjectsFolder, w.ProjectName, w.ProjectFolder, w.ParGenFile,
        w.DNetFile, w.DefOffsetFile, w.LastIpAddress);
}

// The folder chooser's tree of folders and its OK and Cancel buttons.
QTreeView& folderTree(QWidget& chooser);
QWidget& chooserButton(QWidget& chooser, bool ok);
// The names the folder chooser shows at the top of its tree, once the file
// system has listed at least `listed` folders there (so that a sibling of the
// root would have had its chance to show).
QStringList topFolders(QWidget& chooser, int listed);
// The item of the folder chooser at `path` below its top item ("Area/Plant1";
// empty for the top item itself), opened up the way the user does it: each
// folder on the way is clicked and opened with the Right key. Invalid when
// the folder does not show up.
QModelIndex revealFolder(QWidget& chooser, const QString& path);
// Clicks an item of a tree with the left mouse button.
void clickItem(QTreeView& view, const QModelIndex& index);

std::string join(const std::string& folder, const std::string& name);
void makeFolder(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> listFolder(const std::string& path);

} // namespace qs::test
