#pragma once

#include <functional>

namespace test_support {

// Runs the calling thread's run loop in the default mode until `done()`
// answers true; false when `seconds` of real time passed first. Under a
// virtual clock the loop waits for sources without a time limit, so `done`
// must become true through network or perform activity.
bool runLoopUntil(const std::function<bool()>& done, double seconds = 20);

}
