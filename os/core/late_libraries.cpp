/*
 * Opens libraries when the object is built and looks functions up in them later; either failure
 * prints one line and aborts.
 */
#include "os/core/late_libraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace os {

namespace {

[[noreturn]] void cannotLoad(const char* what, const char* reason, const char* name)
{
    std::fprintf(stderr, "cannot load %s: %s%s\n", what, reason, name);
    std::abort();
}

} // namespace

LateLibraries::LateLibraries(const char* what, std::initializer_list<const char*> libraries)
    : m_what(what)
{
    for (const char* library : libraries) {
        // RTLD_NOW brings unresolved functions to light here, not at a later call.
        void* handle = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            // The loader's own message is printed alone; the library name is added only without
            // one.
            const char* reason = dlerror();
            cannotLoad(what, reason ? reason : "cannot open ", reason ? "" : library);
        }
        m_handles.push_back(handle);
    }
}

void* LateLibraries::function(const char* name) const
{
    for (void* handle : m_handles) {
        if (void* symbol = dlsym(handle, name))
            return symbol;
    }
    cannotLoad(m_what, "no function ", name);
}

} // namespace os
