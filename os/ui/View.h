#pragma once

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Geometry.h"
#include "os/ui/Paint.h"
#include "os/ui/Responder.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace os {

class Animator;
class Event;
class Touch;
class ViewController;
class Window;

// How a view lays out content of its own size (an image view's image, a
// drawn picture) in its bounds.
enum class ContentMode {
    ScaleToFill,     // stretched to the bounds
    ScaleAspectFit,  // scaled to fit inside, proportions kept
    ScaleAspectFill, // scaled to cover, proportions kept, overflow clipped only with clipsToBounds
    Center,          // unscaled, centred
};

// The rectangle that content of `contentSize` takes in `bounds` under `mode`.
Rect contentRect(ContentMode mode, Size contentSize, Rect bounds);

// A rectangle of the screen and everything drawn in it. Views form a tree
// under the window: each is placed in its superview by its centre, its
// bounds and an affine transform about its centre, and draws its background,
// its own content and then its subviews in order, the last on top.
//
// Geometry. A point p of the view's own coordinate system (bounds origin at
// its top-left corner, y down) lies at
//     center + transform(p - (bounds.origin + bounds.size / 2))
// in the superview. frame() is the smallest upright rectangle around the
// transformed bounds; with the identity transform it is the view's place in
// its superview. A scroll view scrolls by moving its bounds origin.
//
// Views are shared objects: make them with std::make_shared. The superview
// holds its subviews; a view knows its superview without holding it.
// Everything here runs on the main thread, with one exception: a view tree
// that is in no window may be built and set up on another thread (rows made
// ahead of time) and then handed to the main thread; off the main thread its
// geometry changes take effect at once and are never animated.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    ~View() override;

    // Geometry (the model values: where the view is going to be when an
    // animation runs; the screen shows the animated values meanwhile).
    Rect frame() const;
    void setFrame(Rect frame);
    Rect bounds() const { return m_model.bounds; }
    void setBounds(Rect bounds);
    Point center() const { return m_model.center; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return m_model.transform; }
    void setTransform(const AffineTransform& transform);
    double alpha() const { return m_model.alpha; }
    void setAlpha(double alpha);

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    // Subviews and content are cut at the bounds.
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    const Paint& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Paint& paint);
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    // Views that do not take user interaction are skipped by hit testing.
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    // Without it the view receives only the first finger of a gesture.
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The tree.
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Adds `view` on top of the subviews, taking it from its old superview.
    void addSubview(std::shared_ptr<View> view);
    // Index 0 is the bottom; an index past the end adds on top.
    void insertSubview(std::shared_ptr<View> view, size_t index);
    // Beside `sibling` (a subview of this view; on top when it is not one).
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);
    bool isDescendantOf(const View* view) const;
    // The window the view is in, or null.
    Window* window() const;
    // The view controller whose view this is, or null.
    ViewController* viewController() const { return m_viewController; }

    // Drawing. drawRect draws the view's own content into `context`, a
    // context of the bounds (top-left origin, y down, in points); the picture
    // is kept and shown until setNeedsDisplay asks for a new one. The base
    // class draws nothing (do not call it from an override).
    virtual void drawRect(BitmapContext& context, Rect rect);
    void setNeedsDisplay();

    // Layout. layoutSubviews runs before the next frame after
    // setNeedsLayout, and whenever the bounds change size.
    virtual void layoutSubviews() { }
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const { return size.width > 0 ? size : bounds().size; }
    void sizeToFit();

    // Hit testing, in this view's coordinates. hitTest answers the deepest
    // visible, interactive view under the point (subviews first, topmost
    // first), or null; pointInside whether the point lies in the bounds.
    virtual View* hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    // Converts between this view's coordinates and `view`'s (the window's
    // when null). Both views must be in the same tree.
    Point convertPoint(Point point, const View* fromView) const;
    Point convertPointToView(Point point, const View* toView) const;
    Rect convertRect(Rect rect, const View* fromView) const;
    Rect convertRectToView(Rect rect, const View* toView) const;

    // Draws the view and its subviews (as they are, without running
    // animations) into `context` with the view's bounds origin at the
    // context's user-space origin; like the screen, but without the window.
    void renderInContext(BitmapContext& context) const;
    // The view's picture: its bounds at `scale` pixels per point.
    std::shared_ptr<Image> snapshotImage(double scale = 1.0) const;

    // View animations. Between beginAnimations and commitAnimations, changes
    // of frame, bounds, centre, transform and alpha move the view over the
    // duration instead of at once; the model values change at once. An
    // animation starts from where the view is on the screen, also when
    // another animation of the same property was running (that one ends
    // there). The did-stop callback runs once, after every animation of the
    // block ended (at once-ish for a block that animated nothing).
    static void beginAnimations(std::string_view name = {});
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationDidStop(std::function<void()> callback);
    static void commitAnimations();
    // Runs `changes` inside an animation block of `duration` seconds.
    static void animate(double duration, const std::function<void()>& changes, std::function<void()> completion = {});
    // The duration of a block that sets none (the platform's default).
    static constexpr double DefaultAnimationDuration = 0.2;

    Responder* nextResponder() const override;

    // What the screen shows while animations run (for the compositor, and for
    // tests that look at a moment in the middle of an animation).
    Rect presentationFrame() const;
    double presentationAlpha() const { return m_presentation.alpha; }

protected:
    // Called when the bounds change size (before layout).
    virtual void boundsSizeDidChange() { }
    virtual void willMoveToWindow(Window* window) { (void)window; }
    virtual void didMoveToWindow() { }
    virtual void didMoveToSuperview() { }
    virtual void didAddSubview(View* subview) { (void)subview; }
    // A tap on the status bar: a view that scrolls to its top answers true
    // (the first in the tree, depth first, gets it).
    virtual bool scrollToTopForStatusBarTap() { return false; }
    // Asked of each ancestor of the view a finger comes down on (innermost
    // first, the hit view itself included): a view that answers true gets
    // that finger's touches instead of the hit view (scroll views take
    // drags from their content this way).
    virtual bool interceptsTouch(const Touch& touch, View* hitView)
    {
        (void)touch;
        (void)hitView;
        return false;
    }

    // The compositor's hook for the view's own content, drawn after the
    // background and before the subviews in bounds coordinates (y down).
    // The default shows the picture drawRect made, drawing it again when
    // needed at `deviceScale` pixels per point. Image and GL views override
    // it to paint their pixels directly.
    virtual void paintContent(cairo_t* cr, double deviceScale, bool forScreen);
    // Paints all of `surface` stretched over `rect` (bilinear), for
    // paintContent overrides; `op` CAIRO_OPERATOR_SOURCE for opaque pixels.
    static void paintSurfaceInRect(
        cairo_t* cr, cairo_surface_t* surface, const Rect& rect, cairo_operator_t op = CAIRO_OPERATOR_OVER);
    // Marks the view's part of the screen for redrawing.
    void invalidateOnScreen();
    // The bounds to draw in: the animated ones on the screen, else the model.
    const Rect& drawingBounds(bool forScreen) const { return forScreen ? m_presentation.bounds : m_model.bounds; }

private:
    friend class Animator;
    friend class StatusBar;
    friend class ViewController;
    friend class ViewRenderer;
    friend class Window;

    struct Geometry {
        Point center;
        Rect bounds;
        AffineTransform transform;
        double alpha = 1;
    };

    // Local coordinates to the superview's, by the given geometry.
    static AffineTransform toSuperview(const Geometry& geometry);
    AffineTransform toWindow(bool presentation) const;
    // The screen rectangle of the view and, unless it clips, its subviews.
    Rect visibleRectInWindow() const;
    void unionVisibleRect(const AffineTransform& toWindow, Rect& rect) const;

    // The main thread's animator, or null while the view is built off it.
    Animator* animator() const;
    void applyCenter(Point center);
    void applyBounds(Rect bounds);
    void applyTransform(const AffineTransform& transform);
    void applyAlpha(double alpha);
    void attach(std::shared_ptr<View> view, size_t index);
    void detachFromSuperview();
    void propagateWindow(Window* window);
    void setViewController(ViewController* controller) { m_viewController = controller; }
    void renderContentCache(double deviceScale);

    Geometry m_model;
    Geometry m_presentation;
    bool m_hidden = false;
    bool m_clipsToBounds = false;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
    int m_tag = 0;
    Paint m_backgroundColor;
    ContentMode m_contentMode = ContentMode::ScaleToFill;

    View* m_superview = nullptr;
    Window* m_window = nullptr;
    ViewController* m_viewController = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;

    bool m_needsLayout = true;
    // The drawRect picture: null until drawn; dropped for good once it turns
    // out the view draws nothing of its own.
    std::unique_ptr<BitmapContext> m_contentCache;
    cairo_surface_t* m_contentSurface = nullptr;
    double m_contentScale = 0;
    bool m_needsDisplay = true;
    bool m_drawsNothing = false;
    bool m_baseDrawRectCalled = false;
};

} // namespace os
