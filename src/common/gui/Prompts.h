#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

// Every modal prompt of the windows goes through here, beside the messages
// (Messages.h), so that a test can answer it without a window.
namespace qs::ui {

// One prompt as the user would meet it.
struct Prompt {
    enum class Kind {
        Folder, // a folder below a root (askFolder)
        Number, // a whole number in a range (askNumber)
        SaveFile, // a file to write (askSaveFile)
        OpenFiles, // existing files to read, one or more (askOpenFiles)
        OpenFile, // one existing file to read (askOpenFile)
        OpenFolder, // any existing folder (askOpenFolder)
    };
    Kind kind = Kind::Folder;
    QString title;
    QString text; // Number: the question
    // Folder: the root; SaveFile: the path offered; OpenFiles, OpenFile, OpenFolder: the
    // folder shown first (bytes, as the file system has them)
    std::string path;
    std::string folder; // Folder: the folder preselected, empty for none
    int number = 0; // Number: the value offered
    int lowest = 0; // Number: the range
    int highest = 0;
};

// What the user chose: the path (Folder, SaveFile, OpenFile, OpenFolder), the paths
// (OpenFiles) or the number.
struct PromptAnswer {
    std::string path;
    int number = 0;
    std::vector<std::string> paths {};
};

// While an answerer is set, every prompt goes to it instead of a modal
// window; nothing stands for Cancel. Installs `answerer` (an empty one
// restores the windows) and returns the one it replaces.
using PromptAnswerer = std::function<std::optional<PromptAnswer>(const Prompt&)>;
PromptAnswerer setPromptAnswerer(PromptAnswerer answerer);

// The folder chooser: `offered` is preselected when it names an existing
// folder; the user can choose only `root` or a folder below it, unless `root`
// does not exist. The chosen folder's full path; nothing when the user
// cancels.
std::optional<std::string> askFolder(
    QWidget* parent, const QString& title, const std::string& root, const std::string& offered);

// A whole number from `lowest` to `highest`, `offered` first; nothing when
// the user cancels.
std::optional<int> askNumber(
    QWidget* parent, const QString& title, const QString& text, int offered, int lowest, int highest);

// A file to write, offering `offered`; `filter` names the kinds of file
// ("CSV files (*.csv)") and `suffix` is added to a name typed without one.
// Nothing when the user cancels.
std::optional<std::string> askSaveFile(
    QWidget* parent, const QString& title, const std::string& offered, const QString& filter, const QString& suffix);

// Existing files to read, one or more, starting in `folder`; `filter` names
// the kinds of file. Empty when the user cancels.
std::vector<std::string> askOpenFiles(
    QWidget* parent, const QString& title, const std::string& folder, const QString& filter);

// One existing file to read, starting in `folder`; `filter` names the kinds
// of file. Nothing when the user cancels.
std::optional<std::string> askOpenFile(
    QWidget* parent, const QString& title, const std::string& folder, const QString& filter);

// Any existing folder, starting in `folder`; nothing when the user cancels.
std::optional<std::string> askOpenFolder(QWidget* parent, const QString& title, const std::string& folder);

} // namespace qs::ui
