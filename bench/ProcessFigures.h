#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    double pageFaults = 0;
    bool succeeded = false; // it ran and exited with status 0
};

// Runs `arguments` (the first the program's path) in a new process with
// standard input and output on /dev/null and waits for it.
inline ProgramFigures runProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ProgramFigures figures;
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return figures;
    int status = 0;
    rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child)
        return figures;
    const auto seconds
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    figures.seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    figures.pageFaults = static_cast<double>(usage.ru_minflt + usage.ru_majflt);
    figures.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

} // namespace qs::bench
