/*
 * Passes the condition and time limit unchanged to the current RunLoop.
 */
#include "tests/support/run_loop_wait.h"

#include "os/core/RunLoop.h"

namespace test_support {

bool runLoopUntil(const std::function<bool()>& done, double seconds)
{
    return os::RunLoop::current()->runUntilCondition(done, seconds);
}

}
