/*
 * Turns the workspace folders, the typed address and the four choices into the updater's program
 * path and argument list; nothing is launched here.
 */
#include "update/UpdaterCommand.h"

#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "workspace/Workspace.h"

namespace qs {

UpdaterCommand updaterCommand(const Workspace& workspace, const IpAddressParts& address, const UpdateOptions& options)
{
    // A choice left out still takes its place as "NO", so the later arguments keep their
    // positions.
    const auto word = [](bool chosen, const char* yes) { return std::string(chosen ? yes : "NO"); };
    return { joinPath(workspace.ProgramFolder, kUpdaterFileName),
        { joinIpAddress(address), kUpdaterPort, word(options.firmware, "FW"), word(options.readFirmware, "FR"),
            word(options.project, "PW"), word(options.readProject, "PR"),
            joinPath(workspace.MasterFolder, kFirmwareFileName), imageFilePath(workspace.ProjectFolder) } };
}

} // namespace qs
