#pragma once

#include "clients/ads/AdkGestureUtil.h"

#include "os/core/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The plain routines the ad client's signal collector is built on: what it
// reads of the device, the network, the window and the running process.

// The URL-safe base-64 text of `bytes` ("-" and "_" for "+" and "/"),
// without padding.
std::string websafeBase64Unpadded(std::span<const uint8_t> bytes);

// Makes the collector the accelerometer's delegate (AdkGestureUtil).
void startGestureSignals();
// The last sample, after making sure the collector is the delegate.
AdkAccelerationSample lastAccelerationSample();

// AdkGestureUtil::walkViews over the key window.
os::Array walkKeyWindowViews(std::string_view stopName);

// The reachability flags of the network as a whole into `*flags`; false
// (and nothing read) when `flags` is null.
bool readReachabilityFlags(uint32_t* flags);

// One return address of a call stack, resolved by the dynamic linker.
struct AdkCallStackFrame {
    uintptr_t address = 0;
    std::string symbol;    // demangled; "???" when the linker knows no name
    std::string imagePath; // the executable or library holding it; "" when none

    bool operator==(const AdkCallStackFrame&) const = default;
};

// The calling thread's stack as text, one line per frame from the caller
// of this routine outwards: "#<n>  <image, 35 wide> <address> <symbol>()",
// the address as "0x" and at least 8 hexadecimal digits. "" when there is
// no caller to show.
std::string currentCallStackDescription();
// The same for given return addresses, the first of which (the routine
// that took them) is left out.
std::string callStackDescription(std::span<void* const> addresses);
std::vector<AdkCallStackFrame> symbolicateReturnAddresses(std::span<void* const> addresses);
// The lines for `frames`, numbered from 0, joined by "\n"; the image is the
// last component of its path, "??" when there is none.
std::string formatSymbolicatedFrames(const std::vector<AdkCallStackFrame>& frames);
