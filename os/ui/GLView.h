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

protected:
    void boundsSizeDidChange() override;
    void paintContent(cairo_t* cr, double deviceScale, bool forScreen) override;

private:
    void framePresented(const GLSurface& surface);

    std::shared_ptr<GLLayer> m_layer;
    cairo_surface_t* m_frame = nullptr;
    const uint8_t* m_frameData = nullptr;
    std::vector<uint8_t> m_premultiplied;
};

} // namespace os
