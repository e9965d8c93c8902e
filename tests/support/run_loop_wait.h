#pragma once

#include <functional>

namespace test_support {

// Runs the calling thread's run loop in the default mode until `done()`
// answers true (looked at after everything the loop handles and at least
// every 10 ms of real time); false when `seconds` of real time passed first.
// Works under a virtual clock too: the clock does not move meanwhile.
bool runLoopUntil(const std::function<bool()>& done, double seconds = 20);

}
