#pragma once

// The capture thread of a video frame source: runs the source's loop, and
// lets any thread, the loop's own included, ask it to stop.

#include <atomic>
#include <functional>
#include <thread>

namespace os {

class CaptureThread {
public:
    CaptureThread();
    // Stops the loop and waits for it.
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // Runs `loop` on a new thread. A loop still there is stopped and waited
    // for first. Requires: not called on the capture thread.
    void start(std::function<void()> loop);
    // Asks the loop to end and wakes it. On another thread, returns once the
    // loop has ended; on the capture thread itself, returns at once.
    void stop();

    // Started, not asked to stop and not ended.
    bool isRunning() const { return m_running.load() && !m_stopRequested.load(); }
    bool stopRequested() const { return m_stopRequested.load(); }
    // Becomes readable when a stop is asked for (to poll beside a device).
    int wakeDescriptor() const { return m_wake; }
    // Waits up to `seconds`; true when a stop was asked for meanwhile.
    bool sleepFor(double seconds) const;
    bool onCaptureThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    int m_wake = -1;
};

}
