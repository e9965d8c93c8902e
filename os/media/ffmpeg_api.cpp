/*
 * Fills the table of FFmpeg function pointers on the first call to api(). The define must precede
 * the header, whose macros would otherwise rewrite the very names that are loaded here.
 */
#define OS_FFMPEG_API_LOADER
#include "os/media/ffmpeg_api.h"

#include "os/core/late_libraries.h"

namespace os::ffmpeg {

namespace {

#define OS_FFMPEG_TEXT(x) #x
// The extra macro expands the version first, so a major of 60 gives "libavcodec.so.60".
#define OS_FFMPEG_SONAME(library, major) "lib" library ".so." OS_FFMPEG_TEXT(major)

Api load()
{
    // The libraries of the headers the tree was built with, those the others
    // need first.
    const LateLibraries libraries("FFmpeg",
        {OS_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
            OS_FFMPEG_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
            OS_FFMPEG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
            OS_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
            OS_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)});
    Api api;
#define OS_FFMPEG_LOAD(name) api.name = reinterpret_cast<decltype(api.name)>(libraries.function(#name));
    OS_FFMPEG_FUNCTIONS(OS_FFMPEG_LOAD)
#undef OS_FFMPEG_LOAD
    return api;
}

} // namespace

const Api& api()
{
    // Initialising a local static is thread-safe: concurrent first callers wait for one load.
    static const Api loaded = load();
    return loaded;
}

}
