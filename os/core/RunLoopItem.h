#pragma once

#include <memory>
#include <mutex>

namespace os {

class RunLoop;

// What timers and file-descriptor sources share: validity, the run loop
// they were added to (one at most), and waking that loop when they change
// so that it recomputes its wait.
class RunLoopItem {
public:
    // Stops the item for good; its loop drops it on its next pass. Safe from
    // any thread and from the item's own callback.
    void invalidate();
    bool isValid() const;

protected:
    RunLoopItem() = default;
    ~RunLoopItem() = default;

    // Runs `change` under the item's lock, then wakes the item's loop.
    template<typename Change>
    void changeAndWake(Change change)
    {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        wakeLoop();
    }
    void wakeLoop();
    // Requires: not yet on another loop.
    void attachTo(const std::shared_ptr<RunLoop>& loop);

    mutable std::mutex m_mutex;
    bool m_valid = true;

private:
    std::weak_ptr<RunLoop> m_loop;
};

}
