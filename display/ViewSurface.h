#pragma once

#include "os/gl/GLContext.h"
#include "os/gl/view_framebuffer.h"
#include "os/graphics/Image.h"
#include "os/ui/GLView.h"

#include <memory>

namespace os {
class PixelBuffer;
}

// The GL side of the display's view: its own OpenGL ES 1.1 context and the
// framebuffer drawn into the view's layer (RGBA8 colour from the layer,
// 16-bit depth), and reading its pixels back.
class ViewSurface {
public:
    // Makes the context and makes it current; false with the reason logged.
    bool makeContext();
    bool hasContext() const { return m_context != nullptr; }
    bool makeCurrent() const;
    // Leaves no context current when this one is.
    void releaseCurrent() const;
    os::GLContext& context() const { return *m_context; }

    // Makes the framebuffer for the layer; false, logged, when incomplete.
    bool createFramebuffer(const std::shared_ptr<os::GLLayer>& layer);
    void destroyFramebuffer();
    // Whether the framebuffer was made for the layer's present size.
    bool fits(const os::GLLayer& layer) const;

    void bindFramebuffer() const;
    void presentColorBuffer() const;

    // The w x h rectangle at (x, y) (GL's origin: bottom left) of the bound
    // framebuffer as an upright, fully opaque image; null when unreadable.
    std::shared_ptr<os::Image> image(unsigned x, unsigned y, unsigned w, unsigned h) const;
    // The buffer's size from the bound framebuffer's origin as B, G, R, A
    // bytes, bottom row first (the buffer is marked so).
    bool readInto(os::PixelBuffer& buffer) const;

private:
    std::unique_ptr<os::GLContext> m_context;
    os::GLViewFramebuffer m_framebuffer;
    GLenum m_depthFormat = GL_DEPTH_COMPONENT16_OES;
};
