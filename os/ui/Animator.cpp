/*
 * Moves what views show toward values their model already holds. Between begin and commit, capture
 * notes which properties of which views change; commit turns the innermost open block into running
 * animations from the shown geometry to the model's. A one-shot timer drives tick, which updates
 * m_presentation, drops what has ended and then calls the didStop callbacks. The animations of one
 * block share a group whose pending count tells when the last one is done. Targets are read at
 * commit, so the model must be set before it.
 */
#include "os/ui/Animator.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/ui/View.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace os {

namespace {

// Frames of a running animation come at most this far apart.
constexpr double kFrameInterval = 1.0 / 60.0;
// Times this close to an animation's end count as its end (fire dates add
// up in floating point).
constexpr double kEndTolerance = 1e-6;

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The cubic Bezier curve (0, 0), (p1x, p1y), (p2x, p2y), (1, 1) at parameter s.
double bezier(double p1, double p2, double s)
{
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

// The derivative of bezier with respect to s, which ease needs for its Newton steps.
double bezierSlope(double p1, double p2, double s)
{
    double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

// A transform split into parts that can be blended separately. Blending raw matrix entries would
// shrink a view partway through a rotation.
struct Decomposed {
    double tx, ty, angle, scaleX, scaleY, shear;
};

// T = rotation(angle) * [[scaleX, shear], [0, scaleY]] + translation.
Decomposed decompose(const AffineTransform& t)
{
    Decomposed d;
    d.tx = t.tx;
    d.ty = t.ty;
    // The scale is a length and never negative, so a mirrored transform shows up as a negative
    // scaleY. A quarter turn (a 0, b 1, c -1, d 0) gives scaleX 1, angle pi / 2, shear 0 and
    // scaleY 1.
    d.scaleX = std::hypot(t.a, t.b);
    d.angle = std::atan2(t.b, t.a);
    double cosA = std::cos(d.angle);
    double sinA = std::sin(d.angle);
    d.shear = t.c * cosA + t.d * sinA;
    d.scaleY = -t.c * sinA + t.d * cosA;
    return d;
}

AffineTransform compose(const Decomposed& d)
{
    double cosA = std::cos(d.angle);
    double sinA = std::sin(d.angle);
    return {d.scaleX * cosA, d.scaleX * sinA, d.shear * cosA - d.scaleY * sinA, d.shear * sinA + d.scaleY * cosA, d.tx,
        d.ty};
}

} // namespace

Animator& Animator::shared()
{
    // Never deleted, so it can still be used while other statics are destroyed at exit.
    static Animator* animator = new Animator; // main-thread state for the process
    return *animator;
}

// Time is the curve's x, not its parameter, so Newton's method first solves x(s) = t and the
// result is y(s). At t = 0.5 the first guess s = 0.5 already fits, and the result is 0.5.
double Animator::ease(double t)
{
    // The ease-in-out timing curve with control points (0.42, 0) and (0.58, 1).
    constexpr double x1 = 0.42, y1 = 0, x2 = 0.58, y2 = 1;
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    double s = t;
    for (int i = 0; i < 8; ++i) {
        double error = bezier(x1, x2, s) - t;
        if (std::abs(error) < 1e-9)
            break;
        double slope = bezierSlope(x1, x2, s);
        // A nearly flat slope would make the next step's division blow up; the current s is used
        // instead.
        if (std::abs(slope) < 1e-9)
            break;
        s = std::clamp(s - error / slope, 0.0, 1.0);
    }
    return bezier(y1, y2, s);
}

AffineTransform Animator::interpolate(const AffineTransform& from, const AffineTransform& to, double t)
{
    Decomposed a = decompose(from);
    Decomposed b = decompose(to);
    // With a zero first axis the angle means nothing, so the matrix entries are blended directly.
    if (a.scaleX == 0 || b.scaleX == 0) {
        return {lerp(from.a, to.a, t), lerp(from.b, to.b, t), lerp(from.c, to.c, t), lerp(from.d, to.d, t),
            lerp(from.tx, to.tx, t), lerp(from.ty, to.ty, t)};
    }
    // Takes the shorter way round: from 170 to -170 degrees the difference is -340, which becomes
    // a turn of 20.
    double turn = b.angle - a.angle;
    if (turn > std::numbers::pi)
        turn -= 2 * std::numbers::pi;
    else if (turn < -std::numbers::pi)
        turn += 2 * std::numbers::pi;
    Decomposed m{lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t), a.angle + turn * t, lerp(a.scaleX, b.scaleX, t),
        lerp(a.scaleY, b.scaleY, t), lerp(a.shear, b.shear, t)};
    return compose(m);
}

// Blocks nest: the setters and capture act on the innermost one, and commit closes it.
void Animator::begin()
{
    m_open.emplace_back();
}

void Animator::setDuration(double seconds)
{
    if (!m_open.empty())
        m_open.back().duration = seconds;
}

void Animator::setDelay(double seconds)
{
    if (!m_open.empty())
        m_open.back().delay = std::max(0.0, seconds);
}

void Animator::setDidStop(std::function<void()> callback)
{
    if (!m_open.empty())
        m_open.back().didStop = std::move(callback);
}

// Needs an open block. One entry for each view and property is enough, however often the value
// changes, because commit reads the final one.
void Animator::capture(View& view, Property property)
{
    auto& changes = m_open.back().changes;
    for (auto& [weak, p] : changes)
        if (p == property && weak.lock().get() == &view)
            return;
    changes.emplace_back(view.weak_from_this(), property);
}

void Animator::commit()
{
    if (m_open.empty())
        return;
    Block block = std::move(m_open.back());
    m_open.pop_back();

    auto group = std::make_shared<Group>();
    group->didStop = std::move(block.didStop);
    group->order = m_nextOrder++;
    double duration = block.duration < 0 ? View::DefaultAnimationDuration : block.duration;
    Date start = now().addingSeconds(block.delay);

    for (auto& [weak, property] : block.changes) {
        auto view = weak.lock();
        if (!view)
            continue;
        // The view still shows where it was; the new animation starts there.
        View::Geometry from = view->m_presentation;
        // The old animation is dropped without snapping to the model, so the view doesn't jump.
        // Its group still counts it as finished.
        removeRunning(view.get(), property, false);
        Running animation{weak, view.get(), property, start, duration};
        animation.fromCenter = from.center;
        animation.toCenter = view->m_model.center;
        animation.fromBounds = from.bounds;
        animation.toBounds = view->m_model.bounds;
        animation.fromTransform = from.transform;
        animation.toTransform = view->m_model.transform;
        animation.fromAlpha = from.alpha;
        animation.toAlpha = view->m_model.alpha;
        animation.group = group;
        ++group->pending;
        m_running.push_back(std::move(animation));
    }
    // A block with no live changes still gets its callback, from the next tick and not from inside
    // commit.
    if (group->pending == 0)
        m_finished.push_back(group);
    schedule();
}

void Animator::cancel(View& view, Property property)
{
    removeRunning(&view, property, true);
}

bool Animator::isAnimating(const View& view) const
{
    return std::any_of(m_running.begin(), m_running.end(), [&](auto& a) { return a.identity == &view; });
}

// Stops at the first match, since commit removes the old animation before adding another for the
// same view and property. With snapToModel the view jumps to its model value; otherwise it stays
// as shown.
void Animator::removeRunning(View* view, Property property, bool snapToModel)
{
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it->identity != view || it->property != property)
            continue;
        // Erasing the entry destroys its pointer to the group, so a copy is taken first.
        auto group = it->group;
        if (snapToModel)
            finishNow(*it);
        m_running.erase(it);
        groupLostOne(group);
        return;
    }
}

void Animator::groupLostOne(const std::shared_ptr<Group>& group)
{
    if (--group->pending == 0) {
        m_finished.push_back(group);
        schedule();
    }
}

void Animator::apply(Running& animation, double fraction)
{
    auto view = animation.view.lock();
    if (!view)
        return;
    // Invalidated before and after the change, so that both the place the view leaves and the one
    // it takes are redrawn.
    view->invalidateOnScreen();
    View::Geometry& shown = view->m_presentation;
    switch (animation.property) {
    case Property::Center:
        shown.center = {lerp(animation.fromCenter.x, animation.toCenter.x, fraction),
            lerp(animation.fromCenter.y, animation.toCenter.y, fraction)};
        break;
    case Property::Bounds:
        shown.bounds = {lerp(animation.fromBounds.x(), animation.toBounds.x(), fraction),
            lerp(animation.fromBounds.y(), animation.toBounds.y(), fraction),
            lerp(animation.fromBounds.width(), animation.toBounds.width(), fraction),
            lerp(animation.fromBounds.height(), animation.toBounds.height(), fraction)};
        break;
    case Property::Transform:
        shown.transform = interpolate(animation.fromTransform, animation.toTransform, fraction);
        break;
    case Property::Alpha:
        shown.alpha = lerp(animation.fromAlpha, animation.toAlpha, fraction);
        break;
    }
    view->invalidateOnScreen();
}

// Copies the model's present value instead of blending to a fraction of 1, so no rounding error is
// left at the end.
void Animator::finishNow(Running& animation)
{
    auto view = animation.view.lock();
    if (!view)
        return;
    view->invalidateOnScreen();
    View::Geometry& shown = view->m_presentation;
    const View::Geometry& model = view->m_model;
    switch (animation.property) {
    case Property::Center:
        shown.center = model.center;
        break;
    case Property::Bounds:
        shown.bounds = model.bounds;
        break;
    case Property::Transform:
        shown.transform = model.transform;
        break;
    case Property::Alpha:
        shown.alpha = model.alpha;
        break;
    }
    view->invalidateOnScreen();
}

void Animator::tick()
{
    Date current = now();
    // Animations started by callbacks below wait for the next tick.
    std::vector<Running> running;
    running.swap(m_running);
    std::vector<std::shared_ptr<Group>> ended;
    for (auto it = running.begin(); it != running.end();) {
        double elapsed = current.timeIntervalSince(it->start);
        double fraction = it->duration > 0 ? elapsed / it->duration : 1.0;
        // The tolerance is in seconds, so it is divided by the duration to compare with a
        // fraction: 0.2 seconds gives 0.000005. Animations of vanished views end here too, or
        // their group would never finish.
        if (!it->view.lock() || fraction >= 1.0 - kEndTolerance / std::max(it->duration, 1e-3)) {
            finishNow(*it);
            if (--it->group->pending == 0)
                ended.push_back(it->group);
            it = running.erase(it);
            continue;
        }
        // During the delay the fraction is negative; raising it to 0 holds the view at its
        // starting value.
        apply(*it, ease(std::max(0.0, fraction)));
        ++it;
    }
    running.insert(running.end(), std::make_move_iterator(m_running.begin()), std::make_move_iterator(m_running.end()));
    m_running = std::move(running);

    ended.insert(ended.begin(), m_finished.begin(), m_finished.end());
    m_finished.clear();
    // Callbacks run in the order their blocks were committed, not in the order their animations
    // happened to end.
    std::stable_sort(ended.begin(), ended.end(), [](auto& a, auto& b) { return a->order < b->order; });
    // By now m_running and m_finished are in order again, so a callback may commit or cancel
    // animations. Whatever it finishes goes into m_finished, not into the list being walked.
    for (auto& group : ended)
        if (group->didStop)
            group->didStop();
    schedule();
}

// Keeps one timer set for the earliest moment there is work: at once for waiting callbacks,
// otherwise the next frame or an animation's end if that is sooner. An animation with 5 ms left
// wakes it after 5 ms, not a full frame. With nothing to do there is no timer.
void Animator::schedule()
{
    if (m_running.empty() && m_finished.empty()) {
        if (m_timer)
            m_timer->invalidate();
        m_timer.reset();
        return;
    }
    Date current = now();
    Date next = current.addingSeconds(kFrameInterval);
    if (!m_finished.empty())
        next = current;
    for (auto& animation : m_running) {
        Date end = animation.start.addingSeconds(animation.duration);
        if (end > current && end < next)
            next = end;
    }
    // The timer already set fires early enough, and tick will schedule again.
    if (m_timer && m_timer->isValid() && m_timerDate <= next)
        return;
    if (m_timer)
        m_timer->invalidate();
    m_timerDate = next;
    m_timer = Timer::create(std::max(0.0, next.timeIntervalSince(current)), false, [](Timer&) {
        Animator& animator = shared();
        // Cleared before tick, so that the schedule call at its end sets a new timer.
        animator.m_timer.reset();
        animator.tick();
    });
    RunLoop::current()->addTimer(m_timer, {std::string(RunLoop::CommonModes)});
}

} // namespace os
