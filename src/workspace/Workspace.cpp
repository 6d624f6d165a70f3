#include "workspace/Workspace.h"

#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "workspace/ProfileFile.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace qs {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLastProjectSection = "lastproj";
constexpr const char* kLastProjectKey = "projectname";
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kIpAddressKey = "IP_ADDRESS";

void createFolderQuietly(const std::string& path)
{
    ::mkdir(path.c_str(), 0777);
}

} // namespace

bool isPlainFolderName(const std::string& name)
{
    // Control characters (a pasted line break, say) would also break the
    // preferences line that remembers the project.
    const bool hasControlCharacter = std::any_of(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    // The name must read back unchanged from the preferences file: its
    // reader trims blanks and one pair of enclosing quotes.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const bool blankAtEnds = !name.empty() && (isBlank(name.front()) || isBlank(name.back()));
    const bool enclosedInQuotes
        = name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front();
    return !name.empty() && name != "." && name != ".." && name.find(kPathSeparator) == std::string::npos
        && !hasControlCharacter && !blankAtEnds && !enclosedInQuotes;
}

void Workspace::initialize(const std::string& appFolder)
{
    initialize(appFolder, appFolder);
}

void Workspace::initialize(const std::string& appFolder, const std::string& programFolder)
{
    AppFolder = withoutTrailingSeparators(appFolder);
    ProgramFolder = withoutTrailingSeparators(programFolder);

    MasterFolder = joinPath(AppFolder, kMasterFolderName);
    if (!folderExists(MasterFolder))
        createFolderQuietly(MasterFolder);
    ProjectsFolder = joinPath(AppFolder, kProjectsFolderName);
    if (!folderExists(ProjectsFolder))
        createFolderQuietly(ProjectsFolder);
    EdsFolder = joinPath(AppFolder, kEdsFolderName);

    ProjectName.clear();
    LastIpAddress.clear();
    ProfileFile preferences;
    if (!preferences.load(preferencesFilePath())) {
        ProjectName = preferences.value(kLastProjectSection, kLastProjectKey).value_or("");
        LastIpAddress = preferences.value(kSettingsSection, kIpAddressKey).value_or("");
    }

    // The name is kept byte for byte: "\" is an ordinary character of a
    // folder name here, so the name restores the folder it was stored for,
    // or is written back unchanged.
    if (!ProjectName.empty() && ProjectName.front() != kPathSeparator)
        ProjectName.insert(ProjectName.begin(), kPathSeparator);

    // A restored name counts only when its folder lies below the projects
    // folder by name: a hand-edited preferences file must not lead the
    // dialogs to write elsewhere ("/../elsewhere"). This is the rule of the
    // Open project chooser too, which offers every folder below PROJECTS and
    // follows links there, so a project reached through a link inside
    // PROJECTS is restored as it was opened.
    const std::string restored = ProjectsFolder + ProjectName;
    if (!ProjectName.empty() && folderExists(restored) && liesBelow(restored, ProjectsFolder)) {
        ProjectFolder = restored;
        // A restored project is opened like a chosen one.
        removeStaleProjectTemporaries(ProjectFolder);
    } else {
        ProjectFolder = ProjectsFolder; // the name is kept and written back unchanged
    }
    updateProjectFiles();
}

void Workspace::updateProjectFiles()
{
    ParGenFile = parGenFilePath(ProjectFolder);
    DNetFile = dnetFilePath(ProjectFolder);
    DefOffsetFile = defOffsetFilePath(ProjectFolder);
}

std::string Workspace::preferencesFilePath() const
{
    return joinPath(AppFolder, kPreferencesFileName);
}

ErrorText Workspace::savePreferences() const
{
    const std::string path = preferencesFilePath();
    const std::string failure = "Unable to write to " + path;
    ProfileFile preferences;
    if (preferences.load(path))
        return failure; // editing a file we cannot read would wipe its other lines
    if (!preferences.setValue(kLastProjectSection, kLastProjectKey, ProjectName)
        || !preferences.setValue(kSettingsSection, kIpAddressKey, LastIpAddress) || preferences.save(path))
        return failure;
    return std::nullopt;
}

NewProjectOutcome Workspace::createProject(const std::string& destinationFolder, const std::string& typedName)
{
    NewProjectOutcome outcome;
    outcome.mayClose = true;
    if (destinationFolder.empty()) {
        outcome.messages.emplace_back(kMsgDestinationNotValid);
        outcome.mayClose = false;
    }
    if (!isPlainFolderName(typedName)) {
        outcome.messages.emplace_back(kMsgNameNotValid);
        outcome.mayClose = false;
    }
    if (!outcome.mayClose)
        return outcome;

    const std::string folder = joinPath(destinationFolder, typedName);
    if (folderExists(folder)) {
        outcome.messages.emplace_back(kMsgFolderExists);
        outcome.mayClose = false;
        return outcome;
    }
    if (::mkdir(folder.c_str(), 0777) != 0) {
        outcome.mayClose = false; // the file system refused the name: no message
        return outcome;
    }
    std::error_code ignored;
    fs::create_directories(imageFolderPath(folder), ignored);

    ProjectName = typedName;
    ProjectFolder = folder;
    updateProjectFiles();
    return outcome;
}

ErrorText Workspace::openProject(const FolderChooser& chooseFolder)
{
    std::string folder = ProjectFolder;
    if (!folderExists(folder))
        folder.clear();
    folder = chooseFolder(kOpenProjectTitle, ProjectsFolder, folder).value_or(folder);
    if (lastName(folder) == kImageFolderName) {
        const std::string project = parentFolder(folder);
        if (fileExists(parGenFilePath(project)) || fileExists(dnetFilePath(project))
            || fileExists(defOffsetFilePath(project)))
            return qs::quoted(folder) + " is the " + kImageFolderName + " folder of the project " + qs::quoted(project)
                + "; open the project's own folder.";
    }

    ProjectFolder = folder;
    ProjectName = folder.size() > ProjectsFolder.size() ? folder.substr(ProjectsFolder.size()) : std::string();
    updateProjectFiles();
    if (passesProjectGate())
        removeStaleProjectTemporaries(ProjectFolder);
    return std::nullopt;
}

} // namespace qs
