/*
 * Runs the service with real fetchers against a loopback server and checks queueing, start order,
 * settings and use from several threads. Replies that stall keep places occupied, so the tests can
 * look at the queue while it is full; stopping a stalled fetcher then frees a place and lets a
 * waiting one through. Counts of requests seen by the server show whether a queued fetcher has
 * really sent nothing.
 */
#include "clients/fetch/HtkHTTPFetcherService.h"

#include "clients/fetch/fetch_test_support.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <thread>

using fetch_test::FetchOutcome;
using fetch_test::TestAuthorizer;
using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;
using test_support::runLoopUntil;

namespace {

// A server whose "/hold" answers only when released; "/quick" at once.
struct HoldingServer {
    HoldingServer()
    {
        Reply hold = Reply::ok("held");
        hold.stallBeforeHead = true;
        server.on("GET", "/hold", hold);
        server.on("GET", "/quick", Reply::ok("quick"));
    }
    // This body runs before the member `server` is destroyed, so held replies are released while
    // the server still exists.
    ~HoldingServer() { server.releaseStalls(); }

    LoopbackServer server;
};

}

TEST(HtkHTTPFetcherService, TenRunPerHostAndAQueuedOneStartsOnItsOwnThread)
{
    HoldingServer holding;
    auto service = HtkHTTPFetcherService::create();
    std::vector<std::shared_ptr<HtkHTTPFetcher>> running;
    // Ten is the default limit, so these fill the host and none of them waits.
    for (int i = 0; i < 10; ++i) {
        running.push_back(service->fetcherWithURLString(holding.server.url("/hold")));
        fetch_test::beginRecording(*running.back());
    }
    // All ten requests must have arrived first; otherwise the later count of 10 would not show
    // that the eleventh sent nothing.
    ASSERT_TRUE(runLoopUntil([&] { return holding.server.requestCount() == 10; }));

    // The eleventh is begun on a thread of its own and waits there.
    auto eleventh = service->fetcherWithURLString(holding.server.url("/quick"));
    std::shared_ptr<FetchOutcome> outcome;
    std::shared_ptr<os::Thread> worker;
    std::atomic<bool> begunAnswer = false;
    std::atomic<bool> queued = false;
    std::thread thread([&] {
        worker = os::Thread::current();
        bool begun = false;
        outcome = fetch_test::beginRecording(*eleventh, &begun);
        begunAnswer = begun;
        // Set last, so once the main thread sees it, the answer is stored and the fetcher is in
        // the queue.
        queued = true;
        // The worker has to stay alive here, because the queued fetcher is started on this thread
        // later.
        fetch_test::waitFor(*outcome);
    });
    ASSERT_TRUE(runLoopUntil([&] { return queued.load(); }));
    // Beginning answers true for a queued fetcher too; only the service's counters tell that it
    // waits.
    EXPECT_TRUE(begunAnswer);
    EXPECT_EQ(service->numberOfRunningFetchers(), 10u);
    EXPECT_EQ(service->numberOfDelayedFetchers(), 1u);
    EXPECT_TRUE(service->isDelayingFetcher(eleventh));
    EXPECT_EQ(holding.server.requestCount(), 10u);

    // Nine are left running, below the limit of 10, so fetcherDidStop takes the eleventh from the
    // queue and passes its start to the worker.
    running[3]->stopFetching();
    // The join comes before `outcome` and `worker` are read, as the other thread writes them.
    thread.join();
    EXPECT_EQ(outcome->text(), "quick");
    EXPECT_EQ(outcome->thread, worker);
    EXPECT_EQ(holding.server.requestCount(), 11u);

    service->stopAllFetchers();
    // Zero at once, because stopAllFetchers empties both maps before it stops anything.
    EXPECT_EQ(service->numberOfFetchers(), 0u);
    // These were begun on this thread, so stopFetcher calls them directly and they have stopped by
    // now.
    for (auto& fetcher : running)
        EXPECT_FALSE(fetcher->isFetching());
}

TEST(HtkHTTPFetcherService, QueuedFetchersStartByPriorityThenByArrival)
{
    HoldingServer holding;
    auto service = HtkHTTPFetcherService::create();
    // With one place, queued fetchers run strictly one after another, which makes their order
    // observable.
    service->setMaxRunningFetchersPerHost(1);
    auto blocker = service->fetcherWithURLString(holding.server.url("/hold"));
    fetch_test::beginRecording(*blocker);

    std::vector<std::shared_ptr<HtkHTTPFetcher>> queued;
    std::vector<std::shared_ptr<FetchOutcome>> outcomes;
    // Index 0 gets priority 5, indexes 1 and 2 get -1. The lowest number goes first and the tie
    // falls to the earlier one, so the expected order is 1, 2, 0.
    for (int priority : {5, -1, -1}) {
        queued.push_back(service->fetcherWithURLString(holding.server.url("/quick")));
        queued.back()->setServicePriority(priority);
        outcomes.push_back(fetch_test::beginRecording(*queued.back()));
    }
    EXPECT_EQ(service->numberOfDelayedFetchers(), 3u);

    std::vector<const void*> order;
    // Added after the blocker has begun, so that only the starts of the queued fetchers are
    // recorded.
    auto token = os::NotificationCenter::defaultCenter().addObserver(std::string(kHtkHTTPFetcherStartedNotification),
        nullptr, [&](const os::Notification& notification) { order.push_back(notification.object); });
    blocker->stopFetching();
    // The fetcher with priority 5 starts last, so when it has finished the other two are done as
    // well.
    ASSERT_TRUE(runLoopUntil([&] { return outcomes[0]->finished(); }));
    EXPECT_EQ(order, (std::vector<const void*>{queued[1].get(), queued[2].get(), queued[0].get()}));
    EXPECT_EQ(service->numberOfFetchers(), 0u);
}

TEST(HtkHTTPFetcherService, NoLimitAndNoHostAreNeverQueued)
{
    HoldingServer holding;
    auto service = HtkHTTPFetcherService::create();
    service->setMaxRunningFetchersPerHost(0);
    // Twelve is above the default of 10, so two would wait if 0 did not lift the limit. The
    // service's running list keeps these fetchers alive, as the test holds no pointer to them.
    for (int i = 0; i < 12; ++i)
        fetch_test::beginRecording(*service->fetcherWithURLString(holding.server.url("/hold")));
    EXPECT_EQ(service->numberOfRunningFetchers(), 12u);
    EXPECT_EQ(service->numberOfDelayedFetchers(), 0u);
    service->stopAllFetchers();

    service->setMaxRunningFetchersPerHost(1);
    auto local = service->fetcherWithURLString("file:///tmp/nothing");
    auto outcome = fetch_test::beginRecording(*local);
    // A file URL has no host, so even with a limit of 1 the fetcher is in neither map; it still
    // runs, and ends in an error.
    EXPECT_EQ(service->numberOfFetchers(), 0u);
    EXPECT_EQ(local->serviceHost(), "");
    EXPECT_TRUE(fetch_test::waitFor(*outcome));
    EXPECT_TRUE(outcome->error);
}

TEST(HtkHTTPFetcherService, FetchersGetTheServicesSettings)
{
    LoopbackServer server;
    server.on("GET", "/a", Reply::ok("a"));
    // Held outside the inner block so that it outlives the service and can be asked afterwards
    // whether its link was cleared.
    auto authorizer = std::make_shared<TestAuthorizer>(std::vector<std::string>{"tok"});
    {
        auto service = HtkHTTPFetcherService::create();
        service->setUserAgent("Vesperine/1.0");
        service->setTimeout(12);
        service->setAuthorizer(authorizer);
        service->setRunLoopModes({"default", "tracking"});
        EXPECT_EQ(authorizer->service(), service.get());

        // Made after the settings, since a fetcher receives them only when it is made.
        auto fetcher = service->fetcherWithURLString(server.url("/a"));
        EXPECT_EQ(fetcher->mutableRequest()->timeoutInterval(), 12);
        EXPECT_EQ(fetcher->cookieStorageMethod(), kHtkHTTPFetcherCookieStorageMethodFetchHistory);
        EXPECT_EQ(fetcher->cookieStorage(), service->fetchHistory()->cookieStorage());
        EXPECT_EQ(fetcher->runLoopModes(), (os::RunLoop::Modes{"default", "tracking"}));
        EXPECT_EQ(fetch_test::fetch(*fetcher)->text(), "a");
        auto request = server.requests().back();
        EXPECT_EQ(request.header("User-Agent"), "Vesperine/1.0");
        EXPECT_EQ(request.header("Authorization"), "Bearer tok");

        // A request that already names a user agent keeps it; the service fills in only a missing
        // one.
        os::UrlRequest own(*os::Url::parse(server.url("/a")));
        own.setValue("Own/2", "User-Agent");
        fetch_test::fetch(*service->fetcherWithRequest(own));
        EXPECT_EQ(server.requests().back().header("User-Agent"), "Own/2");
    }
    // A service that goes detaches its authorizer.
    EXPECT_EQ(authorizer->service(), nullptr);
}

// Fetchers begun on several threads share one service (queues across
// threads), one history (ETags and bodies) and one cookie jar; run under
// ThreadSanitizer by scripts/tsan.
TEST(HtkHTTPFetcherService, FetchersOfSeveralThreadsShareOneServiceAndHistory)
{
    constexpr int Threads = 4;
    constexpr int FetchesPerThread = 6;
    LoopbackServer server;
    std::atomic<int> notModified = 0;
    auto answer = [&](const RecordedRequest& request) {
        // The tag is the quoted path, so a 304 is given only when the fetcher sends back the tag
        // of this very path. A tag mixed up between fetchers would get a full reply and lower the
        // count.
        if (request.header("If-None-Match") == "\"" + request.path() + "\"") {
            ++notModified;
            return Reply{304};
        }
        // For "/t1_2" the tag is "/t1_2" in quotes and the cookie is "seent1_2", so each path
        // leaves a cookie of its own in the jar.
        return Reply::ok("body of " + request.path())
            .header("ETag", "\"" + request.path() + "\"")
            .setCookie("seen" + request.path().substr(1) + "=1; Path=/");
    };
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < FetchesPerThread; ++i)
            server.on("GET", "/t" + std::to_string(t) + "_" + std::to_string(i), answer);
    }
    auto service = HtkHTTPFetcherService::create();
    // Up to 4 * 6 = 24 fetchers can be begun at once on the same host, so as many as 21 wait, and
    // a stop on one thread often has to start a fetcher of another.
    service->setMaxRunningFetchersPerHost(3);
    // With the bodies kept, a fetch answered by 304 can still deliver the full text that the
    // second round compares.
    service->setShouldCacheETaggedData(true);

    std::atomic<int> wrong = 0;
    auto work = [&](int index) {
        // The first round fills the history with tags and bodies; the second asks for the same
        // paths and should get 304 for them.
        for (int round = 0; round < 2; ++round) {
            std::vector<std::shared_ptr<FetchOutcome>> outcomes;
            std::vector<std::shared_ptr<HtkHTTPFetcher>> fetchers;
            for (int i = 0; i < FetchesPerThread; ++i) {
                std::string path = "/t" + std::to_string(index) + "_" + std::to_string(i);
                fetchers.push_back(service->fetcherWithURLString(server.url(path)));
                outcomes.push_back(fetch_test::beginRecording(*fetchers.back()));
            }
            for (size_t i = 0; i < outcomes.size(); ++i) {
                fetch_test::waitFor(*outcomes[i]);
                std::string expected = "body of /t" + std::to_string(index) + "_" + std::to_string(i);
                // The thread is compared too: a fetcher started from the queue by another thread's
                // stop must still report on the thread that began it.
                if (outcomes[i]->text() != expected || outcomes[i]->thread != os::Thread::current())
                    ++wrong;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(work, t);
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(wrong, 0);
    // One 304 for each path, all from the second round: 4 * 6 = 24.
    EXPECT_EQ(notModified, Threads * FetchesPerThread);
    // Both rounds reach the server, as a 304 is a request too: 2 * 24 = 48.
    EXPECT_EQ(server.requestCount(), size_t(2 * Threads * FetchesPerThread));
    EXPECT_EQ(service->numberOfFetchers(), 0u);
    // Every thread's cookies went into the one jar and out with later fetches.
    EXPECT_EQ(service->fetchHistory()->cookieJar()->cookies().size(), size_t(Threads * FetchesPerThread));
    // The last request belongs to a second round, so its thread's first-round cookies were already
    // in the jar.
    EXPECT_TRUE(server.requests().back().header("Cookie"));
}
