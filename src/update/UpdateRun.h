#pragma once

#include "common/Error.h"
#include "platform/RunAndWait.h"
#include "update/UpdaterCommand.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace qs {

struct Workspace;

// What became of one launch, as one line: "Updater finished with exit status
// 0", "Updater still running after 150 s (left running)" or "Updater could
// not start: " and the reason.
std::string updateOutcomeText(const RunResult& result, std::chrono::milliseconds bound);

// One line of the log: the local time, the address, the four option words,
// the image's SHA-256 ("-" when it could not be read or digested) and the outcome, joined
// by blanks. Control characters become blanks, so that a line stays one line.
std::string updateLogLine(const std::tm& localTime, const std::string& address, const UpdateOptions& options,
    const std::string& imageSha256, const std::string& outcome);

// Adds the line at the end of the project's log. The log is replaced as a
// whole, so a failed write leaves it as it was; a log that cannot be read is
// left alone and the error says so. A bin folder that leads out of the
// project is refused, and a log that is a link leading out of it or onto
// another of its files is not read but replaced by a new log
// (replaceProjectFile).
ErrorText appendUpdateLogLine(const std::string& projectFolder, const std::string& line);

// Launches the updater and waits for it, at most `bound`.
using UpdaterLauncher = std::function<RunResult(
    const std::string& program, const std::vector<std::string>& arguments, std::chrono::milliseconds bound)>;

// What one Execute came to.
struct UpdateReport {
    std::string outcome; // the line the options page shows
    ErrorText notStarted; // why nothing was launched, or why the launch failed
    ErrorText logError; // the log line could not be written
};

// Execute: the updater's command (updaterCommand, with wine looked for in
// `searchPath`), the launch and wait, then the log line. Nothing is launched when the updater, its firmware, Wine or
// the image is missing, or when the bin folder leads out of the project; that Execute is logged all the same.
UpdateReport runUpdate(const Workspace& workspace, const IpAddressParts& address, const UpdateOptions& options,
    const std::string& searchPath, const UpdaterLauncher& launch, std::chrono::milliseconds bound);

} // namespace qs
