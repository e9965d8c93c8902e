/*
 * Pins down the bytes of the report's field writers and of the event records built for it,
 * comparing them with hex written out by hand. Field and interval cases run from tables, while the
 * event tests use a virtual clock started at T so that offsets and durations are exact. Event
 * numbers come from a counter shared by the whole process, so tests that depend on its values
 * reset it first.
 */
#include "clients/analytics/TallyProtocolData.h"

#include "clients/analytics/TallyEvent.h"
#include "clients/analytics/tally_test_fixture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace tally_test {
namespace {

using P = TallyProtocolData;

TEST(TallyProtocolData, FieldsAreWrittenBigEndian)
{
    struct Case {
        const char* what;
        std::function<void(os::Bytes&)> write;
        const char* hex;
    };
    // Each star is one UTF-16 unit but three UTF-8 bytes, so 300 of them show that the limit
    // counts units and the written length counts bytes.
    std::string utf8Star;
    for (int i = 0; i < 300; ++i)
        utf8Star += "\u2605";
    // Some rows show what is cut off: 258 keeps its low byte 02, and 0x10203 its low 16 bits. The
    // timestamp 1.9 ms after T ends in 01 because the fraction is dropped, and 1.5 s before 1970
    // is -1500, or fa24 in the lowest bytes.
    const Case cases[] = {
        {"true", [](auto& d) { P::appendBoolean(true, d); }, "01"},
        {"byte -1", [](auto& d) { P::appendByte(-1, d); }, "ff"},
        {"byte 258", [](auto& d) { P::appendByte(258, d); }, "02"},
        {"ushort", [](auto& d) { P::appendUshort(0x10203, d); }, "0203"},
        {"int -2", [](auto& d) { P::appendInt(-2, d); }, "fffffffe"},
        {"long", [](auto& d) { P::appendLong(0x0102030405060708, d); }, "0102030405060708"},
        {"float 1.5", [](auto& d) { P::appendFloat(1.5f, d); }, "3fc00000"},
        {"double -2", [](auto& d) { P::appendDouble(-2.0, d); }, "c000000000000000"},
        {"timestamp", [](auto& d) { P::appendTimestamp(T.addingSeconds(0.0019), d); }, "0000013bf3685801"},
        {"timestamp before 1970", [](auto& d) { P::appendTimestamp(os::Date::fromUnixTime(-1.5), d); },
            "fffffffffffffa24"},
        {"no timestamp", [](auto& d) { P::appendTimestamp(std::nullopt, d); }, "0000000000000000"},
        {"string", [](auto& d) { P::appendString("h\u00e9", d); }, "0003 68c3a9"},
        {"no string", [](auto& d) { P::appendString(std::nullopt, d); }, "0000"},
        {"255 three-byte characters", [&](auto& d) { P::appendString(utf8Star, d); }, "02fd"},
        {"short data",
            [](auto& d) {
                P::appendShortData(os::Bytes{9, 8}, d);
            },
            "0002 0908"},
        {"tiny data", [](auto& d) { P::appendTinyData(os::Bytes{7}, d); }, "01 07"},
    };
    for (const Case& c : cases) {
        os::Bytes data;
        c.write(data);
        os::Bytes expected = fromHex(c.hex);
        // Only the leading bytes are compared, so the star row can give just its count, 02fd. The
        // size is asserted first because the range below must not run past the end of the data.
        ASSERT_GE(data.size(), expected.size()) << c.what;
        EXPECT_EQ(os::Bytes(data.begin(), data.begin() + expected.size()), expected) << c.what;
    }
    os::Bytes star;
    P::appendString(utf8Star, star);
    // Two bytes of count and 255 times 3 bytes of text.
    EXPECT_EQ(star.size(), 2u + 765u);
}

TEST(TallyProtocolData, LongStringsKeepTheirFirst255Characters)
{
    std::string text(300, 'a');
    EXPECT_EQ(P::limitStringLength(text), std::string(255, 'a'));
    // A character outside the basic plane counts two and is never split.
    std::string pairs = std::string(254, 'b') + "\U0001F600";
    // The text has 254 units plus a pair, 256 in all. A cut at 255 would fall inside the pair, so
    // the whole pair goes and 254 remain.
    EXPECT_EQ(P::limitStringLength(pairs), std::string(254, 'b'));
    os::Bytes data;
    P::appendString(text, data);
    EXPECT_EQ(data.size(), 257u);
}

TEST(TallyProtocolData, IntervalsInMilliseconds)
{
    struct Case {
        std::optional<os::Date> from;
        std::optional<os::Date> to;
        int64_t milliseconds;
    };
    // The rows cover truncation (4.9999 s is 4999), a reversed order (-2000), a negative part of a
    // millisecond that becomes 0, and a date missing on either side.
    const Case cases[] = {
        {T, T.addingSeconds(1.5), 1500},
        {T, T.addingSeconds(0.3), 300},
        {T, T.addingSeconds(4.9999), 4999},
        {T.addingSeconds(2), T, -2000},
        {T, T.addingSeconds(-0.0005), 0},
        {std::nullopt, T, 0},
        {T, std::nullopt, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P::timeIntervalFrom(c.from, c.to), c.milliseconds);
}

TEST(TallyEvent, RecordTimesAreRelativeToTheSessionStart)
{
    os::VirtualClockScope clock(T);
    // The reset makes the two events number 1 and 2, the first two bytes of their records.
    TallyAutoIncrement::instance().resetAll();
    TallyEvent plain("plain", false, os::Dictionary{{"n", 3}});
    clock.advance(1.5);
    TallyEvent timed("timed", true);
    clock.advance(0.25);
    // A quarter of a second has passed, yet an event that has not ended reports a duration of 0.
    EXPECT_TRUE(timed.isUnterminated());
    EXPECT_EQ(timed.duration(), 0);
    timed.setEnded(os::Date::now());
    EXPECT_FALSE(timed.isUnterminated());

    // In order: number, name, parameter count, each key and value as text (3 becomes "3"), then
    // start offset and duration as 8 bytes each.
    EXPECT_EQ(plain.dataRelativeToSessionStart(T),
        fromHex("0001 0005 706c61696e 0001 0001 6e 0001 33"
                "0000000000000000 0000000000000000"));
    // No parameters, a start at 1500 ms (05dc) and a duration of 250 ms (fa).
    EXPECT_EQ(timed.dataRelativeToSessionStart(T),
        fromHex("0002 0005 74696d6564 0000"
                "00000000000005dc 00000000000000fa"));
    // Offsets are carried as their low 32 bits, sign-extended.
    EXPECT_EQ(plain.startOffsetFromSessionStart(T.addingSeconds(-2147483.648)), INT32_MIN);
}

TEST(TallyEvent, ArchiveKeepsNumberTimesFlagsAndParameters)
{
    os::VirtualClockScope clock(T);
    TallyEvent event("tap", true, os::Dictionary{{"where", "menu"}});
    clock.advance(3);
    event.setEnded(os::Date::now());
    event.setAutomaticallyEnded(true);
    auto copy = TallyEvent::fromArchive(event.archive());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->archive(), event.archive());
    EXPECT_EQ(copy->eventLogId(), event.eventLogId());
    EXPECT_EQ(copy->ended(), T.addingSeconds(3));
    EXPECT_TRUE(copy->automaticallyEnded());

    // The record holds the number in 16 bits, so 65537 (0x10001) is written as 0001.
    os::Dictionary renumbered = event.archive().asDictionary();
    renumbered.set("eventLogId", 65537);
    os::Bytes record = TallyEvent::fromArchive(renumbered)->dataRelativeToSessionStart(T);
    EXPECT_EQ(os::Bytes(record.begin(), record.begin() + 2), fromHex("0001"));

    // A start time of the wrong type makes the whole archive unreadable instead of giving an event
    // with a default date.
    os::Dictionary wrong = event.archive().asDictionary();
    wrong.set("started", "yesterday");
    EXPECT_FALSE(TallyEvent::fromArchive(wrong));
}

TEST(TallyAutoIncrement, CountsPerKeyUntilReset)
{
    TallyAutoIncrement& counters = TallyAutoIncrement::instance();
    counters.resetAll();
    // Each key has its own count from 1, so two calls for 7 leave 8 untouched.
    EXPECT_EQ(counters.nextCountFor(7), 1);
    EXPECT_EQ(counters.nextCountFor(7), 2);
    EXPECT_EQ(counters.nextCountFor(8), 1);
    counters.resetAll();
    EXPECT_EQ(counters.nextCountFor(7), 1);
}

}
}
