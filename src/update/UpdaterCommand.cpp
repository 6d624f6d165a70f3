#include "update/UpdaterCommand.h"

#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "platform/RunAndWait.h"
#include "workspace/Workspace.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace qs {
namespace {

// The path as the Windows program opens it under Wine.
Expected<std::string> windowsFormOf(const std::string& unixPath)
{
    std::string windowsPath = wineDrivePath(unixPath);
    if (!windowsPath.empty())
        return windowsPath;
    return failure("Wine cannot hand " + quoted(unixPath) + " to the Windows updater: a Windows program cannot open "
        + kNamesWindowsCannotOpen + ". Rename that folder.");
}

} // namespace

std::vector<std::string> optionWords(const UpdateOptions& options)
{
    const auto word = [](bool chosen, const char* yes) { return std::string(chosen ? yes : "NO"); };
    return { word(options.firmware, "FW"), word(options.readFirmware, "FR"), word(options.project, "PW"),
        word(options.readProject, "PR") };
}

std::vector<std::string> updaterFolders(const Workspace& workspace)
{
    std::vector<std::string> folders = { workspace.AppFolder };
    if (workspace.ProgramFolder != workspace.AppFolder)
        folders.push_back(workspace.ProgramFolder);
    return folders;
}

Expected<std::string> findUpdater(const Workspace& workspace)
{
    const std::vector<std::string> folders = updaterFolders(workspace);
    for (const std::string& folder : folders) {
        std::string candidate = joinPath(folder, kUpdaterFileName);
        if (fileExists(candidate))
            return candidate;
    }
    std::string lookedIn = quoted(folders.front()) + " (the workspace folder)";
    if (folders.size() > 1)
        lookedIn += " or in " + quoted(folders.back()) + " (the program's folder)";
    return failure(std::string("The updater ") + kUpdaterFileName + " was not found in " + lookedIn + ". Put "
        + kUpdaterFileName + " into the workspace folder " + quoted(workspace.AppFolder) + ".");
}

namespace {

// What a path that is no regular file is, as a message names it.
const char* nonFileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

} // namespace

std::string firmwareFilePath(const Workspace& workspace)
{
    return joinPath(workspace.MasterFolder, kFirmwareFileName);
}

ErrorText checkFirmwareFile(const Workspace& workspace, const UpdateOptions& options)
{
    if (!options.firmware && !options.readFirmware)
        return std::nullopt;
    const std::string path = firmwareFilePath(workspace);
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0) {
        // The updater would block on a pipe or read a device without end.
        if (S_ISREG(info.st_mode))
            return std::nullopt;
        return "The firmware file " + quoted(path) + " is " + nonFileKind(info.st_mode)
            + "; \"Firmware\" and \"Read Firmware when finish\" need a regular file there. Put " + kFirmwareFileName
            + " into the folder " + quoted(workspace.MasterFolder)
            + ", or clear both boxes to update the project alone.";
    }
    return "The firmware file " + quoted(path)
        + " is missing; \"Firmware\" and \"Read Firmware when finish\" need it. Put " + kFirmwareFileName
        + " into the folder " + quoted(workspace.MasterFolder) + ", or clear both boxes to update the project alone.";
}

bool isWindowsProgram(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char magic[2] = {};
    return file.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

std::string wineDrivePath(const std::string& unixPath)
{
    if (unixPath.empty() || unixPath.front() != '/')
        return {};
    std::string windowsPath = "Z:";
    std::size_t start = 1;
    while (start <= unixPath.size()) {
        std::size_t end = unixPath.find('/', start);
        if (end == std::string::npos)
            end = unixPath.size();
        const std::string name = unixPath.substr(start, end - start);
        if (!name.empty()) { // a doubled separator names nothing
            if (!isWindowsOpenableName(name))
                return {};
            windowsPath += '\\';
            windowsPath += name;
        }
        start = end + 1;
    }
    if (windowsPath.size() == 2)
        windowsPath += '\\';
    return windowsPath;
}

std::vector<std::string> updaterArguments(const IpAddressParts& address, const UpdateOptions& options,
    const std::string& firmwarePath, const std::string& imagePath)
{
    std::vector<std::string> arguments = { joinIpAddress(address), kUpdaterPort };
    const std::vector<std::string> words = optionWords(options);
    arguments.insert(arguments.end(), words.begin(), words.end());
    arguments.push_back(firmwarePath);
    arguments.push_back(imagePath);
    return arguments;
}

Expected<UpdaterCommand> updaterCommand(const Workspace& workspace, const IpAddressParts& address,
    const UpdateOptions& options, const std::string& searchPath)
{
    const Expected<std::string> found = findUpdater(workspace);
    if (!found)
        return failure(found.error());
    const std::string& updater = *found;
    if (ErrorText error = checkFirmwareFile(workspace, options))
        return failure(*error);
    std::string firmware = firmwareFilePath(workspace);
    std::string image = imageFilePath(workspace.ProjectFolder);

    if (!isWindowsProgram(updater))
        return UpdaterCommand { updater, updaterArguments(address, options, firmware, image) };
    const std::string wine = findInSearchPath(kWineProgramName, searchPath);
    if (wine.empty())
        return failure("The updater " + quoted(updater)
            + " is a Windows program, and Wine, which runs it, was not found. " + "Install the Debian package "
            + kWineDebianPackage + " (sudo apt install " + kWineDebianPackage + ").");
    // Wine takes the updater's own path as it is, yet cannot start it from a
    // folder that a Windows program cannot name either.
    if (const Expected<std::string> windowsPath = windowsFormOf(updater); !windowsPath)
        return failure(windowsPath.error());
    for (std::string* path : { &firmware, &image }) {
        const Expected<std::string> windowsPath = windowsFormOf(*path);
        if (!windowsPath)
            return failure(windowsPath.error());
        *path = *windowsPath;
    }
    UpdaterCommand command { wine, { updater } };
    const std::vector<std::string> arguments = updaterArguments(address, options, firmware, image);
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    return command;
}

std::string currentSearchPath()
{
    const char* searchPath = std::getenv("PATH");
    return searchPath != nullptr ? searchPath : "";
}

} // namespace qs
