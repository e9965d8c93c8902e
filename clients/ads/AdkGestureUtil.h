#pragma once

#include "os/core/Value.h"
#include "os/services/Accelerometer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace os {
class View;
}

// The last accelerometer sample as the signal collector keeps it: each
// component times 100 and the sample's time in whole seconds, truncated
// toward zero (and held within 32 bits); all 0 before the first sample.
struct AdkAccelerationSample {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t timestamp = 0;

    bool operator==(const AdkAccelerationSample&) const = default;
};

// What the ad client's signal collector reads of the device and of the
// window: the last accelerometer sample, the reachability flags of the
// network as a whole, and the visible views of the key window. Main thread
// only.
class AdkGestureUtil final : public os::AccelerometerDelegate {
public:
    // Makes this class the shared accelerometer's delegate unless it is
    // already. The delegate it replaces keeps receiving every sample, passed
    // on after this class has kept it, for as long as that delegate lives.
    static void chainAccDelegatesIfNeeded();
    static void initGestures() { chainAccDelegatesIfNeeded(); }
    static AdkAccelerationSample lastSample();

    // The reachability flags of the all-zero IPv4 address (whether the
    // machine has a route at all) into `flags`; `flags` is left as it was
    // when they cannot be read.
    static void reachability(uint32_t& flags);

    // The view's type name followed, for each of its platform view classes
    // up to the root, by ":" and that class's name ("MyBanner:os::View:
    // os::Responder"), cut to `maxSize` characters; "" for no view.
    static std::string viewInheritenceHierarchy(const os::View* view, size_t maxSize);
    static constexpr size_t ViewNameMaxSize = 128;

    // Records of the key window's visible views in depth-first order, the
    // window first: {"ViewName": the class chain cut at 128, "x", "y", "w",
    // "h": the view's frame in the window's coordinates}. A hidden view and
    // everything below it give no record; a view whose class chain is
    // `stopName` gives its record but its subviews are not visited. Empty
    // without a key window.
    static os::Array walkViews(std::string_view stopName);
    // The same from `root` (its records framed in its window's coordinates,
    // or its own when it is in no window).
    static os::Array walkViews(const os::View& root, std::string_view stopName);

    void accelerometerDidAccelerate(os::Accelerometer& accelerometer, const os::Acceleration& acceleration) override;

    // Forgets the sample and the replaced delegate, and stops being the
    // accelerometer's delegate.
    static void resetForTesting();

private:
    AdkGestureUtil() = default;
    static AdkGestureUtil& shared();
    static void walk(const os::View& view, const os::View* window, std::string_view stopName, os::Array& records);

    AdkAccelerationSample m_sample;
    os::AccelerometerDelegate* m_previous = nullptr;
    std::weak_ptr<void> m_previousLifetime;
};
