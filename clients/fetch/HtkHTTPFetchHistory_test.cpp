/*
 * Checks the ETag store and the fetch history built on it, without a network: requests and answers
 * are made by hand for the host "h" and passed straight to the objects under test. The cache tests
 * watch which URLs and how many bytes survive storing, lookups and a changed capacity. The history
 * tests pass an answer in and then look at the next request for the same URL, or at the store
 * behind the history. Where age matters, a virtual clock moves time forward.
 */
#include "clients/fetch/HtkHTTPFetchHistory.h"

#include "os/core/Clock.h"

#include <gtest/gtest.h>

namespace {

os::UrlRequest request(const std::string& path)
{
    return os::UrlRequest(*os::Url::parse("http://h" + path));
}

// The quotes belong to the ETag value. An empty `etag` leaves the header out, which is how the 304
// below is made.
os::HttpUrlResponse answer(const std::string& path, int status, std::string etag = "\"e\"")
{
    os::HttpHeaderFields headers;
    if (!etag.empty())
        headers.append("ETag", etag);
    return os::HttpUrlResponse(*os::Url::parse("http://h" + path), status, headers);
}

// The response inside is for "/" whatever the entry is stored under, so the URLs the tests read
// back come from the request passed at storing.
std::shared_ptr<HtkCachedURLResponse> entry(size_t bytes)
{
    return std::make_shared<HtkCachedURLResponse>(answer("/", 200), std::make_shared<const os::Bytes>(bytes, 'x'));
}

std::vector<std::string> sorted(std::vector<std::string> urls)
{
    std::sort(urls.begin(), urls.end());
    return urls;
}

}

// The limit is strict: with a capacity of 100, a body of 99 bytes is stored and one of exactly 100
// is not.
TEST(HtkURLCache, KeepsBodiesBelowTheCapacityOnly)
{
    HtkURLCache cache(100);
    cache.storeCachedResponse(entry(99), request("/small"));
    cache.storeCachedResponse(entry(100), request("/full"));
    EXPECT_EQ(cache.cachedURLs(), std::vector<std::string>{"http://h/small"});
    EXPECT_EQ(cache.totalDataSize(), 99u);

    // A body too large for the cache still removes the URL's old entry.
    cache.storeCachedResponse(entry(100), request("/small"));
    EXPECT_TRUE(cache.cachedURLs().empty());
    EXPECT_EQ(cache.totalDataSize(), 0u);
}

// Two bodies of 60 bytes exceed the capacity of 100, so one has to go. Without a reservation that
// is the older "/a". Reserved 59 seconds ago, "/a" stays and the new "/b" is lost; at 60 seconds
// the reservation no longer counts and "/a" goes again.
TEST(HtkURLCache, EvictsTheOldestUnlessItsETagIsOut)
{
    os::VirtualClockScope clock;
    struct Case {
        bool reserveA;
        double secondsAfterReservation;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {false, 0, {"http://h/b"}},
        {true, 59, {"http://h/a"}},
        {true, 60, {"http://h/b"}},
    };
    for (const auto& c : cases) {
        HtkURLCache cache(100);
        cache.storeCachedResponse(entry(60), request("/a"));
        if (c.reserveA)
            cache.cachedResponseForRequest(request("/a"))->setReservationDate(os::now());
        clock.advance(c.secondsAfterReservation);
        cache.storeCachedResponse(entry(60), request("/b"));
        EXPECT_EQ(cache.cachedURLs(), c.kept) << c.reserveA << " " << c.secondsAfterReservation;
        EXPECT_EQ(cache.totalDataSize(), 60u);
    }
}

TEST(HtkURLCache, LowerCapacityEvictsLeastRecentlyUsed)
{
    os::VirtualClockScope clock;
    HtkURLCache cache(1000);
    cache.storeCachedResponse(entry(300), request("/a"));
    cache.storeCachedResponse(entry(300), request("/b"));
    cache.storeCachedResponse(entry(300), request("/c"));
    // The lookup must happen at a later time than the stores, or "/a" would look no more recent
    // than the others. Shrinking from 900 stored bytes to 600 then removes one entry, "/b".
    clock.advance(1);
    cache.cachedResponseForRequest(request("/a"));
    cache.setMemoryCapacity(600);
    EXPECT_EQ(sorted(cache.cachedURLs()), (std::vector<std::string>{"http://h/a", "http://h/c"}));
}

TEST(HtkHTTPFetchHistory, RemembersETagsOfSuccessfulAnswersAndForgetsOnOthers)
{
    HtkHTTPFetchHistory history(1000, true);
    auto get = request("/feed");
    history.updateFetchHistoryWithRequest(get, answer("/feed", 200, "\"v1\""), os::Bytes{'b', 'o', 'd', 'y'});

    // The second argument says whether the request counts as a GET; with false the POST for the
    // same URL gets no If-None-Match.
    auto next = request("/feed");
    history.updateRequest(next, true);
    EXPECT_EQ(next.valueForHttpHeaderField("If-None-Match"), "\"v1\"");
    auto post = request("/feed");
    history.updateRequest(post, false);
    EXPECT_FALSE(post.valueForHttpHeaderField("If-None-Match"));

    // A 304 keeps the entry for its replay; the replay ends the reservation.
    history.updateFetchHistoryWithRequest(next, answer("/feed", 304, ""), {});
    ASSERT_TRUE(history.cachedDataForRequest(next));
    EXPECT_EQ(*history.cachedDataForRequest(next), (os::Bytes{'b', 'o', 'd', 'y'}));
    EXPECT_FALSE(history.etaggedDataCache().cachedResponseForRequest(next)->reservationDate());

    // An error status, or an answer without ETag, forgets the URL.
    history.updateFetchHistoryWithRequest(next, answer("/feed", 500), {});
    EXPECT_FALSE(history.cachedETagForRequest(next));

    // A request with its own If-None-Match makes the history forget the URL.
    history.updateFetchHistoryWithRequest(get, answer("/feed", 200, "\"v2\""), {});
    auto own = request("/feed");
    own.setValue("\"mine\"", "If-None-Match");
    history.updateRequest(own, true);
    EXPECT_EQ(own.valueForHttpHeaderField("If-None-Match"), "\"mine\"");
    EXPECT_FALSE(history.cachedETagForRequest(own));
}

// Caching bodies needs ETags, so turning it on turns remembering on. Turning it off empties the
// store but leaves remembering on, and turning remembering off empties the store as well.
TEST(HtkHTTPFetchHistory, FlagsTurnEachOtherOnAndOffClears)
{
    HtkHTTPFetchHistory history;
    EXPECT_FALSE(history.shouldRememberETags());
    history.setShouldCacheETaggedData(true);
    EXPECT_TRUE(history.shouldRememberETags());
    history.updateFetchHistoryWithRequest(request("/a"), answer("/a", 200), {'x'});
    history.setShouldCacheETaggedData(false);
    EXPECT_TRUE(history.etaggedDataCache().cachedURLs().empty());
    EXPECT_TRUE(history.shouldRememberETags());

    // Without bodies the ETag is still remembered, with no body to replay.
    history.updateFetchHistoryWithRequest(request("/a"), answer("/a", 200), {'x'});
    EXPECT_EQ(history.cachedETagForRequest(request("/a")), "\"e\"");
    EXPECT_FALSE(history.cachedDataForRequest(request("/a")));
    history.setShouldRememberETags(false);
    EXPECT_TRUE(history.etaggedDataCache().cachedURLs().empty());
}
