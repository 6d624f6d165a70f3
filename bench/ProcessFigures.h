#pragma once

#include <ctime>
#include <fstream>
#include <string>

// What a benchmark reads of its own process: CPU time and memory, so that a
// first run in a fresh (forked) process can be measured as a user meets it.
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

} // namespace qs::bench
