/*
 * Checks the cookie jar in three parts: the static URL matching through a table of cases, the
 * storing, replacing and expiring of cookies under a clock the test moves by hand, and the refusal
 * of incomplete cookies through captured programming errors.
 */
#include "clients/fetch/HtkCookieStorage.h"

#include "os/core/Clock.h"
#include "os/core/assertion.h"

#include <gtest/gtest.h>

namespace {

os::Url url(const char* text)
{
    // Dereferences the parse result unchecked, so `text` must be a URL that parses.
    return *os::Url::parse(text);
}

os::HttpCookie cookie(std::string domain, std::string path = "/", bool secure = false)
{
    return os::HttpCookie{"n", "v", std::move(domain), std::move(path), std::nullopt, secure};
}

}

TEST(HtkCookieStorage, MatchesDomainsAsRfc6265PathsByPrefixSecureOnlyOverHttps)
{
    struct Case {
        os::HttpCookie cookie;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        // No leading dot: that host only (a plain suffix test would send it to xb.c).
        {cookie("b.c"), "http://b.c/", true},
        {cookie("b.c"), "http://B.C/", true},
        {cookie("b.c"), "http://a.b.c/", false},
        {cookie("b.c"), "http://xb.c/", false},
        // A leading dot: the domain and its subdomains.
        {cookie(".b.c"), "http://b.c/", true},
        {cookie(".b.c"), "http://a.b.c/", true},
        {cookie(".B.C"), "http://x.a.b.c/", true},
        {cookie(".b.c"), "http://xb.c/", false},
        {cookie(".b.c"), "http://c/", false},
        // Paths begin with the cookie's path.
        {cookie("h", "/a"), "http://h/a", true},
        {cookie("h", "/a"), "http://h/a/x", true},
        {cookie("h", "/a"), "http://h/ab", true},
        {cookie("h", "/a"), "http://h/b", false},
        {cookie("h", "/a"), "http://h/", false},
        {cookie("h", "/"), "http://h/any/where", true},
        // Secure cookies go only to https.
        {cookie("h", "/", true), "https://h/", true},
        {cookie("h", "/", true), "http://h/", false},
        // localhost: its own names only.
        {cookie("localhost"), "http://localhost/", true},
        {cookie("LOCALHOST.local"), "http://localhost/", true},
        {cookie(".localhost"), "http://localhost/", false},
    };
    // The domain, path and URL are printed on a failure, because the loop gives each case the same
    // source line.
    for (const auto& c : cases)
        EXPECT_EQ(HtkCookieStorage::cookieMatchesURL(c.cookie, url(c.url)), c.matches)
            << c.cookie.domain << " " << c.cookie.path << " " << c.url;
}

TEST(HtkCookieStorage, StoresReplacesExpiresAndKeepsStorageOrder)
{
    // Set up before the first os::now() call, so that the expiry dates below and the later advance
    // use the same clock.
    os::VirtualClockScope clock;
    HtkCookieStorage storage;
    os::HttpCookie a{"a", "1", "h", "/"};
    os::HttpCookie b{"b", "2", "h", "/", os::now().addingSeconds(10)};
    os::HttpCookie a2{"a", "3", "h", "/"};
    // a2 has the name, domain and path of a, so a is erased from the front and a2 goes behind b:
    // the order becomes b, a2.
    storage.setCookies({a, b, a2});
    auto stored = storage.cookiesForURL(url("http://h/"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "b");
    EXPECT_EQ(stored[1].value, "3");

    // An expired namesake removes the stored cookie and is not stored.
    os::HttpCookie expiredA{"a", "4", "h", "/", os::now().addingSeconds(-1)};
    storage.setCookies({expiredA});
    EXPECT_EQ(storage.cookies(), std::vector<os::HttpCookie>{b});
    EXPECT_FALSE(storage.cookieMatchingCookie(a));

    // Cookies expire by the clock.
    clock.advance(10);
    // b expires 10 seconds after the start and the clock moves by exactly 10, so this also pins
    // that a cookie is expired at the very moment of its date.
    EXPECT_TRUE(storage.cookiesForURL(url("http://h/")).empty());
}

TEST(HtkCookieStorage, IncompleteCookiesAreProgrammingErrorsAndSkipped)
{
    // Collects the programming errors, so that the test can count them and read their text.
    os::AssertionCapture capture;
    HtkCookieStorage storage;
    storage.setCookies({os::HttpCookie{"", "v", "h", "/"}, os::HttpCookie{"ok", "v", "h", "/"}});
    ASSERT_EQ(capture.failures().size(), 1u);
    // The empty name leaves nothing between "name:" and the space before "domain:".
    EXPECT_EQ(capture.failures()[0].expression, "Cookie incomplete: <name: domain:h path:/>");
    ASSERT_EQ(storage.cookies().size(), 1u);
    // The empty domain makes the lookup itself a programming error, the second one captured, and
    // it returns nothing even though "ok" is stored.
    EXPECT_FALSE(storage.cookieMatchingCookie(os::HttpCookie{"ok", "v", "", "/"}));
    EXPECT_EQ(capture.failures().size(), 2u);
}
