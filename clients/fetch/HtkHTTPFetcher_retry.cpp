// HtkHTTPFetcher: retry with exponential backoff, and the one token refresh
// after a 401.
#include "clients/fetch/HtkHTTPFetcher.h"

#include "os/net/url_error.h"

#include <algorithm>
#include <random>

void HtkHTTPFetcher::setRetryEnabled(bool enabled)
{
    // Only the change from off to on resets the backoff, so a minimum or maximum must be set after
    // enabling; set before, it is overwritten here.
    if (enabled && !m_isRetryEnabled) {
        setMinRetryInterval(0);
        setMaxRetryInterval(-1);
        m_retryFactor = 2.0;
        m_lastRetryInterval = 0;
    }
    m_isRetryEnabled = enabled;
}

void HtkHTTPFetcher::setMinRetryInterval(double seconds)
{
    if (seconds > 0) {
        m_minRetryInterval = seconds;
        return;
    }
    static thread_local std::mt19937 generator(std::random_device{}());
    std::uniform_int_distribution<int> sixteenBits(0, 0xFFFF);
    // The draw maps 0 to 1.0 s and 65535 to 2.0 s, so fetchers that fail together do not all come
    // back at the same moment.
    m_minRetryInterval = sixteenBits(generator) / 65535.0 + 1.0;
}

void HtkHTTPFetcher::setMaxRetryInterval(double seconds)
{
    // While the maximum is -1, backoffPossible in shouldRetryNowForStatus() is false for a
    // positive minimum, so backoff needs a positive maximum.
    m_maxRetryInterval = seconds > 0 ? seconds : -1;
}

double HtkHTTPFetcher::nextRetryInterval() const
{
    // With minimum 1.5, factor 2 and maximum 60 the results run 1.5, 3, 6, 12, 24, 48, 60. The
    // minimum is applied last and wins over a smaller maximum.
    return std::max(std::min(m_lastRetryInterval * m_retryFactor, m_maxRetryInterval), m_minRetryInterval);
}

bool HtkHTTPFetcher::isRetryError(const os::Error& error)
{
    if (error.domain == kHtkHTTPFetcherStatusDomain)
        return error.code == 408 || error.code == 503 || error.code == 504;
    return os::isUrlError(error, os::UrlError::TimedOut) || os::isUrlError(error, os::UrlError::NetworkConnectionLost);
}

bool HtkHTTPFetcher::shouldRetryNowForStatus(int status, const os::Error* error)
{
    bool forcedRefresh = false;
    // primeForRefresh() is asked last, so it runs only for a first 401; an empty answer counts as
    // no.
    if (m_authorizer && status == 401 && !m_hasAttemptedAuthRefresh &&
        m_authorizer->primeForRefresh().value_or(false)) {
        m_hasAttemptedAuthRefresh = true;
        forcedRefresh = true;
    }
    // The comparison is strict: once the next interval reaches the maximum, backoff ends and the
    // callbacks below are not asked.
    bool backoffPossible = m_isRetryEnabled && nextRetryInterval() < m_maxRetryInterval;
    if (!forcedRefresh && !backoffPossible)
        return false;

    os::Error failure = error ? *error : statusError(status);
    bool willRetry = forcedRefresh || isRetryError(failure);
    if (auto selector = m_retrySelector; m_delegate && selector)
        willRetry = selector(*this, willRetry, failure);
    // The block receives the selector's answer and has the last word, even over a token refresh.
    if (auto block = m_retryBlock)
        willRetry = block(willRetry, failure);
    if (willRetry)
        beginRetryTimer();
    return willRetry;
}

void HtkHTTPFetcher::beginRetryTimer()
{
    primeRetryTimerWithNewTimeInterval(std::min(nextRetryInterval(), m_maxRetryInterval));
}

void HtkHTTPFetcher::primeRetryTimerWithNewTimeInterval(double seconds)
{
    destroyRetryTimer();
    // Kept unclamped for the next doubling; it can be -1 when no maximum is set, which the timer
    // gets as 0.
    m_lastRetryInterval = seconds;
    // The timer keeps the fetcher until it fires or is cancelled.
    m_retryTimer = os::Timer::scheduled(
        std::max(seconds, 0.0), false, [self = shared_from_this()](os::Timer&) { self->retryTimerFired(); });
    postNotification(kHtkHTTPFetcherRetryDelayStartedNotification);
}

void HtkHTTPFetcher::retryTimerFired()
{
    destroyRetryTimer();
    retryFetch();
}

void HtkHTTPFetcher::destroyRetryTimer()
{
    if (!m_retryTimer)
        return;
    // Emptying the member before the notification lets an observer that calls back in find no
    // timer, so each wait is stopped once.
    auto timer = std::move(m_retryTimer);
    timer->invalidate();
    postNotification(kHtkHTTPFetcherRetryDelayStoppedNotification);
}

void HtkHTTPFetcher::retryFetch()
{
    auto self = shared_from_this();
    ++m_retryCount;
    // The callbacks must survive this stop, because the next line starts again with the stored
    // delegate and selector.
    stopFetchReleasingCallbacks(false);
    beginFetchWithDelegate(m_delegate, m_finishedSelector);
}
