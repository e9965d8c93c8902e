/*
 * Builds the URLs of mediation pings. A template, built in on the configured host or given by the
 * caller, has its placeholders replaced one after another by escaped values, and the result counts
 * only if it is an absolute http or https URL with a host. All steps work on one string, so the
 * order of the table decides which inserted text can be filled again, and the length is checked
 * before each step. Nothing is kept between calls, and failure is an empty optional.
 */
#include "clients/ads/mediation/AdkMUtilities.h"

#include "clients/ads/AdkMSharedContext.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkRequest.h"

#include <cctype>
#include <utility>

namespace {

std::optional<std::string> builtInTemplate(std::string_view pathAndQuery)
{
    std::string origin = AdkNetworkUtilities::originOfHost(os::serviceSettingString(AdkMUtilities::PingHostSetting));
    if (origin.empty())
        return std::nullopt;
    return origin + std::string(pathAndQuery);
}

bool isHexDigit(char c)
{
    // The cast matters: the character functions are undefined for the negative values a plain char
    // can hold.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool keptInQueryValue(char c)
{
    // "&", "=", "+", ";" and "#" are missing here and so get escaped: left bare they could split
    // the value, change it or end the query. "%" is missing too and is judged separately by the
    // caller.
    static constexpr std::string_view Marks = "-._~!$'()*,/:?@";
    return std::isalnum(static_cast<unsigned char>(c)) || Marks.find(c) != std::string_view::npos;
}

// Counts without overlap, just as replace() finds them, so the length forecast matches. The
// placeholder must not be empty, or the search would never advance.
size_t occurrences(std::string_view placeholder, std::string_view text)
{
    size_t count = 0;
    for (size_t found = text.find(placeholder); found != std::string_view::npos;
         found = text.find(placeholder, found + placeholder.size()))
        ++count;
    return count;
}

bool isWebScheme(std::string_view scheme)
{
    auto lower = [](std::string_view text) {
        std::string result(text);
        for (char& c : result)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return result;
    };
    std::string name = lower(scheme);
    return name == "http" || name == "https";
}

// None stays none, which tells replace() to leave the placeholder alone; an empty value would
// remove it.
std::optional<std::string> escaped(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    return AdkMUtilities::escapedQueryValue(*value);
}

}

std::optional<std::string> AdkMUtilities::impressionTemplate()
{
    return builtInTemplate(
        "/imp?ad_loc=@gw_adlocid@&qdata=@gw_qdata@&ad_network_id=@gw_adnetid@&js=@gw_sdkver@"
        "&session_id=@gw_sessid@&seq_num=@gw_seqnum@&nr=@gw_adnetrefresh@&adt=@gw_adt@&aec=@gw_aec@");
}

std::optional<std::string> AdkMUtilities::clickTemplate()
{
    return builtInTemplate("/clk?ad_loc=@gw_adlocid@&qdata=@gw_qdata@&ad_network_id=@gw_adnetid@&js=@gw_sdkver@"
                           "&session_id=@gw_sessid@&seq_num=@gw_seqnum@&nr=@gw_adnetrefresh@");
}

std::optional<std::string> AdkMUtilities::noFillTemplate()
{
    return builtInTemplate("/nofill?ad_loc=@gw_adlocid@&qdata=@gw_qdata@&js=@gw_sdkver@&session_id=@gw_sessid@"
                           "&seq_num=@gw_seqnum@&aec=@gw_aec@&adt=@gw_adt@");
}

std::string AdkMUtilities::escapedQueryValue(std::string_view value)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // The length test comes first, so the two digits are never read past the end. "%41%zz%4"
        // becomes "%41%25zz%254": only the first "%" has two hex digits after it.
        bool wellFormedEscape =
            c == '%' && i + 2 < value.size() && isHexDigit(value[i + 1]) && isHexDigit(value[i + 2]);
        if (keptInQueryValue(c) || wellFormedEscape) {
            result += c;
            continue;
        }
        // Unsigned, so that the shift cannot give a negative index: 0xC3 yields 12 and 3, written
        // "%C3".
        auto byte = static_cast<unsigned char>(c);
        result += '%';
        result += Hex[byte >> 4];
        result += Hex[byte & 15];
    }
    return result;
}

void AdkMUtilities::replace(std::string_view placeholder, const std::optional<std::string>& value, std::string& text)
{
    if (!value || placeholder.empty())
        return;
    // The result grows in a second string while the search stays in the old one, so a value that
    // contains its own placeholder is not expanded again.
    std::string replaced;
    size_t start = 0;
    for (size_t found = text.find(placeholder); found != std::string::npos; found = text.find(placeholder, start)) {
        replaced.append(text, start, found - start);
        replaced += *value;
        start = found + placeholder.size();
    }
    // Each hit moves `start` past a placeholder that is not empty, so zero means there was none
    // and `text` stays as it is.
    if (start == 0)
        return;
    replaced.append(text, start);
    text = std::move(replaced);
}

std::optional<os::Url> AdkMUtilities::mediationUrlFrom(std::string_view urlTemplate, const AdkMPingValues& values,
    const std::optional<std::string>& sessionId, const std::optional<std::string>& sequenceNum)
{
    std::string text(urlTemplate);
    // The order is part of the behaviour: "@gw_adnetid@" inside qdata is filled by a later row,
    // while "@gw_adlocid@" inside it stays. Missing qdata counts as empty, unlike the other
    // optional values.
    const std::pair<std::string_view, std::optional<std::string>> replacements[] = {
        {"@gw_adlocid@", escaped(values.appKey)},
        {"@gw_qdata@", escaped(values.qdata.value_or(std::string()))},
        {"@gw_sdkver@", escaped(AdkRequest::sdkVersion())},
        {"@gw_sessid@", escaped(sessionId)},
        {"@gw_seqnum@", escaped(sequenceNum)},
        {"@gw_devid@", std::string()},
        {"@gw_adnetrefresh@", std::string(values.refresh ? "1" : "0")},
        {"@gw_adnetid@", escaped(values.networkId)},
        {"@gw_allocid@", escaped(values.allocationId)},
        {"@gw_aec@", escaped(values.exitCodes)},
        {"@gw_adt@", escaped(values.durations)},
    };
    for (const auto& [placeholder, value] : replacements) {
        // Values may hold later placeholders: the growth is checked before
        // each step, so a hostile template and value cannot multiply.
        if (value) {
            // An upper bound, as the placeholders' own bytes are still counted. Five places for a
            // 4000-byte value add 20000, which is over the limit of 16384.
            size_t grown = text.size() + occurrences(placeholder, text) * value->size();
            if (grown > MaximumUrlLength)
                return std::nullopt;
        }
        replace(placeholder, value, text);
    }
    std::optional<os::Url> url = os::Url::parse(text);
    if (!url || !isWebScheme(url->scheme()) || url->host().empty())
        return std::nullopt;
    return url;
}
