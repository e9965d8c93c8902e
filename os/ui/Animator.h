#pragma once

// The engine behind View's animation blocks (View.h describes what callers
// see). One animator per process, on the main thread: it collects the
// property changes made inside animation blocks, moves each view's
// presentation values along an ease-in-out curve on a run-loop timer, and
// calls the did-stop callback of each block once all its animations have
// ended or were taken over by newer ones.

#include "os/core/Date.h"
#include "os/core/Timer.h"
#include "os/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <vector>

namespace os {

class View;

class Animator {
public:
    enum class Property { Center, Bounds, Transform, Alpha };

    static Animator& shared();

    void begin();
    void setDuration(double seconds);
    void setDelay(double seconds);
    void setDidStop(std::function<void()> callback);
    void commit();
    // Whether property changes are being collected into an open block.
    bool isCapturing() const { return !m_open.empty(); }

    // A change of `property` of `view` inside the open block; the view has
    // already taken the new model value.
    void capture(View& view, Property property);
    // A change without animation: a running animation of the property ends
    // where it is, and the view shows the model value at once.
    void cancel(View& view, Property property);
    // Whether any animation of the view is running.
    bool isAnimating(const View& view) const;
    // Timer ticks, also callable by tests: moves every animation to `now`.
    void tick();
    // The number of running property animations.
    size_t runningCount() const { return m_running.size(); }

    // Ease-in-out timing: progress of an animation at time fraction t.
    static double ease(double t);
    // The transform a fraction t of the way from `from` to `to`: rotation,
    // scale and translation each interpolated, not the matrix entries.
    static AffineTransform interpolate(const AffineTransform& from, const AffineTransform& to, double t);

private:
    struct Group {
        std::function<void()> didStop;
        int pending = 0;
        uint64_t order = 0;
    };
    struct Block {
        double duration = -1;
        double delay = 0;
        std::function<void()> didStop;
        std::vector<std::pair<std::weak_ptr<View>, Property>> changes;
    };
    struct Running {
        std::weak_ptr<View> view;
        View* identity;
        Property property;
        Date start;
        double duration;
        // From and to values; only the field of `property` is used.
        Point fromCenter, toCenter;
        Rect fromBounds, toBounds;
        AffineTransform fromTransform, toTransform;
        double fromAlpha = 0, toAlpha = 0;
        std::shared_ptr<Group> group;
    };

    void removeRunning(View* view, Property property, bool snapToModel);
    void groupLostOne(const std::shared_ptr<Group>& group);
    void apply(Running& animation, double fraction);
    void finishNow(Running& animation);
    void schedule();

    std::vector<Block> m_open;
    std::vector<Running> m_running;
    std::vector<std::shared_ptr<Group>> m_finished;
    std::shared_ptr<Timer> m_timer;
    Date m_timerDate;
    uint64_t m_nextOrder = 0;
};

} // namespace os
