#pragma once

#include "clients/ads/AdkAdType.h"
#include "clients/ads/mediation/AdkMAdNetworkConfig.h"

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings of one mediation response: the ad networks to ask in order,
// the ping templates, the reload interval, the banner transition, the time
// one network may take, the echoed "qdata", the configured ad type and the
// ad unit that asked. The format is in README.md. Nothing changes it after
// parsing but setQdata.
class AdkMConfig {
public:
    static constexpr double DefaultAdNetworkTimeout = 10.0;
    // A network's time-out is kept within these, whatever the server says.
    static constexpr double MinimumAdNetworkTimeout = 0.1;
    static constexpr double MaximumAdNetworkTimeout = 60.0;
    static constexpr int32_t DefaultBannerAnimationType = 8;
    // "refresh" values from this on mean no reload.
    static constexpr int64_t NoRefreshFrom = 30000;
    // Networks after this many are not read (a run asks them one by one,
    // each for up to its time-out).
    static constexpr size_t MaximumNetworkCount = 100;

    // The configuration, or null with the error in `*error` when given:
    // error 7 when "ad_networks" is not a list or a network has no usable
    // id. A network without a registered adapter logs error 8 and stays in
    // the list without adapter class.
    static std::shared_ptr<AdkMConfig> withAppKey(std::string appKey, const os::Dictionary& config, os::Error* error);

    // The ad type "ad_type" names; a banner of the invalid size for any
    // other text or none.
    static AdkAdType peekAdTypeFromConfig(const os::Dictionary& config);
    static AdkAdType adTypeFromString(std::optional<std::string_view> text);
    // A number, or a string read as the platform reads integers (blanks,
    // a sign, digits; no digits give 0), within 32 bits; none for any other
    // value.
    static std::optional<int32_t> intVal(const os::Value& value);

    const std::vector<std::shared_ptr<const AdkMAdNetworkConfig>>& adNetworkConfigs() const
    {
        return m_adNetworkConfigs;
    }
    const std::optional<os::Array>& impressionUrls() const { return m_impressionUrls; }
    const std::optional<os::Array>& clickUrls() const { return m_clickUrls; }
    const std::optional<os::Array>& noFillUrls() const { return m_noFillUrls; }
    // Seconds; 0 for no reload.
    double refreshInterval() const { return m_refreshInterval; }
    int32_t bannerAnimationType() const { return m_bannerAnimationType; }
    // Seconds.
    double adNetworkTimeout() const { return m_adNetworkTimeout; }
    const std::optional<std::string>& qdata() const { return m_qdata; }
    void setQdata(std::optional<std::string> qdata) { m_qdata = std::move(qdata); }
    const AdkAdType& adType() const { return m_adType; }
    const std::string& appKey() const { return m_appKey; }

    std::string description() const;

private:
    explicit AdkMConfig(std::string appKey);
    bool parseConfig(const os::Dictionary& config, os::Error* error);
    void parseSettingsConfig(const os::Dictionary& settings);

    std::vector<std::shared_ptr<const AdkMAdNetworkConfig>> m_adNetworkConfigs;
    std::optional<os::Array> m_impressionUrls;
    std::optional<os::Array> m_clickUrls;
    std::optional<os::Array> m_noFillUrls;
    double m_refreshInterval = 0;
    int32_t m_bannerAnimationType = DefaultBannerAnimationType;
    double m_adNetworkTimeout = DefaultAdNetworkTimeout;
    std::optional<std::string> m_qdata;
    AdkAdType m_adType = AdkAdType::bannerAdTypeForSize(kAdkAdSizeInvalid);
    std::string m_appKey;
};
