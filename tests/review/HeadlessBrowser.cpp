/*
 * Runs outside programs without a shell and turns what they leave behind into values a test can
 * compare. One runner forks the child, sends its streams to files and enforces a deadline; the
 * browser class adds its fixed switches and goes through it, and so does the PDF reader with
 * pdfinfo and pdftotext. Page texts then pass through one blank-folding line splitter before
 * footers and headings are compared. A program that is absent, hangs or exits badly shows in the
 * returned fields or as an empty result, so callers must look at those before trusting the output.
 */
#include "HeadlessBrowser.h"

#include "TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qs::test {
namespace {

// Folds each run of blanks into one space and drops those at both ends: "\t Page  1 " becomes
// "Page 1". The form feed counts as a blank because pdftotext ends a page with one.
std::string trimmed(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\f' || c == '\r';
        if (blank) {
            // A blank at the front finds `out` empty and is skipped; a later one is added only
            // when the last character is not already a space.
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace

// The first argument must be a path, since execv does not search PATH, and `argv` must not be
// empty. `exitCode` stays -1 when fork fails, when the time runs out and when a signal ended the
// child.
ProgramRun runProgram(const std::vector<std::string>& argv, int timeoutSeconds)
{
    ProgramRun result;
    // Files take the output instead of pipes, so a child that prints a lot cannot stall on a full
    // pipe while the parent only polls for its end.
    TempDir scratch;
    const std::string outPath = scratch / "out";
    const std::string errPath = scratch / "err";
    std::vector<char*> args;
    // The pointers borrow the strings of `argv`; execv wants them without const and ended by a
    // null pointer.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        // The child leads a process group of its own, so the parent's kill(-pid) reaches its
        // helpers too without hitting the test process.
        setpgid(0, 0);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            _exit(126);
        // Standard input is /dev/null, so a program that reads it sees the end at once and cannot
        // wait for a key.
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // execv returns only when it failed. _exit then leaves without running the exit handlers
        // or flushing the buffers copied from the test process.
        execv(args[0], args.data());
        _exit(127);
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    // With WNOHANG the call gives 0 while the child still runs; its pid, or -1 on an error, ends
    // the loop.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            // This wait may block, since SIGKILL has just been sent; it collects the child so that
            // no zombie stays.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The browser's helpers end with it; make sure none outlives the test.
    kill(-pid, SIGKILL);
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    // 127 is what the child returns after a failed execv, so that status is reported as not
    // started.
    if (result.exitCode == 127)
        result.started = false;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

// The order of `names` outranks the order of the folders: the first name in the last folder wins
// over the second name in the first folder.
std::string findOnPath(const std::vector<std::string>& names)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return {};
    for (const std::string& name : names) {
        std::istringstream folders(path);
        for (std::string folder; std::getline(folders, folder, ':');) {
            // An empty entry in PATH means the current folder.
            const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
            struct stat info { };
            // The check for a regular file is needed because folders usually pass the X_OK test as
            // well. stat follows links, so a link to a program counts.
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return {};
}

HeadlessChromium::HeadlessChromium(std::string executable, std::string profileFolder)
    : m_executable(std::move(executable))
    , m_profile(std::move(profileFolder))
{
}

ProgramRun HeadlessChromium::run(std::vector<std::string> arguments) const
{
    // The log goes to standard error, which keeps it apart from the DOM on standard output;
    // consoleMessages is meant to be given that log.
    std::vector<std::string> argv
        = { m_executable, "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--disable-quic",
              "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--user-data-dir=" + m_profile, "--enable-logging=stderr", "--v=0" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, 180);
}

// The folder must exist, as the probe page is written into it. Looking for the probe's text also
// catches a browser that exits with 0 but printed no page.
std::string HeadlessChromium::startFailure(const std::string& scratchFolder) const
{
    const std::string page = scratchFolder + "/probe.html";
    writeFile(page, "<!DOCTYPE html><html><body><p>probe-loaded</p></body></html>");
    const ProgramRun run = dumpDom("file://" + page);
    if (run.started && !run.timedOut && run.exitCode == 0 && run.out.find("probe-loaded") != std::string::npos)
        return {};
    std::string why = !run.started ? "it could not be launched"
        : run.timedOut             ? "it did not end within its time"
                                   : "it exited with status " + std::to_string(run.exitCode);
    // Only the last 600 bytes are kept, as a log can be long and the cause tends to stand near its
    // end.
    const std::string tail = run.err.size() > 600 ? run.err.substr(run.err.size() - 600) : run.err;
    return m_executable + " cannot start headless: " + why + "; its log ends: " + tail;
}

ProgramRun HeadlessChromium::dumpDom(const std::string& url) const
{
    return run({ "--dump-dom", url });
}

ProgramRun HeadlessChromium::printToPdf(const std::string& url, const std::string& pdfPath) const
{
    return run({ "--no-pdf-header-footer", "--print-to-pdf=" + pdfPath, url });
}

std::vector<std::string> consoleMessages(const std::string& browserLog)
{
    std::vector<std::string> messages;
    std::istringstream lines(browserLog);
    for (std::string line; std::getline(lines, line);) {
        // A message that runs over several lines is represented by the one line that carries the
        // marker.
        if (line.find(":CONSOLE") != std::string::npos)
            messages.push_back(line);
    }
    return messages;
}

std::vector<std::string> pdfPageTexts(const std::string& pdfPath)
{
    const std::string pdfinfo = findOnPath({ "pdfinfo" });
    const std::string pdftotext = findOnPath({ "pdftotext" });
    std::vector<std::string> pages;
    if (pdfinfo.empty() || pdftotext.empty())
        return pages;
    const ProgramRun info = runProgram({ pdfinfo, pdfPath }, 60);
    const std::size_t at = info.out.find("Pages:");
    if (at == std::string::npos)
        return pages;
    // The offset 6 is the length of "Pages:", and atoi skips the blanks after it, so "Pages:   18"
    // gives 18. Text that is no number gives 0 and thus no pages.
    const int count = std::atoi(info.out.c_str() + at + 6);
    for (int page = 1; page <= count; ++page) {
        const std::string number = std::to_string(page);
        // Equal -f and -l values select a single page, and "-" sends its text to standard output.
        // One entry is added per run, so index i stays page i + 1.
        pages.push_back(runProgram({ pdftotext, "-layout", "-f", number, "-l", number, pdfPath, "-" }, 60).out);
    }
    return pages;
}

std::vector<std::string> pageLines(const std::string& pageText)
{
    std::vector<std::string> lines;
    std::istringstream in(pageText);
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> printLayoutFaults(
    const std::vector<std::string>& pages, const std::vector<std::string>& headings, const std::string& footerTitle)
{
    std::vector<std::string> faults;
    const std::string total = std::to_string(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string page = "page " + std::to_string(i + 1);
        const std::string footer = "Page " + std::to_string(i + 1) + " of " + total;
        std::vector<std::string> lines = pageLines(pages[i]);
        bool hasNumber = false;
        bool hasTitle = false;
        // Both halves of the footer share a line, unless the title is long.
        while (!lines.empty()
            && (lines.back().find(footer) != std::string::npos
                || lines.back().find(footerTitle) != std::string::npos)) {
            // Footer lines are peeled off from the bottom, and each may bring the number, the
            // title or both, so the flags add up over the loop.
            hasNumber = hasNumber || lines.back().find(footer) != std::string::npos;
            hasTitle = hasTitle || lines.back().find(footerTitle) != std::string::npos;
            lines.pop_back();
        }
        if (!hasNumber || !hasTitle)
            faults.push_back(page + " has no footer \"" + footerTitle + " ... " + footer + "\"");
        // A page with nothing but its footer counts as empty. The continue is needed, as
        // lines.back() below must not be called on an empty list.
        if (lines.empty()) {
            faults.push_back(page + " is empty");
            continue;
        }
        for (const std::string& heading : headings) {
            // The heading is folded the same way as the page's lines, so differences in spacing do
            // not hide a match; the whole line must be equal.
            if (trimmed(heading) == lines.back())
                faults.push_back(page + " ends with the heading \"" + heading + "\"");
        }
    }
    return faults;
}

} // namespace qs::test
