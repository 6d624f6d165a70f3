#pragma once

#include <string>
#include <vector>

namespace qs::test {

// What a program printed, and how it ended.
struct ProgramRun {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `argv` (no shell) with its output captured, killing its process group
// after `timeoutSeconds`.
ProgramRun runProgram(const std::vector<std::string>& argv, int timeoutSeconds);

// The first of `names` found on PATH, as a full path; empty when none is.
std::string findOnPath(const std::vector<std::string>& names);

// Debian's chromium, headless, with a profile of its own and no background
// traffic (the machine's network is closed; nothing here leaves loopback).
class HeadlessChromium {
public:
    HeadlessChromium(std::string executable, std::string profileFolder);

    // Empty when the browser loads a trivial page, else why it cannot start.
    std::string startFailure(const std::string& scratchFolder) const;

    // The page's DOM after loading; err holds the browser's log.
    ProgramRun dumpDom(const std::string& url) const;
    // Prints the page as the print dialog does (page size from its CSS,
    // without the browser's own header and footer).
    ProgramRun printToPdf(const std::string& url, const std::string& pdfPath) const;

private:
    ProgramRun run(std::vector<std::string> arguments) const;

    std::string m_executable;
    std::string m_profile;
};

// The page's console messages in a log of the browser: a refused load, a
// refused or running script and any error on the page each leave one.
std::vector<std::string> consoleMessages(const std::string& browserLog);

// The text of each page of a PDF (pdftotext -layout), first page first;
// empty when the file cannot be read.
std::vector<std::string> pdfPageTexts(const std::string& pdfPath);

// The page's non-blank lines, each trimmed, with runs of blanks made one.
std::vector<std::string> pageLines(const std::string& pageText);

// Layout faults of a printed report: a page without its footer ("Page i of
// n" and `footerTitle`), and a heading that ends its page with nothing of
// its section after it.
std::vector<std::string> printLayoutFaults(
    const std::vector<std::string>& pages, const std::vector<std::string>& headings, const std::string& footerTitle);

} // namespace qs::test
