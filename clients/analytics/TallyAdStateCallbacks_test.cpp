/*
 * Drives the callbacks against the fixture's test server and the stored file, and counts requests
 * by path to see how many tries were made. First notifications run on detached threads and must be
 * waited for before the list is inspected, while retry batches run on the test's own thread.
 */
#include "clients/analytics/TallyAdStateCallbacks.h"

#include "clients/analytics/TallyReportSender.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/tally_test_fixture.h"
#include "os/data/atomic_file.h"
#include "os/data/keyed_archive.h"

#include <gtest/gtest.h>

namespace tally_test {
namespace {

using test_support::Reply;

class TallyAdStateCallbacksTest : public TallyServerTest {
protected:
    TallyAdStateCallbacksTest() { makeCurrentSession(); }

    // Only the path is compared, so "/ok?n=0" and "/ok?n=1" both count for "/ok".
    size_t requestsTo(const std::string& path)
    {
        size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path() == path;
        return count;
    }
};

TEST_F(TallyAdStateCallbacksTest, FailingCallbackIsTriedFiveTimesInAll)
{
    server.on("GET", "/state", Reply::text(503, "busy"));
    TallyAdStateCallbacks::asyncNotifyAdStateCompleted(server.url("/state"));
    TallyReportSender::waitForDetachedSends();
    ASSERT_EQ(TallyAdStateCallbacks::savedAdStateCallbacks().size(), 1u);
    EXPECT_EQ(TallyAdStateCallbacks::savedAdStateCallbacks()[0].get("attempts")->asInteger(), 1);
    // The first failure of the process also wrote the file.
    auto stored = os::unarchiveValueFromFile(TallyStoredFiles::adStateCallbacksFilePath());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->asArray().size(), 1u);

    // The first request left the count at 1. Three batches raise it to 4, the fourth reaches 5 and
    // drops the callback, and the fifth finds nothing to send: 1 + 4 requests.
    for (int batch = 0; batch < 5; ++batch)
        TallyAdStateCallbacks::sendSavedAdStateCallbacks();
    EXPECT_EQ(requestsTo("/state"), 5u);
    EXPECT_TRUE(TallyAdStateCallbacks::savedAdStateCallbacks().empty());
}

TEST_F(TallyAdStateCallbacksTest, BatchesOfFiveAndTheOldestLeaveFirst)
{
    server.on("GET", "/ok", Reply::ok());
    std::vector<os::Dictionary> callbacks;
    for (int i = 0; i < 8; ++i)
        callbacks.push_back(os::Dictionary{{"url", server.url("/ok") + "?n=" + std::to_string(i)}, {"attempts", 1}});
    // Makes nine entries. The batch takes n=0 to n=4, and the ninth equals the first, so it goes
    // without a request of its own and n=5 to n=7 remain.
    callbacks.push_back(callbacks[0]);
    ASSERT_TRUE(TallyAdStateCallbacks::setSavedAdStateCallbacks(callbacks));
    TallyAdStateCallbacks::sendSavedAdStateCallbacks();
    EXPECT_EQ(requestsTo("/ok"), 5u);
    // The twin of a callback of the batch went with it.
    auto left = TallyAdStateCallbacks::savedAdStateCallbacks();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0].get("url")->asString(), server.url("/ok") + "?n=5");

    std::vector<os::Dictionary> many;
    for (int i = 0; i < 101; ++i)
        many.push_back(os::Dictionary{{"url", "u" + std::to_string(i)}, {"attempts", 0}});
    // The vector is local, so no lock is needed. With 101 entries the surplus is 1, and "u0"
    // leaves.
    TallyAdStateCallbacks::removeOldAdStateCallbacksIfNecessary(many);
    ASSERT_EQ(many.size(), 100u);
    EXPECT_EQ(many[0].get("url")->asString(), "u1");
}

TEST_F(TallyAdStateCallbacksTest, DamagedFileIsDeletedOnFirstUse)
{
    auto path = TallyStoredFiles::adStateCallbacksFilePath();
    // The file must be in place before the list is first used, because it is read only then.
    ASSERT_TRUE(os::writeFileAtomically(path, std::string_view("damaged")));
    EXPECT_TRUE(TallyAdStateCallbacks::savedAdStateCallbacks().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

}
}
