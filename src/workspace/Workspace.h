#pragma once

#include "common/Error.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qs {

inline constexpr const char* kPreferencesFileName = "Strandel_QS20418.ini";
inline constexpr const char* kMasterFolderName = "MASTER";
inline constexpr const char* kProjectsFolderName = "PROJECTS";
// The device catalogue (eds/Catalogue.h), made by the first import.
inline constexpr const char* kEdsFolderName = "EDS";

inline constexpr const char* kMsgDestinationNotValid = "directory destination not valid";
inline constexpr const char* kMsgNameNotValid = "Name project not valid";
inline constexpr const char* kMsgFolderExists = "Name project not valid because directory already exists";
inline constexpr const char* kMsgProjectNotValid = "Project not valid";
inline constexpr const char* kOpenProjectTitle = "Select directory of project";

// What the New project dialog's OK leads to: the plain messages to show, in
// order, and whether the dialog may close (true exactly when the project was
// created and made current).
struct NewProjectOutcome {
    std::vector<std::string> messages;
    bool mayClose = false;
};

// The modal folder chooser: `offered` is the folder to preselect (empty for
// none); the chosen folder's full path when the user accepts, nothing on
// cancel.
using FolderChooser = std::function<std::optional<std::string>(
    const std::string& title, const std::string& root, const std::string& offered)>;

// The folders, project file paths and values of the current run. Every other
// part takes its paths from here.
struct Workspace {
    // The folder that holds MASTER, PROJECTS and the preferences file: the
    // program folder for a copy run from a folder, the user's data folder for
    // an installed copy, or the folder given with --workspace (WorkspaceFolder.h).
    std::string AppFolder;
    // The folder that holds the program file itself, where the external
    // updater is installed beside it. Equal to AppFolder unless the workspace
    // lies elsewhere; "" for a program in the root.
    std::string ProgramFolder;
    std::string MasterFolder;
    std::string ProjectsFolder;
    std::string EdsFolder;
    std::string ProjectName; // "", a name as typed ("Plant2"), or "/Area/Plant1"
    std::string ProjectFolder; // ProjectsFolder when no project is open
    std::string ParGenFile;
    std::string DNetFile;
    std::string DefOffsetFile;
    std::string LastIpAddress;

    // Fills every field at start-up from the workspace folder: creates
    // MASTER and PROJECTS when missing (failures are silent), then restores
    // the last project and address from the preferences file. ProgramFolder
    // becomes `appFolder` too, as for a copy run from its own folder.
    void initialize(const std::string& appFolder);
    // The same, for a workspace that lies apart from the program.
    void initialize(const std::string& appFolder, const std::string& programFolder);

    // Derives the three project file paths from ProjectFolder.
    void updateProjectFiles();

    std::string preferencesFilePath() const;

    // Writes the last project and address into the preferences file, leaving
    // its other content as it is. The error is "Unable to write to <path>".
    ErrorText savePreferences() const;

    // Steps 2 and 3 are refused ("Project not valid") exactly when this is false.
    bool passesProjectGate() const { return !ProjectFolder.empty(); }
    // Update Device needs a project of its own: with none open it would write
    // a bin folder into PROJECTS and send an image of nothing.
    bool isProjectOpen() const { return passesProjectGate() && ProjectFolder != ProjectsFolder; }

    // The New project dialog's OK: creates `destinationFolder`/`typedName`
    // with its bin folder and makes it the current project. A name that is
    // not one plain folder name is refused like an empty one, so no folder is
    // ever made outside the destination.
    NewProjectOutcome createProject(const std::string& destinationFolder, const std::string& typedName);

    // Open project: lets the user choose a folder below ProjectsFolder, then
    // derives ProjectName from ProjectFolder, accepted or not. A project's own
    // bin folder is refused, the current project staying: every window would
    // otherwise write project files inside it. The refusal's message.
    ErrorText openProject(const FolderChooser& chooseFolder);
};

// True for a name that makes exactly one new folder inside its parent and
// holds no control character.
bool isPlainFolderName(const std::string& name);

} // namespace qs
