/*
 * Encoding and the accelerometer, view and reachability reads are handed on to other classes,
 * while the call stack routines do their own work in stages. Return addresses are collected, the
 * first is dropped, the rest are resolved to a symbol and an image, and the resulting frames are
 * laid out as text. Each stage can be called by itself, so resolving and formatting can be tried
 * with chosen input.
 */
#include "clients/ads/signal_routines.h"

#include "clients/ads/Adk_HtkStringEncoding.h"

#include "os/core/demangle.h"
#include "os/core/string_format.h"

#include <cinttypes>
#include <dlfcn.h>
#include <execinfo.h>

std::string websafeBase64Unpadded(std::span<const uint8_t> bytes)
{
    Adk_HtkStringEncoding encoding = Adk_HtkStringEncoding::rfc4648Base64WebsafeStringEncoding();
    encoding.setDoPad(false);
    return encoding.encode(bytes);
}

void startGestureSignals()
{
    AdkGestureUtil::initGestures();
}

AdkAccelerationSample lastAccelerationSample()
{
    AdkGestureUtil::chainAccDelegatesIfNeeded();
    return AdkGestureUtil::lastSample();
}

os::Array walkKeyWindowViews(std::string_view stopName)
{
    return AdkGestureUtil::walkViews(stopName);
}

bool readReachabilityFlags(uint32_t* flags)
{
    if (!flags)
        return false;
    AdkGestureUtil::reachability(*flags);
    return true;
}

// Not inlined: its own frame is the first of the stack, the one left out.
__attribute__((noinline)) std::string currentCallStackDescription()
{
    // backtrace fills the array from the innermost frame, so a stack deeper than 128 frames loses
    // its outer end.
    void* addresses[128];
    int count = backtrace(addresses, static_cast<int>(std::size(addresses)));
    return callStackDescription(std::span<void* const>(addresses, count > 0 ? static_cast<size_t>(count) : 0));
}

std::string callStackDescription(std::span<void* const> addresses)
{
    // A single address is the routine that took the stack, which leaves no caller to show. The
    // check also keeps subspan(1) within bounds for an empty span.
    if (addresses.size() <= 1)
        return {};
    std::vector<AdkCallStackFrame> frames = symbolicateReturnAddresses(addresses.subspan(1));
    return formatSymbolicatedFrames(frames);
}

std::vector<AdkCallStackFrame> symbolicateReturnAddresses(std::span<void* const> addresses)
{
    std::vector<AdkCallStackFrame> frames;
    frames.reserve(addresses.size());
    for (void* address : addresses) {
        AdkCallStackFrame frame{reinterpret_cast<uintptr_t>(address), "???", ""};
        Dl_info info{};
        if (dladdr(address, &info) != 0) {
            if (info.dli_sname)
                frame.symbol = os::demangle(info.dli_sname);
            if (info.dli_fname)
                frame.imagePath = info.dli_fname;
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::string formatSymbolicatedFrames(const std::vector<AdkCallStackFrame>& frames)
{
    std::string text;
    for (size_t number = 0; number < frames.size(); ++number) {
        const AdkCallStackFrame& frame = frames[number];
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
        std::string image = frame.imagePath.substr(frame.imagePath.rfind('/') + 1);
        if (image.empty())
            image = "??";
        std::string symbol = frame.symbol.empty() ? "??" : frame.symbol;
        if (number > 0)
            text += '\n';
        text += os::formatString(
            "#%-2zu %-35s 0x%08" PRIxPTR " %s()", number, image.c_str(), frame.address, symbol.c_str());
    }
    return text;
}
