/*
 * Checks the ad client's URL and header helpers with literal inputs, malformed ones included.
 * Tests whose results depend on the present time put a virtual clock in place first, so the
 * expected dates are exact. Many cases run from tables or lists, and the failing input or its
 * index is printed with the failure.
 */
#include "clients/ads/AdkNetworkUtilities.h"

#include "os/core/Calendar.h"
#include "os/core/Clock.h"

#include <gtest/gtest.h>

namespace {

using Net = AdkNetworkUtilities;

std::string appended(const os::Dictionary& items, std::string_view url)
{
    std::optional<os::Url> result = Net::appendQueryParameters(items, os::Url::parse(url));
    return result ? result->string() : "<none>";
}

TEST(AdkNetworkUtilities, AppendsQueryItems)
{
    const os::Dictionary item{{"a", "x y"}};
    EXPECT_EQ(appended(item, "http://h/p"), "http://h/p?a=x%20y");
    EXPECT_EQ(appended(item, "http://h/p?q=1"), "http://h/p?q=1&a=x%20y");
    EXPECT_EQ(appended(item, "http://h/p?"), "http://h/p?a=x%20y");
    EXPECT_EQ(appended(item, "http://h/c?q=1&adurl=http://t/x?y=2"), "http://h/c?q=1&a=x%20y&adurl=http://t/x?y=2");
    EXPECT_EQ(appended(item, "http://h/p#top"), "http://h/p?a=x%20y#top");
    // An empty value leaves the bare key "k" without "=", and the reserved characters in the last
    // value are escaped so that they cannot split the query.
    EXPECT_EQ(appended({{"k", ""}, {"n", 3}, {"s", "a/b&c=d"}}, "http://h/p"), "http://h/p?k&n=3&s=a%2Fb%26c%3Dd");
    // Keys are added as they stand, and the blank makes the result no URL.
    EXPECT_EQ(appended({{"a b", "1"}}, "http://h/p"), "<none>");
    EXPECT_FALSE(Net::appendQueryParameters(item, std::nullopt));
    EXPECT_EQ(
        Net::appendQueryKey("sig", std::nullopt, os::Url::parse("http://h/p?q=1"))->string(), "http://h/p?q=1&sig");

    // The last character is two bytes in UTF-8 and so becomes two escapes.
    EXPECT_EQ(Net::encodeURL("!*'();:@&=+$,/?%#[] -._~é"),
        "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20-._~%C3%A9");
}

TEST(AdkNetworkUtilities, SplitsQueryText)
{
    EXPECT_EQ(
        Net::dictionaryFromQueryString("A=1&b=2;c=3", true), (os::Dictionary{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    // The run "&&;;" counts as one separator, the blank before "B" is skipped, and "+" is not
    // turned into a blank.
    EXPECT_EQ(Net::dictionaryFromQueryString("A=1&&;; B=x+y%20z", false), (os::Dictionary{{"A", "1"}, {"B", "x+y z"}}));
    EXPECT_EQ(Net::dictionaryFromQueryString("k=1&k=2&j=3", false), (os::Dictionary{{"k", "2"}, {"j", "3"}}));
    // Pieces that give nothing: more than one "=", none, bad escapes, a zero
    // byte, text that is not UTF-8.
    for (const char* bad : {"a=1=2", "a", "a=%zz", "a=%4", "a=%00", "%00=1", "a=%ff"})
        EXPECT_TRUE(Net::dictionaryFromQueryString(bad, false).isEmpty()) << bad;
    EXPECT_TRUE(Net::dictionaryFromQueryString(std::nullopt, false).isEmpty());

    std::string longQuery;
    // Large enough that searching all earlier items for each key would be noticeably slow. The "&"
    // at the end adds no item.
    for (int i = 0; i < 100000; ++i)
        longQuery += "k" + std::to_string(i) + "=" + std::to_string(i) + "&";
    os::Dictionary items = Net::dictionaryFromQueryString(longQuery, false);
    ASSERT_EQ(items.size(), 100000u);
    EXPECT_EQ(items.get("k99999")->asString(), "99999");
}

TEST(AdkNetworkUtilities, ReadsOneRawQueryValue)
{
    auto url = *os::Url::parse("http://h/c?x=1&ai=AB%2FC=D&ai=second&bare");
    // The value ends at its second "=", and the later "ai" item is never reached.
    EXPECT_EQ(Net::parameterValueForKey("ai", url), "AB%2FC");
    EXPECT_EQ(Net::parameterValueForKey("x", url), "1");
    EXPECT_FALSE(Net::parameterValueForKey("AI", url));
    // The item is there but has no "=", so it has no value to return.
    EXPECT_FALSE(Net::parameterValueForKey("bare", url));
    EXPECT_FALSE(Net::parameterValueForKey("x", *os::Url::parse("http://h/c")));
    // Only the last "#" and what follows it are cut off.
    EXPECT_EQ(Net::urlStringWithoutHashFragment("http://h/p#a#b"), "http://h/p#a");
    EXPECT_EQ(Net::urlStringWithoutHashFragment("http://h/p"), "http://h/p");
}

TEST(AdkNetworkUtilities, ReadsHttpDates)
{
    const os::Date instant = os::Date::fromUnixTime(784111777);
    // One instant in different spellings: 09:49:37 at +0100 is 08:49:37 GMT. Letter case, outer
    // blanks and a one-digit day make no difference.
    for (const char* text :
        {"Sun, 06 Nov 1994 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "Sunday, 06-Nov-94 08:49:37 GMT",
            "sun, 06 nov 1994 08:49:37 gmt", " Sun, 6 Nov 1994 09:49:37 +0100 ", "Sunday, 06-Nov-1994 08:49:37 UTC"})
        EXPECT_EQ(Net::dateFromHttpDateString(text), instant) << text;

    // Each text breaks one thing, such as a day its month does not have, hour 24, a missing zone,
    // text after the zone, or an unknown weekday or month name.
    for (const char* text : {"", "Sun, 06 Nov 19945 08:49:37 GMT", "Sun, 31 Apr 1994 08:49:37 GMT",
             "Sun, 29 Feb 1995 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT", "Sun, 06 Nov 1994 08:49:37",
             "Sun, 06 Nov 1994 08:49:37 GMT trailing", "Funday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 94",
             "Sun, 06 Foo 1994 08:49:37 GMT", "0", "Sun, 06 Nov 1994 08:49:37 +2500"})
        EXPECT_FALSE(Net::dateFromHttpDateString(text)) << text;
    // 2000 is divisible by 400, so it has a 29 February although it is a century year.
    EXPECT_EQ(Net::dateFromHttpDateString("Tue, 29 Feb 2000 00:00:00 GMT"), os::Date::fromUnixTime(951782400));
}

TEST(AdkNetworkUtilities, TwoDigitYearsLieAtMostFiftyYearsAhead)
{
    os::VirtualClockScope clock(os::Calendar::utc().date({.year = 2012, .month = 6, .day = 1}));
    // From June 2012, January 2062 is less than fifty years ahead and is kept. January 2063 would
    // be more than fifty, so "63" means 1963.
    EXPECT_EQ(
        os::Calendar::utc().components(*Net::dateFromHttpDateString("Friday, 01-Jan-62 00:00:00 GMT")).year, 2062);
    EXPECT_EQ(
        os::Calendar::utc().components(*Net::dateFromHttpDateString("Monday, 01-Jan-63 00:00:00 GMT")).year, 1963);
}

TEST(AdkNetworkUtilities, LifetimesFromCacheHeaders)
{
    // The local clock is 49 minutes and 37 seconds behind the server date used below, so a result
    // counted from the wrong one of the two does not match.
    os::VirtualClockScope clock(*Net::dateFromHttpDateString("Sun, 06 Nov 1994 08:00:00 GMT"));
    const os::Date now = os::now();
    const std::string serverDate = "Sun, 06 Nov 1994 08:49:37 GMT";
    const os::Date server = *Net::dateFromHttpDateString(serverDate);
    const os::Date yearFromServer = server.addingSeconds(Net::MaximumLifetime);
    struct Case {
        os::HttpHeaderFields headers;
        std::optional<os::Date> expected;
    };
    // With max-age the result counts from the server's date, with Expires from the local time. The
    // first huge max-age is below 2^53 and is cut only by MaximumLifetime; the second has too many
    // digits for an int64_t and saturates first. Both end one year after the server's date.
    const Case cases[] = {
        {{{"Date", serverDate}, {"Cache-Control", "public, max-age=3600"}}, server.addingSeconds(3600)},
        {{{"Cache-Control", "max-age=60"}}, now.addingSeconds(60)},
        {{{"Date", "garbage"}, {"Cache-Control", "max-age=60"}}, now.addingSeconds(60)},
        {{{"Date", serverDate}, {"Cache-Control", "max-age=0"}}, std::nullopt},
        {{{"Date", serverDate}, {"Cache-Control", "max-age=-5"}}, std::nullopt},
        {{{"Date", serverDate}, {"Cache-Control", "max-age=1000000000000000"}}, yearFromServer},
        {{{"Date", serverDate}, {"Cache-Control", "max-age=99999999999999999999999999"}}, yearFromServer},
        {{{"Cache-Control", "no-store, max-age=3600"}}, std::nullopt},
        {{{"Pragma", "no-cache"}, {"Cache-Control", "max-age=3600"}}, std::nullopt},
        {{{"Date", serverDate}, {"Expires", "Sun, 06 Nov 1994 09:49:37 GMT"}}, now.addingSeconds(3600)},
        {{{"Date", serverDate}, {"Cache-Control", "private"}, {"Expires", "Sun, 06 Nov 1994 09:49:37 GMT"}},
            now.addingSeconds(3600)},
        {{{"Date", serverDate}, {"Expires", "Sun, 06 Nov 1994 07:49:37 GMT"}}, std::nullopt},
        {{{"Date", serverDate}, {"Expires", serverDate}}, std::nullopt},
        {{{"Date", serverDate}, {"Expires", "0"}}, std::nullopt},
        {{{"Date", serverDate}, {"Expires", "Sun, 06 Nov 2094 09:49:37 GMT"}}, now.addingSeconds(Net::MaximumLifetime)},
        {{{"Date", serverDate}}, std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Net::expirationDateFromHeaders(cases[i].headers), cases[i].expected) << "case " << i;
}

TEST(AdkNetworkUtilities, UrlListsAndImpressionTickets)
{
    // The double blank and the one at the end give empty pieces, which must not become URLs.
    std::optional<std::vector<os::Url>> urls = Net::createArrayOfURLsfromHeader("http://a/1  https://b/2 ");
    ASSERT_TRUE(urls);
    ASSERT_EQ(urls->size(), 2u);
    EXPECT_EQ((*urls)[0].string(), "http://a/1");
    EXPECT_EQ((*urls)[1].string(), "https://b/2");
    EXPECT_FALSE(Net::createArrayOfURLsfromHeader("   "));
    EXPECT_FALSE(Net::createArrayOfURLsfromHeader("<> {}"));

    EXPECT_EQ(Net::getImpressionTicketFromUrlPath("/x/abc/def/rest"), "abc/def");
    EXPECT_EQ(Net::getImpressionTicketFromUrlPath("/x/abc/def"), "abc/def");
    // Only three parts: an empty one, "x" and "abc".
    EXPECT_FALSE(Net::getImpressionTicketFromUrlPath("/x/abc"));
    // Four parts, but the third is empty.
    EXPECT_FALSE(Net::getImpressionTicketFromUrlPath("/x//def"));
}

TEST(AdkNetworkUtilities, UserAgentKeepsTheLastNonEmptyText)
{
    // The text belongs to the whole process and the setter ignores an empty one, so "Agent/2"
    // remains set after this test.
    Net::setUserAgentString("Agent/1");
    Net::setUserAgentString("");
    EXPECT_EQ(Net::userAgentString(), "Agent/1");
    Net::setUserAgentString("Agent/2");
    EXPECT_EQ(Net::userAgentString(), "Agent/2");
}

}
