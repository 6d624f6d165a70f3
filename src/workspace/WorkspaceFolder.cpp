/*
 * Finds the folder for the run's workspace and makes it exist. The facts about the process are
 * collected first, then the choice is worked out from those facts and a writability test passed
 * in, so it can be tried with made-up inputs. Folders are created only in the last step. A failed
 * choice is carried on as a source of None with its error, which the last step hands back, so a
 * caller may check for failure there alone.
 */
#include "workspace/WorkspaceFolder.h"

#include "AppInfo.h"

#include "common/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qs {
namespace {

bool liesBelowUsr(const std::string& folder)
{
    // The slash in the second test keeps a sibling such as "/usrdata" out while "/usr/local/bin"
    // matches; rfind from position 0 compares the start of the string only.
    return folder == "/usr" || folder.rfind("/usr/", 0) == 0;
}

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    // A variable that is set but empty comes back as an empty string, not as nothing, so callers
    // must treat that case themselves.
    return std::string(value);
}

std::optional<std::string> passwordDatabaseHome()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // A return of 0 with `found` still null means the user has no entry. The strings of the entry
    // point into `buffer`, so the folder is copied before the buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr
        || found->pw_dir == nullptr)
        return std::nullopt;
    return std::string(found->pw_dir);
}

std::string readProgramPath()
{
    // Read as bytes: the kernel's name of the program file, whatever its
    // encoding, and unaffected by how the program was started.
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink neither ends the text with a null nor reports that it cut it. A length equal to
        // the buffer's, say 4096 of 4096, may be a cut path, so the read is repeated with twice
        // the room.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

WorkspaceFolderChoice chooseWorkspaceFolder(const WorkspaceFolderInputs& inputs, const WritableTest& isWritable)
{
    WorkspaceFolderChoice choice;
    // Filled in before any return, so the program folder is also known when an explicit folder is
    // taken or the choice fails.
    if (isAbsolutePath(inputs.programPath))
        choice.programFolder = parentFolder(inputs.programPath);

    if (inputs.explicitFolder) {
        const std::string folder = withoutTrailingSeparators(*inputs.explicitFolder);
        // An explicit folder that is refused ends the choice with an error; it does not fall back
        // to another folder that the user did not ask for.
        if (!isAbsolutePath(*inputs.explicitFolder) || folder.empty()) {
            choice.error
                = "The workspace folder must be an absolute path below the root, not " + quoted(*inputs.explicitFolder);
            return choice;
        }
        choice.source = WorkspaceFolderChoice::Source::Explicit;
        choice.appFolder = folder;
        return choice;
    }

    // An empty program folder is the root (or an unknown path): never a workspace.
    if (!choice.programFolder.empty() && !inputs.installed && !liesBelowUsr(choice.programFolder)
        && isWritable(choice.programFolder)) {
        choice.source = WorkspaceFolderChoice::Source::ProgramFolder;
        choice.appFolder = choice.programFolder;
        return choice;
    }

    // As the XDG base directory rules say, a relative path in these variables
    // is ignored like an unset one.
    std::optional<std::string> dataHome;
    if (inputs.xdgDataHome && isAbsolutePath(*inputs.xdgDataHome))
        dataHome = withoutTrailingSeparators(*inputs.xdgDataHome);
    else if (inputs.home && isAbsolutePath(*inputs.home))
        dataHome = withoutTrailingSeparators(*inputs.home) + "/.local/share";
    if (dataHome) {
        choice.source = WorkspaceFolderChoice::Source::DataFolder;
        choice.appFolder = joinPath(*dataHome, kDataFolderName);
        return choice;
    }

    choice.error = "No folder for the workspace: the program folder "
        + (choice.programFolder.empty() ? std::string("is unknown") : quoted(choice.programFolder) + " cannot be used")
        + ", and neither XDG_DATA_HOME nor HOME names an absolute folder. Start the program with --workspace DIR.";
    return choice;
}

bool isInstalledProgram(const std::string& programPath)
{
    if (!isAbsolutePath(programPath))
        return false;
    const std::string folder = parentFolder(programPath);
    // A folder called bin is not enough: for "/opt/x/bin/prog" the desktop entry must also exist
    // in "/opt/x/share/applications".
    if (lastName(folder) != "bin" || folder.find(kPathSeparator) == std::string::npos)
        return false;
    return fileExists(parentFolder(folder) + "/share/applications/" + app::kAppId + ".desktop");
}

bool isWritableFolder(const std::string& folder)
{
    // access judges by the real user ID, and also fails for a folder that does not exist.
    return ::access(folder.c_str(), W_OK) == 0;
}

WorkspaceFolderInputs currentWorkspaceFolderInputs(std::optional<std::string> explicitFolder)
{
    WorkspaceFolderInputs inputs;
    inputs.programPath = readProgramPath();
    inputs.installed = isInstalledProgram(inputs.programPath);
    inputs.explicitFolder = std::move(explicitFolder);
    inputs.xdgDataHome = environmentValue("XDG_DATA_HOME");
    inputs.home = environmentValue("HOME");
    // An empty HOME counts as unset here. A relative one is kept, and is later ignored by
    // chooseWorkspaceFolder without the password database being asked.
    if (!inputs.home || inputs.home->empty())
        inputs.home = passwordDatabaseHome();
    return inputs;
}

ErrorText prepareWorkspaceFolder(const WorkspaceFolderChoice& choice)
{
    switch (choice.source) {
    case WorkspaceFolderChoice::Source::None:
        // The fallback text keeps a choice that was never filled in from passing as success, since
        // an empty ErrorText means no error.
        return choice.error ? choice.error : ErrorText("No folder for the workspace");
    case WorkspaceFolderChoice::Source::ProgramFolder:
        return std::nullopt;
    case WorkspaceFolderChoice::Source::DataFolder:
        return createFolders(choice.appFolder, 0700);
    case WorkspaceFolderChoice::Source::Explicit:
        return createFolders(choice.appFolder, 0777);
    }
    return std::nullopt;
}

} // namespace qs
