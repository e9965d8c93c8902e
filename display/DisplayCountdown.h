#pragma once

// The recording's countdown panel, a part the display's capture holds: the
// seconds a movie has left, counted down every tenth of a second while it
// records; after the recording's first second it tells the capture that
// the camera button may stop it. Main thread only.

#include "os/ui/Label.h"
#include "os/ui/Layout.h"
#include "os/ui/View.h"

#include <functional>
#include <memory>

namespace os {
class Timer;
}

class DisplayCountdown {
public:
    // `unlock` hears that the recording's first second is over; `whileAlive`
    // makes a step run only while the screen lives.
    DisplayCountdown(
        std::function<void()> unlock, std::function<std::function<void()>(std::function<void()> step)> whileAlive);
    ~DisplayCountdown();
    DisplayCountdown(const DisplayCountdown&) = delete;
    DisplayCountdown& operator=(const DisplayCountdown&) = delete;

    // The panel, out of sight, for the screen's layout; its views are this
    // object's once the layout is built.
    os::LayoutItem countdownLayoutItem();
    // The panel out of sight (where the layout put it).
    void hideCountdown();
    // The panel shown, empty; then the count started from now.
    void show();
    void start();
    // The count stopped and the panel out of sight.
    void stop();
    // The screen closes: the panel is hidden.
    void screenClosing();

    const std::shared_ptr<os::Label>& countdownLabel() const { return m_timerTxtView; }

private:
    void onRecordTimerTimer();

    std::function<void()> m_unlock;
    std::function<std::function<void()>(std::function<void()>)> m_whileAlive;
    std::shared_ptr<os::View> m_timerBase;
    std::shared_ptr<os::Label> m_timerTxtView;
    double m_recordStartTime = 0;
    std::shared_ptr<os::Timer> m_recordTimerTimer;
};
