/*
 * Turns Set-Cookie header text into HttpCookie values, decides which of them go with a URL, and
 * writes them back as a Cookie header. On the way in, cookiesWithResponseHeaderFields hands each
 * header line to parseSetCookie, which splits off the attributes, reads dates through
 * parseCookieDate and checks the domain against the responding host. On the way out, matches
 * applies the domain, path and scheme rules, and cookieHeaderValue joins the chosen cookies.
 * Nothing is kept between calls: the current time comes in as an argument, and storing is left to
 * the caller.
 */
#include "os/net/HttpCookie.h"

#include "os/net/public_suffix.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace os {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Any colon counts as IPv6, since a host name holds none. Digits and dots alone count as IPv4,
// without checking the number of parts or their range.
bool looksLikeIpAddress(std::string_view host)
{
    if (host.find(':') != std::string_view::npos)
        return true;
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; });
}

// RFC 6265 5.1.3: `host` (lower case) is `domain` or a subdomain of it.
bool domainMatches(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.' &&
        !looksLikeIpAddress(host);
}

// RFC 6265 5.1.4.
bool pathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.starts_with(cookiePath))
        return false;
    // The request path is longer than the cookie path here, as equal paths returned above, so the
    // index is valid. With cookie path "/docs", "/docs/a" has a slash at index 5 and matches,
    // while "/docsx" has an "x" there and does not.
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

// A URL without a path is requested as "/", so a cookie with path "/" must match it too.
std::string requestPathOf(const Url& url)
{
    return url.path().empty() ? std::string("/") : url.path();
}

// RFC 6265 5.1.4: the directory of the request path.
std::string defaultPath(const Url& url)
{
    std::string path = url.path();
    if (path.empty() || path.front() != '/')
        return "/";
    size_t slash = path.rfind('/');
    if (slash == 0)
        return "/";
    // The trailing slash is dropped: "/dir/page" gives "/dir", and "/docs/" gives "/docs".
    return path.substr(0, slash);
}

// The colon (0x3A) falls in the gap between two ranges, which keeps "10:18:14" in one token. The
// hyphen (0x2D) is a delimiter, so "09-Jun-21" splits into three.
bool isDateDelimiter(char c)
{
    auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
        (u >= 0x7B && u <= 0x7E);
}

// Leading digits of `token` (min..max of them) as a number; the rest of the
// token may hold anything.
std::optional<int> leadingNumber(std::string_view token, size_t minDigits, size_t maxDigits)
{
    size_t count = 0;
    while (count < token.size() && isDigit(token[count]))
        ++count;
    // A run of digits that is too long is refused, not cut short. This is what keeps "2021" from
    // being taken as a day of the month.
    if (count < minDigits || count > maxDigits)
        return std::nullopt;
    int value = 0;
    std::from_chars(token.data(), token.data() + count, value);
    return value;
}

// Reads hour, minute and second, so "10:18:14" gives {10, 18, 14}. Ranges are left to
// parseCookieDate, and text after the seconds is ignored.
std::optional<std::array<int, 3>> parseTime(std::string_view token)
{
    std::array<int, 3> parts{};
    for (int i = 0; i < 3; ++i) {
        auto number = leadingNumber(token, 1, 2);
        if (!number)
            return std::nullopt;
        parts[i] = *number;
        // leadingNumber has already established one or two digits, so looking at the second
        // character is enough to know how many to skip.
        size_t digits = (token.size() > 1 && isDigit(token[1])) ? 2 : 1;
        token.remove_prefix(digits);
        if (i < 2) {
            if (token.empty() || token.front() != ':')
                return std::nullopt;
            token.remove_prefix(1);
        }
    }
    return parts;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, int month, int day)
{
    // Years are counted from March, which puts the leap day at the end of the year. January and
    // February therefore belong to the year before.
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    // The fraction gives the days before the month, counted from March. For 9 June it is (153 * 3
    // + 2) / 5 = 92, and adding 9 - 1 makes 100.
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 shifts the origin to 1970-01-01. 9 June 2021
    // gives 5 * 146097 + 7770 - 719468 = 18787.
    return era * 146097 + dayOfEra - 719468;
}

}

// Each token fills the first field, in the order time, day, month, year, that is still empty and
// can read it. Tokens that fit none, such as "Wed" or "GMT", are skipped. The order matters: in
// "06 Nov 94" the 94 can become the year only because the day is already taken.
std::optional<Date> parseCookieDate(std::string_view text)
{
    static constexpr std::array<std::string_view, 12> months = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    std::optional<std::array<int, 3>> time;
    std::optional<int> dayOfMonth, month, year;

    size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && isDateDelimiter(text[position]))
            ++position;
        size_t end = position;
        while (end < text.size() && !isDateDelimiter(text[end]))
            ++end;
        std::string_view token = text.substr(position, end - position);
        position = end;
        if (token.empty())
            continue;
        if (!time) {
            // A failed attempt leaves the optional empty, so the token falls through to the next
            // field and a later token can still supply the time.
            if ((time = parseTime(token)))
                continue;
        }
        if (!dayOfMonth) {
            if ((dayOfMonth = leadingNumber(token, 1, 2)))
                continue;
        }
        if (!month && token.size() >= 3) {
            auto prefix = lowercasedAscii(token.substr(0, 3));
            auto it = std::find(months.begin(), months.end(), prefix);
            if (it != months.end()) {
                month = static_cast<int>(it - months.begin()) + 1;
                continue;
            }
        }
        if (!year) {
            if ((year = leadingNumber(token, 2, 4)))
                continue;
        }
    }
    if (!time || !dayOfMonth || !month || !year)
        return std::nullopt;
    // Two-digit years are widened before the range check: 94 becomes 1994 and 21 becomes 2021. A
    // year such as 100 stays as it is and is refused.
    int fullYear = *year;
    if (fullYear >= 70 && fullYear <= 99)
        fullYear += 1900;
    else if (fullYear >= 0 && fullYear <= 69)
        fullYear += 2000;
    auto [hour, minute, second] = *time;
    if (*dayOfMonth < 1 || *dayOfMonth > 31 || fullYear < 1601 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    int64_t days = daysFromCivil(fullYear, *month, *dayOfMonth);
    // A day past the end of its month (31 April) is no date.
    int64_t nextMonthStart = *month == 12 ? daysFromCivil(fullYear + 1, 1, 1) : daysFromCivil(fullYear, *month + 1, 1);
    // For 30 February 2021 the day count is 18688, past 1 March at 18687, so the date is refused.
    if (days >= nextMonthStart)
        return std::nullopt;
    double unixSeconds = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    return Date::fromUnixTime(unixSeconds);
}

// Both sides are lowercased for a host-only cookie. For a domain cookie only the host is, so
// `domain` must already be lower case, as parseSetCookie leaves it.
bool HttpCookie::matches(const Url& url) const
{
    std::string host = lowercasedAscii(url.host());
    if (isHostOnly()) {
        if (host != lowercasedAscii(domain))
            return false;
    } else if (!domainMatches(host, std::string_view(domain).substr(1))) {
        return false;
    }
    if (!pathMatches(requestPathOf(url), path))
        return false;
    return !secure || lowercasedAscii(url.scheme()) == "https";
}

// The attributes are gathered first and applied after the loop, so their order in the text does
// not affect how they combine. When one is repeated, the last usable value wins.
std::optional<HttpCookie> HttpCookie::parseSetCookie(std::string_view setCookie, const Url& url, Date now)
{
    size_t semicolon = setCookie.find(';');
    std::string_view pair = setCookie.substr(0, semicolon);
    // Only the first "=" before the first semicolon separates name from value, so "a=b=c" has the
    // value "b=c".
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    HttpCookie cookie;
    cookie.name = std::string(trimmedWhitespace(pair.substr(0, equals)));
    cookie.value = std::string(trimmedWhitespace(pair.substr(equals + 1)));
    if (cookie.name.empty())
        return std::nullopt;

    std::optional<Date> expires;
    std::optional<Date> maxAge;
    std::optional<std::string> domainAttribute;
    std::optional<std::string> pathAttribute;
    while (semicolon != std::string_view::npos) {
        size_t next = setCookie.find(';', semicolon + 1);
        std::string_view attribute = setCookie.substr(
            semicolon + 1, next == std::string_view::npos ? std::string_view::npos : next - semicolon - 1);
        // This must advance before any `continue` below, or a skipped attribute would be read
        // again forever.
        semicolon = next;
        size_t attributeEquals = attribute.find('=');
        auto name = lowercasedAscii(trimmedWhitespace(attribute.substr(0, attributeEquals)));
        auto value = attributeEquals == std::string_view::npos
            ? std::string_view()
            : trimmedWhitespace(attribute.substr(attributeEquals + 1));
        if (name == "expires") {
            if (auto date = parseCookieDate(value))
                expires = date;
        } else if (name == "max-age") {
            bool negative = !value.empty() && value.front() == '-';
            auto digits = negative ? value.substr(1) : value;
            // Text that is not a whole number, such as "soon" or a lone "-", leaves Max-Age unset,
            // so a valid Expires still counts.
            if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
                continue;
            // Summed as a double so that a long run of digits cannot overflow an integer.
            double seconds = 0;
            for (char c : digits)
                seconds = seconds * 10 + (c - '0');
            // Zero or less gives a date in the distant past, which makes the cookie expired at
            // once. The storage uses such a cookie to remove its stored namesake.
            maxAge = (negative || seconds <= 0) ? Date::distantPast() : now.addingSeconds(seconds);
        } else if (name == "domain") {
            if (value.empty())
                continue;
            if (value.front() == '.')
                value.remove_prefix(1);
            domainAttribute = lowercasedAscii(value);
        } else if (name == "path") {
            pathAttribute = (value.empty() || value.front() != '/') ? defaultPath(url) : std::string(value);
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "httponly") {
            cookie.httpOnly = true;
        }
    }

    cookie.expiresDate = maxAge ? maxAge : expires;
    std::string host = lowercasedAscii(url.host());
    // A Domain that is a public suffix would reach every site under it: it
    // makes a host-only cookie when it names the host itself, else the
    // cookie is refused.
    if (domainAttribute && isPublicSuffix(*domainAttribute)) {
        if (*domainAttribute != host)
            return std::nullopt;
        domainAttribute.reset();
    }
    if (domainAttribute && !domainAttribute->empty()) {
        if (!domainMatches(host, *domainAttribute))
            return std::nullopt;
        // The leading dot is the mark that isHostOnly looks for, and matches strips it again.
        cookie.domain = "." + *domainAttribute;
    } else {
        cookie.domain = host;
    }
    cookie.path = pathAttribute ? *pathAttribute : defaultPath(url);
    return cookie;
}

std::vector<HttpCookie> HttpCookie::cookiesWithResponseHeaderFields(
    const HttpHeaderFields& headers, const Url& url, Date now)
{
    std::vector<HttpCookie> cookies;
    // Reads the lines one by one through values(). The joined form from value() would be
    // ambiguous, because Expires dates contain commas themselves.
    for (auto& value : headers.values("Set-Cookie")) {
        if (auto cookie = parseSetCookie(value, url, now))
            cookies.push_back(std::move(*cookie));
    }
    return cookies;
}

std::string HttpCookie::cookieHeaderValue(const std::vector<HttpCookie>& cookies)
{
    std::string header;
    for (auto& cookie : cookies) {
        // After the first cookie the header holds at least its "=", so an empty header reliably
        // means that no separator is due.
        if (!header.empty())
            header += "; ";
        header += cookie.name;
        header += '=';
        header += cookie.value;
    }
    return header;
}

}
