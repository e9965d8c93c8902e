/*
 * Works out growing delays between attempts and runs the timer for the next one. Enabling sets the
 * defaults, settleMaxRetryInterval() then fixes the maximum, and isBackoffPossible() tells whether
 * another delay fits before beginRetryTimer() starts it. Each started delay is stored as the base
 * of the next.
 */
#include "clients/fetch/HtkFetcherRetry.h"

#include "clients/fetch/HtkHTTPFetcher.h"
#include "os/core/NotificationCenter.h"
#include "os/net/url_error.h"

#include <algorithm>
#include <random>

HtkFetcherRetry::HtkFetcherRetry(const void* notificationObject)
    : m_notificationObject(notificationObject)
{
}

HtkFetcherRetry::~HtkFetcherRetry()
{
    if (m_retryTimer)
        m_retryTimer->invalidate();
}

void HtkFetcherRetry::setRetryEnabled(bool enabled)
{
    // Enabling again while already on keeps the caller's settings.
    if (enabled && !m_isRetryEnabled) {
        setMinRetryInterval(0);
        setMaxRetryInterval(-1);
        m_retryFactor = 2.0;
        m_lastRetryInterval = 0;
    }
    m_isRetryEnabled = enabled;
}

void HtkFetcherRetry::setMinRetryInterval(double seconds)
{
    if (seconds > 0) {
        m_minRetryInterval = seconds;
        return;
    }
    static thread_local std::mt19937 generator(std::random_device{}());
    std::uniform_int_distribution<int> sixteenBits(0, 0xFFFF);
    // Draws 0 and 65535 give exactly 1.0 and 2.0; the spread keeps fetchers that failed together
    // from retrying together.
    m_minRetryInterval = sixteenBits(generator) / 65535.0 + 1.0;
}

void HtkFetcherRetry::setMaxRetryInterval(double seconds)
{
    m_maxRetryInterval = seconds > 0 ? seconds : -1;
}

double HtkFetcherRetry::nextRetryInterval() const
{
    // With minimum 1.5, factor 2 and maximum 60 the delays run 1.5, 3, 6, 12, 24, 48. The next,
    // 96, is cut to 60, which isBackoffPossible() refuses as not below the maximum.
    return std::max(std::min(m_lastRetryInterval * m_retryFactor, m_maxRetryInterval), m_minRetryInterval);
}

void HtkFetcherRetry::settleMaxRetryInterval(bool isGetOrHead)
{
    // Must run before isBackoffPossible(), which is false while the maximum is still -1.
    if (m_isRetryEnabled && m_maxRetryInterval <= -1)
        m_maxRetryInterval = isGetOrHead ? 60 : 600;
}

bool HtkFetcherRetry::isBackoffPossible() const
{
    return m_isRetryEnabled && nextRetryInterval() < m_maxRetryInterval;
}

bool HtkFetcherRetry::isRetryError(const os::Error& error)
{
    if (error.domain == kHtkHTTPFetcherStatusDomain)
        return error.code == 408 || error.code == 503 || error.code == 504;
    return os::isUrlError(error, os::UrlError::TimedOut) || os::isUrlError(error, os::UrlError::NetworkConnectionLost);
}

void HtkFetcherRetry::beginRetryTimer(std::function<void()> fired)
{
    primeRetryTimerWithNewTimeInterval(std::min(nextRetryInterval(), m_maxRetryInterval), std::move(fired));
}

void HtkFetcherRetry::primeRetryTimerWithNewTimeInterval(double seconds, std::function<void()> fired)
{
    destroyRetryTimer();
    m_lastRetryInterval = seconds;
    // The timer stays in m_retryTimer after firing, so hasRetryTimer() remains true until
    // destroyRetryTimer().
    m_retryTimer =
        os::Timer::scheduled(std::max(seconds, 0.0), false, [fired = std::move(fired)](os::Timer&) { fired(); });
    os::NotificationCenter::defaultCenter().post(
        std::string(kHtkHTTPFetcherRetryDelayStartedNotification), m_notificationObject);
}

void HtkFetcherRetry::destroyRetryTimer()
{
    if (!m_retryTimer)
        return;
    // Moved out first, so observers of the notification already see no timer.
    auto timer = std::move(m_retryTimer);
    timer->invalidate();
    os::NotificationCenter::defaultCenter().post(
        std::string(kHtkHTTPFetcherRetryDelayStoppedNotification), m_notificationObject);
}
