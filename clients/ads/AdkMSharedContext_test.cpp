/*
 * Checks that numbering starts at 1, continues across calls and threads without repeats, and
 * restarts after a release.
 */
#include "clients/ads/AdkMSharedContext.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(AdkMSharedContext, NumbersStartAtOneAndAreNeverTakenTwice)
{
    AdkMSharedContext::releaseSharedInstance();
    AdkMSharedContext& context = AdkMSharedContext::sharedInstance();
    EXPECT_EQ(context.getSeqNumAndIncrement(), "1");
    EXPECT_EQ(AdkMSharedContext::sharedInstance().getSeqNumAndIncrement(), "2");

    std::vector<std::thread> threads;
    // Sized up front: each thread fills its own list through a reference that stays valid, so only
    // the context is contended.
    std::vector<std::vector<std::string>> taken(4);
    for (auto& numbers : taken) {
        threads.emplace_back([&numbers] {
            for (int i = 0; i < 500; ++i)
                numbers.push_back(AdkMSharedContext::sharedInstance().getSeqNumAndIncrement());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> distinct;
    for (const auto& numbers : taken)
        distinct.insert(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), 2000u);
    // Two numbers taken first and 4 × 500 by the threads make 2002, so the next is 2003.
    EXPECT_EQ(context.getSeqNumAndIncrement(), "2003");

    AdkMSharedContext::releaseSharedInstance();
    EXPECT_EQ(AdkMSharedContext::sharedInstance().getSeqNumAndIncrement(), "1");
    AdkMSharedContext::releaseSharedInstance();
}

}
