#include "os/core/Timer.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/assertion.h"

#include <cmath>

namespace os {

Timer::Timer(double interval, bool repeats, Callback callback, Date fireDate)
    : m_interval(interval)
    , m_repeats(repeats)
    , m_callback(std::move(callback))
    , m_fireDate(fireDate)
{
}

std::shared_ptr<Timer> Timer::create(double interval, bool repeats, Callback callback)
{
    OS_ASSERT(interval >= 0);
    if (!(interval >= 0))
        interval = 0;
    return std::shared_ptr<Timer>(new Timer(interval, repeats, std::move(callback), now().addingSeconds(interval)));
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback)
{
    auto timer = create(interval, repeats, std::move(callback));
    RunLoop::current()->addTimer(timer);
    return timer;
}

Date Timer::fireDate() const
{
    std::lock_guard lock(m_mutex);
    return m_fireDate;
}

void Timer::setFireDate(Date date)
{
    changeAndWake([&] { m_fireDate = date; });
}

std::optional<Date> Timer::pendingFireDate() const
{
    std::lock_guard lock(m_mutex);
    if (!m_valid || m_firing)
        return std::nullopt;
    return m_fireDate;
}

void Timer::fire()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return;
    }
    m_callback(*this);
    if (!m_repeats)
        invalidate();
}

bool Timer::fireIfDue(Date now, double framePeriod)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid || m_firing || m_fireDate > now)
            return false;
        m_firing = true;
        if (m_repeats) {
            // The next fire: the first multiple of the interval after the
            // last fire date that is in the future; interval 0 means the
            // next pass, or the next frame of a paced loop. The callback may
            // still move it with setFireDate.
            if (m_interval <= 0 && framePeriod > 0) {
                double frames = std::floor(now.timeIntervalSince(Date(0)) / framePeriod) + 1;
                m_fireDate = Date(frames * framePeriod);
            } else if (m_interval <= 0) {
                m_fireDate = now;
            } else {
                double missed = std::floor(now.timeIntervalSince(m_fireDate) / m_interval);
                m_fireDate = m_fireDate.addingSeconds((missed + 1) * m_interval);
            }
        }
    }
    m_callback(*this);
    std::lock_guard lock(m_mutex);
    m_firing = false;
    if (!m_repeats)
        m_valid = false;
    return true;
}

}
