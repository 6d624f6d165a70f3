#pragma once

#include "update/IpAddress.h"

#include <string>
#include <vector>

namespace qs {

struct Workspace;

inline constexpr const char* kUpdaterFileName = "TCP_20418_Update.exe";
inline constexpr const char* kFirmwareFileName = "sim20418.sim";
// The port the updater reaches the gateway on.
inline constexpr const char* kUpdaterPort = "2007";

// What the updater is asked to do; each choice is one word of its arguments.
struct UpdateOptions {
    bool firmware = true; // "FW", else "NO"
    bool readFirmware = true; // "FR", else "NO"
    bool project = true; // "PW", else "NO"
    bool readProject = true; // "PR", else "NO"
};

// The updater's program path and argument vector.
struct UpdaterCommand {
    std::string program;
    std::vector<std::string> arguments;
};

// The updater in the program folder, asked to bring the firmware from the
// MASTER folder and the current project's image to the gateway at `address`:
// the joined address, the port, the four option words, the firmware path and
// the image path. Each is one argument whatever it holds, so a blank or a
// quote typed into an address field cannot add or change an argument.
UpdaterCommand updaterCommand(const Workspace& workspace, const IpAddressParts& address, const UpdateOptions& options);

} // namespace qs
