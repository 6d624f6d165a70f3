#include "platform/RunAndWait.h"

#include "platform/NamedEvent.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qs {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollInterval { 10 };

// The new process, or -1 with `error` set to the reason it could not start.
pid_t launch(const std::string& program, const std::vector<std::string>& arguments, int& error)
{
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (auto& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    pid_t pid = -1;
    // glibc's posix_spawn reports a failed exec (missing file, no permission)
    // as its own result, so a program that cannot start is known here.
    error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, pointers.data(), environ);
    return error == 0 ? pid : -1;
}

// How the process ended, once it has; none while it runs.
std::optional<RunResult> hasEnded(pid_t pid)
{
    int status = 0;
    for (;;) {
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        RunResult result;
        if (waited == pid) {
            result.outcome = RunOutcome::Ended;
            if (WIFEXITED(status))
                result.exitStatus = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result.signal = WTERMSIG(status);
            return result;
        }
        if (waited == 0)
            return std::nullopt;
        if (errno != EINTR) {
            result.outcome = RunOutcome::Ended; // not our child any more: nothing left to wait for
            return result;
        }
    }
}

// Reaps a child that outlived the wait, so that it leaves no zombie behind.
void reapWhenEnded(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
}

RunResult notStarted(const std::string& program, int error)
{
    return { RunOutcome::NotStarted, "Cannot start " + quoted(program) + ": " + std::strerror(error) };
}

bool isExecutableFile(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

RunResult runAndWait(const std::string& program, const std::vector<std::string>& arguments,
    std::chrono::milliseconds bound, const std::string& eventName)
{
    NamedEvent event(eventName);
    int error = 0;
    const pid_t pid = launch(program, arguments, error);
    event.reset();
    if (pid < 0)
        return notStarted(program, error);

    const auto start = Clock::now();
    for (;;) {
        if (std::optional<RunResult> ended = hasEnded(pid))
            return *ended;
        if (Clock::now() - start >= bound) {
            reapWhenEnded(pid);
            RunResult result;
            result.outcome = RunOutcome::StillRunning;
            return result;
        }
        event.waitFor(kPollInterval);
    }
}

std::string findInSearchPath(const std::string& name, const std::string& searchPath)
{
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        const std::string folder = searchPath.substr(start, end - start);
        // Only absolute folders: a relative entry would depend on the current folder.
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = folder.back() == '/' ? folder + name : folder + "/" + name;
            if (isExecutableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

} // namespace qs
