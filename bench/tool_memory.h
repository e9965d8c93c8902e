#pragma once

// A command-line tool a benchmark compares with, timed, with the peak of
// its memory (this process's own growth: bench/process_memory.h).

#include "bench/spawn_tool.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// A field of /proc/<pid>/status in bytes ("VmHWM"); 0 when the process is
// gone.
inline uint64_t processMemory(const std::string& pid, std::string_view field)
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

struct ToolRun {
    double seconds = 0; // 0: failed
    uint64_t peakBytes = 0;
};

// Runs the tool to its end, with the high-water mark of its resident set
// read while it runs (a child's ru_maxrss would count the pages of this
// process it started from).
inline ToolRun runToolMeasured(const std::vector<std::string>& arguments)
{
    ToolRun run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = spawnTool(arguments);
    if (pid < 0)
        return run;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        run.peakBytes = std::max(run.peakBytes, processMemory(std::to_string(pid), "VmHWM"));
        usleep(500);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (exitedCleanly(status))
        run.seconds = seconds;
    return run;
}

}
