/*
 * Reads the dictionary of a mediation configuration into an AdkMConfig: the ad type, the optional
 * settings and the list of networks. withAppKey makes the object and lets parseConfig fill it;
 * when that fails the object is dropped, so a caller does not see one read halfway. Settings that
 * are absent or of the wrong kind leave the member as it was, whereas a configuration without an
 * "ad_networks" array is an error.
 */
#include "clients/ads/mediation/AdkMConfig.h"

#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkRequestError.h"

#include "os/core/string_format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Held in 64 bits so that values are compared with the limits before they are narrowed.
constexpr int64_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();

// Leading blanks, an optional sign and the digits after it; saturates at
// the 32-bit limits.
int32_t leadingInteger(std::string_view text)
{
    size_t i = text.find_first_not_of(" \t\n\r\v\f");
    // Empty or blank text counts as 0, as does text without leading digits such as "abc".
    if (i == std::string_view::npos)
        return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    int64_t magnitude = 0;
    // Capping at each step keeps the product far from the 64-bit limit however many digits follow.
    // The cap is 2147483648, one above the largest int32, so that "-2147483648" can still be
    // reached.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), Int32Max + 1);
    // "-12abc" gives -12; "99999999999" is capped at 2147483648 above and becomes 2147483647 here.
    return static_cast<int32_t>(std::clamp(negative ? -magnitude : magnitude, Int32Min, Int32Max));
}

std::optional<os::Array> arrayOf(const os::Value* value)
{
    // An empty array is still an array and is returned as one, so it can replace a list of
    // addresses.
    if (!value || !value->isArray())
        return std::nullopt;
    return value->asArray();
}

}

std::optional<int32_t> AdkMConfig::intVal(const os::Value& value)
{
    // Text yields a number in every case, 0 if need be; a value that is neither text nor number
    // yields none, and the caller keeps its default.
    if (value.isString())
        return leadingInteger(value.asString());
    if (!value.isNumber())
        return std::nullopt;
    // Not-a-number has no integer value to clamp, so it is settled before the conversion.
    if (value.isReal() && std::isnan(value.asReal()))
        return 0;
    return static_cast<int32_t>(std::clamp(value.toInteger(), Int32Min, Int32Max));
}

AdkAdType AdkMConfig::adTypeFromString(std::optional<std::string_view> text)
{
    struct Named {
        std::string_view name;
        AdkAdSize size;
    };
    static constexpr Named Banners[] = {
        {"banner", kAdkAdSizeBanner},
        {"mrec", kAdkAdSizeMediumRectangle},
        {"fullbanner", kAdkAdSizeFullBanner},
        {"leaderboard", kAdkAdSizeLeaderboard},
        {"skyscraper", kAdkAdSizeSkyscraper},
    };
    if (text == "interstitial")
        return AdkAdType::interstitialAdType();
    for (const Named& named : Banners) {
        if (text == named.name)
            return AdkAdType::bannerAdTypeForSize(named.size);
    }
    // An absent or unknown name, or one in other letter case, is not an error: it becomes a banner
    // type with the invalid size.
    return AdkAdType::bannerAdTypeForSize(kAdkAdSizeInvalid);
}

AdkAdType AdkMConfig::peekAdTypeFromConfig(const os::Dictionary& config)
{
    const os::Value* type = config.get("ad_type");
    if (!type || !type->isString())
        return adTypeFromString(std::nullopt);
    return adTypeFromString(type->asString());
}

AdkMConfig::AdkMConfig(std::string appKey)
    : m_appKey(std::move(appKey))
{
}

std::shared_ptr<AdkMConfig> AdkMConfig::withAppKey(std::string appKey, const os::Dictionary& config, os::Error* error)
{
    std::shared_ptr<AdkMConfig> parsed(new AdkMConfig(std::move(appKey)));
    if (!parsed->parseConfig(config, error))
        return nullptr;
    return parsed;
}

bool AdkMConfig::parseConfig(const os::Dictionary& config, os::Error* error)
{
    m_adType = peekAdTypeFromConfig(config);
    if (const os::Value* settings = config.get("settings"); settings && settings->isDictionary())
        parseSettingsConfig(settings->asDictionary());
    m_qdata = AdkMAdNetworkConfig::textOf(config.get("qdata"));

    const os::Value* networks = config.get("ad_networks");
    // An empty array passes, and the configuration then has no networks.
    if (!networks || !networks->isArray()) {
        os::setError(error, AdkRequestError::errorWithCode(AdkRequestError::MediationDataError));
        return false;
    }
    size_t read = 0;
    for (const os::Value& element : networks->asArray()) {
        if (!element.isDictionary())
            continue;
        // Counts dictionaries before they are read, so a network skipped for want of an adapter
        // uses up a place too, while elements of other kinds do not. The message appears when one
        // more than the maximum is met.
        if (read++ == MaximumNetworkCount) {
            AdkMacros::pubLog(
                os::formatString("Mediation: only the first %zu ad networks are used.", MaximumNetworkCount));
            break;
        }
        os::Error networkError;
        std::shared_ptr<AdkMAdNetworkConfig> network =
            AdkMAdNetworkConfig::withDictionary(element.asDictionary(), &networkError);
        if (network)
            m_adNetworkConfigs.push_back(network);
        // Tested before the null check below, so a network without an adapter costs just itself
        // and not the whole configuration.
        if (networkError.code == AdkRequestError::MediationNoAdapter) {
            AdkMacros::pubLog(networkError.description());
            continue;
        }
        if (!network) {
            // Any other failure discards the networks already read as well, since withAppKey then
            // returns null.
            os::setError(error, std::move(networkError));
            return false;
        }
    }
    return true;
}

void AdkMConfig::parseSettingsConfig(const os::Dictionary& settings)
{
    if (const os::Value* refresh = settings.get("refresh")) {
        // Out of range means 0 and not the nearest limit: both -5 and NoRefreshFrom itself give 0.
        if (std::optional<int32_t> seconds = intVal(*refresh))
            m_refreshInterval = *seconds >= NoRefreshFrom || *seconds < 0 ? 0 : *seconds;
    }
    if (const os::Value* timeout = settings.get("ad_network_timeout_millis")) {
        // Dividing by 1000.0 keeps the fraction, so 2500 becomes 2.5 seconds. Here a value out of
        // range is moved to the nearest limit.
        if (std::optional<int32_t> millis = intVal(*timeout))
            m_adNetworkTimeout = std::clamp(*millis / 1000.0, MinimumAdNetworkTimeout, MaximumAdNetworkTimeout);
    }
    if (const os::Value* animation = settings.get("ad_transition_anim")) {
        // A type outside 0 to 8 is ignored, so 9 leaves the earlier value in place.
        if (std::optional<int32_t> type = intVal(*animation); type && *type >= 0 && *type <= 8)
            m_bannerAnimationType = *type;
    }
    if (std::optional<os::Array> urls = arrayOf(settings.get("imp_urls")))
        m_impressionUrls = std::move(urls);
    if (std::optional<os::Array> urls = arrayOf(settings.get("click_urls")))
        m_clickUrls = std::move(urls);
    if (std::optional<os::Array> urls = arrayOf(settings.get("nofill_urls")))
        m_noFillUrls = std::move(urls);
}

std::string AdkMConfig::description() const
{
    std::string networks = "(";
    for (const auto& network : m_adNetworkConfigs)
        networks += "\n    " + network->description();
    // Without networks the list reads "()"; otherwise each has its own line and the bracket closes
    // on a line after them.
    networks += m_adNetworkConfigs.empty() ? ")" : "\n)";
    // An absent qdata is printed as "(null)" because %s needs a real string. The temporary from
    // description() lives until the whole call has finished, so its c_str() stays valid.
    return os::formatString("<AdkMConfig: %p>:\nqdata:%s adTypeString:%s refresh:%lf transition:%d ad_networks:%s",
        static_cast<const void*>(this), m_qdata ? m_qdata->c_str() : "(null)", m_adType.description().c_str(),
        m_refreshInterval, m_bannerAnimationType, networks.c_str());
}
