#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace qs {

// The event that exists while RunAndWait waits; another process may signal it
// to cut one 10 ms poll short.
inline constexpr const char* kRunAndWaitEventName = "HandleCed";
inline constexpr std::chrono::milliseconds kRunAndWaitBound{150000};

enum class RunOutcome {
    NotStarted, // the program could not be launched
    Ended,      // the program ended within the bound
    StillRunning // the bound passed; the program goes on running
};

// Launches `program` with `arguments` as its argument vector (no shell, so
// blanks and quotes arrive as they are) and blocks until it ends or `bound`
// passes, polling every 10 ms. A program still running at the bound is left
// running and reaped in the background once it ends. Callers rely on no
// result; the outcome is returned for tests and diagnostics.
RunOutcome runAndWait(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds bound = kRunAndWaitBound);

} // namespace qs
