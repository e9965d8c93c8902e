#pragma once

// The drawing surface of the display screen: a GL view with its own OpenGL
// ES 1.1 context and framebuffer (RGBA8 colour from the view's layer, 16-bit
// depth) and a frame loop on the main run loop. It draws nothing itself:
// before its first frame it asks its delegate to set up the GL state, and on
// every tick it binds its framebuffer, has the delegate draw the whole frame
// and presents the colour buffer, which the view then shows.
//
// The loop: startAnimation runs it until stopAnimation; stepDraw(n) runs n
// ticks of which the last only stops, so n - 1 frames are drawn. The first
// tick comes 1/60 s after the start, later ones on every pass of the run loop
// (once per display refresh where the loop is paced). A stop takes effect at
// the next tick, which ends the timer; a start before that keeps the same
// timer, so there is never more than one. While the GPU gate is closed a tick
// touches no GL state and ends the timer. A new view is stopped with its gate
// closed. Main thread only.
//
// Where frames nobody sees are left undrawn (os::GLView::
// setDrawsUnseenFrames), a tick asks the delegate to step the frame's state
// only (stepView_del); the last frame stepped is drawn (renderView_del) when
// its pixels are needed. The last frame of a stepDraw run, which stays on
// the screen, is drawn at its tick.

#include "display/ParticleField.h"
#include "display/ViewSurface.h"

#include "os/graphics/Image.h"
#include "os/ui/GLView.h"

#include <array>
#include <cstdint>
#include <memory>

namespace os {
class PixelBuffer;
class Timer;
}

class EAGLView;

// What the display screen does in the view's frames.
class EAGLViewDelegate {
public:
    virtual ~EAGLViewDelegate() = default;
    // Once per view, before its first drawn frame.
    virtual void setupView_del(EAGLView& view) = 0;
    // Every drawn frame, with the view's framebuffer bound and its context
    // current.
    virtual void drawView_del(EAGLView& view) = 0;
    // A frame that may be left undrawn: steps its state as drawView_del
    // would, draws nothing and answers true; or answers false, doing
    // nothing, when this frame must be drawn now (drawView_del follows).
    virtual bool stepView_del(EAGLView& view)
    {
        (void)view;
        return false;
    }
    // Draws the frame stepView_del stepped last, as drawView_del would have
    // drawn it; with the framebuffer bound and the context current.
    virtual void renderView_del(EAGLView& view) { (void)view; }
};

class EAGLView : public os::GLView {
public:
    // Delay of the loop's first tick.
    static constexpr double kAnimationInterval = 1.0 / 60.0;

    // The view with its context and framebuffer made, stopped with the gate
    // closed. Null, with the reason logged, when no context can be made or
    // made current, or the framebuffer is incomplete ("failed to make complete
    // framebuffer object %x").
    static std::shared_ptr<EAGLView> create(os::Rect frame);
    ~EAGLView() override;

    EAGLViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(EAGLViewDelegate* delegate) { m_delegate = delegate; }

    void startAnimation();
    void stepDraw(int count);
    // Frames the screens have stepDraw draw after each change of the face.
    static constexpr int ChangeFrames = 16;
    void stopAnimation();
    void setNeverAccessGPU() { m_neverAccessGPU = true; }
    void setAllowAccessGPU() { m_neverAccessGPU = false; }

    bool isAnimating() const { return !m_stopRequest; }
    bool isGPUAccessAllowed() const { return !m_neverAccessGPU; }
    // Whether a frame timer is on the run loop.
    bool hasFrameTimer() const { return m_drawTimer != nullptr; }
    // Frames drawn since the view was made.
    uint64_t drawnFrameCount() const { return m_drawnFrames; }

    // Makes the view's context current on the calling (main) thread.
    bool makeContextCurrent() const { return m_surface.makeCurrent(); }
    os::GLContext& context() const { return m_surface.context(); }

    // The w x h rectangle at (x, y) (GL's origin: bottom left) of the bound
    // framebuffer as an upright, fully opaque image; null when it cannot be
    // read. Called right after a frame was drawn, it is that frame.
    std::shared_ptr<os::Image> getImageOffsetX(unsigned x, unsigned y, unsigned w, unsigned h) const
    {
        return m_surface.image(x, y, w, h);
    }

    // Reads the buffer's size of the bound framebuffer from its origin as
    // B, G, R, A bytes straight into the buffer, bottom row first (the buffer
    // is marked so; its consumer turns it upright). False when the buffer has
    // no memory or the read fails.
    bool readFramebufferInto(os::PixelBuffer& buffer) const { return m_surface.readInto(buffer); }

    // Rebuilds the framebuffer when the layer's size changed, then runs one
    // tick at once.
    void layoutSubviews() override;

    // One tick of the loop, as the frame timer runs it.
    void drawView0();

    // The view's blood particles (made, stepped and drawn in its context).
    ParticleField& particles() { return m_particles; }

private:
    EAGLView(os::Rect frame);
    bool setUp();
    // Draws a frame whose state is stepped: the delegate's whole frame, or
    // (`stepped`) the frame it stepped last.
    void drawFrame(bool stepped);
    void drawPendingFrame() override;
    void scheduleFrameTimer();
    void endFrameTimer();

    EAGLViewDelegate* m_delegate = nullptr;
    ViewSurface m_surface;
    std::shared_ptr<os::Timer> m_drawTimer;
    bool m_stopRequest = true;
    bool m_neverAccessGPU = true;
    bool m_toBeSetup = true;
    bool m_stepDrawing = false;
    int m_stepCount = 0;
    uint64_t m_drawnFrames = 0;

    ParticleField m_particles;
};
