#pragma once

#include "os/core/Url.h"

#include <optional>

class AdkWebView;

// Which ad web view shows which page: page URLs (in their canonical form)
// to the views that recorded them, so a request that names a page as its
// referrer can be traced to its ad. The views are not kept alive: each view
// removes its URL before it goes. Safe from any thread.
class AdkAdURLStash {
public:
    // The form in which a page and a referrer naming it meet: port 80 written
    // after the host when no port is given (for https too), and no "/" at the
    // end. A URL with a port or without a host is canonical already.
    static os::Url canonicalURLForURL(const os::Url& url);

    // Maps the URL to `view`, replacing an earlier view; none does nothing.
    static void add(const std::optional<os::Url>& url, AdkWebView* view);
    static void remove(const std::optional<os::Url>& url);
    static AdkWebView* viewForURL(const os::Url& url);
};
