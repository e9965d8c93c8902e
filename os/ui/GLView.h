#pragma once

#include "os/gl/GLLayer.h"
#include "os/ui/View.h"

#include <memory>
#include <vector>

namespace os {

// A view whose content is drawn with GL: its layer (GLLayer) gives a
// renderbuffer its storage (GLContext::renderbufferStorage) and, when the
// renderbuffer is presented, hands the pixels to the view, which shows them
// in its bounds on the next frame. The layer follows the view's bounds size
// (one pixel per point); subclasses make their framebuffer in
// layoutSubviews, which runs after a size change.
class GLView : public View {
public:
    explicit GLView(Rect frame = {});
    ~GLView() override;

    const std::shared_ptr<GLLayer>& glLayer() const { return m_layer; }

    // Frames nobody sees. A GL view draws every frame it steps, as a screen
    // shows them (the default). A run without a screen (a script) may leave
    // them undrawn: a view then steps its frames' state as before but draws
    // only the last one, when its pixels are needed, that is when the window
    // paints the view or when drawPendingFrames is called (before input that
    // could change what the frame shows). Process-wide; main thread only.
    static void setDrawsUnseenFrames(bool draws);
    static bool drawsUnseenFrames();
    // Draws the last stepped frame of every GL view that left it undrawn.
    static void drawPendingFrames();

protected:
    // A subclass that stepped a frame and left it undrawn marks it pending
    // (its part of the screen is then out of date); drawPendingFrame draws it
    // and clears the mark.
    void setFramePending(bool pending);
    bool isFramePending() const { return m_framePending; }
    virtual void drawPendingFrame() { setFramePending(false); }

    void boundsSizeDidChange() override;
    void paintContent(cairo_t* cr, double deviceScale, bool forScreen) override;

private:
    void framePresented(const GLSurface& surface);

    std::shared_ptr<GLLayer> m_layer;
    cairo_surface_t* m_frame = nullptr;
    const uint8_t* m_frameData = nullptr;
    std::vector<uint8_t> m_premultiplied;
    bool m_framePending = false;
};

} // namespace os
