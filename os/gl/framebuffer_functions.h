#pragma once

#include "os/gl/gles.h"

namespace os {

// True when the driver provides every GL_OES_framebuffer_object entry point
// that os_gl forwards to. Contexts are only made when it does.
bool framebufferFunctionsAvailable();

} // namespace os
