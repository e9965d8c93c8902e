/*
 * Builds and deletes the set of GL objects a view draws into. The colour storage comes first,
 * because its size, read back from GL, also sizes the optional depth buffer. Failures are not
 * handled step by step but show up in the returned status.
 */
#include "os/gl/view_framebuffer.h"

#include "os/gl/GLContext.h"

namespace os {

GLenum createViewFramebuffer(
    GLContext& context, const std::shared_ptr<GLLayer>& layer, GLenum depthFormat, GLViewFramebuffer& out)
{
    // Names already held in the struct are dropped here, not deleted, so destroy them first.
    out = {};
    glGenFramebuffersOES(1, &out.framebuffer);
    glGenRenderbuffersOES(1, &out.colorRenderbuffer);
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, out.framebuffer);
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, out.colorRenderbuffer);
    // The result is not checked: without storage the framebuffer is incomplete, which the final
    // status reports.
    context.renderbufferStorage(GL_RENDERBUFFER_OES, layer);
    glFramebufferRenderbufferOES(
        GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, out.colorRenderbuffer);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &out.width);
    glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &out.height);

    if (depthFormat != 0) {
        glGenRenderbuffersOES(1, &out.depthRenderbuffer);
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, out.depthRenderbuffer);
        glRenderbufferStorageOES(GL_RENDERBUFFER_OES, depthFormat, out.width, out.height);
        glFramebufferRenderbufferOES(
            GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, out.depthRenderbuffer);
        // Presenting works on the bound renderbuffer, so the depth buffer must not stay bound.
        glBindRenderbufferOES(GL_RENDERBUFFER_OES, out.colorRenderbuffer);
    }
    return glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
}

void destroyViewFramebuffer(GLViewFramebuffer& framebuffer)
{
    glDeleteFramebuffersOES(1, &framebuffer.framebuffer);
    glDeleteRenderbuffersOES(1, &framebuffer.colorRenderbuffer);
    if (framebuffer.depthRenderbuffer != 0)
        glDeleteRenderbuffersOES(1, &framebuffer.depthRenderbuffer);
    framebuffer = {};
}

} // namespace os
