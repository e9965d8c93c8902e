#pragma once

#include "os/core/Date.h"
#include "os/core/Timer.h"
#include "os/ui/Touch.h"
#include "os/ui/View.h"

#include <deque>
#include <memory>

namespace os {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset.
    virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate)
    {
        (void)scrollView;
        (void)willDecelerate;
    }
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { (void)scrollView; }
    // After an animated setContentOffset.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { (void)scrollView; }
};

// A view that shows part of a larger content (its subviews, laid out in a
// content of contentSize) and moves it with a finger. The content offset is
// the bounds origin. A drag that starts on the content is taken from it once
// the finger has moved 10 points (the content gets a touch-cancel) unless
// touchesShouldCancelInContentView says no; a finger held still for 0.15 s
// or lifted at once reaches the content as usual (delaysContentTouches).
// Releasing a drag lets the content glide on and slow down, springs back
// from beyond the edges (bounces), or settles on a page (pagingEnabled).
// Scroll indicators show while the content moves. A tap on the status bar
// scrolls the first scroll view with scrollsToTop to its top.
//
// Subclasses may override the touch handlers; with scrolling disabled the
// touches reach the scroll view (or its content) as they reach any view.
class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});
    ~ScrollView() override;

    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    ScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce) { m_alwaysBounceVertical = bounce; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce) { m_alwaysBounceHorizontal = bounce; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalIndicator = shows; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalIndicator = shows; }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool scrolls) { m_scrollsToTop = scrolls; }
    bool delaysContentTouches() const { return m_delaysContentTouches; }
    void setDelaysContentTouches(bool delays) { m_delaysContentTouches = delays; }
    bool canCancelContentTouches() const { return m_canCancelContentTouches; }
    void setCanCancelContentTouches(bool can) { m_canCancelContentTouches = can; }

    bool isTracking() const { return m_tracked != nullptr; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_motion == Motion::Decelerating; }

    // Whether a drag may take a finger from `view` (in the content) after
    // the view has seen it come down. The default: yes, unless it is a
    // control.
    virtual bool touchesShouldCancelInContentView(View* view);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    static constexpr double DragThreshold = 10;
    static constexpr double ContentTouchDelay = 0.15;

protected:
    bool interceptsTouch(const Touch& touch, View* hitView) override;
    bool scrollToTopForStatusBarTap() override;

private:
    enum class Motion { None, Animating, Decelerating };

    Point minimumOffset() const { return {0, 0}; }
    Point maximumOffset() const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    Point clamped(Point offset) const;
    // Offset with overshoot beyond the edges halved (or cut off without bounce).
    Point rubberBanded(Point offset) const;
    void applyOffset(Point offset);
    void startDragging();
    void deliverToContent(TouchPhase phase, const Event* event);
    void contentBeganNow();
    void release(const Event& event);
    void animateTo(Point target, double duration, bool userScroll);
    void startTimer();
    void stopMotion(bool notify);
    void step();
    void updateIndicators();
    void hideIndicators();

    Size m_contentSize;
    ScrollViewDelegate* m_delegate = nullptr;
    bool m_scrollEnabled = true;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_showsVerticalIndicator = true;
    bool m_showsHorizontalIndicator = true;
    bool m_scrollsToTop = true;
    bool m_delaysContentTouches = true;
    bool m_canCancelContentTouches = true;

    // The finger being followed.
    std::shared_ptr<Touch> m_tracked;
    std::weak_ptr<View> m_pendingTarget;
    std::weak_ptr<View> m_contentTarget;
    bool m_contentBegan = false;
    // While the content handles a touch: what it passes up is not ours.
    bool m_forwarding = false;
    bool m_dragging = false;
    bool m_stoppedMotion = false;
    Point m_startLocation;
    Point m_startOffset;
    std::deque<std::pair<double, Point>> m_samples;
    std::shared_ptr<Timer> m_delayTimer;

    // Movement after the finger.
    Motion m_motion = Motion::None;
    bool m_userMotion = false;
    Point m_velocity;
    Point m_from, m_to;
    Date m_motionStart;
    double m_motionDuration = 0;
    Date m_lastStep;
    std::shared_ptr<Timer> m_timer;

    std::shared_ptr<View> m_verticalIndicator;
    std::shared_ptr<View> m_horizontalIndicator;
};

} // namespace os
