#pragma once

#include "os/core/Error.h"

#include <cstdint>
#include <string_view>

typedef struct _GError GError;

// Errors a web view reports to its delegate. Failures of the network keep
// the URL-loading domain and codes of os/net (os/net/url_error.h: -999
// cancelled, -1003 host not found, -1004 cannot connect, ...); what belongs
// to the web view itself has the domain "os.web". Every error carries the
// message under Error::LocalizedDescriptionKey and the failing URL under
// FailingUrlKey ("failingURL").

namespace os {

inline constexpr std::string_view WebViewErrorDomain = "os.web";

enum class WebViewError : int64_t {
    // The engine cannot run here (no display).
    EngineUnavailable = 1,
    // The page's process did not start: the view shows no page any more.
    WebProcessFailed = 2,
    // The page's process ended while it showed the page (it crashed, was
    // killed, or needed too much memory); another load starts another.
    WebProcessTerminated = 3,
    CannotShowMimeType = 100,
    CannotShowUrl = 101,
    // The load was stopped because the navigation was refused (by the
    // delegate, or a scheme the view does not load).
    FrameLoadInterruptedByPolicyChange = 102,
    CannotUseRestrictedPort = 103,
};

Error webViewError(WebViewError code, std::string_view message, std::string_view failingUrl);

// The error to report for the engine's `error` on `failingUrl`.
Error webViewErrorFromEngine(const GError* error, std::string_view failingUrl);

} // namespace os
