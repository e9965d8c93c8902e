/*
 * Takes the time from the installed clock when that is virtual and from the kernel otherwise, and
 * reads the boot's identifier from procfs.
 */
#include "os/core/monotonic_clock.h"

#include "os/core/Clock.h"

#include <ctime>
#include <fstream>

namespace os {

double monotonicSeconds()
{
    std::shared_ptr<Clock> clock = currentClock();
    if (clock->isVirtual())
        return clock->now().secondsSinceReferenceDate();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string bootIdentifier()
{
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string identifier;
    // A failed open or read leaves the string empty; getline also drops the line's newline.
    std::getline(file, identifier);
    return identifier;
}

}
