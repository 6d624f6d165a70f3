// Starts a program for ProgramRunsBenchmark.cpp and reports what it cost, as
// the kernel counted it. The kernel counts into a program's peak resident
// set the memory of the process that started it, up to the exec: started
// from here, a small static program, that is nearly nothing, where the
// benchmark's own memory would outweigh a small program's.
//
//   qs20418-launch FD [NAME=VALUE...] -- PROGRAM [ARGUMENT...]
//
// The program inherits this process's descriptors (but FD) and environment,
// with the NAME=VALUE variables set; once it ends, one line goes to FD: CPU
// seconds (user and system), wall-clock seconds, peak resident set in KiB,
// page faults and exit status (-1 when it did not exit).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const int report = std::atoi(argv[1]);
    int at = 2;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
        if (::putenv(argv[at]) != 0)
            return 2;
    }
    if (at + 1 >= argc)
        return 2;
    ::fcntl(report, F_SETFD, FD_CLOEXEC);
    timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = 0;
    if (::posix_spawn(&child, argv[at + 1], nullptr, nullptr, argv + at + 1, environ) != 0)
        return 1;
    int status = 0;
    rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child)
        return 1;
    timespec end {};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const double wall
        = static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%.6f %.6f %ld %ld %d\n", cpu, wall, usage.ru_maxrss,
        usage.ru_minflt + usage.ru_majflt, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return length > 0 && ::write(report, line, static_cast<std::size_t>(length)) == length ? 0 : 1;
}
