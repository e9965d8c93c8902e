/*
 * Shows the seconds a recording has left, driven by a repeating timer. Ticks measure the time
 * since `start` rather than being counted, so a late one does not make the number drift. The
 * layout must be built first, since the methods that show or hide the panel use its views.
 */
#include "display/DisplayCountdown.h"

#include "display/display_geometry.h"
#include "display/movie_frame_clock.h"

#include "os/core/Clock.h"
#include "os/core/Timer.h"

#include <cstdio>

using namespace display::geometry;

namespace {

constexpr double kCountdownInterval = 0.1;
// The first second of a recording cannot be stopped by the button.
constexpr float kRecordLockSeconds = 1.0f;

double countdownNow()
{
    return os::now().secondsSinceReferenceDate();
}

} // namespace

DisplayCountdown::DisplayCountdown(
    std::function<void()> unlock, std::function<std::function<void()>(std::function<void()> step)> whileAlive)
    : m_unlock(std::move(unlock))
    , m_whileAlive(std::move(whileAlive))
{
}

DisplayCountdown::~DisplayCountdown()
{
    if (m_recordTimerTimer)
        m_recordTimerTimer->invalidate();
}

os::LayoutItem DisplayCountdown::countdownLayoutItem()
{
    const os::Color countdownRed{0.45, 0.02, 0.02, 0.85};
    return os::layoutItem(m_timerBase, countdownHiddenFrame())
        .background(countdownRed)
        .children({
            os::layoutItem(m_timerTxtView, {0, 0, 60, 30})
                .font(os::Font::boldSystemFont(20))
                .textColor({1, 1, 1, 1})
                .alignment(os::TextAlignment::Center),
        });
}

void DisplayCountdown::hideCountdown()
{
    m_timerBase->setFrame(countdownHiddenFrame());
}

void DisplayCountdown::show()
{
    // Emptied so that the number of an earlier recording does not show before the first tick.
    m_timerTxtView->setText("");
    m_timerBase->setFrame(countdownShownFrame());
}

void DisplayCountdown::start()
{
    m_recordStartTime = countdownNow();
    m_recordTimerTimer = os::Timer::scheduled(
        kCountdownInterval, true, [tick = m_whileAlive([this] { onRecordTimerTimer(); })](os::Timer&) { tick(); });
}

void DisplayCountdown::stop()
{
    m_timerBase->setFrame(countdownHiddenFrame());
    if (m_recordTimerTimer) {
        m_recordTimerTimer->invalidate();
        m_recordTimerTimer.reset();
    }
}

void DisplayCountdown::screenClosing()
{
    // Unlike `stop`, this leaves the timer alone; `stop` or the destructor ends it.
    m_timerBase->setHidden(true);
}

void DisplayCountdown::onRecordTimerTimer()
{
    const float t = float(countdownNow() - m_recordStartTime);
    // Past the first second `m_unlock` runs on each tick, about ten times a second, so it must
    // bear being repeated.
    if (t > kRecordLockSeconds)
        m_unlock();
    char text[16];
    // The cast drops the fraction: 12.3 seconds left show as 12, 7.9 as 07, and the last
    // part-second as 00.
    std::snprintf(text, sizeof text, "%02d", int(MovieFrameClock::kMaxSeconds - t));
    m_timerTxtView->setText(text);
}
