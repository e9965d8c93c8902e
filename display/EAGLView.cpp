#include "display/EAGLView.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/Timer.h"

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

    if (!m_surface.makeContext() || !m_surface.createFramebuffer(glLayer()))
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
    if (m_surface.hasContext()) {
        if (makeContextCurrent()) {
            m_particles.deleteParticleTextures();
            m_surface.destroyFramebuffer();
        }
        m_surface.releaseCurrent();
    }
}

void EAGLView::layoutSubviews()
{
    if (!makeContextCurrent())
        return;
    // The framebuffer follows the layer; a layout that kept the size keeps it.
    if (!m_surface.fits(*glLayer())) {
        m_surface.destroyFramebuffer();
        m_surface.createFramebuffer(glLayer());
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
    m_surface.bindFramebuffer();
    if (m_delegate) {
        if (stepped)
            m_delegate->renderView_del(*this);
        else
            m_delegate->drawView_del(*this);
    }
    m_surface.presentColorBuffer();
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
