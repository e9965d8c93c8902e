#pragma once

#include "clients/ads/AdkStatisticsCore.h"
#include "clients/ads/AdkTimingManager.h"

#include "os/core/Url.h"
#include "os/services/settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the ad client reports with every ad request about what happened
// since the previous one: counters, flags and named timings, kept across
// launches in the store "shared" and the timing manager "shared".
// `parameters()` hands them to the request and clears what it reported.
// It also rewrites click URLs and holds this process's ad session id.
// Main thread only.
class AdkStatistics {
public:
    // Host suffix of the ad server's click URLs.
    static constexpr os::ServiceSetting ClickDomainSetting{"adClickDomain", "VESPERINE_AD_CLICK_DOMAIN"};

    static AdkStatistics& sharedStatistics();
    static void releaseSharedStatistics();

    static const std::vector<std::string>& allTimingNames();
    static const std::vector<std::string>& sessionTimingNames();
    static const std::vector<std::string>& sessionStatsNames();
    // 64 bits from the system's random source.
    static uint64_t randomUInt64();

    // A store and a timing manager, both "shared", in `userDefaults` (the
    // standard defaults when null); "preqs" -1, "toar" 0.
    explicit AdkStatistics(os::UserDefaults* userDefaults = nullptr);

    uint64_t sessionId() const { return m_sessionId; }
    AdkStatisticsCore& core() { return m_statistics; }
    AdkTimingManager& timingManager() { return m_timingManager; }

    // Timings.
    std::shared_ptr<AdkTiming> timingNamed(std::string_view name) const;
    // A fresh timing (extra values do not survive), started now.
    std::shared_ptr<AdkTiming> startTimingNamed(std::string name);
    void endTimingNamed(std::string_view name);
    void removeTimingNamed(std::string_view name);
    bool isTimingClick() const;

    // Counters.
    int32_t adRequestCount() const;
    void setAdRequestCount(int32_t count);
    int32_t incrementAdRequestCount();
    uint32_t offlineAdRequestCount() const;
    void incrementOfflineAdRequestCount();
    void incrementClickCount();
    void resetClickCount();
    void incrementPageNavigationCount();
    void resetPageNavigationCount();
    void incrementSSLPageNavigationCount();
    void resetSSLPageNavigationCount();

    // Flags: the number 1 under the name while set.
    void setFlagWithParameterName(std::string name);
    void resetFlagWithParameterName(std::string_view name);
    void setBreakOutToSafari() { setFlagWithParameterName("pcbo"); }
    void resetBreakOutToSafari() { resetFlagWithParameterName("pcbo"); }
    void setAppOpenInterstitialTimeOut() { setFlagWithParameterName("aoi_timedout"); }
    void resetAppOpenInterstitialTimeOut() { resetFlagWithParameterName("aoi_timedout"); }
    void setAppOpenInterstitialNoFill() { setFlagWithParameterName("aoi_nofill"); }
    void resetAppOpenInterstitialNoFill() { resetFlagWithParameterName("aoi_nofill"); }
    void setClickBackgroundedApp() { setFlagWithParameterName("pclb"); }
    void resetClickBackgroundedApp() { resetFlagWithParameterName("pclb"); }

    // Mediation adapters.
    void startTimingAdapter();
    void endTimingAdapterWithExitCode(int32_t exitCode);
    void resetTimingAdapters();
    std::string adapterExitCodesParameter() const;
    std::string adapterDurationsParameter() const;

    // Clicks.
    os::Url urlForClick(const os::Url& url);
    void addClickTrackingURL(const os::Url& url);

    // The last touch an ad page reported (x, y and duration, -1 for a value
    // it did not give), kept in this process for the click signals.
    struct TouchSignal {
        int32_t x = -1;
        int32_t y = -1;
        int32_t duration = -1;
    };
    void recordTouchSignal(int32_t x, int32_t y, int32_t duration) { m_lastTouchSignal = TouchSignal{x, y, duration}; }
    const std::optional<TouchSignal>& lastTouchSignal() const { return m_lastTouchSignal; }

    // The request parameters; clears the flags, page counters and every
    // reported timing but "ptime".
    os::Dictionary parameters();

    void synchronize();

private:
    int32_t counter(std::string_view name) const;
    std::string joinedList(std::string_view name) const;

    uint64_t m_sessionId;
    std::optional<TouchSignal> m_lastTouchSignal;
    AdkStatisticsCore m_statistics;
    AdkTimingManager m_timingManager;
};
