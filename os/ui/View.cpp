/*
 * Keeps a tree of rectangles, places each in its superview by centre, bounds and transform, and
 * turns changes into redraw and layout requests to the window. Geometry exists twice: setters
 * write the model at once and, outside animation capture, the presentation too; invalidation and
 * on-screen drawing follow the presentation, hit testing and coordinate conversion the model. Tree
 * changes run through attach, detachFromSuperview and propagateWindow, which keep the subview
 * lists and the raw superview and window pointers in step. What drawRect draws is kept as a bitmap
 * and reused until the pixel size, the scale or setNeedsDisplay calls for a new one.
 */
#include "os/ui/View.h"

#include "os/core/Thread.h"
#include "os/ui/Animator.h"
#include "os/ui/ViewController.h"
#include "os/ui/ViewRenderer.h"
#include "os/ui/Window.h"
#include "os/ui/geometry_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace os {

Rect contentRect(ContentMode mode, Size contentSize, Rect bounds)
{
    // Empty content has no proportions and would divide by zero below, so it simply gets the
    // bounds.
    if (contentSize.width <= 0 || contentSize.height <= 0)
        return bounds;
    double width = bounds.width();
    double height = bounds.height();
    switch (mode) {
    case ContentMode::ScaleToFill:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        double sx = width / contentSize.width;
        double sy = height / contentSize.height;
        // Fit takes the smaller ratio, fill the larger. Content of 200 x 100 in bounds of 100 x
        // 100 gives sx 0.5 and sy 1: fit makes it 100 x 50, fill leaves it 200 x 100.
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        width = contentSize.width * s;
        height = contentSize.height * s;
        break;
    }
    case ContentMode::Center:
        width = contentSize.width;
        height = contentSize.height;
        break;
    }
    // Centring also serves sizes larger than the bounds: the offset turns negative, so the 200
    // wide fill above starts 50 to the left of them.
    return {bounds.x() + (bounds.width() - width) / 2, bounds.y() + (bounds.height() - height) / 2, width, height};
}

View::View(Rect frame)
{
    // A frame of (10, 20, 100, 50) becomes centre (60, 45) and bounds (0, 0, 100, 50). The fields
    // are written directly, past the setters, so construction is never captured by an open
    // animation block.
    m_model.center = {frame.x() + frame.width() / 2, frame.y() + frame.height() / 2};
    m_model.bounds = {0, 0, frame.width(), frame.height()};
    m_presentation = m_model;
}

View::~View()
{
    // A subview can outlive this view when someone else shares it, so its raw superview and window
    // pointers must not be left dangling.
    for (auto& subview : m_subviews) {
        subview->m_superview = nullptr;
        subview->propagateWindow(nullptr);
    }
    // The surface only borrows the pixels of m_contentCache. That member is destroyed after this
    // body has run, so the surface goes first.
    if (m_contentSurface)
        cairo_surface_destroy(m_contentSurface);
}

// ---- geometry -------------------------------------------------------------

AffineTransform View::toSuperview(const Geometry& g)
{
    // Applied left to right: the bounds centre moves to the origin, the transform turns about it,
    // then the result moves to the centre. With centre (60, 45), bounds (0, 0, 100, 50) and no
    // transform, point (0, 0) goes to (-50, -25) and then to (10, 20).
    return AffineTransform::translation(-g.bounds.x() - g.bounds.width() / 2, -g.bounds.y() - g.bounds.height() / 2)
        .then(g.transform)
        .then(AffineTransform::translation(g.center.x, g.center.y));
}

AffineTransform View::toWindow(bool presentation) const
{
    AffineTransform result;
    // Each placement is appended innermost first, since a point leaves its own view before its
    // ancestors'. Their bounds origins are part of it, so scrolled ancestors are accounted for.
    for (const View* view = this; view; view = view->m_superview)
        result = result.then(toSuperview(presentation ? view->m_presentation : view->m_model));
    return result;
}

Rect View::frame() const
{
    return boundingBox(toSuperview(m_model), m_model.bounds);
}

Rect View::presentationFrame() const
{
    return boundingBox(toSuperview(m_presentation), m_presentation.bounds);
}

void View::setFrame(Rect frame)
{
    Size size = frame.size;
    const AffineTransform& t = m_model.transform;
    if (!(t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1)) {
        // The bounds whose turned box is the frame, where that is defined.
        double a = std::abs(t.a), b = std::abs(t.b), c = std::abs(t.c), d = std::abs(t.d);
        // The box of a turned W x H is a*W + c*H wide and b*W + d*H high; this solves for W and H.
        // A quarter turn has a = d = 0 and b = c = 1, so det is -1 and a frame of 50 x 100 gives
        // bounds of 100 x 50.
        double det = a * d - b * c;
        // At 45 degrees all four are equal and det is 0: many bounds share one box, so the size
        // stays as it is. It also stays when the solution is negative, as for a 100 x 10 frame at
        // 30 degrees, which no bounds can produce.
        if (std::abs(det) > 1e-9) {
            size = {(d * frame.width() - c * frame.height()) / det, (a * frame.height() - b * frame.width()) / det};
            if (size.width < 0 || size.height < 0)
                size = m_model.bounds.size;
        } else {
            size = m_model.bounds.size;
        }
    }
    // The bounds centre lands at centre + the transform's translation.
    setCenter({frame.x() + frame.width() / 2 - t.tx, frame.y() + frame.height() / 2 - t.ty});
    // Going through setCenter and setBounds gives the frame its animation capture, redrawing and
    // layout. The bounds origin is kept, so a scrolled view stays scrolled.
    setBounds({m_model.bounds.origin.x, m_model.bounds.origin.y, size.width, size.height});
}

Animator* View::animator() const
{
    // A view outside every window may be built on another thread (rows made
    // ahead of time); the animator is the main thread's.
    if (!m_window && !isMainThread())
        return nullptr;
    return &Animator::shared();
}

void View::setBounds(Rect bounds)
{
    Animator* animator = this->animator();
    // During capture an equal value is still passed on: the model may already hold it while the
    // presentation is somewhere else in a running animation. Outside capture an equal value
    // changes nothing and leaves a running animation alone.
    const bool capturing = animator && animator->isCapturing();
    if (bounds == m_model.bounds && !capturing)
        return;
    bool resized = bounds.size != m_model.bounds.size;
    // Marks the area the view covers now; the second call below marks the area after the change.
    // Without the first, the old picture would stay on the screen where the view shrinks or moves
    // away.
    invalidateOnScreen();
    m_model.bounds = bounds;
    if (capturing) {
        animator->capture(*this, Animator::Property::Bounds);
    } else {
        if (animator)
            animator->cancel(*this, Animator::Property::Bounds);
        // Without capture the presentation follows at once. The cancel comes first so that a
        // running animation of the bounds does not go on against the new value.
        m_presentation.bounds = bounds;
    }
    invalidateOnScreen();
    // Only a new size asks for layout. Scrolling moves just the bounds origin, so it redraws
    // without laying out the subviews again.
    if (resized) {
        boundsSizeDidChange();
        setNeedsLayout();
    }
}

void View::setCenter(Point center)
{
    Animator* animator = this->animator();
    const bool capturing = animator && animator->isCapturing();
    if (center == m_model.center && !capturing)
        return;
    invalidateOnScreen();
    m_model.center = center;
    if (capturing) {
        animator->capture(*this, Animator::Property::Center);
    } else {
        if (animator)
            animator->cancel(*this, Animator::Property::Center);
        m_presentation.center = center;
    }
    invalidateOnScreen();
}

void View::setTransform(const AffineTransform& transform)
{
    Animator* animator = this->animator();
    const bool capturing = animator && animator->isCapturing();
    if (transform == m_model.transform && !capturing)
        return;
    invalidateOnScreen();
    m_model.transform = transform;
    if (capturing) {
        animator->capture(*this, Animator::Property::Transform);
    } else {
        if (animator)
            animator->cancel(*this, Animator::Property::Transform);
        m_presentation.transform = transform;
    }
    invalidateOnScreen();
}

void View::setAlpha(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    Animator* animator = this->animator();
    const bool capturing = animator && animator->isCapturing();
    if (alpha == m_model.alpha && !capturing)
        return;
    // Alpha does not change the area covered, so one invalidation is enough here, unlike in the
    // geometry setters.
    m_model.alpha = alpha;
    if (capturing) {
        animator->capture(*this, Animator::Property::Alpha);
    } else {
        if (animator)
            animator->cancel(*this, Animator::Property::Alpha);
        m_presentation.alpha = alpha;
    }
    invalidateOnScreen();
}

void View::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    // Works after the flag is set because unionVisibleRect does not look at m_hidden: the area of
    // a view that has just been hidden is still marked.
    invalidateOnScreen();
    if (hidden && isFirstResponder())
        resignFirstResponder();
}

void View::setClipsToBounds(bool clips)
{
    if (clips == m_clipsToBounds)
        return;
    // The marked area includes the subviews only while the view does not clip, so it is taken
    // under the old and the new setting to cover what sticks out in either case.
    invalidateOnScreen();
    m_clipsToBounds = clips;
    invalidateOnScreen();
}

void View::setBackgroundColor(const Paint& paint)
{
    if (paint == m_backgroundColor)
        return;
    m_backgroundColor = paint;
    invalidateOnScreen();
}

void View::setContentMode(ContentMode mode)
{
    if (mode == m_contentMode)
        return;
    m_contentMode = mode;
    setNeedsDisplay();
}

// ---- tree -----------------------------------------------------------------

void View::addSubview(std::shared_ptr<View> view)
{
    insertSubview(std::move(view), SIZE_MAX);
}

void View::insertSubview(std::shared_ptr<View> view, size_t index)
{
    if (!view || view.get() == this)
        return;
    attach(std::move(view), index);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == sibling; });
    // SIZE_MAX stands for "on top"; attach cuts it down to the number of subviews.
    size_t index = it == m_subviews.end() ? SIZE_MAX : static_cast<size_t>(it - m_subviews.begin()) + 1;
    // Taking the view out first can move the sibling down by one.
    if (view && view->m_superview == this && it != m_subviews.end()) {
        // For [A, B, C], putting A above C starts with index 3. A comes out from below C, so the
        // index drops to 2 and the result is [B, C, A].
        auto own = std::find(m_subviews.begin(), m_subviews.end(), view);
        if (own < it)
            --index;
    }
    insertSubview(std::move(view), index);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == sibling; });
    size_t index = it == m_subviews.end() ? SIZE_MAX : static_cast<size_t>(it - m_subviews.begin());
    if (view && view->m_superview == this && it != m_subviews.end()) {
        auto own = std::find(m_subviews.begin(), m_subviews.end(), view);
        if (own < it)
            --index;
    }
    insertSubview(std::move(view), index);
}

void View::attach(std::shared_ptr<View> view, size_t index)
{
    // Starts at this view itself and runs before anything is changed, so a refused call leaves the
    // old tree as it was. A cycle would make the walks up and down the tree endless.
    for (View* ancestor = this; ancestor; ancestor = ancestor->m_superview)
        if (ancestor == view.get())
            return; // a view cannot hold its own ancestor
    bool sameSuperview = view->m_superview == this;
    if (view->m_superview)
        view->detachFromSuperview();
    // Cut down only after the detach, which shortens this list by one when the view was already in
    // it.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<ptrdiff_t>(index), view);
    view->m_superview = this;
    // A move between superviews passes straight from the old window to the new one, with no stop
    // at null; reordering inside one superview sends no window callbacks.
    if (!sameSuperview || view->m_window != m_window)
        view->propagateWindow(m_window);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    view->invalidateOnScreen();
    if (m_window)
        m_window->scheduleUpdate();
}

void View::removeFromSuperview()
{
    if (!m_superview)
        return;
    // The superview may hold the last reference, and the erase would then destroy the view in the
    // middle of this call. shared_from_this requires that a shared_ptr owns the view.
    auto keepAlive = shared_from_this();
    detachFromSuperview();
    propagateWindow(nullptr);
    didMoveToSuperview();
}

void View::detachFromSuperview()
{
    // Has to come before the unlinking: the area is worked out through the superview chain and
    // sent to the window, and both are still in place here.
    invalidateOnScreen();
    auto& siblings = m_superview->m_subviews;
    // Requires a superview that lists this view. The erase drops the superview's reference, so the
    // caller must hold another one.
    siblings.erase(std::find_if(siblings.begin(), siblings.end(), [&](auto& s) { return s.get() == this; }));
    m_superview = nullptr;
}

void View::propagateWindow(Window* window)
{
    if (m_window == window)
        return;
    // The old window is still readable through window() in willMoveToWindow and while the first
    // responder resigns. didMoveToWindow runs after the whole subtree has switched, so subviews
    // get theirs before their superview.
    willMoveToWindow(window);
    if (!window && isFirstResponder())
        resignFirstResponder();
    m_window = window;
    for (auto& subview : m_subviews)
        subview->propagateWindow(window);
    didMoveToWindow();
}

void View::bringSubviewToFront(const View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == view; });
    if (it == m_subviews.end())
        return;
    // Copied before the erase, which would otherwise drop what may be the last reference. The view
    // keeps its superview and window, so no tree callbacks run.
    auto subview = *it;
    m_subviews.erase(it);
    m_subviews.push_back(subview);
    subview->invalidateOnScreen();
}

void View::sendSubviewToBack(const View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == view; });
    if (it == m_subviews.end())
        return;
    auto subview = *it;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), subview);
    subview->invalidateOnScreen();
}

View* View::viewWithTag(int tag)
{
    // Tags start at 0, so looking for 0 finds this view itself unless it was given another tag.
    if (m_tag == tag)
        return this;
    for (auto& subview : m_subviews)
        if (View* found = subview->viewWithTag(tag))
            return found;
    return nullptr;
}

bool View::isDescendantOf(const View* view) const
{
    // Starts at this view, so a view counts as its own descendant; a null `view` gives false.
    for (const View* v = this; v; v = v->m_superview)
        if (v == view)
            return true;
    return false;
}

Window* View::window() const
{
    return m_window;
}

Responder* View::nextResponder() const
{
    if (m_viewController)
        return m_viewController;
    return m_superview;
}

// ---- drawing and layout ---------------------------------------------------

void View::drawRect(BitmapContext&, Rect)
{
    // Tells renderContentCache that the base version ran, the first sign that the view may have no
    // content of its own.
    m_baseDrawRectCalled = true;
}

void View::setNeedsDisplay()
{
    m_needsDisplay = true;
    invalidateOnScreen();
}

void View::setNeedsLayout()
{
    // Outside a window only the flag is kept; attach schedules an update when the view joins a
    // window.
    m_needsLayout = true;
    if (m_window)
        m_window->scheduleUpdate();
}

void View::layoutIfNeeded()
{
    // layoutSubviews may drop the last outside reference to this view. Unlike shared_from_this,
    // the weak lock gives null instead of throwing when no shared_ptr owns it.
    auto keepAlive = weak_from_this().lock();
    if (m_needsLayout) {
        // Cleared before the call, so a setNeedsLayout made during layout is kept for the next
        // pass.
        m_needsLayout = false;
        layoutSubviews();
    }
    // Layout may change the subviews; walk a copy.
    auto subviews = m_subviews;
    for (auto& subview : subviews)
        subview->layoutIfNeeded();
}

void View::sizeToFit()
{
    Size size = sizeThatFits(m_model.bounds.size);
    Rect f = frame();
    setFrame({f.x(), f.y(), size.width, size.height});
}

void View::invalidateOnScreen()
{
    if (!m_window)
        return;
    m_window->invalidate(visibleRectInWindow());
}

Rect View::visibleRectInWindow() const
{
    Rect rect;
    unionVisibleRect(toWindow(true), rect);
    return rect;
}

void View::unionVisibleRect(const AffineTransform& toWindow, Rect& rect) const
{
    // Hidden subviews and clipping ancestors are not taken into account, so the area may come out
    // larger than what is seen, which costs only extra redrawing.
    rect = unionRect(rect, boundingBox(toWindow, m_presentation.bounds));
    if (m_clipsToBounds)
        return;
    for (auto& subview : m_subviews)
        subview->unionVisibleRect(toSuperview(subview->m_presentation).then(toWindow), rect);
}

void View::paintContent(cairo_t* cr, double deviceScale, bool forScreen)
{
    if (m_drawsNothing)
        return;
    const Rect& bounds = forScreen ? m_presentation.bounds : m_model.bounds;
    // The pixel size comes from the model even while the bounds animate: the picture is drawn once
    // at its final size and stretched to the animated bounds. The 1e-6 absorbs rounding noise, so
    // 200.0000000001 gives 200 pixels and not 201, while 100.5 still gives 101.
    int width = static_cast<int>(std::ceil(m_model.bounds.width() * deviceScale - 1e-6));
    int height = static_cast<int>(std::ceil(m_model.bounds.height() * deviceScale - 1e-6));
    if (width <= 0 || height <= 0)
        return;
    bool sizeChanged = !m_contentCache || m_contentCache->width() != width || m_contentCache->height() != height;
    if (sizeChanged || m_needsDisplay || m_contentScale != deviceScale) {
        renderContentCache(deviceScale);
        // The call above may have found that the view draws nothing, or may have failed to make a
        // bitmap; either way there is no surface to paint.
        if (m_drawsNothing || !m_contentSurface)
            return;
    }
    paintSurfaceInRect(cr, m_contentSurface, bounds);
}

void View::paintSurfaceInRect(cairo_t* cr, cairo_surface_t* surface, const Rect& rect, cairo_operator_t op)
{
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    if (width <= 0 || height <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, rect.x(), rect.y());
    // User space is now in surface pixels: a 200 pixel wide surface in a 100 point wide rect is
    // scaled by 0.5, and the rectangle filled below is the whole surface.
    cairo_scale(cr, rect.width() / width, rect.height() / height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_set_operator(cr, op);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
}

void View::renderContentCache(double deviceScale)
{
    int width = static_cast<int>(std::ceil(m_model.bounds.width() * deviceScale - 1e-6));
    int height = static_cast<int>(std::ceil(m_model.bounds.height() * deviceScale - 1e-6));
    if (!m_contentCache || m_contentCache->width() != width || m_contentCache->height() != height) {
        // The old surface points into the old bitmap's pixels, so it is destroyed before the
        // bitmap is replaced.
        if (m_contentSurface)
            cairo_surface_destroy(m_contentSurface);
        m_contentSurface = nullptr;
        m_contentCache = BitmapContext::create(width, height, PixelFormat::BGRA, Origin::TopLeft);
        if (!m_contentCache)
            return;
        m_contentSurface =
            cairo_image_surface_create_for_data(m_contentCache->data(), CAIRO_FORMAT_ARGB32, width, height, 4 * width);
    } else {
        // The bitmap is reused at the same size, so the last picture is wiped; otherwise it would
        // show through wherever the new one is transparent.
        std::memset(m_contentCache->data(), 0, 4 * static_cast<size_t>(width) * height);
    }
    // Cleared before drawRect runs, so a setNeedsDisplay from inside it asks for another picture.
    m_needsDisplay = false;
    m_contentScale = deviceScale;
    // The save and restore pair keeps the scale and the shift from adding up over repeated
    // drawings into the same bitmap. The shift puts the bounds origin at the bitmap's corner.
    m_contentCache->save();
    m_contentCache->scale(deviceScale, deviceScale);
    m_contentCache->translate(-m_model.bounds.x(), -m_model.bounds.y());
    m_baseDrawRectCalled = false;
    drawRect(*m_contentCache, m_model.bounds);
    m_contentCache->restore();
    // The pixels were written behind this surface's back; cairo has to be told before it uses them
    // as a source.
    cairo_surface_mark_dirty(m_contentSurface);
    if (!m_baseDrawRectCalled)
        return;
    // Only the base class ran: the view has no content of its own.
    const uint8_t* data = m_contentCache->data();
    size_t size = 4 * static_cast<size_t>(width) * height;
    // An override that also calls the base class keeps its picture if it left a nonzero byte.
    // Otherwise bitmap and surface are freed, and paintContent returns early from then on.
    if (std::all_of(data, data + size, [](uint8_t b) { return b == 0; })) {
        m_drawsNothing = true;
        cairo_surface_destroy(m_contentSurface);
        m_contentSurface = nullptr;
        m_contentCache.reset();
    }
}

void View::renderInContext(BitmapContext& context) const
{
    context.drawCustom([&](cairo_t* cr) {
        // The view at the origin: undo its own placement.
        cairo_translate(cr, -m_model.bounds.x(), -m_model.bounds.y());
        AffineTransform place = toSuperview(m_model);
        cairo_matrix_t m;
        // Cairo applies the latest transform first: the inverse cancels the view's placement in
        // its superview, then the translation above moves the bounds origin to (0, 0).
        AffineTransform inverse = invert(place);
        cairo_matrix_init(&m, inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty);
        cairo_transform(cr, &m);
        AffineTransform device = context.transform();
        // The length of the transformed x axis gives the pixels per point even when the context is
        // turned: a = 0, b = 2 gives 2. A zero length falls back to 1.
        double scale = std::hypot(device.a, device.b);
        ViewRenderer::render(cr, *this, scale > 0 ? scale : 1.0, false);
    });
}

std::shared_ptr<Image> View::snapshotImage(double scale) const
{
    // At least one pixel each way, so an empty view still gives a picture.
    int width = std::max(1, static_cast<int>(std::ceil(m_model.bounds.width() * scale - 1e-6)));
    int height = std::max(1, static_cast<int>(std::ceil(m_model.bounds.height() * scale - 1e-6)));
    auto context = BitmapContext::create(width, height, PixelFormat::BGRA, Origin::TopLeft);
    if (!context)
        return nullptr;
    context->scale(scale, scale);
    renderInContext(*context);
    auto image = context->makeImage();
    // The added reference lets the surface live on in the new Image after `image` is gone.
    return image ? Image::fromSurface(adoptSurface(cairo_surface_reference(image->surface())), scale) : nullptr;
}

// ---- hit testing and conversion -------------------------------------------

View* View::hitTest(Point point, const Event* event)
{
    if (m_hidden || !m_userInteractionEnabled || m_model.alpha < 0.01)
        return nullptr;
    // Checked before the subviews, so the part of a subview that sticks out of its superview's
    // bounds takes no touches, even where it is drawn.
    if (!pointInside(point, event))
        return nullptr;
    // Backwards, because the last subview is drawn on top. The model placement is used, so a
    // moving view is hit where it is going to be.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* subview = it->get();
        Point local = invert(toSuperview(subview->m_model)).apply(point);
        if (View* hit = subview->hitTest(local, event))
            return hit;
    }
    return this;
}

bool View::pointInside(Point point, const Event*) const
{
    const Rect& b = m_model.bounds;
    // The right and bottom edges are left out: of two views that meet at x = 100, only the right
    // one contains a point there.
    return point.x >= b.minX() && point.x < b.maxX() && point.y >= b.minY() && point.y < b.maxY();
}

Point View::convertPoint(Point point, const View* fromView) const
{
    Point inWindow = fromView ? fromView->toWindow(false).apply(point) : point;
    return invert(toWindow(false)).apply(inWindow);
}

Point View::convertPointToView(Point point, const View* toView) const
{
    Point inWindow = toWindow(false).apply(point);
    return toView ? invert(toView->toWindow(false)).apply(inWindow) : inWindow;
}

Rect View::convertRect(Rect rect, const View* fromView) const
{
    AffineTransform from = fromView ? fromView->toWindow(false) : AffineTransform{};
    // The two transforms are joined before the box is taken. Boxing in window coordinates first
    // would grow the rect: between two views both turned by 45 degrees, a 10 x 10 rect would come
    // out 20 x 20.
    return boundingBox(from.then(invert(toWindow(false))), rect);
}

Rect View::convertRectToView(Rect rect, const View* toView) const
{
    AffineTransform to = toView ? invert(toView->toWindow(false)) : AffineTransform{};
    return boundingBox(toWindow(false).then(to), rect);
}

// ---- animation blocks -----------------------------------------------------

void View::beginAnimations(std::string_view)
{
    Animator::shared().begin();
}

void View::setAnimationDuration(double seconds)
{
    Animator::shared().setDuration(seconds);
}

void View::setAnimationDelay(double seconds)
{
    Animator::shared().setDelay(seconds);
}

void View::setAnimationDidStop(std::function<void()> callback)
{
    Animator::shared().setDidStop(std::move(callback));
}

void View::commitAnimations()
{
    Animator::shared().commit();
}

void View::animate(double duration, const std::function<void()>& changes, std::function<void()> completion)
{
    // The setters act on the shared animator's open block, so they come after begin, and `changes`
    // must run before the commit for its setters to be captured.
    beginAnimations();
    setAnimationDuration(duration);
    setAnimationDidStop(std::move(completion));
    changes();
    commitAnimations();
}

} // namespace os
