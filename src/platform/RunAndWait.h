#pragma once

#include "common/Error.h"

#include <chrono>
#include <string>
#include <vector>

namespace qs {

// The event that exists while RunAndWait waits; another process may signal it
// to cut one 10 ms poll short.
inline constexpr const char* kRunAndWaitEventName = "HandleCed";
inline constexpr std::chrono::milliseconds kRunAndWaitBound { 150000 };

enum class RunOutcome {
    NotStarted, // the program could not be launched
    Ended, // the program ended within the bound
    StillRunning // the bound passed; the program goes on running
};

struct RunResult {
    RunOutcome outcome = RunOutcome::NotStarted;
    ErrorText error; // with NotStarted: names the program and why it did not start
    // With Ended: the program's exit status, or the signal that ended it
    // (both -1 when the end was seen but not its status).
    int exitStatus = -1;
    int signal = -1;
};

// Launches `program` with `arguments` as its argument vector (no shell, so
// blanks and quotes arrive as they are) and blocks until it ends or `bound`
// passes, polling every 10 ms. A program still running at the bound is left
// running and reaped in the background once it ends. While it waits, the named event `eventName` exists (tests pass
// a name of their own so that they do not meet other tests' waits).
RunResult runAndWait(const std::string& program, const std::vector<std::string>& arguments,
    std::chrono::milliseconds bound = kRunAndWaitBound, const std::string& eventName = kRunAndWaitEventName);

// The first executable file called `name` in the folders of a PATH-style
// list (`searchPath`, folders separated by ":"). Only absolute folders count:
// an empty or relative entry would pick up a program from wherever the user
// happens to be. Empty when there is none.
std::string findInSearchPath(const std::string& name, const std::string& searchPath);

} // namespace qs
