/*
 * Builds a table that pairs each project file with the function that writes it. A test goes
 * through the table, puts old content at the entry's path below a folder of its own, calls the
 * function with that folder and looks at the error and at what is left on disk.
 */
#pragma once

// Every writer of a file in a project, each given the project folder, for
// the tables of the write tests.
#include "common/ProjectFiles.h"
#include "dnet/SlaveList.h"
#include "image/ImageComposer.h"
#include "offsets/OffsetMap.h"
#include "settings/CommSettings.h"
#include "update/UpdateRun.h"

#include "ProjectBuilder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qs::test {

struct Writer {
    const char* name;
    std::string file; // below the folder the writer is given
    // Returns a set ErrorText when the write fails. The folder is passed at the call, so one table
    // serves many folders.
    std::function<ErrorText(const std::string& folder)> write;
};

inline std::vector<Writer> projectWriters()
{
    const std::string inBin = std::string(kImageFolderName) + "/";
    return {
        { "settings", kParGenFileName,
            [](const std::string& folder) { return saveCommSettings(parGenFilePath(folder), {}); } },
        { "slave list", kDNetFileName,
            [](const std::string& folder) {
                SlaveList list;
                list[0] = { "1", "2", "3", "Valve" };
                return saveSlaveList(dnetFilePath(folder), list);
            } },
        { "offset map", kDefOffsetFileName,
            [](const std::string& folder) {
                const OffsetMap map { slaveOffsets(0, Texts(2000, kOffsetNone), {}, Texts(2000, "Byte")) };
                return saveOffsets(defOffsetFilePath(folder), map);
            } },
        { "image", inBin + kImageFileName,
            [](const std::string& folder) {
                auto composer = std::make_unique<ImageComposer>();
                // A composition that fails ends here with its own error, since there is then no
                // image to save.
                if (auto error = composer->composeImage(folder))
                    return error;
                return composer->saveImage(folder);
            } },
        { "update log", inBin + kUpdateLogFileName,
            [](const std::string& folder) { return appendUpdateLogLine(folder, "2026-01-02 03:04:05 +0000 logged"); } },
    };
}

} // namespace qs::test
