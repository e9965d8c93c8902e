/*
 * Collects signals about the device and the screen: the latest accelerometer sample, the network's
 * reachability flags, and a list of the visible views with their class chains and window
 * rectangles. For samples, one shared object puts itself in front of the accelerometer's current
 * delegate and passes each reading on. For views, a table of platform classes stands in for the
 * base-class names that C++ type information does not offer through standard means, and a
 * recursive walk from the key window or a given root records one dictionary per view.
 */
#include "clients/ads/AdkGestureUtil.h"

#include "os/core/demangle.h"
#include "os/services/NetworkReachability.h"
#include "os/ui/ActionSheet.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/AlertView.h"
#include "os/ui/Application.h"
#include "os/ui/GLView.h"
#include "os/ui/ImageView.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/PanelButton.h"
#include "os/ui/PickerView.h"
#include "os/ui/PickerWheel.h"
#include "os/ui/ProgressView.h"
#include "os/ui/ScrollView.h"
#include "os/ui/SegmentedControl.h"
#include "os/ui/StatusBar.h"
#include "os/ui/Switch.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "os/ui/Window.h"
#include "os/web/WebView.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <typeinfo>

namespace {

// One of the platform's view classes: its name, its base class's name
// ("" for the root) and whether a view is one.
struct PlatformViewClass {
    const char* name;
    // Looked up by name in the same table to climb one level, so it must match another row's name
    // exactly, or be empty to end the climb.
    const char* base;
    bool (*isKind)(const os::View& view);
};

template<typename T>
bool isKind(const os::View& view)
{
    // Every view passes, which also serves the os::Responder row: it is tested as a view too.
    if constexpr (std::is_same_v<T, os::View>)
        return true;
    else
        return dynamic_cast<const T*>(&view) != nullptr;
}

// Derived classes before their bases, so the first class a view is one of
// is its most derived platform class.
const PlatformViewClass PlatformViewClasses[] = {
    {"os::PanelButton", "os::Button", isKind<os::PanelButton>},
    {"os::Button", "os::Control", isKind<os::Button>},
    {"os::SegmentedControl", "os::Control", isKind<os::SegmentedControl>},
    {"os::Switch", "os::Control", isKind<os::Switch>},
    {"os::TextField", "os::Control", isKind<os::TextField>},
    {"os::Control", "os::View", isKind<os::Control>},
    {"os::ActionSheet", "os::ModalPanel", isKind<os::ActionSheet>},
    {"os::AlertView", "os::ModalPanel", isKind<os::AlertView>},
    {"os::ModalPanel", "os::View", isKind<os::ModalPanel>},
    {"os::NavigationBar", "os::Toolbar", isKind<os::NavigationBar>},
    {"os::Toolbar", "os::View", isKind<os::Toolbar>},
    {"os::ActivityIndicatorView", "os::View", isKind<os::ActivityIndicatorView>},
    {"os::GLView", "os::View", isKind<os::GLView>},
    {"os::ImageView", "os::View", isKind<os::ImageView>},
    {"os::Keyboard", "os::View", isKind<os::Keyboard>},
    {"os::Label", "os::View", isKind<os::Label>},
    {"os::PickerView", "os::View", isKind<os::PickerView>},
    {"os::PickerWheel", "os::View", isKind<os::PickerWheel>},
    {"os::ProgressView", "os::View", isKind<os::ProgressView>},
    {"os::ScrollView", "os::View", isKind<os::ScrollView>},
    {"os::StatusBar", "os::View", isKind<os::StatusBar>},
    {"os::TextView", "os::View", isKind<os::TextView>},
    {"os::WebView", "os::View", isKind<os::WebView>},
    {"os::Window", "os::View", isKind<os::Window>},
    {"os::View", "os::Responder", isKind<os::View>},
    {"os::Responder", "", isKind<os::View>},
};

const PlatformViewClass* platformClassNamed(std::string_view name)
{
    for (const PlatformViewClass& platformClass : PlatformViewClasses)
        if (platformClass.name == name)
            return &platformClass;
    // The empty base of os::Responder ends here, and the null stops the loop that builds the
    // chain.
    return nullptr;
}

const PlatformViewClass& mostDerivedPlatformClass(const os::View& view)
{
    for (const PlatformViewClass& platformClass : PlatformViewClasses)
        if (platformClass.isKind(view))
            return platformClass;
    // Not reached with the present table, since the os::View row accepts any view.
    return PlatformViewClasses[std::size(PlatformViewClasses) - 1];
}

// A sensor's value times 100 (or its time) as a 32-bit integer, truncated
// toward zero; out of range and not-a-number values are held at the ends
// and at 0.
int32_t truncated(double value)
{
    // Checked before the clamp, whose comparisons a NaN does not satisfy; converting it to an
    // integer would be undefined.
    if (std::isnan(value))
        return 0;
    constexpr double Lowest = std::numeric_limits<int32_t>::min();
    constexpr double Highest = std::numeric_limits<int32_t>::max();
    // Clamping comes before the cast, as casting an out-of-range double is undefined. 98.7 gives
    // 98, -98.7 gives -98, and 3000000000 gives 2147483647.
    return static_cast<int32_t>(std::trunc(std::clamp(value, Lowest, Highest)));
}

} // namespace

AdkGestureUtil& AdkGestureUtil::shared()
{
    // Never destroyed, so the pointer handed to the accelerometer stays good until the process
    // ends.
    static AdkGestureUtil* util = new AdkGestureUtil;
    return *util;
}

void AdkGestureUtil::chainAccDelegatesIfNeeded()
{
    AdkGestureUtil& util = shared();
    os::Accelerometer& accelerometer = os::Accelerometer::shared();
    // Chaining a second time would make this object its own previous delegate, and each reading
    // would then forward to itself without end.
    if (accelerometer.delegate() == &util)
        return;
    util.m_previous = accelerometer.delegate();
    // The previous delegate is not owned; its lifetime token tells later whether it still exists
    // without touching it.
    util.m_previousLifetime = util.m_previous ? util.m_previous->lifetime() : std::weak_ptr<void>();
    accelerometer.setDelegate(&util);
}

AdkAccelerationSample AdkGestureUtil::lastSample()
{
    return shared().m_sample;
}

void AdkGestureUtil::accelerometerDidAccelerate(os::Accelerometer& accelerometer, const os::Acceleration& acceleration)
{
    // Stored before forwarding, so a previous delegate that asks for the last sample gets this
    // one. An x of 0.5 is kept as 50; the timestamp is not scaled.
    m_sample = {truncated(acceleration.x * 100), truncated(acceleration.y * 100), truncated(acceleration.z * 100),
        truncated(acceleration.timestamp)};
    if (!m_previous)
        return;
    // The previous delegate has been destroyed: its pointer is dropped, and later readings stop at
    // the check above.
    if (m_previousLifetime.expired()) {
        m_previous = nullptr;
        return;
    }
    m_previous->accelerometerDidAccelerate(accelerometer, acceleration);
}

void AdkGestureUtil::resetForTesting()
{
    AdkGestureUtil& util = shared();
    // Uninstalls only itself; a delegate that someone else has set since stays in place.
    if (os::Accelerometer::shared().delegate() == &util)
        os::Accelerometer::shared().setDelegate(nullptr);
    util.m_sample = {};
    util.m_previous = nullptr;
    util.m_previousLifetime.reset();
}

void AdkGestureUtil::reachability(uint32_t& flags)
{
    auto target = os::NetworkReachability::withName("0.0.0.0");
    uint32_t read = 0;
    // When the flags can't be read the caller's value is left as it was, so it should be
    // initialised before the call.
    if (target->flags(read))
        flags = read;
}

std::string AdkGestureUtil::viewInheritenceHierarchy(const os::View* view, size_t maxSize)
{
    if (!view)
        return {};
    // Names the object's actual class, which may be an application's own and missing from the
    // table.
    std::string chain = os::demangle(typeid(*view).name());
    const PlatformViewClass* platformClass = &mostDerivedPlatformClass(*view);
    // A plain platform view would otherwise be named twice. An os::Label gives
    // "os::Label:os::View:os::Responder"; a class Foo derived from os::Button gives
    // "Foo:os::Button:os::Control:os::View:os::Responder". Application classes between Foo and
    // os::Button would not appear.
    if (chain == platformClass->name)
        platformClass = platformClassNamed(platformClass->base);
    // Stops as soon as the text is too long, and the cut below trims the excess. With a maximum of
    // 10, an os::Label grows from 9 to 18 characters and ends as "os::Label:".
    for (; platformClass && chain.size() <= maxSize; platformClass = platformClassNamed(platformClass->base))
        chain += std::string(":") + platformClass->name;
    if (chain.size() > maxSize)
        chain.resize(maxSize);
    return chain;
}

os::Array AdkGestureUtil::walkViews(std::string_view stopName)
{
    os::Application* application = os::Application::current();
    os::Window* keyWindow = application ? application->keyWindow() : nullptr;
    if (!keyWindow)
        return {};
    return walkViews(*keyWindow, stopName);
}

os::Array AdkGestureUtil::walkViews(const os::View& root, std::string_view stopName)
{
    os::Array records;
    const os::View* window = root.window();
    // A root that is in no window serves as its own reference, so the rectangles are then relative
    // to it.
    walk(root, window ? window : &root, stopName, records);
    return records;
}

void AdkGestureUtil::walk(const os::View& view, const os::View* window, std::string_view stopName, os::Array& records)
{
    // Leaves out the whole subtree, since nothing below a hidden view is displayed.
    if (view.isHidden())
        return;
    std::string name = viewInheritenceHierarchy(&view, ViewNameMaxSize);
    // The frame is in the superview's coordinates; the bounds, converted,
    // give the same rectangle in the window's.
    os::Rect frame = view.convertRectToView(view.bounds(), window);
    records.push_back(os::Dictionary{{"ViewName", name}, {"x", frame.origin.x}, {"y", frame.origin.y},
        {"w", frame.size.width}, {"h", frame.size.height}});
    // Compares the whole chain as cut to ViewNameMaxSize, not just the class name. The matching
    // view is already recorded; only its subviews are left out, and the walk goes on with its
    // siblings.
    if (name == stopName)
        return;
    for (const auto& subview : view.subviews())
        walk(*subview, window, stopName, records);
}
