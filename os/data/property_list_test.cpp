/*
 * Writes values with serializePropertyList, reads them back with parsePropertyList and compares,
 * in the XML and the binary form. The tests fix what must survive unchanged, what is rounded or
 * replaced on the way (date fractions, very distant dates, decimals), and what must be refused
 * with an error on either side. Damaged binary lists are made by writing a good one and replacing
 * a few of its bytes. The last test goes through files in a temporary home.
 */
#include "os/data/property_list.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>
#include <limits>

namespace os {
namespace {

// Holds the values most likely to be lost in a round trip: text with XML's special characters and
// with multibyte ones, both ends of the 64-bit integers, and empty data, text, arrays and
// dictionaries. The first and last keys, "name" and "nested", are relied on by the order check
// below.
Value sample(Date date)
{
    return Dictionary{
        {"name", "Face <1> & \"friends\" 日本語"},
        {"count", 42},
        {"negative", -7},
        {"extremes", Array{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 0}},
        {"ratio", 0.1},
        {"flags", Array{true, false}},
        {"blob", Bytes{0, 1, 2, 0xff}},
        {"empty", Bytes{}},
        {"saved", date},
        {"nested", Dictionary{{"list", Array{Dictionary{{"k", "v"}}, Array{}, "", 3.5}}, {"inner", Dictionary{}}}},
    };
}

TEST(PropertyList, RoundTripsNestedValuesInBothForms)
{
    // A whole second, because the XML form drops fractions and the comparison below is exact for
    // both forms.
    Date wholeSecond(347155200.0);
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        Value value = sample(wholeSecond);
        Error error;
        auto bytes = serializePropertyList(value, format, &error);
        ASSERT_TRUE(bytes) << error.description();
        PropertyListFormat seen;
        // The parser takes characters and the writer gives bytes; the view only reinterprets them,
        // so `bytes` has to outlive the call.
        auto back = parsePropertyList(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &error, &seen);
        ASSERT_TRUE(back) << error.description();
        // The reader finds the form from the bytes alone and reports it here.
        EXPECT_EQ(seen, format);
        EXPECT_EQ(*back, value) << back->description();
        // Key order is kept.
        std::vector<std::string> keys;
        for (auto& [key, item] : back->asDictionary())
            keys.push_back(key);
        EXPECT_EQ(keys.front(), "name");
        EXPECT_EQ(keys.back(), "nested");
        // The kinds must survive as well as the amounts: 42 stays an integer, 0.1 a real, and the
        // flags booleans rather than 1 and 0.
        EXPECT_TRUE(back->get("count")->isInteger());
        EXPECT_TRUE(back->get("ratio")->isReal());
        EXPECT_TRUE(back->get("flags")->at(0)->isBoolean());
    }
}

TEST(PropertyList, DateFractionsSurviveOnlyTheBinaryForm)
{
    struct Case {
        double seconds;
        PropertyListFormat format;
        double expected;
    };
    // The same quarter second is kept by the binary form and cut off by the XML form. The negative
    // dates show that times before the reference date work too.
    const Case cases[] = {
        {347155200.25, PropertyListFormat::Binary, 347155200.25},
        {347155200.25, PropertyListFormat::Xml, 347155200.0},
        {-86400.75, PropertyListFormat::Binary, -86400.75}, // before 2001
        {-86400.0, PropertyListFormat::Xml, -86400.0},
    };
    for (auto& c : cases) {
        auto bytes = serializePropertyList(Array{Date(c.seconds)}, c.format);
        ASSERT_TRUE(bytes);
        auto back = parsePropertyList(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(back);
        // The tolerance allows for rounding in the conversion but is far smaller than the quarter
        // second whose loss the test looks for.
        EXPECT_NEAR(back->at(0)->asDate().secondsSinceReferenceDate(), c.expected, 1e-6) << c.seconds;
    }
}

// A date later than the forms hold (a sign-in that never expires) is
// written as the last second they hold and read back as the distant future;
// the same holds for the past.
TEST(PropertyList, DatesBeyondTheFormsStandForTheDistantFutureAndPast)
{
    // The largest signed 32-bit number, 2^31 - 1. It serves as the mark for "distant", so the
    // cases nearest to it that must keep their own value lie one second inside, at Last - 1 and
    // -Last + 1. Half a second beyond it already reads back as the distant future.
    constexpr double Last = 2147483647.0;
    struct Case {
        Date written;
        Date read;
    };
    const Case cases[] = {
        {Date::distantFuture(), Date::distantFuture()},
        {Date(1e12), Date::distantFuture()},
        {Date(Last + 0.5), Date::distantFuture()},
        {Date(Last - 1), Date(Last - 1)},
        {Date::distantPast(), Date::distantPast()},
        {Date(-1e12), Date::distantPast()},
        {Date(-Last + 1), Date(-Last + 1)},
    };
    for (auto format : {PropertyListFormat::Binary, PropertyListFormat::Xml}) {
        for (const auto& c : cases) {
            auto bytes = serializePropertyList(Dictionary{{"expires", c.written}}, format);
            ASSERT_TRUE(bytes) << c.written.secondsSinceReferenceDate();
            auto back =
                parsePropertyList(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            ASSERT_TRUE(back) << c.written.secondsSinceReferenceDate();
            // Compared exactly: a date that was merely clamped to the last second would fail here.
            EXPECT_EQ(back->get("expires")->asDate(), c.read) << c.written.secondsSinceReferenceDate();
        }
    }
}

TEST(PropertyList, DecimalsBecomeIntegersOrReals)
{
    // The forms have no decimal type, so the value decides: 120 has no fraction and becomes an
    // integer, 12.5 becomes a real. 12.5 is exact in binary, which is why the comparison below
    // needs no tolerance.
    auto bytes =
        serializePropertyList(Array{*Decimal::parse("120"), *Decimal::parse("12.5")}, PropertyListFormat::Binary);
    auto back = parsePropertyList(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->at(0)->type(), Value::Type::Integer);
    EXPECT_EQ(back->at(1)->type(), Value::Type::Real);
    EXPECT_EQ(back->at(1)->asReal(), 12.5);
}

TEST(PropertyList, RefusesWhatItCannotWriteOrRead)
{
    Error error;
    // An empty Value has no counterpart in a property list, so the whole dictionary is refused
    // rather than written without the key.
    EXPECT_FALSE(serializePropertyList(Dictionary{{"missing", Value()}}, PropertyListFormat::Xml, &error));
    EXPECT_EQ(error.domain, PropertyListErrorDomain);
    EXPECT_EQ(error.code, PropertyListUnsupportedValue);

    // Empty input, plain text, XML that breaks off, a binary header without a valid body, and zero
    // bytes. The last needs its length given, since a view made from the literal alone would end
    // at the first zero.
    for (std::string_view bad :
        {std::string_view(""), std::string_view("hello"), std::string_view("<plist><dict><key>a</key>"),
            std::string_view("bplist00garbage"), std::string_view("\0\0\0", 3)}) {
        EXPECT_FALSE(parsePropertyList(bad, &error)) << bad;
        // `error` still holds the unsupported-value code from the write above, so the first pass
        // also shows that the parser replaces an old error.
        EXPECT_EQ(error.code, PropertyListNotAPropertyList);
    }
}

// The binary form of `value` with the first `marker` bytes replaced.
std::string patched(const Value& value, std::string_view marker, std::string_view replacement)
{
    // `value` has to be one the writer accepts, as the result is used without a check.
    auto bytes = serializePropertyList(value, PropertyListFormat::Binary);
    std::string text(bytes->begin(), bytes->end());
    // Takes the first match, so the marker must not occur earlier in the list; the callers use a
    // "Z" that appears once, or the full eight bytes of a date.
    const size_t at = text.find(marker);
    EXPECT_NE(at, std::string::npos);
    // Callers pass a replacement as long as the marker. The offset table stores absolute
    // positions, so another length would shift the objects and damage the list in a different way
    // than intended.
    text.replace(at, marker.size(), replacement);
    return text;
}

// Text with a zero character would abort the process in libplist (a key) or
// be cut short (a value); text that is not UTF-8 and dates beyond the 32-bit
// seconds libplist keeps would not write back as they were read. Each makes
// the list damaged, so whatever is read can be written again unchanged.
TEST(PropertyList, TextAndDatesTheWriterCouldNotKeepAreRefused)
{
    const auto badinput = readFile(test_support::testDataPath("badinput/utf16-key-with-nul.bplist"));
    ASSERT_TRUE(badinput);
    // 1934-06-21 as the binary form stores it (seconds since 2001 as a
    // big-endian double), and a century before it.
    const std::string date1934("\xC1\xDF\x4A\xDD\x40\x00\x00\x00", 8);
    const std::string date1834("\xC1\xF3\x94\x48\x88\x00\x00\x00", 8);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"UTF-16 key with U+0000", std::string(badinput->begin(), badinput->end()), "zero character"},
        {"nested ASCII key",
            patched(Array{1, Dictionary{{"inner", Dictionary{{"aZb", 2}}}}}, "Z", std::string(1, '\0')),
            "zero character"},
        {"UTF-16 key", patched(Dictionary{{"\u00e9Zb", 1}, {"c", 2}}, std::string_view("\0Z", 2), std::string(2, '\0')),
            "zero character"},
        {"ASCII value", patched(Dictionary{{"key", "aZb"}}, "Z", std::string(1, '\0')), "zero character"},
        {"ASCII value not UTF-8", patched(Dictionary{{"key", "aZb"}}, "Z", "\xE9"), "damaged"},
        {"date before 1933", patched(Date(-2.1e9), date1934, date1834), "damaged"},
    };
    // The control for the last case: replacing the date by itself leaves the list readable, so the
    // refusal below comes from the earlier date and not from the patching.
    EXPECT_TRUE(parsePropertyList(patched(Date(-2.1e9), date1934, date1934)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Error error;
        EXPECT_FALSE(parsePropertyList(c.bytes, &error));
        EXPECT_EQ(error.domain, PropertyListErrorDomain);
        EXPECT_EQ(error.code, PropertyListNotAPropertyList);
        EXPECT_NE(error.localizedDescription().find(c.message), std::string::npos) << error.localizedDescription();
    }

    // The writer refuses the same text, as a value and as a key. The strings are built with
    // explicit lengths to keep the zero character.
    Error error;
    EXPECT_FALSE(
        serializePropertyList(Dictionary{{"key", std::string("a\0b", 3)}}, PropertyListFormat::Binary, &error));
    EXPECT_EQ(error.code, PropertyListUnsupportedValue);
    EXPECT_FALSE(serializePropertyList(Dictionary{{std::string("k\0", 2), 1}}, PropertyListFormat::Xml, &error));
    EXPECT_EQ(error.code, PropertyListUnsupportedValue);
}

TEST(PropertyList, FilesAreWrittenAtomicallyAndReadBack)
{
    TemporaryHome home;
    auto path = home.path() / "itemStatus.plist";
    Value value = Dictionary{{"coins", 2400}, {"date", Date(1000)}};
    ASSERT_TRUE(writePropertyList(path, value, PropertyListFormat::Xml));
    PropertyListFormat format;
    // The error argument may be null when the caller does not need the reason.
    EXPECT_EQ(readPropertyList(path, nullptr, &format), value);
    EXPECT_EQ(format, PropertyListFormat::Xml);
    Error error;
    EXPECT_FALSE(readPropertyList(home.path() / "absent.plist", &error));
    // A file that is absent gives the system's own error number, not one of the property list
    // codes.
    EXPECT_EQ(error.code, ENOENT);
}

}
}
