#include "tests/support/run_loop_wait.h"

#include "os/core/FileDescriptorSource.h"
#include "os/core/RunLoop.h"

#include <chrono>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace test_support {

bool runLoopUntil(const std::function<bool()>& done, double seconds)
{
    auto loop = os::RunLoop::current();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // A real-time tick every 10 ms wakes the loop, so `done` is looked at
    // again even when what it waits for happens elsewhere (a server thread)
    // and the loop has nothing of its own to do, also under a virtual clock.
    int tick = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    itimerspec every10ms{{0, 10'000'000}, {0, 10'000'000}};
    timerfd_settime(tick, 0, &every10ms, nullptr);
    auto source = os::FileDescriptorSource::create(tick, POLLIN, [tick](short) {
        uint64_t expirations;
        ssize_t drained = ::read(tick, &expirations, sizeof expirations);
        (void)drained;
    });
    loop->addSource(source, {std::string(os::RunLoop::DefaultMode)});
    bool met = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            met = false;
            break;
        }
        loop->runMode(os::RunLoop::DefaultMode, os::Date::distantFuture(), true);
    }
    source->invalidate();
    loop->removeSource(source);
    ::close(tick);
    return met;
}

}
