#pragma once

#include "common/Messages.h"
#include "workspace/Workspace.h"

#include "TempDir.h" // writeFile, readFile

#include <QString>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <ostream>

class QWidget;

// Lets test failures show texts readably.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qs::test {

// Collects every message shown while it lives, instead of a modal box.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<ui::Message>& messages() const { return m_messages; }
    std::vector<QString> texts() const;
    void clear() { m_messages.clear(); }

private:
    std::vector<ui::Message> m_messages;
    ui::MessageSink m_previous;
};

// Runs `action` on the modal window as soon as one is shown, from inside its
// event loop. If the action leaves it open, it is closed anyway (and the test
// fails) so that a broken test cannot hang.
void whenModal(std::function<void(QWidget&)> action);

// Every field, for comparing a workspace before and after.
inline auto fields(const Workspace& w)
{
    return std::tie(w.AppFolder, w.MasterFolder, w.ProjectsFolder, w.ProjectName, w.ProjectFolder, w.ParGenFile,
                    w.DNetFile, w.DefOffsetFile, w.LastIpAddress);
}

std::string join(const std::string& folder, const std::string& name);
void makeFolder(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> listFolder(const std::string& path);

} // namespace qs::test
