/*
 * Checks the JSON writer by exact text, by the full error trace of failed writes, at the nesting
 * limit and by parsing its output back. Table-driven cases use a new writer each, so no settings
 * or errors carry over between them.
 */
#include "clients/social/PvJSON.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Renders the trace as "code message" strings in order, so one comparison catches a wrong code,
// text or order as well as a missing or extra error.
std::vector<std::string> messagesOf(const PvJsonBase& json)
{
    std::vector<std::string> messages;
    for (const os::Error& error : json.errorTrace())
        messages.push_back(std::to_string(error.code) + " " + error.localizedDescription());
    return messages;
}

TEST(PvJsonWriter, HumanReadableSortedText)
{
    PvJsonWriter writer;
    writer.setHumanReadable(true);
    writer.setSortKeys(true);
    // The keys are given as b, then a, so the expected text can come about only if sorting works.
    os::Value value = os::Dictionary{{"b", os::Array{1, 2}}, {"a", true}};
    EXPECT_EQ(writer.stringWithObject(value), "{\n  \"a\" : true,\n  \"b\" : [\n    1,\n    2\n  ]\n}");

    // Empty containers stay on their line; unsorted keep the dictionary's order.
    writer.setSortKeys(false);
    EXPECT_EQ(writer.stringWithObject(os::Dictionary{{"z", os::Array{}}, {"y", os::Dictionary{}}}),
        "{\n  \"z\" : [],\n  \"y\" : {}\n}");
}

TEST(PvJsonWriter, CompactValues)
{
    struct Case {
        os::Value value;
        std::string text;
    };
    // The NUL case passes its length, as a plain literal would end at the NUL. The smallest
    // integer is written as a subtraction because 9223372036854775808 does not fit a signed 64-bit
    // literal. The decimals show that trailing zeros are dropped and exponents written out.
    const Case cases[] = {
        {os::Dictionary{{"b", 1}, {"a", os::Array{nullptr, false}}}, "{\"b\":1,\"a\":[null,false]}"},
        {"\x01", "\"\\u0001\""},
        {"a/b", "\"a/b\""},
        {"q\"b\\\b\f\n\r\t\x1f", "\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u001f\""},
        {std::string("\0", 1), "\"\\u0000\""},
        {"caf\xc3\xa9 \xf0\x9d\x84\x9e", "\"caf\xc3\xa9 \xf0\x9d\x84\x9e\""},
        {*os::Decimal::parse("-12.50"), "-12.5"},
        {*os::Decimal::parse("1e30"), "1000000000000000000000000000000"},
        {int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
        {0.1, "0.1"},
        {true, "true"},
        {nullptr, "null"},
    };
    for (const Case& c : cases) {
        PvJsonWriter writer;
        EXPECT_EQ(writer.stringWithFragment(c.value), c.text) << c.value.description();
    }
}

TEST(PvJsonWriter, Failures)
{
    struct Case {
        os::Value value;
        // Chooses the call: bare data must go through stringWithFragment, since stringWithObject
        // would stop at code 4 before reaching the type error.
        bool fragment;
        std::vector<std::string> messages;
    };
    // The nested dictionary fixes the order of the trace: the refused data first, then its key
    // "in", then the enclosing key "k".
    const Case cases[] = {
        {"plain", false, {"4 Not valid type for JSON"}},
        {3, false, {"4 Not valid type for JSON"}},
        {os::Bytes{1, 2}, true, {"1 JSON serialisation not supported for Data"}},
        {os::Array{os::Date(0)}, false, {"1 JSON serialisation not supported for Date"}},
        {os::Array{std::nan("")}, false, {"1 JSON serialisation not supported for Real"}},
        {os::Dictionary{{"k", os::Dictionary{{"in", os::Bytes{}}}}}, false,
            {"1 JSON serialisation not supported for Data", "1 Unsupported value for key in in object",
                "1 Unsupported value for key k in object"}},
    };
    for (const Case& c : cases) {
        PvJsonWriter writer;
        EXPECT_FALSE(c.fragment ? writer.stringWithFragment(c.value) : writer.stringWithObject(c.value))
            << c.value.description();
        EXPECT_EQ(messagesOf(writer), c.messages) << c.value.description();
    }
    PvJsonWriter writer;
    EXPECT_EQ(writer.stringWithFragment("plain"), "\"plain\"");
}

TEST(PvJsonWriter, NestingLimitAsParser)
{
    // Starts from one empty array and wraps it depth - 1 times, so nested(3) is [[[]]].
    auto nested = [](int depth) {
        os::Value value = os::Array{};
        for (int i = 1; i < depth; ++i)
            value = os::Array{std::move(value)};
        return value;
    };
    PvJsonWriter writer;
    std::optional<std::string> text = writer.stringWithObject(nested(512));
    ASSERT_TRUE(text);
    // Compact text has two brackets per level: 512 * 2 = 1024.
    EXPECT_EQ(text->size(), 1024u);
    os::Error error;
    EXPECT_FALSE(writer.stringWithObject(nested(513), &error));
    EXPECT_EQ(error.code, PvJsonErrorNestedTooDeep);
    // Arrays add no error when an element fails, so the 512 levels around the refused one leave a
    // single entry.
    EXPECT_EQ(messagesOf(writer), (std::vector<std::string>{"7 Nested too deep"}));
}

TEST(PvJsonWriter, RoundTripsThroughParser)
{
    PvJSON json;
    const char* text =
        "{\"data\":[{\"id\":\"1017\",\"name\":\"Holiday \\u00e9t\\u00e9\",\"count\":12,\"cover\":null,"
        "\"ratio\":-0.25,\"tags\":[\"a\\nb\",\"\\\"q\\\"\"],\"public\":true}],\"paging\":{\"next\":\"x/y?z=1\"}}";
    std::optional<os::Value> value = json.objectWithString(text);
    ASSERT_TRUE(value);
    std::optional<std::string> written = json.stringWithObject(*value);
    ASSERT_TRUE(written);
    EXPECT_EQ(json.objectWithString(*written), value);
    json.setHumanReadable(true);
    json.setSortKeys(true);
    written = json.stringWithObject(*value);
    ASSERT_TRUE(written);
    EXPECT_EQ(json.objectWithString(*written), value);
}

}
