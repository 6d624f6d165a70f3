#pragma once

#include "TempDir.h"
#include "platform/IcmpEcho.h"
#include "update/UpdaterCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace qs::test {

// A stand-in for the updater in `appFolder`: a shell script that records
// its argument vector in "updater-args" beside it (each argument ended by a
// zero byte), copies the file given as the image path to "updater-image",
// then runs `then` (by default it exits with status 3).
inline void writeStandInUpdater(const std::string& appFolder, const std::string& then = "exit 3")
{
    const std::string program = appFolder + "/" + kUpdaterFileName;
    writeFile(program,
        "#!/bin/sh\n"
        "here=$(dirname \"$0\")\n"
        "printf '%s\\0' \"$@\" > \"$here/updater-args\"\n"
        "cp \"$8\" \"$here/updater-image\" 2> /dev/null\n"
            + then + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

// The arguments the stand-in received last; empty when it did not run.
inline std::vector<std::string> recordedArguments(const std::string& appFolder)
{
    const std::string recorded = readFile(appFolder + "/updater-args");
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end = recorded.find('\0'); end != std::string::npos; end = recorded.find('\0', start)) {
        arguments.push_back(recorded.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// The lines of a text file, without their line ends.
inline std::vector<std::string> fileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Why the echo tests cannot run here, or empty when loopback answers.
inline std::string whyLoopbackCannotBePinged()
{
    const EchoResult probe = sendEchoRequest("127.0.0.1", "probe", { std::chrono::milliseconds(2000) });
    if (probe.error)
        return "no echo request can be sent here: " + *probe.error;
    if (probe.answer != EchoAnswer::EchoReply)
        return "loopback does not answer echo requests here";
    return {};
}

} // namespace qs::test
