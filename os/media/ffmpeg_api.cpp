#define OS_FFMPEG_API_LOADER
#include "os/media/ffmpeg_api.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace os::ffmpeg {

namespace {

#define OS_FFMPEG_TEXT(x) #x
#define OS_FFMPEG_SONAME(library, major) "lib" library ".so." OS_FFMPEG_TEXT(major)

// The libraries of the headers the tree was built with, those others need
// first.
constexpr const char* kLibraries[] = {
    OS_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    OS_FFMPEG_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    OS_FFMPEG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    OS_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    OS_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};

[[noreturn]] void cannotLoad(const std::string& what)
{
    std::fprintf(stderr, "cannot load FFmpeg: %s\n", what.c_str());
    std::abort();
}

Api load()
{
    void* handles[std::size(kLibraries)] = {};
    for (size_t i = 0; i < std::size(kLibraries); ++i) {
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_GLOBAL);
        if (!handles[i]) {
            const char* reason = dlerror();
            cannotLoad(reason ? reason : kLibraries[i]);
        }
    }
    const auto find = [&handles](const char* name) {
        for (void* handle : handles) {
            if (void* symbol = dlsym(handle, name))
                return symbol;
        }
        cannotLoad(std::string("no function ") + name);
    };
    Api api;
#define OS_FFMPEG_LOAD(name) api.name = reinterpret_cast<decltype(api.name)>(find(#name));
    OS_FFMPEG_FUNCTIONS(OS_FFMPEG_LOAD)
#undef OS_FFMPEG_LOAD
    return api;
}

} // namespace

const Api& api()
{
    static const Api loaded = load();
    return loaded;
}

}
