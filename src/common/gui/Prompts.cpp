/*
 * Asks for folders, files and numbers in modal dialogs, or takes the answer from an installed
 * answerer instead. Each ask function first describes itself as a Prompt to answeredByTest, and
 * makes a dialog only when that returns false. Both ways end in the same kind of result, with
 * Cancel as nothing or an empty list. The answerer sits in one slot shared by the whole process
 * and has no lock, so it must be installed before the prompt it is to answer.
 */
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
    // Made on the first call, so its use does not depend on the order in which other statics are
    // initialised.
    static PromptAnswerer answerer;
    return answerer;
}

// While a test answers the prompts: its answer (nothing for Cancel) goes to
// `answer`, and the result is true.
bool answeredByTest(const Prompt& prompt, std::optional<PromptAnswer>& answer)
{
    const PromptAnswerer& answerer = answererSlot();
    // An empty std::function tests false, which sends the caller on to its dialog.
    if (!answerer)
        return false;
    answer = answerer(prompt);
    // True even when `answer` holds nothing: that is a Cancel, and the caller must not open a
    // dialog for it.
    return true;
}

} // namespace

PromptAnswerer setPromptAnswerer(PromptAnswerer answerer)
{
    // Handing back the old answerer lets a caller restore it later, so replacements can nest.
    return std::exchange(answererSlot(), std::move(answerer));
}

std::optional<std::string> askFolder(
    QWidget* parent, const QString& title, const std::string& root, const std::string& offered)
{
    // Checked before the two ways part, so an answerer sees the same preselection as the dialog:
    // empty when the offered folder does not exist.
    const std::string folder = folderExists(offered) ? offered : std::string();
    std::string chosen;
    if (std::optional<PromptAnswer> answer;
        answeredByTest({ Prompt::Kind::Folder, title, {}, root, folder, 0, 0, 0 }, answer)) {
        if (!answer)
            return std::nullopt;
        chosen = answer->path;
    } else {
        FolderChooserDialog dialog(title, root, folder, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        chosen = dialog.selectedFolder();
    }
    // An empty path counts as Cancel, whether it came from the answerer or from the dialog.
    if (chosen.empty())
        return std::nullopt;
    return chosen;
}

std::optional<int> askNumber(
    QWidget* parent, const QString& title, const QString& text, int offered, int lowest, int highest)
{
    if (std::optional<PromptAnswer> answer;
        answeredByTest({ Prompt::Kind::Number, title, text, {}, {}, offered, lowest, highest }, answer))
        return answer ? std::optional<int>(answer->number) : std::nullopt;
    bool accepted = false;
    // A `highest` below `lowest` is raised to it, so 1 and 0 give the range 1 to 1. The step is 1.
    const int chosen
        = QInputDialog::getInt(parent, title, text, offered, lowest, std::max(highest, lowest), 1, &accepted);
    // The number returned after Cancel looks like any other, so only `accepted` tells the two
    // apart.
    return accepted ? std::optional<int>(chosen) : std::nullopt;
}

std::optional<std::string> askSaveFile(
    QWidget* parent, const QString& title, const std::string& offered, const QString& filter, const QString& suffix)
{
    // `filter` and `suffix` are not part of the Prompt, so an answerer's path is returned as it
    // stands, with no suffix added.
    if (std::optional<PromptAnswer> answer;
        answeredByTest({ Prompt::Kind::SaveFile, title, {}, offered, {}, 0, 0, 0 }, answer))
        return answer && !answer->path.empty() ? std::optional<std::string>(answer->path) : std::nullopt;
    QFileDialog dialog(parent, title, qPath(offered), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return corePath(dialog.selectedFiles().constFirst());
}

std::vector<std::string> askOpenFiles(
    QWidget* parent, const QString& title, const std::string& folder, const QString& filter)
{
    if (std::optional<PromptAnswer> answer;
        answeredByTest({ Prompt::Kind::OpenFiles, title, {}, folder, {}, 0, 0, 0 }, answer))
        return answer ? answer->paths : std::vector<std::string> {};
    QFileDialog dialog(parent, title, qPath(folder), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // This mode lets the user pick several files; askOpenFile uses ExistingFile, which allows one.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    std::vector<std::string> chosen;
    if (dialog.exec() == QDialog::Accepted) {
        for (const QString& file : dialog.selectedFiles())
            chosen.push_back(corePath(file));
    }
    return chosen;
}

std::optional<std::string> askOpenFile(
    QWidget* parent, const QString& title, const std::string& folder, const QString& filter)
{
    if (std::optional<PromptAnswer> answer;
        answeredByTest({ Prompt::Kind::OpenFile, title, {}, folder, {}, 0, 0, 0 }, answer))
        return answer && !answer->path.empty() ? std::optional<std::string>(answer->path) : std::nullopt;
    QFileDialog dialog(parent, title, qPath(folder), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return corePath(dialog.selectedFiles().constFirst());
}

std::optional<std::string> askOpenFolder(QWidget* parent, const QString& title, const std::string& folder)
{
    if (std::optional<PromptAnswer> answer;
        answeredByTest({ Prompt::Kind::OpenFolder, title, {}, folder, {}, 0, 0, 0 }, answer))
        return answer && !answer->path.empty() ? std::optional<std::string>(answer->path) : std::nullopt;
    QFileDialog dialog(parent, title, qPath(folder));
    dialog.setFileMode(QFileDialog::Directory);
    // Qt heeds this option only in Directory mode, set just above.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return corePath(dialog.selectedFiles().constFirst());
}

} // namespace qs::ui
