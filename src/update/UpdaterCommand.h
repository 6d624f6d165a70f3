#pragma once

#include "common/Error.h"
#include "common/Expected.h"
#include "update/IpAddress.h"

#include <string>
#include <vector>

namespace qs {

struct Workspace;

inline constexpr const char* kUpdaterFileName = "TCP_20418_Update.exe";
inline constexpr const char* kFirmwareFileName = "sim20418.sim";
// The port the updater reaches the gateway on.
inline constexpr const char* kUpdaterPort = "2007";
// A Windows updater runs through Wine's loader, from this Debian package.
inline constexpr const char* kWineProgramName = "wine";
inline constexpr const char* kWineDebianPackage = "wine";

// What the updater is asked to do; each choice is one word of its arguments.
struct UpdateOptions {
    bool firmware = true; // "FW", else "NO"
    bool readFirmware = true; // "FR", else "NO"
    bool project = true; // "PW", else "NO"
    bool readProject = true; // "PR", else "NO"
};

// The four option words, in argument order.
std::vector<std::string> optionWords(const UpdateOptions& options);

// The program to launch and its argument vector.
struct UpdaterCommand {
    std::string program;
    std::vector<std::string> arguments;
};

// The folders the updater is looked for in, in this order and without
// repeats: the workspace folder, where the user can put it whether the copy
// was installed or not, then the folder that holds the program.
std::vector<std::string> updaterFolders(const Workspace& workspace);

// The first updater file that exists in those folders; else the error names
// every folder looked in and where to put the file.
Expected<std::string> findUpdater(const Workspace& workspace);

// The firmware file of the workspace, MASTER/sim20418.sim.
std::string firmwareFilePath(const Workspace& workspace);

// "Firmware" and "Read Firmware when finish" hand the updater the firmware
// file; with either checked a missing file, or a path that holds anything but
// a regular file (a folder, a named pipe), is refused, naming the file, what
// stands there and where the file belongs.
ErrorText checkFirmwareFile(const Workspace& workspace, const UpdateOptions& options);

// A Windows executable: the file starts with "MZ".
bool isWindowsProgram(const std::string& path);

// The path in the form a Windows program under Wine opens, as `winepath -w`
// gives it: on Wine's Z: drive, which is the Unix root, with backslashes.
// Empty when a name on the way is one that a Windows program cannot open
// under Wine (isWindowsOpenableName).
std::string wineDrivePath(const std::string& unixPath);

// The arguments the updater takes, each one argument whatever it holds: the
// joined address, the port, the four option words, the firmware path and the
// image path. No shell ever reads them, so a blank or a quote cannot add or
// change an argument.
std::vector<std::string> updaterArguments(const IpAddressParts& address, const UpdateOptions& options,
    const std::string& firmwarePath, const std::string& imagePath);

// The command that runs the updater found by findUpdater with the workspace's
// firmware and the project's image, once the firmware check passes:
// - a Windows program (the updater's own file format, whatever its name) runs
//   as `wine <updater> <arguments>`, with both paths in Wine's form; without
//   wine in `searchPath` ($PATH) the error says that the updater is a
//   Windows program and which Debian package brings Wine, and a path that
//   Wine cannot hand over is refused, naming it;
// - anything else (a native program, a script with its run bit) is launched
//   directly.
// The error says why nothing can be launched.
Expected<UpdaterCommand> updaterCommand(const Workspace& workspace, const IpAddressParts& address,
    const UpdateOptions& options, const std::string& searchPath);

// $PATH of this process.
std::string currentSearchPath();

} // namespace qs
