/*
 * Drives sessions made by the fixture through recording, page views, location and archiving, and
 * checks the limits from both sides. Time moves when a test moves the fixture's clock, so
 * durations can be compared exactly. Some tests also read the current-session file back, to see
 * that a change was written and not just held in memory.
 */
#include "clients/analytics/TallySession.h"

#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/tally_test_fixture.h"
#include "os/data/keyed_archive.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace tally_test {
namespace {

using TallySessionRecording = TallyTest;

// The keys p0, p1 and so on are distinct, so the dictionary has exactly `count` entries.
os::Dictionary parameters(size_t count)
{
    os::Dictionary result;
    for (size_t i = 0; i < count; ++i)
        result.set("p" + std::to_string(i), static_cast<int64_t>(i));
    return result;
}

TEST_F(TallySessionRecording, EventsWithinTheLimits)
{
    auto session = makeCurrentSession();
    session->records().recordEvent("ten", parameters(10));
    EXPECT_TRUE(session->records().eventLogComplete());
    // One parameter over the limit of ten, so the event is not counted and the log is no longer
    // complete.
    session->records().recordEvent("eleven", parameters(11));
    EXPECT_FALSE(session->records().eventLogComplete());
    // A missing name and an empty one are refused alike, which leaves "ten" as the single counted
    // name.
    session->records().recordEvent(std::nullopt);
    session->records().recordEvent("");
    ASSERT_EQ(session->records().eventCounts().size(), 1u);
    EXPECT_EQ(session->records().eventCounts()[0], (std::pair<std::string, int32_t>{"ten", 1}));
    EXPECT_EQ(session->records().eventLog().size(), 1u);

    // Adds 99 names to "ten" and so fills the list of 100.
    for (int i = 1; i < 100; ++i)
        session->records().recordEvent("name" + std::to_string(i));
    // A new name is refused by the full list, while the known one after it still counts. The log
    // ends with 1 + 99 + 1 = 101 entries.
    session->records().recordEvent("name101");
    session->records().recordEvent("ten");
    EXPECT_EQ(session->records().eventCounts().size(), 100u);
    EXPECT_EQ(session->records().eventCounts()[0].second, 2);
    EXPECT_EQ(session->records().eventLog().size(), 101u);
    EXPECT_EQ(session->records().eventLog().back().name(), "ten");
}

TEST_F(TallySessionRecording, EventLogStopsAtItsCeilingAndWhenSwitchedOff)
{
    auto session = makeCurrentSession();
    // Switching the log off leaves counting on, but the log is then reported as incomplete.
    session->records().setEventLoggingEnabled(false);
    session->records().recordEvent("counted");
    EXPECT_EQ(session->records().eventCounts()[0].second, 1);
    EXPECT_TRUE(session->records().eventLog().empty());
    EXPECT_FALSE(session->records().eventLogComplete());

    auto full = makeCurrentSession();
    // Goes one past the ceiling: the log stops at 1000 while the count runs on to 1001.
    for (size_t i = 0; i < TallySessionRecords::MaxLoggedEvents + 1; ++i)
        full->records().recordEvent("again");
    EXPECT_EQ(full->records().eventLog().size(), TallySessionRecords::MaxLoggedEvents);
    EXPECT_EQ(full->records().eventCounts()[0].second, 1001);
    EXPECT_FALSE(full->records().eventLogComplete());
}

TEST_F(TallySessionRecording, TimedEventsEndByNameOrWithTheSession)
{
    auto session = makeCurrentSession();
    session->records().recordEvent("load", std::nullopt, true);
    // Two open events share a name to show that a single endTimedEvent closes both.
    session->records().recordEvent("load", std::nullopt, true);
    session->records().recordEvent("play", std::nullopt, true);
    clock.advance(2);
    session->records().endTimedEvent("load", os::Dictionary{{"ok", "yes"}});
    EXPECT_EQ(session->records().eventLog()[0].duration(), 2000);
    EXPECT_EQ(session->records().eventLog()[1].duration(), 2000);
    EXPECT_EQ(session->records().eventLog()[1].parameters(), (os::Dictionary{{"ok", "yes"}}));
    EXPECT_TRUE(session->records().eventLog()[2].isUnterminated());

    // A pause ends the open event; a later end moves its end along.
    clock.advance(1);
    // The end time is set first because the call below is handed that value.
    session->times().setEndTime(os::Date::now());
    session->records().endTimedEvents(session->times().endTime());
    // The event has been open for 2 + 1 seconds. The second end, four seconds later, stretches it
    // to 7000.
    EXPECT_EQ(session->records().eventLog()[2].duration(), 3000);
    EXPECT_TRUE(session->records().eventLog()[2].automaticallyEnded());
    clock.advance(4);
    session->times().setEndTime(os::Date::now());
    session->records().endTimedEvents(session->times().endTime());
    EXPECT_EQ(session->records().eventLog()[2].duration(), 7000);
    // An event ended by name keeps its duration when the session ends later.
    EXPECT_EQ(session->records().eventLog()[0].duration(), 2000);
}

TEST_F(TallySessionRecording, ElevenErrorsCountElevenAndKeepTen)
{
    auto session = makeCurrentSession();
    std::runtime_error failure("disk on fire");
    // One more than the list keeps, so the last error raises the total without being stored. The
    // kept ones carry the numbers 1 to 10.
    for (int i = 0; i < 11; ++i)
        session->records().recordError("E" + std::to_string(i), "message", &failure);
    EXPECT_EQ(session->records().totalErrorCount(), 11);
    ASSERT_EQ(session->records().errors().size(), 10u);
    EXPECT_EQ(session->records().errors()[0].number, 1);
    EXPECT_EQ(session->records().errors()[9].number, 10);
    EXPECT_EQ(session->records().errors()[0].exceptionText, "std::runtime_error: disk on fire");

    // The cast picks an overload, since a bare nullptr would fit both pointer versions. The list
    // is already full, so the file read below shows that the total alone is saved too.
    session->records().recordError(std::nullopt, std::nullopt, static_cast<const std::exception*>(nullptr));
    EXPECT_EQ(session->records().totalErrorCount(), 12);
    // The count reached the file too.
    EXPECT_EQ(TallyStoredFiles::readCurrentSessionFile()->records().totalErrorCount(), 12);

    auto other = makeCurrentSession();
    // This error has no localizedFailureReason, hence the "(null)" after the colon.
    os::Error error = os::Error::withMessage("test", 3, "no luck");
    other->records().recordError("E", "m", &error);
    EXPECT_EQ(other->records().errors()[0].exceptionText, "no luck: (null)");
    other->records().recordError("E", "m", static_cast<const os::Error*>(nullptr));
    EXPECT_EQ(other->records().errors()[1].exceptionText, "nil");
}

TEST_F(TallySessionRecording, GenderAgeAndImpressions)
{
    auto session = makeCurrentSession();
    struct GenderCase {
        const char* text;
        int32_t gender;
    };
    // The capital letter and the empty text show that only exact "m" and "f" are recognised.
    for (GenderCase c : {GenderCase{"m", 1}, {"f", 0}, {"M", -1}, {"", -1}}) {
        session->user().setGender(c.text);
        EXPECT_EQ(session->user().gender(), c.gender) << c.text;
    }
    // 0 and 151 lie just outside the accepted range of 1 to 150, and neither may leave an age
    // behind.
    session->user().setAge(0);
    session->user().setAge(151);
    EXPECT_FALSE(session->user().age());
    session->user().setAge(30);
    ASSERT_TRUE(session->user().age());
    // In Tokyo it is 2013-01-01 09:00: born 1983.
    EXPECT_EQ(session->user().age()->unixTime(), 410194800);

    session->records().recordAdImpression(bytesOf("ad"));
    // The repeated bytes take no second place, so two impressions remain, in the order first seen.
    session->records().recordAdImpression(bytesOf("ad"));
    session->records().recordAdImpression(bytesOf("other"));
    EXPECT_EQ(session->records().adLog(), (std::vector<os::Bytes>{bytesOf("ad"), bytesOf("other")}));
}

TEST_F(TallySessionRecording, LocationIsTruncatedToThreeDecimals)
{
    struct Case {
        double value;
        double reduced;
    };
    // The negative value shows cutting towards zero, and 0.0009 falls below the last kept decimal.
    // 1e12 stops at the largest 32-bit integer divided by 1000.
    for (Case c : {Case{35.68999, 35.689}, {-139.69199, -139.691}, {0.0009, 0}, {1e12, 2147483.647}})
        EXPECT_DOUBLE_EQ(TallyLocation::reduceLocationPrecision(c.value), c.reduced) << c.value;
    auto session = makeCurrentSession();
    session->setLatitude(35.68999, -139.69199, -10, 30);
    EXPECT_FLOAT_EQ(session->location().accuracy(), 20);
    // The file holds the reduced coordinate and not the one passed in.
    EXPECT_DOUBLE_EQ(TallyStoredFiles::readCurrentSessionFile()->location().latitude(), 35.689);
}

TEST_F(TallySessionRecording, PageViewsCountWhenMoreThanAThirdOfASecondApart)
{
    struct Case {
        std::vector<double> times;
        int32_t counted;
    };
    // The gap is measured from the last view counted, not the last one seen. In the third case 0.2
    // is too close to 0, 0.4 is far enough, and 0.6 is only 0.2 after that, which makes two.
    const Case cases[] = {
        {{0, 0.3}, 1},
        {{0, 0.31}, 2},
        {{0, 0.2, 0.4, 0.6}, 2},
    };
    for (const Case& c : cases) {
        // The date of the last counted view is shared by the whole process, so without this reset
        // one case would affect the next.
        TallyCurrentSession::resetProcessState();
        auto session = makeCurrentSession();
        os::Date start = os::Date::now();
        for (double time : c.times) {
            clock.clock().setNow(start.addingSeconds(time));
            session->maybeIncrementPageView();
        }
        EXPECT_EQ(session->pageViewCount(), c.counted);
    }
}

TEST_F(TallySessionRecording, ArchiveRoundTripAndVersions)
{
    auto session = makeCurrentSession();
    EXPECT_EQ(session->serializationVersion(), 1);
    session->records().recordEvent("e", os::Dictionary{{"k", "v"}}, true);
    session->records().recordError("E", "m", std::optional<std::string>("x"));
    session->records().recordAdImpression(bytesOf("imp"));
    session->user().setAge(20);
    session->user().setGender("m");
    session->pauseSession();

    os::Value archive = session->archive();
    EXPECT_FALSE(archive.get("userID"));
    EXPECT_EQ(session->user().userID(), "");
    auto copy = TallySession::fromArchive(archive);
    ASSERT_TRUE(copy);
    // Comparing both the archive and the report bytes covers what is stored as well as what is
    // sent.
    EXPECT_EQ(copy->archive(), archive);
    EXPECT_EQ(copy->data(), session->data());
    // The switches are not archived: off in a session read back.
    EXPECT_FALSE(copy->records().eventLoggingEnabled());
    EXPECT_FALSE(copy->reportSwitches().sessionReportsOnCloseEnabled());
    EXPECT_FALSE(copy->reportSwitches().sessionReportsOnPauseEnabled());

    os::Dictionary unversioned = archive.asDictionary();
    // An archive without a version is still accepted and reads as version 0.
    unversioned.remove("serializationVersion");
    ASSERT_TRUE(TallySession::fromArchive(unversioned));
    EXPECT_EQ(TallySession::fromArchive(unversioned)->serializationVersion(), 0);
    os::Dictionary later = archive.asDictionary();
    // Version 2 is above the 1 that a new session carries, and such an archive is refused.
    later.set("serializationVersion", 2);
    EXPECT_FALSE(TallySession::fromArchive(later));
    os::Dictionary wrongKind = archive.asDictionary();
    // Text in place of the event list makes the whole archive unreadable; no partly filled session
    // comes back.
    wrongKind.set("eventLog", "none");
    EXPECT_FALSE(TallySession::fromArchive(wrongKind));
}

}
}
