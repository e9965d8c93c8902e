#pragma once

// A known frame for the GL view's tests: the top half of the 320 x 480
// framebuffer red and the bottom half blue, both with `alpha`.

#include "os/gl/gles.h"

namespace display_test {

inline void paintRedOverBlue(float alpha)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 240, 320, 240);
    glClearColor(1, 0, 0, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, 320, 240);
    glClearColor(0, 0, 1, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

} // namespace display_test
