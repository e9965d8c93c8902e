#pragma once

#include <string>

// A clock for measuring durations, and the boot its values belong to.

namespace os {

// Seconds on a clock that only moves forward: CLOCK_MONOTONIC, whose origin
// is the system's boot; under a virtual clock (Clock.h) the virtual time in
// seconds since the reference date, so that tests step it. Any thread.
double monotonicSeconds();

// The identifier of the running boot of the system
// (/proc/sys/kernel/random/boot_id), empty when it cannot be read. Values of
// monotonicSeconds() compare only within one boot.
std::string bootIdentifier();

}
