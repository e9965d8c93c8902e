#include "tests/support/run_loop_wait.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"

#include <chrono>

namespace test_support {

bool runLoopUntil(const std::function<bool()>& done, double seconds)
{
    auto loop = os::RunLoop::current();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (os::currentClock()->isVirtual())
            loop->runMode(os::RunLoop::DefaultMode, os::Date::distantFuture(), true);
        else
            loop->runMode(os::RunLoop::DefaultMode, os::now().addingSeconds(0.05), true);
    }
    return true;
}

}
