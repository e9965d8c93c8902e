#pragma once

// Shared libraries a program opens on their first use instead of linking
// them, so that a process that never needs them does not load them (and
// what they need in turn) when it starts: FFmpeg (os/media/ffmpeg_api.h) and
// the web engine (os/web/web_engine_api.h).

#include <initializer_list>
#include <vector>

namespace os {

class LateLibraries {
public:
    // Opens each library (a file name the dynamic loader finds, such as
    // "libavutil.so.57"), in order, with its symbols global. One that cannot
    // be opened ends the process, naming `what` and the library, as the
    // dynamic loader would have done at start.
    LateLibraries(const char* what, std::initializer_list<const char*> libraries);

    // The function `name` of the first library that has it; ends the process
    // when none does.
    void* function(const char* name) const;

private:
    const char* m_what;
    std::vector<void*> m_handles;
};

} // namespace os
