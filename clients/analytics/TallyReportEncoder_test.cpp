/*
 * Checks the bytes of the analytics report and of the session records inside it, both against
 * hand-worked hex and by reading them back through the test decoder. The tests make a current
 * session with the fixture, record into it, and then encode one record with session->data() or a
 * whole report with TallyReportEncoder::dataForSessions. Times come from the fixture's clock,
 * which moves only when a test advances it, so the expected offsets and durations are exact
 * milliseconds. The order of clock steps and recording calls is therefore part of each expected
 * value.
 */
#include "clients/analytics/TallyReportEncoder.h"

#include "clients/analytics/TallyAgentFacts.h"
#include "clients/analytics/TallyDeviceIdentifiers.h"
#include "clients/analytics/TallyImageCache.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/tally_report_test_decoder.h"
#include "clients/analytics/tally_test_fixture.h"
#include "os/services/Pasteboard.h"

#include <gtest/gtest.h>

namespace tally_test {
namespace {

constexpr const char* PasteboardIdentifier = "ID0F8FAD5B-D9CB-469F-A165-70867728950E";

class TallyReport : public TallyTest {
protected:
    // The pasteboard holds the identifier intact (status 2).
    void storeIntactIdentifier()
    {
        // The helper that adds the checksum is the encoder side's own, so the value read back
        // counts as intact. The report then carries the bare identifier, without the checksum
        // stored here.
        std::string stored = TallyDeviceIdentifiers::getCFUUIDBasedUIDWithChecksum(PasteboardIdentifier);
        auto pasteboard = os::Pasteboard::named(std::string(TallyDeviceIdentifiers::PasteboardName), true);
        pasteboard->setPersistent(true);
        pasteboard->setData(bytesOf(stored), std::string(TallyDeviceIdentifiers::PasteboardType));
    }

    // The example session: started at T, one counted event "start", logged
    // 1.5 s later, no end.
    std::shared_ptr<TallySession> exampleSession()
    {
        // Start, event and report fall on three different moments: T, T + 1500 ms and T + 2000 ms.
        // A mix-up between the event's time and the time the report is made would show in the
        // decoded values.
        auto session = makeCurrentSession();
        clock.advance(1.5);
        session->records().recordEvent("start");
        clock.advance(0.5);
        return session;
    }
};

// The record of the example session, worked out field by field from the
// record's layout.
const os::Bytes exampleRecord = fromHex("0001"                              // serialization version 1
                                        "0003 312e30"                       // "1.0"
                                        "0000013bf3685800"                  // start T in ms
                                        "ffffffffffffffff"                  // no end: -1
                                        "0000000000000000"                  // pause total 0
                                        "0005 656e5f5553"                   // "en_US"
                                        "000a 417369612f546f6b796f"         // "Asia/Tokyo"
                                        "01"                                // internet available
                                        "0000"                              // no user id
                                        "01"                                // location flag
                                        "0000000000000000 0000000000000000" // latitude, longitude
                                        "00000000"                          // accuracy
                                        "00000000"                          // page views
                                        "ff"                                // gender not given
                                        "00"                                // no age
                                        "0001 0005 7374617274 00000001"     // one counted event "start": 1
                                        "0001"                              // one logged event:
                                        "0001 0005 7374617274 0000"         //   number 1, "start", no parameters
                                        "00000000000005dc"                  //   offset 1500 ms
                                        "0000000000000000"                  //   duration 0
                                        "01"                                // event log complete
                                        "00000000 0000"                     // no errors
                                        "0000 0000");                       // no impressions

TEST_F(TallyReport, SessionRecordMatchesTheLayout)
{
    auto session = exampleSession();
    os::Bytes record = session->data();
    // The sum of the field widths in exampleRecord. Texts count their 2-byte length as well, so
    // "en_US" takes 2 + 5 = 7 bytes and the missing user id still takes 2.
    EXPECT_EQ(record.size(), 133u);
    EXPECT_EQ(record, exampleRecord);

    SessionRecord decoded = decodeSessionRecord(record);
    EXPECT_EQ(decoded.startTime, TMillis);
    // Eight bytes of ff read back as the signed value -1, which marks a session without an end.
    // The single gender byte ff gives -1 in the same way.
    EXPECT_EQ(decoded.length, -1);
    EXPECT_EQ(decoded.gender, -1);
    EXPECT_FALSE(decoded.birthYear);
    // ASSERT and not EXPECT, because the next line indexes the vector and must not run when it is
    // empty.
    ASSERT_EQ(decoded.events.size(), 1u);
    EXPECT_EQ(decoded.events[0].startOffset, 1500);
}

TEST_F(TallyReport, ReportMatchesGoldenBytesAndDecodesFieldByField)
{
    // The golden bytes carry the model of the machine they were worked out on.
    if (TallyAgentFacts::devicePlatform() != "x86_64")
        GTEST_SKIP() << "golden report worked out for the model x86_64";
    // Has to come before the reports are encoded, since they are expected to carry this identifier
    // and its status.
    storeIntactIdentifier();
    auto session = exampleSession();
    TallyReportHeader header = TallyReportEncoder::currentReportHeader();

    // Both reports share one header and one clock reading and differ only in the session list, so
    // their sizes can be compared directly.
    os::Bytes empty = TallyReportEncoder::dataForSessions({}, header, {});
    os::Bytes full = TallyReportEncoder::dataForSessions({session->data()}, header, {});

    // The fixed start of a report, in 2-byte fields but for the 8-byte cache time: version 0x16 =
    // 22, no ad request, image cache time 0, no stored images, device family 2, agent version 0x59
    // = 89. The decoded checks further down name the same values.
    EXPECT_EQ(os::Bytes(empty.begin(), empty.begin() + 18), fromHex("0016 0000 0000000000000000 0000 0002 0059"));
    EXPECT_EQ(empty.size(), 253u);
    EXPECT_EQ(os::Bytes(empty.end() - 4, empty.end()), fromHex("3412b93d"));
    // 253 bytes of the empty report plus the 133 of the record. Nothing else grows, so a record
    // goes in without a length of its own in front.
    EXPECT_EQ(full.size(), 386u);
    EXPECT_EQ(os::Bytes(full.end() - 4, full.end()), fromHex("1208ae42"));
    // The record goes in unchanged, right before the checksum.
    EXPECT_EQ(os::Bytes(full.end() - 4 - 133, full.end() - 4), exampleRecord);

    Report report = decodeReport(full);
    EXPECT_EQ(report.version, 22);
    EXPECT_EQ(report.adRequestBlock, std::vector<uint16_t>{0});
    EXPECT_EQ(report.imageCacheTime, 0);
    EXPECT_TRUE(report.storedImages.empty());
    EXPECT_EQ(report.deviceFamily, 2);
    EXPECT_EQ(report.agentVersion, 89);
    // The clock steps of exampleSession add up to 1.5 + 0.5 = 2 s after the start.
    EXPECT_EQ(report.reportTime, TMillis + 2000);
    EXPECT_EQ(report.apiKey, ApiKey);
    EXPECT_EQ(report.appVersion, "1.0");
    EXPECT_EQ(report.macBasedIdentifier, fromHex("0742f5db87a4f4be932cc8871d86c5dcaf7e5227"));
    EXPECT_EQ(report.macIdentifier, TallyDeviceIdentifiers::hashData("00:11:22:33:44:55"));
    EXPECT_EQ(report.pasteboardIdentifier, PasteboardIdentifier);
    EXPECT_EQ(report.pasteboardStatus, 2);
    EXPECT_EQ(report.firstUseTime, TMillis);
    EXPECT_EQ(report.currentSessionStart, TMillis);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Compared as a list of pairs and not as a map, so the order of the entries is checked too.
    EXPECT_EQ(report.deviceInformation,
        (Pairs{{"device.model.1", TallyAgentFacts::devicePlatform()}, {"device.os.version", "6.1.3"},
            {"scr.width", "320"}, {"scr.height", "480"}}));
    ASSERT_EQ(report.sessions.size(), 1u);
    EXPECT_EQ(report.sessions[0].timeZone, "Asia/Tokyo");
    EXPECT_EQ(report.sessions[0].locale, "en_US");
    EXPECT_EQ(report.sessions[0].eventCounts, (std::vector<std::pair<std::string, int32_t>>{{"start", 1}}));
    EXPECT_EQ(decodeReport(empty).sessions.size(), 0u);
}

// Without any kind the block is the single value 0. Otherwise it is 3 followed by two values: the
// app-circle, video and re-engagement kinds show in the first, app-spot in the second. So appSpot
// alone gives 3, 0, 1.
TEST_F(TallyReport, AdRequestBlockNamesTheKindsAskedFor)
{
    makeCurrentSession();
    struct Case {
        TallyAdKinds kinds;
        std::vector<uint16_t> block;
    };
    const Case cases[] = {
        {{}, {0}},
        {{.appCircle = true}, {3, 1, 0}},
        {{.video = true, .reengage = true}, {3, 5, 0}},
        {{.appCircle = true, .video = true}, {3, 3, 0}},
        {{.appSpot = true}, {3, 0, 1}},
    };
    for (const Case& c : cases) {
        Report report =
            decodeReport(TallyReportEncoder::dataForSessions({}, TallyReportEncoder::currentReportHeader(), c.kinds));
        EXPECT_EQ(report.adRequestBlock, c.block);
    }
}

TEST_F(TallyReport, StoredImagesOfTheImageCacheAreListed)
{
    makeCurrentSession();
    Report before =
        decodeReport(TallyReportEncoder::dataForSessions({}, TallyReportEncoder::currentReportHeader(), {}));
    // Taken before any ads are asked for, so that the image listed at the end can only come from
    // the save in this test.
    EXPECT_TRUE(before.storedImages.empty());
    // Asking for ads makes the caches; an image kept there is reported.
    decodeReport(TallyReportEncoder::dataForSessions({}, TallyReportEncoder::currentReportHeader(), {.appSpot = true}));
    auto cache = TallyImageCache::instance();
    ASSERT_TRUE(cache);
    cache->save(bytesOf("png"), 77);
    cache->setCacheUpdateTimestamp(1234);
    // Asks for no ad kinds, which shows that the stored images are listed whenever the cache has
    // some and not only in reports that request ads.
    Report after = decodeReport(TallyReportEncoder::dataForSessions({}, TallyReportEncoder::currentReportHeader(), {}));
    EXPECT_EQ(after.storedImages, std::vector<int64_t>{77});
    EXPECT_EQ(after.imageCacheTime, 1234);
}

TEST_F(TallyReport, RecordCarriesEverythingTheSessionRecorded)
{
    auto session = makeCurrentSession();
    session->user().setGender("f");
    session->user().setAge(30);
    session->user().setUserID("user 7");
    session->setLatitude(35.68999, -139.69199, -10, 30);
    session->maybeIncrementPageView();
    // The last argument makes this a timed event: its duration stays open until endTimedEvent is
    // called with the same name, 2.25 s later by the clock.
    session->records().recordEvent("level", os::Dictionary{{"n", 3}, {"mode", "hard"}}, true);
    clock.advance(2.25);
    session->records().endTimedEvent("level");
    // Recorded before the next clock step, so its time is T + 2250 ms while the session's end is T
    // + 3250 ms.
    session->records().recordError("E1", "failed", std::optional<std::string>("boom"));
    clock.advance(1);
    session->times().setEndTime(os::Date::now());

    SessionRecord record = decodeSessionRecord(session->data());
    EXPECT_EQ(record.length, 3250);
    EXPECT_EQ(record.userID, "user 7");
    EXPECT_EQ(record.gender, 0);
    // Local midnight of 1 January 1983 in Tokyo (1982-12-31 15:00 UTC).
    EXPECT_EQ(record.birthYear, 410194800000);
    // Coordinates are cut to three decimals toward zero, not rounded: rounding would turn 35.68999
    // into 35.690 and -139.69199 into -139.692.
    EXPECT_DOUBLE_EQ(record.latitude, 35.689);
    EXPECT_DOUBLE_EQ(record.longitude, -139.691);
    EXPECT_FLOAT_EQ(record.accuracy, 20);
    EXPECT_EQ(record.pageViews, 1);
    ASSERT_EQ(record.events.size(), 1u);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Parameter values travel as text, so the number 3 comes back as "3", and the pairs keep the
    // order in which they were given.
    EXPECT_EQ(record.events[0].parameters, (Pairs{{"n", "3"}, {"mode", "hard"}}));
    EXPECT_EQ(record.events[0].duration, 2250);
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0].number, 1);
    EXPECT_EQ(record.errors[0].time, TMillis + 2250);
    EXPECT_EQ(record.errors[0].exceptionText, "boom");
    EXPECT_EQ(record.totalErrors, 1);
}

// The app impression is recorded twice with the same bytes but counted once. The tail is thus 2 +
// 2 bytes for one "aabb" and 2 + 1 for one "cc", 7 in all, with the app-spot list last and no
// length before each impression.
TEST_F(TallyReport, ImpressionsGoInUnchangedAfterTheirCounts)
{
    auto session = makeCurrentSession();
    session->records().recordAdImpression(fromHex("aabb"));
    session->records().recordAdImpression(fromHex("aabb"));
    session->records().recordAppSpotAdImpression(fromHex("cc"));
    os::Bytes record = session->data();
    EXPECT_EQ(os::Bytes(record.end() - 7, record.end()), fromHex("0001 aabb 0001 cc"));
}

}
}
