/*
 * Checks cookie parsing, matching and date reading with tables of inputs and expected results,
 * then runs the storage through a whole sequence of storing, replacing, expiring and deleting. The
 * tables pass their input straight to the functions under test. The storage test goes through
 * HttpHeaderFields and cookiesWithResponseHeaderFields first, so it covers the path from response
 * header to stored cookie.
 */
#include "os/net/HttpCookie.h"

#include "os/core/Clock.h"
#include "os/net/HttpCookieStorage.h"

#include <gtest/gtest.h>

using namespace os;

namespace {

// Dereferences the parse result unchecked, so only pass text that parses as a URL.
Url url(const char* text)
{
    return *Url::parse(text);
}

// 2021-06-09 10:18:14 UTC.
constexpr Date June9 = Date::fromUnixTime(1623233894);

}

TEST(HttpCookie, SetCookieValuesBecomeCookies)
{
    // A fixed time makes the Max-Age results exact: Max-Age=60 must give this date plus 60
    // seconds.
    const Date now = Date(400000000);
    struct Case {
        const char* setCookie;
        const char* url;
        std::optional<HttpCookie> expected;
    };
    // The expected cookies are filled by position: name, value, domain, path, expiry, secure,
    // httpOnly. Reordering the fields of HttpCookie would change what these rows mean. Values left
    // off take the defaults, so a row without an expiry expects a session cookie.
    std::vector<Case> cases = {
        {"a=b", "http://Example.com/dir/page", HttpCookie{"a", "b", "example.com", "/dir"}},
        {"a=b", "http://example.com/page", HttpCookie{"a", "b", "example.com", "/"}},
        {" a = b c ; path=relative", "http://example.com/x/y", HttpCookie{"a", "b c", "example.com", "/x"}},
        {"id=7; Domain=.Example.COM; Path=/x; Secure; HttpOnly", "https://www.example.com/",
            HttpCookie{"id", "7", ".example.com", "/x", std::nullopt, true, true}},
        {"id=7; Domain=example.com", "http://example.com/", HttpCookie{"id", "7", ".example.com", "/"}},
        {"e=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "http://h/", HttpCookie{"e", "1", "h", "/", June9}},
        {"e=1; Max-Age=60; Expires=Wed, 09 Jun 2021 10:18:14 GMT", "http://h/",
            HttpCookie{"e", "1", "h", "/", now.addingSeconds(60)}},
        {"e=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=-5", "http://h/",
            HttpCookie{"e", "1", "h", "/", Date::distantPast()}},
        {"e=1; Max-Age=soon", "http://h/", HttpCookie{"e", "1", "h", "/"}},
        {"e=1; Expires=never", "http://h/", HttpCookie{"e", "1", "h", "/"}},
        {"empty=", "http://h/", HttpCookie{"empty", "", "h", "/"}},
        // Refused: no "=", no name, a domain that does not cover the host.
        {"novalue", "http://h/", std::nullopt},
        {"=v", "http://h/", std::nullopt},
        {"a=b; Domain=other.com", "http://example.com/", std::nullopt},
        {"a=b; Domain=ample.com", "http://example.com/", std::nullopt},
        {"a=b; Domain=www.example.com", "http://example.com/", std::nullopt},
        // A public suffix would reach every site under it: refused, or
        // host-only when it is the host itself.
        {"a=b; Domain=com", "http://ads.evil.com/", std::nullopt},
        {"a=b; Domain=.COM", "http://ads.evil.com/", std::nullopt},
        {"a=b; Domain=co.uk", "http://shop.co.uk/", std::nullopt},
        {"a=b; Domain=github.io", "https://me.github.io/", std::nullopt},
        {"a=b; Domain=evil.com", "http://ads.evil.com/", HttpCookie{"a", "b", ".evil.com", "/"}},
        {"a=b; Domain=shop.co.uk", "http://www.shop.co.uk/", HttpCookie{"a", "b", ".shop.co.uk", "/"}},
        {"a=b; Domain=localhost", "http://localhost/", HttpCookie{"a", "b", "localhost", "/"}},
        {"a=b; Domain=127.0.0.1", "http://127.0.0.1/", HttpCookie{"a", "b", ".127.0.0.1", "/"}},
    };
    // Comparing whole optionals checks refusal and every field at once, and the header text is
    // printed to identify a failing row.
    for (auto& c : cases)
        EXPECT_EQ(HttpCookie::parseSetCookie(c.setCookie, url(c.url), now), c.expected) << c.setCookie;
}

// Each of the four cookies isolates one rule: exact host, subdomains, path prefix and secure
// scheme. The near misses "badexample.com" and "/docsx" share the text but not the boundary, so a
// plain suffix or prefix comparison would fail here.
TEST(HttpCookie, CookiesMatchByDomainPathAndScheme)
{
    HttpCookie hostOnly{"a", "1", "example.com", "/"};
    HttpCookie wide{"a", "1", ".example.com", "/"};
    HttpCookie pathed{"a", "1", "example.com", "/docs"};
    HttpCookie secure{"a", "1", "example.com", "/", std::nullopt, true};
    struct Case {
        // Held by reference, so the cookies declared above must outlive the table.
        const HttpCookie& cookie;
        const char* url;
        bool matches;
    };
    std::vector<Case> cases = {
        {hostOnly, "http://example.com/", true},
        {hostOnly, "http://EXAMPLE.com/x", true},
        {hostOnly, "http://www.example.com/", false},
        {wide, "http://www.example.com/", true},
        {wide, "http://example.com/", true},
        {wide, "http://badexample.com/", false},
        {pathed, "http://example.com/docs", true},
        {pathed, "http://example.com/docs/a", true},
        {pathed, "http://example.com/docsx", false},
        {pathed, "http://example.com/", false},
        {secure, "http://example.com/", false},
        {secure, "https://example.com/", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.cookie.matches(url(c.url)), c.matches) << c.cookie.domain << c.cookie.path << " " << c.url;
    // The second cookie belongs to another host and is still written, as cookieHeaderValue does no
    // matching. Choosing the cookies is the caller's part.
    EXPECT_EQ(HttpCookie::cookieHeaderValue({hostOnly, {"b", "2", "h", "/"}}), "a=1; b=2");
    EXPECT_EQ(HttpCookie::cookieHeaderValue({}), "");
}

TEST(HttpCookie, CookieDatesReadInEveryCommonForm)
{
    struct Case {
        const char* text;
        std::optional<Date> expected;
    };
    // The first four rows spell the same instant in different layouts and must agree. The refused
    // rows each break one rule: a day past the end of its month, hour 24, a year before 1601, a
    // missing time, and no text at all.
    std::vector<Case> cases = {
        {"Wed, 09 Jun 2021 10:18:14 GMT", June9},
        {"Wednesday, 09-Jun-21 10:18:14 GMT", June9},
        {"Wed Jun  9 10:18:14 2021", June9},
        {"9 jun 2021 10:18:14", June9},
        {"Thu, 01 Jan 1970 00:00:00 GMT", Date::fromUnixTime(0)},
        {"Sun, 06 Nov 94 08:49:37 GMT", Date::fromUnixTime(784111777)},
        {"Tue, 29 Feb 2000 12:00:00 GMT", Date::fromUnixTime(951825600)},
        {"Mon, 30 Feb 2021 10:00:00 GMT", std::nullopt},
        {"Wed, 09 Jun 2021 24:00:00 GMT", std::nullopt},
        {"Wed, 09 Jun 1600 10:18:14 GMT", std::nullopt},
        {"Wed, 09 Jun 2021", std::nullopt},
        {"", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(parseCookieDate(c.text), c.expected) << c.text;
}

TEST(HttpCookieStorage, KeepsOneCookiePerNameDomainAndPathUntilItExpires)
{
    // The storage reads the process clock for expiry, so the test takes control of it before
    // storing anything and can then move time forward without waiting.
    VirtualClockScope clock;
    HttpCookieStorage storage;
    auto page = url("http://www.example.com/docs/page");
    // Parses the lines as one response from the page and stores the result, with Max-Age counted
    // from the virtual clock.
    auto cookies = [&](std::initializer_list<const char*> lines) {
        HttpHeaderFields headers;
        for (auto* line : lines)
            headers.append("Set-Cookie", line);
        storage.setCookies(HttpCookie::cookiesWithResponseHeaderFields(headers, page, now()));
    };
    // "short" names no path, so it gets "/docs" and sorts with "deep" ahead of the two cookies at
    // "/".
    cookies({"root=1; Path=/", "deep=2; Path=/docs", "wide=3; Domain=example.com; Path=/", "short=4; Max-Age=10"});
    // Same name, domain and path as the first "root", so only the value changes. It must still
    // come before "wide", which was stored after it.
    cookies({"root=one; Path=/"});
    auto names = [&](const char* address) {
        std::string text;
        for (auto& cookie : storage.cookiesForUrl(url(address)))
            text += cookie.name + "=" + cookie.value + " ";
        return text;
    };
    // Longer paths first, then in the order first stored; a replaced cookie keeps its place.
    EXPECT_EQ(names("http://www.example.com/docs/x"), "deep=2 short=4 root=one wide=3 ");
    EXPECT_EQ(names("http://example.com/docs/x"), "wide=3 ");

    // Eleven seconds pass the ten that "short" was given, while the session cookies stay.
    clock.advance(11);
    EXPECT_EQ(names("http://www.example.com/docs/x"), "deep=2 root=one wide=3 ");

    // An expired cookie removes its namesake and is not stored.
    cookies({"deep=gone; Path=/docs; Expires=Thu, 01 Jan 1970 00:00:00 GMT"});
    EXPECT_EQ(names("http://www.example.com/docs/x"), "root=one wide=3 ");
    // The value is left empty on purpose: deletion goes by name, domain and path. The domain needs
    // its leading dot to name the stored cookie.
    storage.deleteCookie({"wide", "", ".example.com", "/"});
    EXPECT_EQ(storage.cookies().size(), 1u);
    storage.removeAllCookies();
    EXPECT_TRUE(storage.cookies().empty());
}
