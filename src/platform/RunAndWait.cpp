#include "platform/RunAndWait.h"

#include "platform/NamedEvent.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace qs {
namespace {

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

bool hasEnded(pid_t pid)
{
    int status = 0;
    for (;;) {
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid)
            return true;
        if (result == 0)
            return false;
        if (errno != EINTR)
            return true; // not our child any more: nothing left to wait for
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

} // namespace

RunResult runAndWait(const std::string& program, const std::vector<std::string>& arguments,
    std::chrono::milliseconds bound, const std::string& eventName)
{
    NamedEvent event(eventName);
    int error = 0;
    const pid_t pid = launch(program, arguments, error);
    event.reset();
    if (pid < 0)
        return { RunOutcome::NotStarted, "Cannot start " + quoted(program) + ": " + std::strerror(error) };

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (hasEnded(pid))
            return { RunOutcome::Ended, {} };
        if (std::chrono::steady_clock::now() - start >= bound) {
            reapWhenEnded(pid);
            return { RunOutcome::StillRunning, {} };
        }
        event.waitFor(kPollInterval);
    }
}

} // namespace qs
