#pragma once

// This process's memory, for benchmarks that report how much a job makes it
// grow: the peak of the resident set (VmHWM) reset to the present size
// before the job (through /proc/self/clear_refs, after the free memory was
// given back), read after it.

#include <fstream>
#include <malloc.h>
#include <string>

namespace bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when absent.
inline long statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == field && status >> value)
            return value;
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// How far the resident set's peak rose above its size at construction.
class PeakGrowth {
public:
    PeakGrowth()
    {
        // Free memory goes back to the system first, so that a job is not
        // seen to take less than it does by reusing pages freed before it.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again at the present size
        m_idle = statusKilobytes("VmRSS:");
    }

    double mebibytes() const { return double(statusKilobytes("VmHWM:") - m_idle) / 1024.0; }

private:
    long m_idle = 0;
};

}
