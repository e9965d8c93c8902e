#include "display/EAGLView.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/Timer.h"
#include "os/core/log.h"
#include "os/media/PixelBuffer.h"

#include <cstring>
#include <utility>

namespace {

// Reads w x h pixels at (x, y) of the bound framebuffer as B, G, R, A rows,
// bottom row first, `stride` bytes apart. The caller's pack alignment is kept.
bool readPixelsBgra(GLint x, GLint y, GLsizei w, GLsizei h, uint8_t* out, size_t stride)
{
    if (!out || w <= 0 || h <= 0 || stride != size_t(w) * 4)
        return false;
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    while (glGetError() != GL_NO_ERROR) { }
    glReadPixels(x, y, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, out);
    const bool read = glGetError() == GL_NO_ERROR;
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return read;
}

} // namespace

EAGLView::EAGLView(os::Rect frame)
    : GLView(frame)
{
}

std::shared_ptr<EAGLView> EAGLView::create(os::Rect frame)
{
    std::shared_ptr<EAGLView> view(new EAGLView(frame));
    if (!view->setUp())
        return nullptr;
    return view;
}

bool EAGLView::setUp()
{
    setMultipleTouchEnabled(true);
    glLayer()->setOpaque(true);

    os::Error error;
    m_context = os::GLContext::create(&error);
    if (!m_context) {
        os::logWarning("cannot make the GL context: %s", error.description().c_str());
        return false;
    }
    if (!makeContextCurrent()) {
        os::logWarning("cannot make the GL context current");
        return false;
    }
    if (!createFramebuffer())
        return false;

    glClearColor(0, 0, 0, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    for (GLenum capability : {GL_LIGHTING, GL_LIGHT0, GL_COLOR_LOGIC_OP, GL_COLOR_MATERIAL, GL_DITHER, GL_FOG})
        glDisable(capability);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    m_stopRequest = true;
    m_particles.prepare();
    m_toBeSetup = true;
    setNeverAccessGPU();
    stopAnimation();
    return true;
}

EAGLView::~EAGLView()
{
    stopAnimation();
    endFrameTimer();
    if (m_context) {
        if (makeContextCurrent()) {
            m_particles.deleteParticleTextures();
            destroyFramebuffer();
        }
        if (os::GLContext::current() == m_context.get())
            os::GLContext::setCurrent(nullptr);
    }
}

bool EAGLView::makeContextCurrent() const
{
    return m_context && os::GLContext::setCurrent(m_context.get());
}

bool EAGLView::createFramebuffer()
{
    GLenum status = os::createViewFramebuffer(*m_context, glLayer(), m_depthFormat, m_framebuffer);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
        os::log("failed to make complete framebuffer object %x", status);
        return false;
    }
    return true;
}

void EAGLView::destroyFramebuffer()
{
    os::destroyViewFramebuffer(m_framebuffer);
}

void EAGLView::layoutSubviews()
{
    if (!makeContextCurrent())
        return;
    // The framebuffer follows the layer; a layout that kept the size keeps it.
    if (m_framebuffer.width != glLayer()->pixelWidth() || m_framebuffer.height != glLayer()->pixelHeight()) {
        destroyFramebuffer();
        createFramebuffer();
    }
    drawView0();
}

void EAGLView::startAnimation()
{
    m_stopRequest = false;
    m_neverAccessGPU = false;
    m_stepDrawing = false;
    if (!m_drawTimer)
        scheduleFrameTimer();
}

void EAGLView::stepDraw(int count)
{
    m_stepDrawing = true;
    m_stepCount = count;
    m_stopRequest = false;
    m_neverAccessGPU = false;
    if (!m_drawTimer)
        scheduleFrameTimer();
}

void EAGLView::stopAnimation()
{
    m_stopRequest = true;
    m_stepDrawing = false;
}

void EAGLView::scheduleFrameTimer()
{
    // Interval 0: a tick on every pass of the run loop, once per refresh on a
    // paced loop. The run loop owns the timer; the view only ends it.
    std::weak_ptr<EAGLView> weak = std::static_pointer_cast<EAGLView>(shared_from_this());
    m_drawTimer = os::Timer::create(0, true, [weak](os::Timer&) {
        if (auto view = weak.lock())
            view->drawView0();
    });
    m_drawTimer->setFireDate(os::now().addingSeconds(kAnimationInterval));
    os::RunLoop::main()->addTimer(m_drawTimer, {std::string(os::RunLoop::CommonModes)});
}

void EAGLView::endFrameTimer()
{
    if (m_drawTimer) {
        m_drawTimer->invalidate();
        m_drawTimer.reset();
    }
}

void EAGLView::drawView0()
{
    if (m_stopRequest || m_neverAccessGPU) {
        endFrameTimer();
        return;
    }
    if (m_stepDrawing && --m_stepCount <= 0) {
        m_stepDrawing = false;
        m_stepCount = 0;
        stopAnimation();
        return;
    }
    if (!makeContextCurrent())
        return;
    // Keeps the view alive through the delegate's frame, which may close it.
    auto self = shared_from_this();
    if (m_toBeSetup) {
        if (m_delegate)
            m_delegate->setupView_del(*this);
        m_toBeSetup = false;
    }
    // The last frame of a stepDraw run stays on the screen: drawn now.
    const bool lastStep = m_stepDrawing && m_stepCount == 1;
    if (!drawsUnseenFrames() && !lastStep && m_delegate && m_delegate->stepView_del(*this)) {
        setFramePending(true);
        return;
    }
    setFramePending(false);
    drawFrame(false);
}

void EAGLView::drawFrame(bool stepped)
{
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_framebuffer.framebuffer);
    if (m_delegate) {
        if (stepped)
            m_delegate->renderView_del(*this);
        else
            m_delegate->drawView_del(*this);
    }
    glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_framebuffer.colorRenderbuffer);
    m_context->presentRenderbuffer(GL_RENDERBUFFER_OES);
    ++m_drawnFrames;
}

void EAGLView::drawPendingFrame()
{
    setFramePending(false);
    // A closed gate or a closed screen (no delegate): the frame goes undrawn,
    // as its state may be gone.
    if (m_neverAccessGPU || !m_delegate || !makeContextCurrent())
        return;
    auto self = shared_from_this();
    drawFrame(true);
}

std::shared_ptr<os::Image> EAGLView::getImageOffsetX(unsigned x, unsigned y, unsigned w, unsigned h) const
{
    if (w == 0 || h == 0 || !makeContextCurrent())
        return nullptr;
    os::Surface surface = os::makeSurface(int(w), int(h));
    if (!surface)
        return nullptr;
    cairo_surface_t* s = surface.get();
    cairo_surface_flush(s);
    const size_t stride = size_t(cairo_image_surface_get_stride(s));
    uint8_t* pixels = cairo_image_surface_get_data(s);
    if (!readPixelsBgra(GLint(x), GLint(y), GLsizei(w), GLsizei(h), pixels, stride))
        return nullptr;
    // GL's rows run bottom up; the picture is opaque whatever alpha the
    // drawing left, so its colour needs no premultiplying.
    for (unsigned top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * stride, pixels + top * stride + stride, pixels + bottom * stride);
    for (size_t k = 3; k < stride * h; k += 4)
        pixels[k] = 255;
    cairo_surface_mark_dirty(s);
    return os::Image::fromSurface(std::move(surface));
}

bool EAGLView::readFramebufferInto(os::PixelBuffer& buffer) const
{
    if (!buffer.baseAddress() || !makeContextCurrent())
        return false;
    buffer.setRowsBottomUp(true);
    return readPixelsBgra(0, 0, buffer.width(), buffer.height(), buffer.baseAddress(), size_t(buffer.bytesPerRow()));
}
