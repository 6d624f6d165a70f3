#include "common/gui/Prompts.h"

#include "common/Paths.h"
#include "common/gui/FolderChooserDialog.h"
#include "common/gui/Text.h"

#include <QFileDialog>
#include <QInputDialog>

#include <algorithm>
#include <utility>

namespace qs::ui {
namespace {

PromptAnswerer& answererSlot()
{
    static PromptAnswerer answerer;
    return answerer;
}

} // namespace

PromptAnswerer setPromptAnswerer(PromptAnswerer answerer)
{
    return std::exchange(answererSlot(), std::move(answerer));
}

bool askFolder(QWidget* parent, const QString& title, const std::string& root, std::string& folder)
{
    if (!folderExists(folder))
        folder.clear();
    std::string chosen;
    if (const PromptAnswerer& answerer = answererSlot()) {
        Prompt prompt;
        prompt.kind = Prompt::Kind::Folder;
        prompt.title = title;
        prompt.path = root;
        prompt.folder = folder;
        const std::optional<PromptAnswer> answer = answerer(prompt);
        if (!answer)
            return false;
        chosen = answer->path;
    } else {
        FolderChooserDialog dialog(title, root, folder, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        chosen = dialog.selectedFolder();
    }
    if (chosen.empty())
        return false;
    folder = chosen;
    return true;
}

std::optional<int> askNumber(
    QWidget* parent, const QString& title, const QString& text, int offered, int lowest, int highest)
{
    if (const PromptAnswerer& answerer = answererSlot()) {
        Prompt prompt;
        prompt.kind = Prompt::Kind::Number;
        prompt.title = title;
        prompt.text = text;
        prompt.number = offered;
        prompt.lowest = lowest;
        prompt.highest = highest;
        const std::optional<PromptAnswer> answer = answerer(prompt);
        return answer ? std::optional<int>(answer->number) : std::nullopt;
    }
    bool accepted = false;
    const int chosen
        = QInputDialog::getInt(parent, title, text, offered, lowest, std::max(highest, lowest), 1, &accepted);
    return accepted ? std::optional<int>(chosen) : std::nullopt;
}

std::optional<std::string> askSaveFile(
    QWidget* parent, const QString& title, const std::string& offered, const QString& filter, const QString& suffix)
{
    if (const PromptAnswerer& answerer = answererSlot()) {
        Prompt prompt;
        prompt.kind = Prompt::Kind::SaveFile;
        prompt.title = title;
        prompt.path = offered;
        const std::optional<PromptAnswer> answer = answerer(prompt);
        if (!answer || answer->path.empty())
            return std::nullopt;
        return answer->path;
    }
    QFileDialog dialog(parent, title, qPath(offered), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return corePath(dialog.selectedFiles().constFirst());
}

} // namespace qs::ui
