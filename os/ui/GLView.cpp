#include "os/ui/GLView.h"

#include <algorithm>
#include <cmath>

namespace os {

namespace {

bool drawsEveryFrame = true;
// The views whose last stepped frame is undrawn.
std::vector<GLView*>& pendingViews()
{
    static std::vector<GLView*> views;
    return views;
}

} // namespace

void GLView::setDrawsUnseenFrames(bool draws)
{
    drawsEveryFrame = draws;
    if (draws)
        drawPendingFrames();
}

bool GLView::drawsUnseenFrames()
{
    return drawsEveryFrame;
}

void GLView::drawPendingFrames()
{
    // Drawing may end views or leave others pending: taken one at a time.
    while (!pendingViews().empty()) {
        GLView* view = pendingViews().back();
        const std::shared_ptr<View> keepAlive = view->weak_from_this().lock();
        view->drawPendingFrame();
        // A subclass that did not clear the mark leaves its frame undrawn.
        view->setFramePending(false);
    }
}

void GLView::setFramePending(bool pending)
{
    if (pending == m_framePending)
        return;
    m_framePending = pending;
    auto& views = pendingViews();
    if (pending) {
        views.push_back(this);
        // As a drawn frame would: the window paints the view again.
        invalidateOnScreen();
    } else {
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
    }
}

GLView::GLView(Rect frame)
    : View(frame)
    , m_layer(std::make_shared<GLLayer>(static_cast<float>(frame.width()), static_cast<float>(frame.height())))
{
    // B, G, R, A is the compositor's own order: frames are shown as read.
    m_layer->setSurfaceFormat(GLSurfaceFormat::bgra);
    m_layer->setOnPresent([this](const GLSurface& surface) { framePresented(surface); });
}

GLView::~GLView()
{
    setFramePending(false);
    m_layer->setOnPresent(nullptr);
    if (m_frame)
        cairo_surface_destroy(m_frame);
}

void GLView::boundsSizeDidChange()
{
    m_layer->setSize(static_cast<float>(bounds().width()), static_cast<float>(bounds().height()));
}

void GLView::framePresented(const GLSurface& surface)
{
    const uint8_t* data = surface.pixels.data();
    if (!m_layer->isOpaque()) {
        // The compositor blends premultiplied colour; GL left it straight.
        m_premultiplied.assign(surface.pixels.begin(), surface.pixels.end());
        for (size_t i = 0; i + 3 < m_premultiplied.size(); i += 4) {
            unsigned a = m_premultiplied[i + 3];
            for (int c = 0; c < 3; ++c)
                m_premultiplied[i + c] = static_cast<uint8_t>((m_premultiplied[i + c] * a + 127) / 255);
        }
        data = m_premultiplied.data();
    }
    if (!m_frame || data != m_frameData || cairo_image_surface_get_width(m_frame) != surface.width ||
        cairo_image_surface_get_height(m_frame) != surface.height) {
        if (m_frame)
            cairo_surface_destroy(m_frame);
        m_frame = cairo_image_surface_create_for_data(const_cast<uint8_t*>(data), CAIRO_FORMAT_ARGB32, surface.width,
            surface.height, static_cast<int>(surface.stride()));
        m_frameData = data;
    }
    cairo_surface_mark_dirty(m_frame);
    invalidateOnScreen();
}

void GLView::paintContent(cairo_t* cr, double, bool forScreen)
{
    if (m_framePending)
        drawPendingFrame();
    if (!m_frame || cairo_surface_status(m_frame) != CAIRO_STATUS_SUCCESS)
        return;
    paintSurfaceInRect(
        cr, m_frame, drawingBounds(forScreen), m_layer->isOpaque() ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

} // namespace os
