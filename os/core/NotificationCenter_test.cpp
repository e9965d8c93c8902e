/*
 * Checks which observers a posted notification reaches, in what order and on which thread, and
 * what happens when one is removed in the middle of a delivery. Each test has its own center and
 * keeps the observer tokens in locals, since resetting a token ends its registration.
 */
#include "os/core/NotificationCenter.h"

#include <gtest/gtest.h>
#include <thread>

namespace os {
namespace {

TEST(NotificationCenter, ReachesOnlyMatchingObservers)
{
    NotificationCenter center;
    int fetcherA = 0, fetcherB = 0;
    std::vector<std::string> calls;
    auto observe = [&](std::string label, std::string name, const void* object) {
        return center.addObserver(
            name, object, [&calls, label](const Notification& n) { calls.push_back(label + ":" + n.name); });
    };
    // An empty name and a null object each match everything. The expectations below list the calls
    // in the order of registration here.
    ObserverToken tokens[] = {
        observe("started-any", "kFetchStarted", nullptr),
        observe("started-A", "kFetchStarted", &fetcherA),
        observe("anything-B", "", &fetcherB),
        observe("everything", "", nullptr),
    };

    center.post("kFetchStarted", &fetcherA);
    EXPECT_EQ(calls,
        (std::vector<std::string>{"started-any:kFetchStarted", "started-A:kFetchStarted", "everything:kFetchStarted"}));
    calls.clear();
    center.post("kFetchStopped", &fetcherB);
    EXPECT_EQ(calls, (std::vector<std::string>{"anything-B:kFetchStopped", "everything:kFetchStopped"}));
    calls.clear();
    tokens[3].reset();
    // A null object is no wildcard when posting: started-A wants &fetcherA and stays silent.
    center.post("kFetchStarted", nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"started-any:kFetchStarted"}));
}

TEST(NotificationCenter, DeliversOnThePostingThreadWithUserInfo)
{
    NotificationCenter center;
    std::thread::id deliveredOn;
    std::string fetchType;
    auto token = center.addObserver("kTokenFetch", nullptr, [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        fetchType = n.userInfo.get("FetchType")->asString();
    });
    std::thread::id poster;
    // join() orders the thread's writes before the checks, so plain locals are enough.
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post("kTokenFetch", nullptr, Dictionary{{"FetchType", "refresh"}});
    }).join();
    EXPECT_EQ(deliveredOn, poster);
    EXPECT_EQ(fetchType, "refresh");
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled)
{
    NotificationCenter center;
    ObserverToken second;
    bool secondCalled = false;
    // Captures second by reference because its token is only assigned on the next line, before the
    // post.
    auto first = center.addObserver("n", nullptr, [&](const Notification&) { second.reset(); });
    second = center.addObserver("n", nullptr, [&](const Notification&) { secondCalled = true; });
    center.post("n");
    EXPECT_FALSE(secondCalled);
}

}
}
