#pragma once

#include "os/core/Error.h"
#include "os/core/Timer.h"

#include <functional>
#include <memory>

// A fetcher's retry settings, its backoff and the timer of the next retry.
// Off until enabled; nothing here is reset by a completed fetch, so a
// fetcher begun again keeps its count, its used token refresh and its last
// interval. The timer runs on the current thread's run loop; the delay
// notifications are posted with `notificationObject` as object.
class HtkFetcherRetry {
public:
    explicit HtkFetcherRetry(const void* notificationObject);
    // Invalidates a pending timer without a notification.
    ~HtkFetcherRetry();
    HtkFetcherRetry(const HtkFetcherRetry&) = delete;
    HtkFetcherRetry& operator=(const HtkFetcherRetry&) = delete;

    bool isRetryEnabled() const { return m_isRetryEnabled; }
    // Turning retry on resets the minimum (random 1 to 2 s), the maximum
    // (unset), the factor (2) and the last interval.
    void setRetryEnabled(bool enabled);
    double minRetryInterval() const { return m_minRetryInterval; }
    // 0 or less: a random value from 1 to 2 s.
    void setMinRetryInterval(double seconds);
    double maxRetryInterval() const { return m_maxRetryInterval; }
    // 0 or less: unset (see settleMaxRetryInterval).
    void setMaxRetryInterval(double seconds);
    double retryFactor() const { return m_retryFactor; }
    void setRetryFactor(double factor) { m_retryFactor = factor; }
    unsigned retryCount() const { return m_retryCount; }
    // max(min(last * factor, maximum), minimum).
    double nextRetryInterval() const;

    // At begin: an unset maximum of an enabled retry becomes 60 s for GET
    // and HEAD, 600 s for other methods.
    void settleMaxRetryInterval(bool isGetOrHead);
    // Retry is on and the next delay stays below the maximum.
    bool isBackoffPossible() const;
    // The one token refresh after a 401 of a fetcher's lifetime.
    bool hasAttemptedAuthRefresh() const { return m_hasAttemptedAuthRefresh; }
    void markAuthRefreshAttempted() { m_hasAttemptedAuthRefresh = true; }
    // The failures worth repeating: 408, 503 and 504 of the status domain,
    // timed-out and lost connections.
    static bool isRetryError(const os::Error& error);

    // Schedules `fired` after min(next interval, maximum), cancelling an
    // earlier timer; `fired` is kept until the timer fires or is cancelled.
    void beginRetryTimer(std::function<void()> fired);
    void primeRetryTimerWithNewTimeInterval(double seconds, std::function<void()> fired);
    // Cancels the pending timer (posting the delay-stopped notification).
    void destroyRetryTimer();
    bool hasRetryTimer() const { return m_retryTimer != nullptr; }
    // A retry was made.
    void countRetry() { ++m_retryCount; }

private:
    const void* m_notificationObject;
    bool m_isRetryEnabled = false;
    std::shared_ptr<os::Timer> m_retryTimer;
    unsigned m_retryCount = 0;
    double m_maxRetryInterval = 0;
    double m_minRetryInterval = 0;
    double m_retryFactor = 0;
    double m_lastRetryInterval = 0;
    bool m_hasAttemptedAuthRefresh = false;
};
