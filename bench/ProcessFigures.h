#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

// What a benchmark reads of its own process or of a program it runs: CPU
// time and memory, so that a first run in a fresh process can be measured as
// a user meets it.
namespace qs::bench {

// The process's CPU time so far, in seconds.
inline double cpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:").
inline double statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) * 1024;
    }
    return 0;
}

// What a program cost from its start to its end, as the kernel counted it.
struct ProgramFigures {
    double seconds = 0; // CPU, user and system, loading and linking included
    double wallSeconds = 0; // from the spawn to the end, what a user waits
    double peakResidentBytes = 0; // the largest resident set it had
    double pageFaults = 0;
    int exitStatus = -1; // -1 when it did not run or did not exit
    bool succeeded = false; // it ran and exited with status 0
};

// How a program is started beyond its arguments.
struct Launch {
    std::vector<std::string> environment {}; // set for the program ("NAME=value")
    bool quiet = false; // standard error on /dev/null too (Qt's warnings about the offscreen platform)
};

// Runs `arguments` (the first the program's path) in a new process started by
// `launcher` (Launch.cpp), with standard input and output on /dev/null, and
// waits for it. A descriptor the caller opened without close-on-exec is
// inherited.
inline ProgramFigures runProgram(
    const std::string& launcher, const std::vector<std::string>& arguments, const Launch& launch = {})
{
    ProgramFigures figures;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return figures;
    std::vector<std::string> command { launcher, std::to_string(report[1]) };
    command.insert(command.end(), launch.environment.begin(), launch.environment.end());
    command.emplace_back("--");
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (launch.quiet)
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Kept open across the exec by the duplicate (dup2 onto itself clears close-on-exec).
    ::posix_spawn_file_actions_adddup2(&actions, report[1], report[1]);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    std::string line;
    char buffer[256];
    for (ssize_t got; spawned == 0 && (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return figures;
    double peakKiB = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %d", &figures.seconds, &figures.wallSeconds, &peakKiB,
            &figures.pageFaults, &figures.exitStatus)
        != 5)
        return ProgramFigures {};
    figures.peakResidentBytes = peakKiB * 1024;
    figures.succeeded = figures.exitStatus == 0;
    return figures;
}

} // namespace qs::bench
