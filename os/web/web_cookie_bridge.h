#pragma once

typedef struct _WebKitCookieManager WebKitCookieManager;

// One cookie store for the whole application: the engine's cookie jar (in
// memory, the context is ephemeral) is kept in step with
// os::HttpCookieStorage::shared(). Cookies a page sets are stored there;
// cookies stored or deleted there (by a client, by a URL load) are set in or
// deleted from the engine's jar before the call that changed them returns
// to the main run loop, so the next navigation sees them.

namespace os {

// Starts keeping the two in step, first giving the engine the stored
// cookies. Main thread; once per process (the engine calls it).
void bridgeCookies(WebKitCookieManager* manager);

} // namespace os
