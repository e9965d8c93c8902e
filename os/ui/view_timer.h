#pragma once

// Timers that belong to a view: they run in the main loop's common modes (so
// they also run while a finger is down) and stop by themselves once the view
// is gone.

#include "os/core/RunLoop.h"
#include "os/core/Timer.h"
#include "os/ui/View.h"

#include <memory>

namespace os {

// Calls `step` on `view` after `interval` seconds, and again every
// `interval` when `repeats`. Invalidate the returned timer to stop it.
template<typename V>
std::shared_ptr<Timer> scheduleViewTimer(V& view, double interval, bool repeats, void (V::*step)())
{
    std::weak_ptr<View> weak = view.weak_from_this();
    auto timer = Timer::create(interval, repeats, [weak, step](Timer& timer) {
        auto self = std::static_pointer_cast<V>(weak.lock());
        if (!self) {
            timer.invalidate();
            return;
        }
        ((*self).*step)();
    });
    RunLoop::current()->addTimer(timer, {std::string(RunLoop::CommonModes)});
    return timer;
}

} // namespace os
