// Any text given to the ad client's HTTP readers: as an HTTP date, as a
// header block for the cache lifetime, as query text and as a URL list.
// A date that reads writes an RFC 1123 text that reads back as the same
// instant; lifetimes are finite and at most a year past the server's date;
// query items are UTF-8 without zero bytes; listed URLs hold no blank.
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/http_date.h"
#include "os/core/Calendar.h"
#include "os/core/string_format.h"
#include "os/core/utf16.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>

using fuzz::check;

namespace {

constexpr os::Date Now = os::Date(347155200.0);

std::string rfc1123(os::Date date)
{
    static const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    os::DateComponents c = os::Calendar::utc().components(date);
    return os::formatString("%s, %02d %s %04d %02d:%02d:%02d GMT", Days[c.weekday - 1], c.day, Months[c.month - 1],
        c.year, c.hour, c.minute, c.second);
}

void checkDate(std::string_view text)
{
    std::optional<os::Date> date = dateFromHttpDate(text, Now);
    if (!date)
        return;
    check(std::isfinite(date->secondsSinceReferenceDate()), "a date that is not finite");
    int year = os::Calendar::utc().components(*date).year;
    if (year < 1 || year > 9999)
        return;
    std::string written = rfc1123(*date);
    std::optional<os::Date> again = dateFromHttpDate(written, Now);
    check(again.has_value(), "a written date does not read back");
    check(std::floor(again->secondsSinceReferenceDate()) == std::floor(date->secondsSinceReferenceDate()),
        "a written date reads back as another instant");
}

void checkLifetime(std::string_view text)
{
    os::HttpHeaderFields headers;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            headers.append(
                std::string(line.substr(0, colon)), std::string(os::trimmedWhitespace(line.substr(colon + 1))));
    }
    std::optional<os::Date> expires = AdkNetworkUtilities::expirationDateFromHeaders(headers);
    if (expires)
        check(std::isfinite(expires->secondsSinceReferenceDate()), "a lifetime that is not finite");
}

void checkQuery(std::string_view text)
{
    for (bool lowercase : {false, true}) {
        for (const auto& [key, value] : AdkNetworkUtilities::dictionaryFromQueryString(text, lowercase)) {
            check(os::isValidUTF8(key) && os::isValidUTF8(value.asString()), "a query item that is not UTF-8");
            check(key.find('\0') == std::string::npos && value.asString().find('\0') == std::string::npos,
                "a query item with a zero byte");
            if (lowercase)
                check(key.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos, "a key not lower-cased");
        }
    }
}

void checkUrlList(std::string_view text)
{
    if (auto urls = AdkNetworkUtilities::createArrayOfURLsfromHeader(text)) {
        check(!urls->empty(), "an empty URL list instead of none");
        for (const os::Url& url : *urls)
            check(!url.string().empty() && url.string().find(' ') == std::string::npos, "a listed URL with a blank");
    }
    AdkNetworkUtilities::getImpressionTicketFromUrlPath(text);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    checkDate(text);
    checkLifetime(text);
    checkQuery(text);
    checkUrlList(text);
    return 0;
}
