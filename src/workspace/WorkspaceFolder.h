#pragma once

#include "common/Error.h"

#include <functional>
#include <optional>
#include <string>

namespace qs {

// The folder below the user's data folder that holds the workspace of an
// installed copy.
inline constexpr const char* kDataFolderName = "qs20418";

// What the choice of the workspace folder depends on. All paths are bytes as
// the file system has them: a folder name that is not valid UTF-8 is kept as
// it is, never replaced or dropped.
struct WorkspaceFolderInputs {
    std::string programPath; // the program file's full path; empty when unknown
    // The program was installed: it lies in PREFIX/bin and the install put its
    // desktop entry in PREFIX/share/applications (a user's ~/.local, say).
    bool installed = false;
    std::optional<std::string> explicitFolder; // --workspace DIR, already made absolute
    std::optional<std::string> xdgDataHome; // $XDG_DATA_HOME
    std::optional<std::string> home; // $HOME (or the password database's home folder)
};

// Where the run keeps MASTER, PROJECTS and the preferences file, and why.
struct WorkspaceFolderChoice {
    enum class Source {
        None, // no folder could be found: `error` says why
        ProgramFolder, // the writable folder that holds the program, as a copy run from a folder has it
        DataFolder, // the user's data folder, for an installed copy
        Explicit, // --workspace DIR
    };
    Source source = Source::None;
    std::string programFolder; // the folder that holds the program; empty when its path is unknown
    std::string appFolder; // the workspace folder; empty exactly when source is None
    ErrorText error;
};

// Tells whether the current user may create files in a folder.
using WritableTest = std::function<bool(const std::string& folder)>;

// Chooses the workspace folder without touching the file system beyond
// `isWritable`:
//  1. --workspace DIR when given;
//  2. else the program folder when it is writable, was not installed, and
//     does not lie below /usr (that tree holds installed, read-only
//     programs, even where root could write to it);
//  3. else $XDG_DATA_HOME/qs20418 when XDG_DATA_HOME is an absolute path,
//     else $HOME/.local/share/qs20418 when HOME is an absolute path;
//  4. else none, with an error naming what is missing.
// No choice is ever the file system's root or a relative path.
WorkspaceFolderChoice chooseWorkspaceFolder(const WorkspaceFolderInputs& inputs, const WritableTest& isWritable);

// True for a program in PREFIX/bin with our desktop entry in
// PREFIX/share/applications.
bool isInstalledProgram(const std::string& programPath);

// access(2) with W_OK.
bool isWritableFolder(const std::string& folder);

// The inputs of this process: the program path read from /proc/self/exe as
// bytes, whether it was installed, the environment, and `explicitFolder` as
// given.
WorkspaceFolderInputs currentWorkspaceFolderInputs(std::optional<std::string> explicitFolder);

// Makes the chosen folder exist: the data folder and its missing parents are
// created with mode 0700 (only the user reads his projects); an explicit
// folder is created when missing. The program folder is used as it is.
ErrorText prepareWorkspaceFolder(const WorkspaceFolderChoice& choice);

} // namespace qs
