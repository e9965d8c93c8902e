#pragma once

#include "os/core/Timer.h"

#include <memory>
#include <string_view>

// The analytics client's heartbeat: one process-wide repeating timer that
// posts TallyHeartBeatNotification (no object) on the default notification
// centre at every tick, on the run loop of the thread that started it.
class TallyHeartBeater {
public:
    static constexpr std::string_view HeartBeatNotification = "TallyHeartBeatNotification";

    // The one instance: made and started with `interval` seconds on the
    // calling thread's run loop (default mode) by the first call; later
    // calls return it unchanged and start no second timer.
    static std::shared_ptr<TallyHeartBeater> createAndStartInstance(double interval);
    // The instance, or null before the first createAndStartInstance.
    static std::shared_ptr<TallyHeartBeater> instance();
    // Stops and forgets the instance (tests).
    static void resetInstance();

    ~TallyHeartBeater();

    // Schedules the repeating timer (replacing one started before).
    void start(double interval);
    void heartBeat();

private:
    std::shared_ptr<os::Timer> m_timer;
};
