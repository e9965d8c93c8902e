#include "os/data/property_list.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>
#include <limits>

namespace os {
namespace {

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
    Date wholeSecond(347155200.0);
    for (auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        Value value = sample(wholeSecond);
        Error error;
        auto bytes = serializePropertyList(value, format, &error);
        ASSERT_TRUE(bytes) << error.description();
        PropertyListFormat seen;
        auto back = parsePropertyList(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &error, &seen);
        ASSERT_TRUE(back) << error.description();
        EXPECT_EQ(seen, format);
        EXPECT_EQ(*back, value) << back->description();
        // Key order is kept.
        std::vector<std::string> keys;
        for (auto& [key, item] : back->asDictionary())
            keys.push_back(key);
        EXPECT_EQ(keys.front(), "name");
        EXPECT_EQ(keys.back(), "nested");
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
        EXPECT_NEAR(back->at(0)->asDate().secondsSinceReferenceDate(), c.expected, 1e-6) << c.seconds;
    }
}

TEST(PropertyList, DecimalsBecomeIntegersOrReals)
{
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
    EXPECT_FALSE(serializePropertyList(Dictionary{{"missing", Value()}}, PropertyListFormat::Xml, &error));
    EXPECT_EQ(error.domain, PropertyListErrorDomain);
    EXPECT_EQ(error.code, PropertyListUnsupportedValue);
    EXPECT_FALSE(serializePropertyList(Date(1e12), PropertyListFormat::Binary, &error));

    for (std::string_view bad :
        {std::string_view(""), std::string_view("hello"), std::string_view("<plist><dict><key>a</key>"),
            std::string_view("bplist00garbage"), std::string_view("\0\0\0", 3)}) {
        EXPECT_FALSE(parsePropertyList(bad, &error)) << bad;
        EXPECT_EQ(error.code, PropertyListNotAPropertyList);
    }
}

// The binary form of `value` with the first `marker` character (one byte in
// ASCII text, one unit in UTF-16 text) made zero.
std::string withZeroFor(const Value& value, std::string_view marker)
{
    auto bytes = serializePropertyList(value, PropertyListFormat::Binary);
    std::string text(bytes->begin(), bytes->end());
    const size_t at = text.find(marker);
    EXPECT_NE(at, std::string::npos);
    text.replace(at, marker.size(), std::string(marker.size(), '\0'));
    return text;
}

// A key with a zero character inside would abort the process in libplist;
// here it makes the whole list damaged. Values with a zero character still
// read.
TEST(PropertyList, BinaryKeysWithAZeroCharacterAreRefused)
{
    const auto badinput = readFile(test_support::testDataPath("badinput/utf16-key-with-nul.bplist"));
    ASSERT_TRUE(badinput);
    const std::vector<std::string> damaged = {
        std::string(badinput->begin(), badinput->end()),
        withZeroFor(Array{1, Dictionary{{"inner", Dictionary{{"aZb", 2}}}}}, "Z"),
        withZeroFor(Dictionary{{"\u00e9Zb", 1}, {"c", 2}}, std::string_view("\0Z", 2)),
    };
    for (const std::string& bytes : damaged) {
        Error error;
        EXPECT_FALSE(parsePropertyList(bytes, &error));
        EXPECT_EQ(error.domain, PropertyListErrorDomain);
        EXPECT_EQ(error.code, PropertyListNotAPropertyList);
        EXPECT_NE(error.localizedDescription().find("zero character"), std::string::npos)
            << error.localizedDescription();
    }

    const std::string zeroInValue = withZeroFor(Dictionary{{"key", "aZb"}}, "Z");
    EXPECT_TRUE(parsePropertyList(zeroInValue));
}

TEST(PropertyList, FilesAreWrittenAtomicallyAndReadBack)
{
    TemporaryHome home;
    auto path = home.path() / "itemStatus.plist";
    Value value = Dictionary{{"coins", 2400}, {"date", Date(1000)}};
    ASSERT_TRUE(writePropertyList(path, value, PropertyListFormat::Xml));
    PropertyListFormat format;
    EXPECT_EQ(readPropertyList(path, nullptr, &format), value);
    EXPECT_EQ(format, PropertyListFormat::Xml);
    Error error;
    EXPECT_FALSE(readPropertyList(home.path() / "absent.plist", &error));
    EXPECT_EQ(error.code, ENOENT);
}

}
}
