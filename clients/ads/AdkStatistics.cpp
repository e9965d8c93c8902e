#include "clients/ads/AdkStatistics.h"

#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkNotification.h"

#include "os/core/Clock.h"

#include <cmath>
#include <sys/random.h>

namespace {

std::unique_ptr<AdkStatistics>& sharedInstance()
{
    static std::unique_ptr<AdkStatistics> instance;
    return instance;
}

constexpr std::string_view ClickTiming = "pcl";
constexpr std::string_view PreClickTiming = "ppcl";
constexpr std::string_view ClickRewriteTiming = "pcrl";
constexpr std::string_view AdapterTiming = "adapter";

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}

AdkStatistics& AdkStatistics::sharedStatistics()
{
    if (!sharedInstance())
        sharedInstance() = std::make_unique<AdkStatistics>();
    return *sharedInstance();
}

void AdkStatistics::releaseSharedStatistics()
{
    sharedInstance().reset();
}

const std::vector<std::string>& AdkStatistics::allTimingNames()
{
    static const std::vector<std::string> names = {
        "prl", "ppcl", "pcl", "pcrl", "plpl", "plpd", "ptime", "prnl", "pai"};
    return names;
}

const std::vector<std::string>& AdkStatistics::sessionTimingNames()
{
    static const std::vector<std::string> names = {std::string(AdkTimingManager::SessionTimingName)};
    return names;
}

const std::vector<std::string>& AdkStatistics::sessionStatsNames()
{
    static const std::vector<std::string> names = {std::string(AdkStatisticsCore::SessionStatsName)};
    return names;
}

uint64_t AdkStatistics::randomUInt64()
{
    uint64_t value = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&value);
    size_t filled = 0;
    while (filled < sizeof value) {
        ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
        if (got > 0)
            filled += static_cast<size_t>(got);
    }
    return value;
}

AdkStatistics::AdkStatistics(os::UserDefaults* userDefaults)
    : m_sessionId(randomUInt64())
    , m_statistics("shared", userDefaults)
    , m_timingManager("shared", userDefaults)
{
    setAdRequestCount(-1);
    m_statistics.setNumber(0, "toar");
}

std::shared_ptr<AdkTiming> AdkStatistics::timingNamed(std::string_view name) const
{
    return m_timingManager.timingForCategory(name);
}

std::shared_ptr<AdkTiming> AdkStatistics::startTimingNamed(std::string name)
{
    m_timingManager.removeTimingForCategory(name);
    std::shared_ptr<AdkTiming> timing = m_timingManager.addTimingWithCategory(std::move(name));
    timing->start();
    return timing;
}

void AdkStatistics::endTimingNamed(std::string_view name)
{
    if (std::shared_ptr<AdkTiming> timing = timingNamed(name))
        timing->end();
}

void AdkStatistics::removeTimingNamed(std::string_view name)
{
    m_timingManager.removeTimingForCategory(name);
}

bool AdkStatistics::isTimingClick() const
{
    std::shared_ptr<AdkTiming> click = timingNamed(ClickTiming);
    return click && click->isActive();
}

int32_t AdkStatistics::counter(std::string_view name) const
{
    const os::Value* number = m_statistics.numberForKey(name);
    return number ? static_cast<int32_t>(std::clamp<int64_t>(number->toInteger(), INT32_MIN, INT32_MAX)) : 0;
}

int32_t AdkStatistics::adRequestCount() const
{
    return counter("preqs");
}

void AdkStatistics::setAdRequestCount(int32_t count)
{
    m_statistics.setNumber(count, "preqs");
}

int32_t AdkStatistics::incrementAdRequestCount()
{
    return m_statistics.addValue(1, "preqs");
}

uint32_t AdkStatistics::offlineAdRequestCount() const
{
    return static_cast<uint32_t>(counter("toar"));
}

void AdkStatistics::incrementOfflineAdRequestCount()
{
    m_statistics.addValue(1, "toar");
}

void AdkStatistics::incrementClickCount()
{
    m_statistics.addValue(1, "pcc");
}

void AdkStatistics::resetClickCount()
{
    m_statistics.setNumber(0, "pcc");
}

void AdkStatistics::incrementPageNavigationCount()
{
    m_statistics.addValue(1, "plpnc");
}

void AdkStatistics::resetPageNavigationCount()
{
    m_statistics.setNumber(0, "plpnc");
}

void AdkStatistics::incrementSSLPageNavigationCount()
{
    m_statistics.addValue(1, "plpsnc");
}

void AdkStatistics::resetSSLPageNavigationCount()
{
    m_statistics.setNumber(0, "plpsnc");
}

void AdkStatistics::setFlagWithParameterName(std::string name)
{
    m_statistics.setNumber(1, std::move(name));
}

void AdkStatistics::resetFlagWithParameterName(std::string_view name)
{
    m_statistics.removeObjectForKey(name);
}

void AdkStatistics::startTimingAdapter()
{
    startTimingNamed(std::string(AdapterTiming));
}

void AdkStatistics::endTimingAdapterWithExitCode(int32_t exitCode)
{
    endTimingNamed(AdapterTiming);
    std::shared_ptr<AdkTiming> timing = timingNamed(AdapterTiming);
    std::string duration = timing ? timing->elapsedMillisecondsString() : "0";
    m_statistics.appendValue(os::Value(duration), "adapter_duration");
    m_statistics.appendValue(os::Value(std::to_string(static_cast<uint32_t>(exitCode))), "adapter_exit");
}

void AdkStatistics::resetTimingAdapters()
{
    m_statistics.removeObjectForKey("adapter_exit");
    m_statistics.removeObjectForKey("adapter_duration");
}

std::string AdkStatistics::joinedList(std::string_view name) const
{
    std::string joined;
    const os::Value* list = m_statistics.arrayForKey(name);
    if (!list)
        return joined;
    for (const os::Value& item : list->asArray()) {
        if (!joined.empty())
            joined += ',';
        joined += item.description();
    }
    return joined;
}

std::string AdkStatistics::adapterExitCodesParameter() const
{
    return joinedList("adapter_exit");
}

std::string AdkStatistics::adapterDurationsParameter() const
{
    return joinedList("adapter_duration");
}

os::Url AdkStatistics::urlForClick(const os::Url& url)
{
    if (AdkNotification::isNotificationURL(url) || url.string() == "about:blank")
        return url;
    incrementClickCount();
    std::shared_ptr<AdkTiming> click = startTimingNamed(std::string(ClickTiming));
    startTimingNamed(std::string(ClickRewriteTiming));
    endTimingNamed(PreClickTiming);

    std::string clickDomain = os::serviceSettingString(ClickDomainSetting);
    if (!clickDomain.empty() && endsWith(url.host(), clickDomain) && url.query() && !url.query()->empty()) {
        click->setValue(os::Value(os::now()), "date");
        std::optional<std::string> adId = AdkNetworkUtilities::parameterValueForKey("ai", url);
        // The signal collector gathers nothing, so no click item is added.
        if (adId && !adId->empty())
            click->setValue(os::Value(*adId), "pai");
    }
    endTimingNamed(ClickRewriteTiming);
    return url;
}

void AdkStatistics::addClickTrackingURL(const os::Url& url)
{
    std::optional<std::string> ticket = AdkNetworkUtilities::getImpressionTicketFromUrlPath(url.path());
    std::shared_ptr<AdkTiming> click = timingNamed(ClickTiming);
    if (ticket && click)
        click->setValue(os::Value(*ticket), "pit");
}

os::Dictionary AdkStatistics::parameters()
{
    os::Dictionary map;
    map.set("session_id", std::to_string(m_sessionId));
    std::shared_ptr<AdkTiming> click = timingNamed(ClickTiming);
    if (!click)
        removeTimingNamed(PreClickTiming);

    uint64_t clickAway = 0;
    if (click) {
        const os::Value* date = click->valueForKey("date");
        if (m_statistics.numberForKey("pclb") && date && date->isDate())
            clickAway = static_cast<uint64_t>(std::fabs(os::now().timeIntervalSince(date->asDate())) * 1000);
        click->removeValueForKey("date");
    }

    for (const std::string& name : allTimingNames()) {
        std::shared_ptr<AdkTiming> timing = timingNamed(name);
        if (!timing)
            continue;
        map.set(name, timing->elapsedMillisecondsString());
        for (const auto& [key, value] : timing->keysAndValues())
            map.set(key, value);
        if (!AdkTimingManager::isSessionTiming(name))
            removeTimingNamed(name);
    }
    map.set("toar", static_cast<int64_t>(offlineAdRequestCount()));
    if (clickAway != 0)
        map.set("pcl", static_cast<int64_t>(clickAway));
    for (const char* name : {"preqs", "pcbo", "aoi_timedout", "aoi_nofill", "pclb", "plpnc", "plpsnc", "pcc"}) {
        if (int32_t value = counter(name); value != 0)
            map.set(name, value);
    }
    resetBreakOutToSafari();
    resetAppOpenInterstitialTimeOut();
    resetAppOpenInterstitialNoFill();
    resetClickBackgroundedApp();
    resetPageNavigationCount();
    resetSSLPageNavigationCount();
    return map;
}

void AdkStatistics::synchronize()
{
    m_statistics.synchronize();
    m_timingManager.synchronize();
}
