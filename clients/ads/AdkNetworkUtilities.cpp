/*
 * Builds and takes apart the URLs and headers of ad traffic. Query helpers add escaped items to a
 * URL or read them back, and the header helpers work out how long an answer may be reused and
 * which URLs a header lists. The URL predicates compare against hosts read from settings at each
 * call. The one state kept between calls is the process-wide user agent, which is read and written
 * under a mutex; everything else works from its arguments, the settings and the clock.
 */
#include "clients/ads/AdkNetworkUtilities.h"

#include "clients/ads/http_date.h"

#include "os/core/Clock.h"
#include "os/core/percent_escape.h"
#include "os/core/utf16.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace {

struct UserAgentState {
    std::mutex mutex;
    std::optional<std::string> userAgent;
};

UserAgentState& userAgentState()
{
    static UserAgentState state;
    return state;
}

bool isHexDigit(char c)
{
    // The cast matters: isxdigit is undefined for a negative char, which a byte above 127 may be.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Percent-decoded `text`; nullopt when an escape is not "%" and two
// hexadecimal digits, or the result is not UTF-8 or holds a zero byte.
std::optional<std::string> strictlyDecoded(std::string_view text)
{
    // Escapes are checked before decoding. "%4" fails for its length and "%zz" for its digits.
    for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1)) {
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return std::nullopt;
    }
    std::string decoded = os::removePercentEscapes(text);
    // Checked after decoding, since "%00" and "%ff" are well-formed escapes that give a zero byte
    // and a byte that is not UTF-8.
    if (decoded.find('\0') != std::string::npos || !os::isValidUTF8(decoded))
        return std::nullopt;
    return decoded;
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool containsIgnoringCase(std::string_view text, std::string_view lowercaseNeedle)
{
    return lowercased(std::string(text)).find(lowercaseNeedle) != std::string::npos;
}

// The integer that starts `text` (blanks, a sign, digits), saturated at a
// value far beyond any lifetime; nullopt without digits.
std::optional<int64_t> leadingInteger(std::string_view text)
{
    constexpr int64_t Saturation = int64_t(1) << 53;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    size_t digitsStart = i;
    int64_t value = 0;
    // Capping at every digit keeps the sum from overflowing: 2^53 * 10 + 9 is about 9 * 10^16, far
    // below the int64_t limit. Once capped, the value stays capped however many digits follow.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(Saturation, value * 10 + (text[i] - '0'));
    if (i == digitsStart)
        return std::nullopt;
    return negative ? -value : value;
}

// The pieces of `text` between runs of any of `separators`, empty ones left out.
std::vector<std::string_view> piecesOf(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> pieces;
    size_t start = text.find_first_not_of(separators);
    while (start != std::string_view::npos) {
        size_t end = text.find_first_of(separators, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        start = end == std::string_view::npos ? end : text.find_first_not_of(separators, end);
    }
    return pieces;
}

std::string mediaHost()
{
    return os::serviceSettingString(AdkNetworkUtilities::MediaHostSetting);
}

}

std::optional<os::Url> AdkNetworkUtilities::appendQueryParameters(
    const os::Dictionary& items, const std::optional<os::Url>& url)
{
    if (!url)
        return std::nullopt;
    std::string text = url->string();
    // What must stay behind the new items. The fragment is cut off first and the "&adurl=" part is
    // then put in front of it, so both return in their old order.
    std::string tail;
    if (size_t hash = text.find('#'); hash != std::string::npos) {
        tail = text.substr(hash);
        text.resize(hash);
    }
    if (size_t adurl = text.find("&adurl="); adurl != std::string::npos) {
        tail = text.substr(adurl) + tail;
        text.resize(adurl);
    }
    // A "?" with nothing after it needs no second one.
    std::string_view separator = !url->query() ? "?" : (url->query()->empty() ? "" : "&");
    for (const auto& [key, value] : items) {
        text += separator;
        separator = "&";
        // The key is not escaped, so one that holds a blank makes the final parse fail and the
        // whole result is nullopt.
        text += key;
        std::string escaped = encodeURL(value.description());
        if (!escaped.empty())
            text += "=" + escaped;
    }
    return os::Url::parse(text + tail);
}

std::optional<os::Url> AdkNetworkUtilities::appendQueryKey(
    std::string_view key, const std::optional<std::string>& value, const std::optional<os::Url>& url)
{
    return appendQueryParameters(os::Dictionary{{std::string(key), value.value_or(std::string())}}, url);
}

std::string AdkNetworkUtilities::encodeURL(std::string_view text)
{
    return os::addPercentEscapes(text, os::EscapeSet::Unreserved);
}

os::Dictionary AdkNetworkUtilities::dictionaryFromQueryString(std::optional<std::string_view> query, bool lowercaseKeys)
{
    os::Dictionary result;
    if (!query)
        return result;
    // Indexed by key so that a long query stays linear.
    std::vector<std::pair<std::string, std::string>> items;
    std::unordered_map<std::string, size_t> indexOfKey;
    for (std::string_view piece : piecesOf(*query, "&;")) {
        size_t start = piece.find_first_not_of(" \t\n\r\f\v");
        if (start == std::string_view::npos)
            continue;
        piece.remove_prefix(start);
        size_t equals = piece.find('=');
        if (equals == std::string_view::npos || piece.find('=', equals + 1) != std::string_view::npos)
            continue;
        std::optional<std::string> key = strictlyDecoded(piece.substr(0, equals));
        std::optional<std::string> value = strictlyDecoded(piece.substr(equals + 1));
        if (!key || !value)
            continue;
        if (lowercaseKeys)
            *key = lowercased(std::move(*key));
        // The map gets a copy of the key, which leaves the original free to be moved into `items`.
        // For a known key only the value changes, so "k=1&k=2&j=3" gives k=2 and then j=3.
        auto [found, inserted] = indexOfKey.try_emplace(*key, items.size());
        if (inserted)
            items.emplace_back(std::move(*key), std::move(*value));
        else
            items[found->second].second = std::move(*value);
    }
    // Each key occurs once in `items`, so every pair is a new entry.
    for (auto& [key, value] : items)
        result.appendNew(std::move(key), std::move(value));
    return result;
}

std::optional<std::string> AdkNetworkUtilities::parameterValueForKey(std::string_view key, const os::Url& url)
{
    if (!url.query())
        return std::nullopt;
    std::string_view query = *url.query();
    size_t start = 0;
    // `end` is at most the query's size, so after the last item `start` becomes size + 1 and the
    // loop ends, for an empty query as well.
    while (start <= query.size()) {
        size_t end = std::min(query.find('&', start), query.size());
        std::string_view item = query.substr(start, end - start);
        size_t equals = item.find('=');
        // An item without "=" is passed over even when its text equals the key, and the search
        // goes on to later items.
        if (equals != std::string_view::npos && item.substr(0, equals) == key) {
            std::string_view value = item.substr(equals + 1);
            return std::string(value.substr(0, value.find('=')));
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string AdkNetworkUtilities::urlStringWithoutHashFragment(std::string_view text)
{
    // Without a "#", rfind gives npos, and substr then takes the whole text.
    return std::string(text.substr(0, text.rfind('#')));
}

std::optional<os::HttpHeaderFields> AdkNetworkUtilities::headersFromResponse(const os::HttpUrlResponse* response)
{
    if (!response)
        return std::nullopt;
    return response->allHeaderFields();
}

std::optional<std::string> AdkNetworkUtilities::userAgentString()
{
    // The lock is held until the returned copy is made, so a concurrent set cannot change the text
    // halfway through.
    std::lock_guard lock(userAgentState().mutex);
    return userAgentState().userAgent;
}

void AdkNetworkUtilities::setUserAgentString(std::string_view userAgent)
{
    if (userAgent.empty())
        return;
    std::lock_guard lock(userAgentState().mutex);
    if (userAgentState().userAgent != userAgent)
        userAgentState().userAgent = std::string(userAgent);
}

std::optional<os::Date> AdkNetworkUtilities::dateFromHttpDateString(std::string_view text)
{
    // The current time is needed to place a two-digit year in a century.
    return dateFromHttpDate(text, os::now());
}

std::optional<os::Date> AdkNetworkUtilities::expirationDateFromHeaders(const os::HttpHeaderFields& headers)
{
    if (std::optional<std::string> pragma = headers.value("Pragma");
        pragma && os::equalsIgnoringAsciiCase(os::trimmedWhitespace(*pragma), "no-cache"))
        return std::nullopt;
    os::Date now = os::now();
    os::Date base = now;
    if (std::optional<std::string> date = headers.value("Date"))
        base = dateFromHttpDate(*date, now).value_or(now);

    if (std::optional<std::string> cacheControl = headers.value("Cache-Control")) {
        if (containsIgnoringCase(*cacheControl, "no-store"))
            return std::nullopt;
        std::string lower = lowercased(*cacheControl);
        if (size_t maxAge = lower.find("max-age="); maxAge != std::string::npos) {
            // A "max-age=" without a number after it does not decide anything; the Expires header
            // is then consulted.
            if (std::optional<int64_t> seconds = leadingInteger(std::string_view(lower).substr(maxAge + 8))) {
                if (*seconds <= 0)
                    return std::nullopt;
                // Counted from the server's date: with Date 08:49:37 and max-age=3600 the result
                // is 09:49:37, whatever the local clock says.
                return base.addingSeconds(std::min(static_cast<double>(*seconds), MaximumLifetime));
            }
        }
    }

    std::optional<std::string> expiresText = headers.value("Expires");
    if (!expiresText)
        return std::nullopt;
    std::optional<os::Date> expires = dateFromHttpDate(*expiresText, now);
    if (!expires)
        return std::nullopt;
    // Both times come from the server when it sent a readable Date, so a wrong local clock does
    // not distort the lifetime. With Date 08:49:37, Expires 09:49:37 and a local time of 08:00:00,
    // the answer lasts until 09:00:00 local time.
    double lifetime = expires->timeIntervalSince(base);
    if (!(lifetime > 0))
        return std::nullopt;
    return now.addingSeconds(std::min(lifetime, MaximumLifetime));
}

std::optional<std::vector<os::Url>> AdkNetworkUtilities::createArrayOfURLsfromHeader(std::string_view header)
{
    std::optional<std::vector<os::Url>> urls;
    size_t start = 0;
    while (start <= header.size()) {
        size_t end = std::min(header.find(' ', start), header.size());
        std::string_view piece = os::trimmedWhitespace(header.substr(start, end - start));
        start = end + 1;
        std::optional<os::Url> url = os::Url::parse(piece);
        // Blanks in a row give empty pieces, which are dropped here along with text that is no
        // URL.
        if (!url || url->string().empty())
            continue;
        // The list is created with its first URL, so a header without one gives nullopt and not an
        // empty list.
        if (!urls)
            urls.emplace();
        urls->push_back(std::move(*url));
    }
    return urls;
}

std::optional<std::string> AdkNetworkUtilities::getImpressionTicketFromUrlPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Splitting stops at the fourth part. The leading "/" makes the first part empty:
    // "/x/abc/def/rest" gives "", "x", "abc" and "def", so the ticket is in parts 2 and 3.
    while (parts.size() < 4 && start <= path.size()) {
        size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() < 4 || parts[2].empty() || parts[3].empty())
        return std::nullopt;
    return std::string(parts[2]) + "/" + std::string(parts[3]);
}

bool AdkNetworkUtilities::isMediationURL(const os::Url& url)
{
    return url.string().find("mediate?") != std::string::npos;
}

std::string AdkNetworkUtilities::originOfHost(std::string host)
{
    // Returned before a scheme is added, so that callers can still tell that no host is set.
    if (host.empty())
        return host;
    if (host.find("://") == std::string::npos)
        host = "https://" + host;
    // SDKJavaScriptPath starts with "/", so a slash left here would double it and the comparison
    // in isSDKJavaScriptURL would fail.
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host;
}

bool AdkNetworkUtilities::isSDKJavaScriptURL(const os::Url& url)
{
    std::string origin = originOfHost(mediaHost());
    // The whole URL must match, so a query or fragment after the path makes this false.
    return !origin.empty() && url.string() == origin + std::string(SDKJavaScriptPath);
}

bool AdkNetworkUtilities::isXFPURL(const os::Url& url)
{
    std::string host = os::serviceSettingString(XfpHostSetting);
    // An empty setting matches nothing, not even a URL with an empty host.
    return !host.empty() && os::equalsIgnoringAsciiCase(url.host(), host);
}
