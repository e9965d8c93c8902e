#define OS_WEB_ENGINE_API_LOADER
#include "os/web/web_engine_api.h"

#include "os/core/late_libraries.h"

namespace os::web_engine {

namespace {

Api load()
{
    // The libraries of the API versions os/web is built against (the
    // pkg-config module webkit2gtk-4.1), those the others need first.
    const LateLibraries libraries(
        "the web engine", {"libsoup-3.0.so.0", "libjavascriptcoregtk-4.1.so.0", "libwebkit2gtk-4.1.so.0"});
    Api api;
#define OS_WEB_ENGINE_LOAD(name) api.name = reinterpret_cast<decltype(api.name)>(libraries.function(#name));
    OS_WEB_ENGINE_FUNCTIONS(OS_WEB_ENGINE_LOAD)
#undef OS_WEB_ENGINE_LOAD
    return api;
}

} // namespace

const Api& api()
{
    static const Api loaded = load();
    return loaded;
}

}
