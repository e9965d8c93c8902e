/*
 * Builds the ad client's errors. The constructor takes the caller's message or looks one up by
 * code, gathers the user information in a local dictionary and hands it to the base error's
 * userInfo at the end. For an invalid request it first asks an installed hook for the request's
 * parameters. That hook is shared by the whole process and is read and written under one mutex.
 */
#include "clients/ads/AdkRequestError.h"

#include "os/core/string_format.h"
#include "os/net/http_status.h"
#include "os/services/device_info.h"

#include <array>
#include <cstdlib>
#include <mutex>

namespace {

struct HookState {
    std::mutex mutex;
    AdkRequestError::ParametersHook hook;
};

// The state is built on first use, so a hook can be installed even while other static objects are
// still being constructed.
HookState& hookState()
{
    static HookState state;
    return state;
}

// The index is the error code, so the order and the count of 11 must match codes 0 to 10.
constexpr std::array<std::string_view, 11> CodeTexts = {
    "Invalid ad request parameter(s).  Check the Xcode console for details.",
    "No ad to show.",
    "A network error occurred.",
    "Server error processing the request.",
    "", // code 4 is filled with the system's version
    "The Provider Ad request was unable to be fulfilled before a timeout occurred.",
    "Will not send request because interstitial object has been used.",
    "The AdHub Mediation reponse was invalid.",
    "Cannot find an ad network adapter for mediation.",
    "No ad to show from all configured ad networks.",
    "Incompatible ad type requested.",
};

constexpr int MinimumMajorVersion = 3;
constexpr int MinimumMinorVersion = 0;

// "This device's OS is 6.0.0.  It is below the minimum of 3.0." from the
// system version's first three numbers (missing ones are 0).
std::string osVersionText()
{
    std::string version = os::deviceSystemVersion();
    // Reading stops at the first part not followed by a dot, and the rest stay 0: "6.1" gives 6,
    // 1, 0, and "7.x.2" gives 7, 0, 0.
    long numbers[3] = {0, 0, 0};
    const char* c = version.c_str();
    for (long& number : numbers) {
        char* end = nullptr;
        number = std::strtol(c, &end, 10);
        if (end == c || *end != '.')
            break;
        c = end + 1;
    }
    return os::formatString("This device's OS is %ld.%ld.%ld.  It is below the minimum of %d.%d.", numbers[0],
        numbers[1], numbers[2], MinimumMajorVersion, MinimumMinorVersion);
}

}

void AdkRequestError::setRequestParametersHook(ParametersHook hook)
{
    std::lock_guard lock(hookState().mutex);
    hookState().hook = std::move(hook);
}

std::string AdkRequestError::localizedStringForErrorCode(int64_t code)
{
    // This keeps the index within the table: 11 and -1 both become 0.
    if (code < 1 || code > 10)
        code = 0;
    std::string text = code == OSVersionTooLow ? osVersionText() : std::string(CodeTexts[static_cast<size_t>(code)]);
    return "Request Error: " + text;
}

AdkRequestError::AdkRequestError(
    int64_t code, const AdkRequest* request, int httpStatusCode, std::optional<std::string> customMessage)
    : os::Error(std::string(ErrorDomain), code)
{
    os::Dictionary info;
    if (code == InvalidRequest && request) {
        // The hook is copied under the lock and called after it is released, so a hook that itself
        // calls setRequestParametersHook does not deadlock.
        ParametersHook hook;
        {
            std::lock_guard lock(hookState().mutex);
            hook = hookState().hook;
        }
        if (hook)
            info = hook(*request);
    }
    // A custom message is used as it is, without the "Request Error: " prefix; even an empty one
    // replaces the code's text.
    std::string message = customMessage ? std::move(*customMessage) : localizedStringForErrorCode(code);
    // The messages are set after the hook's result, which replaces the whole dictionary and would
    // otherwise wipe them.
    info.set(std::string(LocalizedDescriptionKey), message);
    info.set(std::string(LocalizedFailureReasonKey), message);
    if (httpStatusCode >= 1)
        info.set(std::string(HttpStatusKey),
            os::formatString(
                "HTTP status %i:  %s", httpStatusCode, os::localizedStringForStatusCode(httpStatusCode).c_str()));
    userInfo = std::move(info);
}
