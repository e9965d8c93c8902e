#pragma once

#include "os/core/Url.h"
#include "os/services/settings.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The values a mediation ping reports; none leaves its placeholder in the
// template as it stands.
struct AdkMPingValues {
    std::string appKey;
    bool refresh = false;
    std::optional<std::string> allocationId;
    std::optional<std::string> networkId;
    std::optional<std::string> qdata;
    std::optional<std::string> exitCodes;
    std::optional<std::string> durations;
};

// Filling mediation ping templates: placeholders "@gw_...@" replaced by the
// ping's values, in a fixed order, one after another (so a value holding a
// placeholder named later is replaced in turn). Values are escaped for a
// query: every byte that cannot stand in a query value or would end it is
// percent-escaped, while "%" escapes already in the value stay.
class AdkMUtilities {
public:
    // Host (with an optional ":port") of the ad server's mediation pings.
    static constexpr os::ServiceSetting PingHostSetting{"adMediationPingHost", "VESPERINE_AD_MEDIATION_PING_HOST"};

    // A filled template longer than this is dropped.
    static constexpr size_t MaximumUrlLength = 16 * 1024;

    // The built-in templates on the configured host; none without one.
    static std::optional<std::string> impressionTemplate();
    static std::optional<std::string> clickTemplate();
    static std::optional<std::string> noFillTemplate();

    // The filled template, or none when the text is no absolute http(s) URL
    // with a host or grows beyond MaximumUrlLength.
    static std::optional<os::Url> mediationUrlFrom(std::string_view urlTemplate, const AdkMPingValues& values,
        const std::optional<std::string>& sessionId, const std::optional<std::string>& sequenceNum);

    // Replaces every literal occurrence of `placeholder` in `text` by
    // `value`; nothing for no value. Linear in the text's length.
    static void replace(std::string_view placeholder, const std::optional<std::string>& value, std::string& text);

    // `value` with every byte but letters, digits, "-._~!$'()*,/:?@" and
    // well-formed "%XX" escapes percent-escaped.
    static std::string escapedQueryValue(std::string_view value);
};
