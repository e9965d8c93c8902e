#pragma once

#include "os/gl/gles.h"

#include <memory>

namespace os {

class GLContext;
class GLLayer;

// GL names of the framebuffer a GL view draws into; 0 where absent.
struct GLViewFramebuffer {
    GLuint framebuffer = 0;
    GLuint colorRenderbuffer = 0;
    GLuint depthRenderbuffer = 0;
    GLint width = 0; // size of the colour storage in pixels
    GLint height = 0;
};

// Makes the framebuffer a GL view draws into: a colour renderbuffer with its
// storage from `layer` (RGBA8, the layer's size) as colour attachment 0 and,
// when `depthFormat` is not 0 (GL_DEPTH_COMPONENT16_OES on the view), a depth
// renderbuffer of that format and the same size as the depth attachment.
// There is no stencil attachment.
// Requires: `context` is current.
// Ensures: the framebuffer and the colour renderbuffer are bound; `out` holds
// every name made, even when the framebuffer came out incomplete; returns the
// framebuffer status, GL_FRAMEBUFFER_COMPLETE_OES when it can be drawn to.
GLenum createViewFramebuffer(
    GLContext& context, const std::shared_ptr<GLLayer>& layer, GLenum depthFormat, GLViewFramebuffer& out);

// Deletes what createViewFramebuffer made and sets every name to 0.
// Requires: the context that made them is current.
void destroyViewFramebuffer(GLViewFramebuffer& framebuffer);

} // namespace os
