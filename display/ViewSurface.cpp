/*
 * Owns a view's GL context and framebuffer and reads drawn pixels back. makeContext comes first,
 * then createFramebuffer; drawing goes between bindFramebuffer and presentColorBuffer. Both
 * readers make the context current themselves but read whichever framebuffer is bound, so the
 * caller binds the wanted one beforehand.
 */
#include "display/ViewSurface.h"

#include "os/core/log.h"
#include "os/media/PixelBuffer.h"

#include <cstring>
#include <utility>

namespace {

// Reads w x h pixels at (x, y) of the bound framebuffer as B, G, R, A rows,
// bottom row first, `stride` bytes apart. The caller's pack alignment is kept.
bool readPixelsBgra(GLint x, GLint y, GLsizei w, GLsizei h, uint8_t* out, size_t stride)
{
    // glReadPixels writes these rows without gaps, so a buffer with padded rows is refused instead
    // of being filled askew.
    if (!out || w <= 0 || h <= 0 || stride != size_t(w) * 4)
        return false;
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Drops errors left by earlier calls, which would otherwise be taken for a failed read. Needs
    // a current context.
    while (glGetError() != GL_NO_ERROR) { }
    glReadPixels(x, y, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, out);
    const bool read = glGetError() == GL_NO_ERROR;
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return read;
}

} // namespace

bool ViewSurface::makeContext()
{
    os::Error error;
    m_context = os::GLContext::create(&error);
    if (!m_context) {
        os::logWarning("cannot make the GL context: %s", error.description().c_str());
        return false;
    }
    if (!makeCurrent()) {
        os::logWarning("cannot make the GL context current");
        return false;
    }
    return true;
}

bool ViewSurface::makeCurrent() const
{
    return m_context && os::GLContext::setCurrent(m_context.get());
}

void ViewSurface::releaseCurrent() const
{
    // Another context that has become current since is left alone.
    if (m_context && os::GLContext::current() == m_context.get())
        os::GLContext::setCurrent(nullptr);
}

bool ViewSurface::createFramebuffer(const std::shared_ptr<os::GLLayer>& layer)
{
    // Dereferences the context, so makeContext must have succeeded.
    GLenum status = os::createViewFramebuffer(*m_context, layer, m_depthFormat, m_framebuffer);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        os::log("failed to make complete framebuffer object %x", status);
        return false;
    }
    return true;
}

void ViewSurface::destroyFramebuffer()
{
    os::destroyViewFramebuffer(m_framebuffer);
}

bool ViewSurface::fits(const os::GLLayer& layer) const
{
    // Turns false once the layer's pixel size differs from the one the framebuffer was made with.
    return m_framebuffer.width == layer.pixelWidth() && m_framebuffer.height == layer.pixelHeight();
}

void ViewSurface::bindFramebuffer() const
{
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_framebuffer.framebuffer);
}

void ViewSurface::presentColorBuffer() const
{
    // Presenting shows the renderbuffer bound at that moment, so the colour buffer is bound first.
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_framebuffer.colorRenderbuffer);
    m_context->presentRenderbuffer(GL_RENDERBUFFER_OES);
}

std::shared_ptr<os::Image> ViewSurface::image(unsigned x, unsigned y, unsigned w, unsigned h) const
{
    // A height of 0 must not get further: h - 1 would wrap around in the row swap.
    if (w == 0 || h == 0 || !makeCurrent())
        return nullptr;
    os::Surface surface = os::makeSurface(int(w), int(h));
    if (!surface)
        return nullptr;
    cairo_surface_t* s = surface.get();
    // Cairo asks for a flush before its pixels are touched directly and for the dirty mark
    // afterwards.
    cairo_surface_flush(s);
    const size_t stride = size_t(cairo_image_surface_get_stride(s));
    uint8_t* pixels = cairo_image_surface_get_data(s);
    if (!readPixelsBgra(GLint(x), GLint(y), GLsizei(w), GLsizei(h), pixels, stride))
        return nullptr;
    // GL's rows run bottom up; the picture is opaque whatever alpha the
    // drawing left, so its colour needs no premultiplying.
    for (unsigned top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * stride, pixels + top * stride + stride, pixels + bottom * stride);
    // Alpha is the fourth byte of each B, G, R, A pixel, hence the start at 3.
    for (size_t k = 3; k < stride * h; k += 4)
        pixels[k] = 255;
    cairo_surface_mark_dirty(s);
    return os::Image::fromSurface(std::move(surface));
}

bool ViewSurface::readInto(os::PixelBuffer& buffer) const
{
    if (!buffer.baseAddress() || !makeCurrent())
        return false;
    // The rows stay in GL's order and the buffer is told so, which saves the flip that image
    // makes.
    buffer.setRowsBottomUp(true);
    return readPixelsBgra(0, 0, buffer.width(), buffer.height(), buffer.baseAddress(), size_t(buffer.bytesPerRow()));
}
