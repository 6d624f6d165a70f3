/*
 * Carries out one updater run and records it in the project's log. runUpdate reads and digests the
 * image, builds the command, launches it through the caller's function, turns the result into a
 * sentence and appends a log line. A refusal at an early step skips the steps after it up to the
 * launch, but the outcome text and the log line are still produced. The log is rewritten whole:
 * its old content is read, the new line is added and the file is replaced.
 */
#include "update/UpdateRun.h"

#include "common/Files.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/Sha256.h"
#include "workspace/Workspace.h"

#include <ctime>

namespace qs {
namespace {

std::string oneLine(std::string text)
{
    for (char& c : text) {
        // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative where
        // char is signed and being blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return text;
}

// "150 s", "0.3 s".
std::string secondsText(std::chrono::milliseconds bound)
{
    std::string text = std::to_string(bound.count() / 1000);
    if (const auto rest = bound.count() % 1000; rest != 0) {
        // Adding 1000 keeps the leading zeros: a rest of 50 gives "1050", then "050", then "05",
        // so 2050 ms reads "2.05 s". The rest is not zero here, so the loop stops at a digit
        // before the string is empty.
        std::string fraction = std::to_string(1000 + rest).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text + " s";
}

} // namespace

std::string updateOutcomeText(const RunResult& result, std::chrono::milliseconds bound)
{
    switch (result.outcome) {
    case RunOutcome::Ended:
        // A negative exit status or signal counts as absent; the exit status is tried first.
        if (result.exitStatus >= 0)
            return "Updater finished with exit status " + std::to_string(result.exitStatus);
        if (result.signal >= 0)
            return "Updater ended by signal " + std::to_string(result.signal);
        return "Updater finished";
    case RunOutcome::StillRunning:
        return "Updater still running after " + secondsText(bound) + " (left running)";
    case RunOutcome::NotStarted:
        break;
    }
    return "Updater could not start: " + result.error.value_or("unknown reason");
}

std::string updateLogLine(const std::tm& localTime, const std::string& address, const UpdateOptions& options,
    const std::string& imageSha256, const std::string& outcome)
{
    char time[64] = {};
    std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S %z", &localTime);
    std::string line = time;
    line += ' ' + oneLine(address);
    for (const std::string& word : optionWords(options))
        line += ' ' + word;
    // The "-" holds the digest's place, so the outcome is not read as the digest.
    line += ' ' + (imageSha256.empty() ? std::string("-") : imageSha256);
    line += ' ' + oneLine(outcome);
    return line;
}

ErrorText appendUpdateLogLine(const std::string& projectFolder, const std::string& line)
{
    if (ErrorText refused = refuseFolderLeavingProject(projectFolder, imageFolderPath(projectFolder)))
        return refused;
    const std::string path = updateLogFilePath(projectFolder);
    // A log that is a link the save replaces is never read: what it points
    // to (a file outside, another project file) would otherwise travel on
    // in the log.
    bool present = false;
    if (linkRule(projectFolder, path, projectFilePaths(projectFolder)) == Links::Follow) {
        const Expected<bool> probed = probeOptionalFile(path);
        if (!probed)
            return probed.error();
        present = *probed;
    }
    std::string content;
    if (present) {
        Expected<std::string> read = readWholeFile(path);
        if (!read)
            return read.error();
        content = std::move(*read);
        // Without this, a log whose last line lacks its newline would have the new entry run into
        // that line.
        if (!content.empty() && content.back() != '\n')
            content += '\n';
    }
    content += line;
    content += '\n';
    return replaceProjectFile(projectFolder, path, content);
}

UpdateReport runUpdate(const Workspace& workspace, const IpAddressParts& address, const UpdateOptions& options,
    const std::string& searchPath, const UpdaterLauncher& launch, std::chrono::milliseconds bound)
{
    // The digest of what the updater is handed, read before it starts.
    std::string image;
    std::string digest;
    ErrorText refused = refuseFolderLeavingProject(workspace.ProjectFolder, imageFolderPath(workspace.ProjectFolder));
    if (!refused) {
        Expected<std::string> read = readWholeFile(imageFilePath(workspace.ProjectFolder));
        refused = errorOf(read);
        if (read)
            image = std::move(*read);
    }
    // A digest that cannot be taken (no libcrypto) leaves the log's "-".
    if (!refused)
        digest = sha256Hex(image).value_or("");

    RunResult result;
    // When the launch is skipped, result keeps its default state apart from the error set below,
    // so the "could not start" text depends on that default outcome being NotStarted.
    if (!refused) {
        const Expected<UpdaterCommand> command = updaterCommand(workspace, address, options, searchPath);
        if (command)
            result = launch(command->program, command->arguments, bound);
        else
            refused = command.error();
    }
    if (refused)
        result.error = refused;

    UpdateReport report;
    report.outcome = updateOutcomeText(result, bound);
    if (result.outcome == RunOutcome::NotStarted)
        report.notStarted = result.error;

    const std::time_t now = std::time(nullptr);
    std::tm localTime {};
    ::localtime_r(&now, &localTime);
    // A failed log write is reported in its own field and leaves the outcome as it is.
    report.logError = appendUpdateLogLine(
        workspace.ProjectFolder, updateLogLine(localTime, joinIpAddress(address), options, digest, report.outcome));
    return report;
}

} // namespace qs
