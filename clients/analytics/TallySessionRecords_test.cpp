#include "clients/analytics/TallySessionRecords.h"

#include "clients/analytics/tally_test_fixture.h"

#include <gtest/gtest.h>

namespace tally_test {
namespace {

using TallySessionRecordsTest = TallyTest;

// The change handler is what keeps the archive current: every error (kept
// or only counted) and every impression taken calls it; events do not, and
// an impression beyond the ceiling changes nothing.
TEST_F(TallySessionRecordsTest, ChangesThatReachTheArchiveCallTheHandler)
{
    TallySessionRecords records({}, true);
    int changes = 0;
    records.setChangeHandler([&] { ++changes; });

    records.recordEvent("opened");
    records.endTimedEvent("opened");
    records.endTimedEvents(os::Date::now());
    EXPECT_EQ(changes, 0);

    for (size_t i = 0; i < TallySessionRecords::MaxKeptErrors + 1; ++i)
        records.recordError("E", "m", std::optional<std::string>("x"));
    EXPECT_EQ(changes, 11);
    EXPECT_EQ(records.errors().size(), TallySessionRecords::MaxKeptErrors);

    TallySessionRecords::Contents full;
    full.appSpotAdLog.assign(TallySessionRecords::MaxAdImpressions, bytesOf("spot"));
    TallySessionRecords fullRecords(std::move(full), true);
    int fullChanges = 0;
    fullRecords.setChangeHandler([&] { ++fullChanges; });
    fullRecords.recordAppSpotAdImpression(bytesOf("one more"));
    fullRecords.recordAdImpression(bytesOf("ad"));
    EXPECT_EQ(fullChanges, 1);
    EXPECT_EQ(fullRecords.appSpotAdLog().size(), TallySessionRecords::MaxAdImpressions);
    EXPECT_EQ(fullRecords.adLog(), std::vector<os::Bytes>{bytesOf("ad")});
}

}
}
