#pragma once

#include "os/core/Date.h"
#include "os/core/Url.h"
#include "os/core/Value.h"
#include "os/net/HttpHeaderFields.h"
#include "os/net/HttpUrlResponse.h"
#include "os/services/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The ad client's URL and HTTP helpers: query items, HTTP dates, cache
// lifetimes, URL lists, impression tickets and the process-wide user agent.
// Every reader of outside text (queries, dates, headers) takes any input:
// malformed parts give "none", never a crash, and the work is linear in the
// input.
class AdkNetworkUtilities {
public:
    // Host of the ad server's media (the core script) and its xfp host.
    static constexpr os::ServiceSetting MediaHostSetting{"adMediaHost", "VESPERINE_AD_MEDIA_HOST"};
    static constexpr os::ServiceSetting XfpHostSetting{"adXfpHost", "VESPERINE_AD_XFP_HOST"};
    static constexpr std::string_view SDKJavaScriptPath = "/sdk-core-v40.js";
    // "scheme://host[:port]" of a host setting's value: https when it names
    // no scheme, trailing slashes dropped; empty for an empty value.
    static std::string originOfHost(std::string host);
    // The longest lifetime given to an answer, whatever its headers say.
    static constexpr double MaximumLifetime = 365.0 * 24 * 3600;

    // `url` with the items added to its query in the dictionary's order:
    // introduced by "&" when it has a non-empty query, by nothing after a
    // bare "?", else by "?"; the key as
    // it stands, "=" and the escaped text form of the value unless that is
    // empty. The items go before an "&adurl=" part and before a fragment.
    // Nullopt when `url` is or the result is no URL.
    static std::optional<os::Url> appendQueryParameters(const os::Dictionary& items, const std::optional<os::Url>& url);
    // The one item key = value (an empty value without one).
    static std::optional<os::Url> appendQueryKey(
        std::string_view key, const std::optional<std::string>& value, const std::optional<os::Url>& url);

    // `text` escaped as one query component: every byte but letters, digits
    // and "-._~" becomes "%XX".
    static std::string encodeURL(std::string_view text);

    // The items of query text: pieces between runs of "&" and ";", leading
    // white space skipped, each "key=value" with exactly one "=" and both
    // sides percent-decoded to UTF-8 without zero bytes ("+" stays "+"); any
    // other piece is ignored. A later key replaces an earlier one in place.
    static os::Dictionary dictionaryFromQueryString(std::optional<std::string_view> query, bool lowercaseKeys);

    // The raw (still escaped) value of the first query item named exactly
    // `key` that has a value, up to the next "=".
    static std::optional<std::string> parameterValueForKey(std::string_view key, const os::Url& url);

    // The text before its last "#", or the text itself.
    static std::string urlStringWithoutHashFragment(std::string_view text);

    // The header fields of an HTTP answer; nullopt for no answer.
    static std::optional<os::HttpHeaderFields> headersFromResponse(const os::HttpUrlResponse* response);

    // The user agent the ad client's own requests send (the ad web view's);
    // set only with a non-empty text. Thread-safe.
    static std::optional<std::string> userAgentString();
    static void setUserAgentString(std::string_view userAgent);

    // An HTTP date in any of its three forms (see http_date.h).
    static std::optional<os::Date> dateFromHttpDateString(std::string_view text);

    // Until when an answer with these headers may be reused, or nullopt:
    // - "Pragma: no-cache" or "Cache-Control: no-store": never;
    // - "Cache-Control" with "max-age=N": the server's "Date" (now when it is
    //   missing or unreadable) + N seconds when N > 0, never when N <= 0;
    // - else an "Expires" later than the "Date": now + their difference.
    // Lifetimes are at most MaximumLifetime.
    static std::optional<os::Date> expirationDateFromHeaders(const os::HttpHeaderFields& headers);

    // The URLs of a header value that lists them separated by blanks; nullopt
    // when it holds none.
    static std::optional<std::vector<os::Url>> createArrayOfURLsfromHeader(std::string_view header);

    // From "/x/abc/def/rest": "abc/def", the third and fourth parts of the
    // path; nullopt with fewer than four parts or an empty one of the two.
    static std::optional<std::string> getImpressionTicketFromUrlPath(std::string_view path);

    static bool isMediationURL(const os::Url& url);
    static bool isSDKJavaScriptURL(const os::Url& url);
    static bool isXFPURL(const os::Url& url);
};
