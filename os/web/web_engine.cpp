#include "os/web/web_engine.h"

#include "os/core/log.h"
#include "os/web/GLibContextDriver.h"
#include "os/web/WebSubresourceHook.h"
#include "os/web/WebViewEngine.h"
#include "os/web/desktop_clipboard.h"
#include "os/web/web_cookie_bridge.h"

#include "os/web/web_engine_api.h"

#include <cstdlib>
#include <optional>

namespace os {

namespace {

struct Engine {
    bool available = false;
    std::string reason;
    WebKitWebContext* context = nullptr;
};

WebKitWebContext* makeContext()
{
    // Nothing of the engine's own lands on the disk: cookies live in the
    // application's cookie storage, which the cookie bridge keeps in step.
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    bridgeCookies(webkit_website_data_manager_get_cookie_manager(manager));
    WebSubresourceHook::install(context);
    g_object_unref(manager);
    return context;
}

void logFatalError(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
{
    log("The web engine ends the program: %s", message ? message : "");
    g_log_default_handler(domain, level, message, nullptr);
}

Engine startEngine()
{
    Engine engine;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        engine.reason = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return engine;
    }
    // The accessibility bridge would wait for a D-Bus service that a
    // desktop without assistive technology does not run.
    setenv("NO_AT_BRIDGE", "1", 0);
    if (!gtk_init_check(nullptr, nullptr)) {
        engine.reason = std::string("cannot open the display ") + (x11 && *x11 ? x11 : wayland);
        return engine;
    }
    GLibContextDriver::shared().setOnFailedLaunches([](int) { WebView::Engine::givePagesUp(); });
    // The engine's fatal errors end the process as before, but their words
    // reach the log first.
    g_log_set_handler(
        nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL), logFatalError, nullptr);
    followDesktopClipboard();
    engine.context = makeContext();
    engine.available = true;
    return engine;
}

bool asked = false;

Engine& engine()
{
    static Engine started = [] {
        asked = true;
        Engine e = startEngine();
        if (!e.available)
            log("Web views cannot show pages: %s", e.reason.c_str());
        return e;
    }();
    return started;
}

} // namespace

bool webEngineAvailable(std::string* reason)
{
    Engine& e = engine();
    if (!e.available && reason)
        *reason = e.reason;
    return e.available;
}

bool webEngineAsked()
{
    return asked;
}

WebKitWebContext* sharedWebContext()
{
    return engine().context;
}

} // namespace os
