#pragma once

// A camera for tests: frames are handed in by the test and delivered on the
// source's own capture thread, as a device's would be.

#include "os/media/VideoFrameSource.h"
#include "os/media/capture_thread.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace os::test {

class TestFrameSource : public VideoFrameSource {
public:
    ~TestFrameSource() override { m_thread.stop(); }

    bool start(FrameHandler handler, double minFrameDuration, Error*) override
    {
        m_thread.stop();
        ++m_starts;
        m_minFrameDuration = minFrameDuration;
        m_thread.start([this, handler = std::move(handler)] {
            while (!m_thread.stopRequested()) {
                std::unique_lock lock(m_mutex);
                if (!m_pending) {
                    lock.unlock();
                    m_thread.sleepFor(0.005);
                    continue;
                }
                const PixelBuffer* frame = m_pending;
                lock.unlock();
                handler(*frame);
                lock.lock();
                m_pending = nullptr;
                m_handled.notify_all();
            }
        });
        return true;
    }
    void stop() override { m_thread.stop(); }
    bool isRunning() const override { return m_thread.isRunning(); }

    // Hands `frame` to the handler on the capture thread and returns once it
    // was handled; false (the frame dropped) when the source is not running.
    bool deliver(const PixelBuffer& frame)
    {
        if (!isRunning())
            return false;
        std::unique_lock lock(m_mutex);
        m_pending = &frame;
        m_handled.wait(lock, [&] { return m_pending == nullptr || !m_thread.isRunning(); });
        const bool handled = m_pending == nullptr;
        m_pending = nullptr;
        return handled;
    }

    int startCount() const { return m_starts; }
    double minFrameDuration() const { return m_minFrameDuration; }

private:
    std::mutex m_mutex;
    std::condition_variable m_handled;
    const PixelBuffer* m_pending = nullptr;
    int m_starts = 0;
    double m_minFrameDuration = 0;
    CaptureThread m_thread;
};

}
