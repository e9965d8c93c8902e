/*
 * Moves a content larger than its view by shifting the bounds origin, first under a finger and
 * then on a timer. interceptsTouch remembers which content view was hit, touchesBegan starts
 * following the finger, and touchesMoved either forwards the touch to that view or turns it into a
 * drag. When the drag ends, release chooses a page, a spring back or a glide, and step carries it
 * out frame by frame. Offset changes go through applyOffset, which moves the bounds, places the
 * indicators and then tells the delegate. One finger and one motion are handled at a time, held in
 * m_tracked and m_motion.
 */
#include "os/ui/ScrollView.h"

#include "os/core/Clock.h"
#include "os/ui/Control.h"
#include "os/ui/Touch.h"
#include "os/ui/theme.h"
#include "os/ui/view_timer.h"

#include <algorithm>
#include <cmath>

namespace os {

namespace {

constexpr double kScrollFrameInterval = 1.0 / 60.0;
// Velocity kept per millisecond while gliding (the usual deceleration).
constexpr double kDecelerationPerMillisecond = 0.998;
// Gliding ends below this speed (points per second).
constexpr double kStopSpeed = 10;
// A release slower than this does not glide.
constexpr double kGlideSpeed = 50;
// A release this fast turns to the next page even short of its middle.
constexpr double kPageFlickSpeed = 300;
constexpr double kScrollSettleDuration = 0.3;
constexpr double kIndicatorWidth = 7;
constexpr double kMinimumIndicatorLength = 36;

double sign(double v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// Lies above the content and stays invisible until updateIndicators gives it a frame and full
// alpha.
class ScrollIndicator : public View {
public:
    explicit ScrollIndicator(Rect frame)
        : View(frame)
    {
        // It covers part of the content, so it must not take touches meant for what lies beneath.
        setUserInteractionEnabled(false);
        setAlpha(0);
    }
    void drawRect(BitmapContext& context, Rect) override
    {
        Rect b = bounds();
        context.drawCustom([&](cairo_t* cr) {
            // The inset of 2 leaves a bar 3 points wide in the 7 point frame, and a radius of 1.5
            // makes its ends fully round.
            theme::roundedRectPath(cr, {b.x() + 2, b.y() + 2, b.width() - 4, b.height() - 4}, 1.5);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
            // Preserving the path lets the outline below reuse it.
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        });
    }
};

} // namespace

ScrollView::ScrollView(Rect frame)
    : View(frame)
{
    setClipsToBounds(true);
}

ScrollView::~ScrollView()
{
    // Both timers call back into this view, so they are stopped before its members go.
    if (m_timer)
        m_timer->invalidate();
    if (m_delayTimer)
        m_delayTimer->invalidate();
}

// ---- offsets --------------------------------------------------------------

Point ScrollView::maximumOffset() const
{
    Size size = bounds().size;
    // A content of 320 x 1200 in a view of 320 x 400 gives {0, 800}. Content smaller than the view
    // gives 0, not a negative number, which also keeps the range in clamped valid.
    return {std::max(0.0, m_contentSize.width - size.width), std::max(0.0, m_contentSize.height - size.height)};
}

bool ScrollView::canScrollHorizontally() const
{
    // With the bounce flag set an axis moves even if its content fits; its maximum offset is then
    // 0, so a drag only shows overshoot.
    return m_alwaysBounceHorizontal || m_contentSize.width > bounds().width();
}

bool ScrollView::canScrollVertically() const
{
    return m_alwaysBounceVertical || m_contentSize.height > bounds().height();
}

Point ScrollView::clamped(Point offset) const
{
    Point high = maximumOffset();
    return {std::clamp(offset.x, 0.0, high.x), std::clamp(offset.y, 0.0, high.y)};
}

Point ScrollView::rubberBanded(Point offset) const
{
    Point edge = clamped(offset);
    if (!m_bounces)
        return edge;
    // Inside the range edge equals offset and nothing changes. Pulled to y = -100, the edge is 0
    // and the result is -50.
    return {edge.x + (offset.x - edge.x) / 2, edge.y + (offset.y - edge.y) / 2};
}

void ScrollView::setContentSize(Size size)
{
    m_contentSize = size;
    updateIndicators();
}

void ScrollView::applyOffset(Point offset)
{
    Rect b = bounds();
    // Without a change the delegate hears nothing, so a drag held against an edge without bounce
    // reports no scrolls.
    if (offset == b.origin)
        return;
    // The subviews keep their frames; only the origin they are seen from moves. The indicators are
    // placed from the bounds, so they come after this, and the delegate comes last to find both up
    // to date.
    setBounds({offset.x, offset.y, b.width(), b.height()});
    updateIndicators();
    if (m_delegate)
        m_delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    // A running glide or animation ends here without an end message to the delegate. The new
    // offset is taken as given, not clamped to the content.
    stopMotion(false);
    if (animated && offset != contentOffset())
        animateTo(offset, kScrollSettleDuration, false);
    else
        applyOffset(offset);
}

bool ScrollView::touchesShouldCancelInContentView(View* view)
{
    // A null view, as when the content view has gone in the meantime, is not a control either and
    // gives true.
    return !dynamic_cast<Control*>(view);
}

bool ScrollView::scrollToTopForStatusBarTap()
{
    // At the top already, or pulled beyond it, there is nothing to do and the tap is not taken.
    if (!m_scrollsToTop || !m_scrollEnabled || contentOffset().y <= 0)
        return false;
    setContentOffset({contentOffset().x, 0}, true);
    return true;
}

// ---- touches --------------------------------------------------------------

bool ScrollView::interceptsTouch(const Touch&, View* hitView)
{
    // Further fingers are declined while one is being followed.
    if (!m_scrollEnabled || m_tracked)
        return false;
    // Kept only until touchesBegan takes it over. The pointer is weak so that a touch does not
    // keep a removed view alive; a hit on the scroll view itself counts as no content.
    m_pendingTarget = hitView && hitView != this ? hitView->weak_from_this() : std::weak_ptr<View>();
    return true;
}

void ScrollView::deliverToContent(TouchPhase phase, const Event* event)
{
    // The locked pointer keeps the target alive even if its handler removes it from the view tree.
    auto target = m_contentTarget.lock();
    if (!target || !m_tracked)
        return;
    TouchSet set({m_tracked});
    // Callers with no event to pass on, such as the delay timer, give null; the content then gets
    // an event made of the tracked touch alone.
    Event own(set, m_tracked->timestamp());
    const Event& e = event ? *event : own;
    // Touches the content passes up its responder chain come back here;
    // they must not move the scroll view a second time.
    m_forwarding = true;
    switch (phase) {
    case TouchPhase::Began:
        target->touchesBegan(set, e);
        break;
    case TouchPhase::Moved:
        target->touchesMoved(set, e);
        break;
    case TouchPhase::Ended:
        target->touchesEnded(set, e);
        break;
    case TouchPhase::Cancelled:
        target->touchesCancelled(set, e);
        break;
    case TouchPhase::Stationary:
        break;
    }
    m_forwarding = false;
}

// Reached from the delay timer, straight from touchesBegan when there is no delay, or from
// touchesEnded for a quick tap. m_contentBegan ensures that the content sees the finger come down
// once at most.
void ScrollView::contentBeganNow()
{
    if (m_delayTimer)
        m_delayTimer->invalidate();
    m_delayTimer.reset();
    if (m_contentBegan || m_contentTarget.expired() || !m_tracked)
        return;
    m_contentBegan = true;
    deliverToContent(TouchPhase::Began, nullptr);
}

void ScrollView::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (m_forwarding) {
        View::touchesBegan(touches, event);
        return;
    }
    if (m_tracked || !touches.touches().size()) {
        if (!touches.contains(m_tracked.get()))
            View::touchesBegan(touches, event);
        return;
    }
    m_tracked = touches.touches().front();
    m_contentTarget = m_pendingTarget;
    m_pendingTarget.reset();
    m_contentBegan = false;
    m_dragging = false;
    // A finger that lands on moving content only stops it: the flag keeps this touch from the
    // content here and again in touchesEnded, though it can still become a drag.
    m_stoppedMotion = m_motion != Motion::None;
    if (m_stoppedMotion)
        stopMotion(true);
    // Measured without a view, because this view's own coordinates shift with every scroll. The
    // start offset is read after stopMotion, so it includes a change the delegate makes when told
    // of the stop.
    m_startLocation = m_tracked->locationInView(nullptr);
    m_startOffset = contentOffset();
    m_samples.clear();
    m_samples.emplace_back(m_tracked->timestamp(), m_startLocation);
    if (m_stoppedMotion || m_contentTarget.expired())
        return;
    if (!m_delaysContentTouches) {
        contentBeganNow();
        return;
    }
    m_delayTimer = scheduleViewTimer(*this, ContentTouchDelay, false, &ScrollView::contentBeganNow);
}

void ScrollView::startDragging()
{
    if (m_delayTimer)
        m_delayTimer->invalidate();
    m_delayTimer.reset();
    // The cancel must go out before the target is reset below, or it would reach nobody.
    if (m_contentBegan)
        deliverToContent(TouchPhase::Cancelled, nullptr);
    m_contentBegan = false;
    m_contentTarget.reset();
    m_dragging = true;
    // The content follows the finger from where it crossed the threshold.
    Point location = m_tracked->locationInView(nullptr);
    Point delta{canScrollHorizontally() ? location.x - m_startLocation.x : 0,
        canScrollVertically() ? location.y - m_startLocation.y : 0};
    // Moves the start 10 points along the finger's path so that the content does not jump. From y
    // = 300 to 285 the start becomes 290, and the first offset change is 5 instead of 15. The
    // length check avoids a division by zero.
    double length = std::hypot(delta.x, delta.y);
    if (length > 0)
        m_startLocation = {
            m_startLocation.x + delta.x * DragThreshold / length, m_startLocation.y + delta.y * DragThreshold / length};
    if (m_delegate)
        m_delegate->scrollViewWillBeginDragging(*this);
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (m_forwarding) {
        View::touchesMoved(touches, event);
        return;
    }
    if (!m_tracked || !touches.contains(m_tracked.get())) {
        View::touchesMoved(touches, event);
        return;
    }
    Point location = m_tracked->locationInView(nullptr);
    m_samples.emplace_back(m_tracked->timestamp(), location);
    // Only about the last 0.1 s counts for the release speed, but two samples are always kept.
    // With moves 0.6 s apart, the last two remain and still give a speed.
    while (m_samples.size() > 2 && m_tracked->timestamp() - m_samples.front().first > 0.1)
        m_samples.pop_front();
    bool horizontal = canScrollHorizontally();
    bool vertical = canScrollVertically();
    if (!m_dragging) {
        // An axis that cannot scroll counts as 0, so a sideways movement over a purely vertical
        // content never starts a drag.
        double dx = horizontal ? std::abs(location.x - m_startLocation.x) : 0;
        double dy = vertical ? std::abs(location.y - m_startLocation.y) : 0;
        auto target = m_contentTarget.lock();
        // Content that has not yet seen the finger can always lose it. Once it has, both the flag
        // and the overridable check must agree.
        bool mayTake = !m_contentBegan || (m_canCancelContentTouches && touchesShouldCancelInContentView(target.get()));
        if (std::max(dx, dy) > DragThreshold && mayTake) {
            startDragging();
        } else {
            if (m_contentBegan)
                deliverToContent(TouchPhase::Moved, &event);
            return;
        }
    }
    // The offset runs against the finger: 100 points up adds 100. It is computed from the start of
    // the drag, not from the last offset, so the halving beyond an edge does not build up from
    // move to move.
    Point offset{horizontal ? m_startOffset.x - (location.x - m_startLocation.x) : m_startOffset.x,
        vertical ? m_startOffset.y - (location.y - m_startLocation.y) : m_startOffset.y};
    applyOffset(rubberBanded(offset));
}

void ScrollView::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (m_forwarding) {
        View::touchesEnded(touches, event);
        return;
    }
    if (!m_tracked || !touches.contains(m_tracked.get())) {
        View::touchesEnded(touches, event);
        return;
    }
    if (m_dragging) {
        // A tap shorter than the delay has not reached the content yet, so the touch is first
        // begun and then ended. m_tracked is reset only afterwards because the delivery needs it.
        release(event);
    } else if (!m_stoppedMotion && !m_contentTarget.expired()) {
        contentBeganNow();
        deliverToContent(TouchPhase::Ended, &event);
    }
    if (m_delayTimer)
        m_delayTimer->invalidate();
    m_delayTimer.reset();
    m_tracked.reset();
    m_contentTarget.reset();
}

void ScrollView::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (m_forwarding) {
        View::touchesCancelled(touches, event);
        return;
    }
    if (!m_tracked || !touches.contains(m_tracked.get())) {
        View::touchesCancelled(touches, event);
        return;
    }
    // At most one of these two applies, since startDragging clears m_contentBegan. A cancelled
    // drag is released like a lifted finger, so the content is not left beyond an edge or between
    // pages.
    if (m_contentBegan)
        deliverToContent(TouchPhase::Cancelled, &event);
    if (m_dragging)
        release(event);
    if (m_delayTimer)
        m_delayTimer->invalidate();
    m_delayTimer.reset();
    m_tracked.reset();
    m_contentTarget.reset();
}

// ---- after the finger -----------------------------------------------------

void ScrollView::release(const Event&)
{
    m_dragging = false;
    Point velocity;
    if (m_samples.size() >= 2) {
        auto& [t0, p0] = m_samples.front();
        auto& [t1, p1] = m_samples.back();
        double dt = t1 - t0;
        // Negated because the offset runs against the finger: 100 points up in 0.1 s is 1000
        // points per second. Samples with the same time leave the speed at 0.
        if (dt > 1e-6)
            velocity = {-(p1.x - p0.x) / dt, -(p1.y - p0.y) / dt};
    }
    if (!canScrollHorizontally())
        velocity.x = 0;
    if (!canScrollVertically())
        velocity.y = 0;
    Point offset = contentOffset();
    bool willDecelerate = true;
    if (m_pagingEnabled) {
        Size page = bounds().size;
        // Rounds to the nearest page and lets a flick add one if that is still the starting page.
        // With pages of 320 from offset 0, a value of 190 gives 320; a value of 30 at speed 800
        // rounds to page 0 and turns to 320 too. The clamp keeps a flick on the last page from
        // going further.
        auto pageOf = [&](double value, double start, double size, double speed, double maximum) {
            if (size <= 0)
                return 0.0;
            double startPage = std::round(start / size);
            double target = std::round(value / size);
            if (std::abs(speed) > kPageFlickSpeed && target == startPage)
                target += sign(speed);
            return std::clamp(target * size, 0.0, maximum);
        };
        Point high = maximumOffset();
        Point target{pageOf(offset.x, m_startOffset.x, page.width, velocity.x, high.x),
            pageOf(offset.y, m_startOffset.y, page.height, velocity.y, high.y)};
        if (m_delegate)
            m_delegate->scrollViewDidEndDragging(*this, true);
        animateTo(target, kScrollSettleDuration, true);
        return;
    }
    // Let go beyond an edge, the content returns straight to it and the finger's speed is dropped.
    if (clamped(offset) != offset) {
        if (m_delegate)
            m_delegate->scrollViewDidEndDragging(*this, true);
        animateTo(clamped(offset), kScrollSettleDuration, true);
        return;
    }
    willDecelerate = std::hypot(velocity.x, velocity.y) > kGlideSpeed;
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate) {
        hideIndicators();
        return;
    }
    m_motion = Motion::Decelerating;
    m_userMotion = true;
    m_velocity = velocity;
    // The first step measures its elapsed time from here.
    m_lastStep = now();
    startTimer();
}

// Starts from wherever the content is now. userScroll decides which end message stopMotion sends:
// true for what follows a finger, false for an animated setContentOffset.
void ScrollView::animateTo(Point target, double duration, bool userScroll)
{
    m_motion = Motion::Animating;
    m_userMotion = userScroll;
    m_from = contentOffset();
    m_to = target;
    m_motionStart = now();
    m_motionDuration = duration;
    m_lastStep = m_motionStart;
    startTimer();
}

void ScrollView::startTimer()
{
    // A running timer is reused, so a glide that turns into a spring back inside step does not get
    // a second one.
    if (!m_timer)
        m_timer = scheduleViewTimer(*this, kScrollFrameInterval, true, &ScrollView::step);
}

void ScrollView::stopMotion(bool notify)
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    // The motion is cleared before the delegate is told, so the delegate may start a new one from
    // its callback without it being wiped out here.
    Motion was = m_motion;
    m_motion = Motion::None;
    if (was == Motion::None)
        return;
    hideIndicators();
    if (!notify || !m_delegate)
        return;
    if (m_userMotion)
        m_delegate->scrollViewDidEndDecelerating(*this);
    else
        m_delegate->scrollViewDidEndScrollingAnimation(*this);
}

void ScrollView::step()
{
    Date current = now();
    // Real elapsed time is used, so a late frame moves further. A clock set back counts as no
    // time.
    double dt = std::max(0.0, current.timeIntervalSince(m_lastStep));
    m_lastStep = current;
    if (m_motion == Motion::Animating) {
        double t = m_motionDuration > 0 ? current.timeIntervalSince(m_motionStart) / m_motionDuration : 1;
        // The tolerance absorbs rounding in the time, and the last step applies the exact target
        // instead of a value close to it.
        if (t >= 1 - 1e-6) {
            applyOffset(m_to);
            stopMotion(true);
            return;
        }
        // Halfway through the time, 1 - 0.5^3 = 0.875 of the way is done: from 0 to 300 that is
        // 262.5.
        double eased = 1 - std::pow(1 - t, 3); // ease out
        applyOffset({m_from.x + (m_to.x - m_from.x) * eased, m_from.y + (m_to.y - m_from.y) * eased});
        return;
    }
    if (m_motion != Motion::Decelerating)
        return;
    // A frame of 1/60 s keeps about 0.967 of the speed, so 1000 becomes 967. Raising to the
    // elapsed time makes the slowing independent of the frame rate.
    double decay = std::pow(kDecelerationPerMillisecond, dt * 1000);
    Point offset = contentOffset();
    bool outside = clamped(offset) != offset;
    // Beyond an edge the glide is braked hard before springing back.
    if (outside)
        decay *= 0.6;
    m_velocity = {m_velocity.x * decay, m_velocity.y * decay};
    offset = {offset.x + m_velocity.x * dt, offset.y + m_velocity.y * dt};
    if (!m_bounces)
        offset = clamped(offset);
    applyOffset(offset);
    if (std::hypot(m_velocity.x, m_velocity.y) >= kStopSpeed)
        return;
    // A glide that died beyond an edge becomes an animation, and its end message waits until that
    // is over.
    if (clamped(contentOffset()) != contentOffset())
        animateTo(clamped(contentOffset()), kScrollSettleDuration, true);
    else
        stopMotion(true);
}

// ---- indicators -----------------------------------------------------------

void ScrollView::updateIndicators()
{
    Rect b = bounds();
    // At rest nothing is shown, so setting a content size does not make the indicators appear.
    bool moving = m_dragging || m_motion != Motion::None;
    auto place = [&](std::shared_ptr<View>& indicator, bool vertical) {
        bool wanted = vertical ? m_showsVerticalIndicator && m_contentSize.height > b.height()
                               : m_showsHorizontalIndicator && m_contentSize.width > b.width();
        if (!wanted || !moving)
            return;
        if (!indicator) {
            // Made on first need and added as a subview, so it appears in subviews() next to the
            // content from then on.
            indicator = std::make_shared<ScrollIndicator>(Rect{});
            addSubview(indicator);
        }
        // Content added later would otherwise cover it.
        if (subviews().back() != indicator)
            bringSubviewToFront(indicator.get());
        double visible = vertical ? b.height() : b.width();
        double content = vertical ? m_contentSize.height : m_contentSize.width;
        double offset = vertical ? b.y() : b.x();
        // 400 visible of 1200 gives a length of 133.3, and at offset 400 of 800 it starts halfway
        // along the remaining 266.7. For a content of 8000 the length of 20 is raised to 36.
        // wanted guarantees content > visible, so the division is never by zero, and the clamp
        // holds the bar at the end during overshoot.
        double length = std::max(kMinimumIndicatorLength, visible * visible / content);
        double start = (visible - length) * std::clamp(offset / (content - visible), 0.0, 1.0);
        // Frames are in content coordinates, so the bounds origin is added to keep the bar at the
        // visible edge.
        if (vertical)
            indicator->setFrame({b.maxX() - kIndicatorWidth, b.y() + start, kIndicatorWidth, length});
        else
            indicator->setFrame({b.x() + start, b.maxY() - kIndicatorWidth, length, kIndicatorWidth});
        indicator->setAlpha(1);
    };
    place(m_verticalIndicator, true);
    place(m_horizontalIndicator, false);
}

void ScrollView::hideIndicators()
{
    if (!m_verticalIndicator && !m_horizontalIndicator)
        return;
    // The fade starts after 0.2 s and takes 0.25 s; the next movement sets the alpha back to 1.
    View::beginAnimations();
    View::setAnimationDuration(0.25);
    View::setAnimationDelay(0.2);
    if (m_verticalIndicator)
        m_verticalIndicator->setAlpha(0);
    if (m_horizontalIndicator)
        m_horizontalIndicator->setAlpha(0);
    View::commitAnimations();
}

} // namespace os
