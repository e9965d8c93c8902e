/*
 * Checks exact decimals, insertion-ordered dictionaries and the Value that can hold either,
 * through their public functions. Table-driven cases print the failing input, so a wrong row can
 * be told from the others. The dictionary cases build equal contents in opposite orders, because
 * equality ignores the order while iteration shows it. Reading a value as the wrong type aborts
 * the process by default, so the case for that switches to capturing failures first.
 */
#include "os/core/Value.h"

#include "os/core/assertion.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace os {
namespace {

TEST(Decimal, ParsesTextExactly)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // The expected text is the plain form: no exponent, plus sign, leading zeros or trailing
    // fraction zeros, and no negative zero. The 23-digit number exceeds int64_t and the precision
    // of a double, so it passes only if the digits themselves are kept.
    const Case cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"12.50", "12.5"},
        {"-0.001", "-0.001"},
        {"1e3", "1000"},
        {"1.5E-3", "0.0015"},
        {"+7", "7"},
        {".5", "0.5"},
        {"5.", "5"},
        {"000120", "120"},
        {"12345678901234567890123", "12345678901234567890123"},
        {"0.1", "0.1"},
        {"-25e-1", "-2.5"},
    };
    for (auto& c : cases) {
        auto decimal = Decimal::parse(c.text);
        // Leaves the test on a rejected text, since the next line dereferences the result.
        ASSERT_TRUE(decimal) << c.text;
        EXPECT_EQ(decimal->toString(), c.expected) << c.text;
    }
}

TEST(Decimal, RejectsMalformedAndHugeNumbers)
{
    // The whole text has to be a number: a blank at either end is rejected here, while Value's
    // conversions read " 42abc" as 42. The exponent is bounded too: 1e399 parses and 1e401 does
    // not.
    for (const char* text : {"", "-", ".", "1e", "1e+", "abc", "1.2.3", "1 ", " 1", "0x10", "1e999999999", "1e401"})
        EXPECT_FALSE(Decimal::parse(text)) << text;
    EXPECT_TRUE(Decimal::parse("1e399"));
}

TEST(Decimal, ConvertsToIntegerAndDouble)
{
    // The fraction is cut off towards zero; rounding down would give -13 here.
    EXPECT_EQ(Decimal::parse("-12.9")->toInteger(), -12);
    EXPECT_EQ(Decimal::parse("12.9")->toInteger(), 12);
    EXPECT_EQ(Decimal::parse("0.9")->toInteger(), 0);
    EXPECT_EQ(Decimal::parse("9223372036854775807")->toInteger(), std::numeric_limits<int64_t>::max());
    // One above the largest int64_t: the conversion clamps to the limit and does not wrap round to
    // a negative number.
    EXPECT_EQ(Decimal::parse("9223372036854775808")->toInteger(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Decimal::parse("-9223372036854775808")->toInteger(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Decimal::parse("-1e30")->toInteger(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Decimal::parse("0.1")->toDouble(), 0.1);
    EXPECT_EQ(Decimal::parse("-2.5e-3")->toDouble(), -0.0025);
    // A decimal can be larger than any finite double (about 1.8e308), and then converts to
    // infinity.
    EXPECT_EQ(Decimal::parse("1e399")->toDouble(), std::numeric_limits<double>::infinity());
    // The double nearest to 0.1 is not exactly 0.1; the decimal takes the short text and not the
    // long binary expansion.
    EXPECT_EQ(Decimal::fromDouble(0.1)->toString(), "0.1");
    EXPECT_EQ(Decimal::fromInteger(-42).toString(), "-42");
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()));
}

TEST(Decimal, OrdersByValue)
{
    // Dereferences without a check, so pass only texts that parse.
    auto d = [](const char* text) { return *Decimal::parse(text); };
    EXPECT_LT(d("-2"), d("-1.5"));
    EXPECT_LT(d("-1.5"), d("0"));
    // These pairs catch an ordering that compares digits without their scale: 9 is above 1 in 0.09
    // and 0.1, and "99" sorts after "100" as text.
    EXPECT_LT(d("0.09"), d("0.1"));
    EXPECT_LT(d("99"), d("100"));
    EXPECT_EQ(d("1.50"), d("1.5"));
    EXPECT_GT(d("1.05"), d("1.0499999"));
}

TEST(Value, KeepsEachTypeAndComparesNumbersByValue)
{
    EXPECT_TRUE(Value().isNull());
    EXPECT_TRUE(Value(true).isBoolean());
    EXPECT_EQ(Value(42).asInteger(), 42);
    // Integer types other than bool go through the constructor template and are stored as int64_t.
    EXPECT_EQ(Value(uint8_t(7)).type(), Value::Type::Integer);
    EXPECT_EQ(Value(2.5).asReal(), 2.5);
    EXPECT_EQ(Value("text").asString(), "text");
    EXPECT_EQ(Value(Bytes{1, 2}).asData(), (Bytes{1, 2}));
    EXPECT_EQ(Value(Date(5)).asDate(), Date(5));

    EXPECT_EQ(Value(1), Value(1.0));
    // 12.5 has an exact binary form, so the decimal and the double are truly equal.
    EXPECT_EQ(Value(*Decimal::parse("12.50")), Value(12.5));
    EXPECT_EQ(Value(*Decimal::parse("120")), Value(120));
    // true converts to 1 but does not equal it: only numbers compare across types.
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_NE(Value(), Value(0));
}

TEST(Value, DictionaryKeepsInsertionOrderAndComparesWithoutIt)
{
    Dictionary a;
    a.set("zeta", 1);
    a.set("alpha", 2);
    a.set("zeta", 3); // replaced in place
    std::vector<std::string> keys;
    for (auto& [key, value] : a)
        keys.push_back(key);
    // Setting "zeta" again changed its value but did not move it behind "alpha".
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha"}));
    EXPECT_EQ(a.get("zeta")->asInteger(), 3);

    Dictionary b{{"alpha", 2}, {"zeta", 3}};
    EXPECT_EQ(Value(a), Value(b));
    b.set("alpha", Array{1});
    EXPECT_NE(Value(a), Value(b));
    EXPECT_TRUE(b.remove("alpha"));
    EXPECT_FALSE(b.remove("alpha"));
    EXPECT_EQ(b.size(), 1u);
}

// Past the few keys searched from end to end, lookups go through the hash
// index: every key is still found, replaced in place, removed and compared
// whatever the order it was set in.
TEST(Value, LargeDictionariesFindReplaceAndRemoveEveryKey)
{
    const int count = 1000;
    Dictionary forward;
    Dictionary backward;
    for (int i = 0; i < count; ++i) {
        forward.set("key" + std::to_string(i), i);
        // Counts down while the other counts up: at i = 0 forward gets key0 and backward gets
        // key999.
        backward.set("key" + std::to_string(count - 1 - i), count - 1 - i);
    }
    EXPECT_EQ(forward.size(), size_t(count));
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward.begin()->first, "key0");
    EXPECT_EQ(backward.begin()->first, "key999");

    forward.set("key500", "replaced");
    EXPECT_EQ(forward.size(), size_t(count));
    // The replaced entry is still at position 500, so replacing neither appended nor reordered.
    EXPECT_EQ((forward.begin() + 500)->second, Value("replaced"));
    EXPECT_NE(forward, backward);

    Dictionary copy = forward;
    for (int i = 0; i < count; i += 2)
        EXPECT_TRUE(copy.remove("key" + std::to_string(i))) << i;
    EXPECT_FALSE(copy.remove("key0"));
    // The loop removed the 500 even keys, which leaves the odd ones in their old order with key1
    // first.
    ASSERT_EQ(copy.size(), size_t(count / 2));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(copy.contains("key" + std::to_string(i)), i % 2 == 1) << i;
    EXPECT_EQ(copy.begin()->first, "key1");
    EXPECT_EQ(forward.size(), size_t(count)) << "the copy is a copy";

    // Down to a few keys and up again.
    for (int i = 1; i < count - 4; i += 2)
        copy.remove("key" + std::to_string(i));
    // The loop stops below 996, so key997 and key999 are left. Adding 40 keys then makes the
    // dictionary grow again from a small size.
    ASSERT_EQ(copy.size(), 2u);
    for (int i = 0; i < 40; ++i)
        copy.set("again" + std::to_string(i), i);
    EXPECT_EQ(copy.get("again39")->asInteger(), 39);
    EXPECT_EQ(copy.get("key997")->asInteger(), 997);
    // Removed with the even keys; growing again must not bring it back.
    EXPECT_EQ(copy.get("key998"), nullptr);
}

// A dictionary of 300,000 long keys that share their first 56 bytes, built
// in two orders and compared: with lookups that look through the keys one by
// one this takes hours (about 10^11 comparisons of 64 bytes); with the index,
// a few hundred milliseconds.
TEST(Value, BuildingAndComparingHugeDictionariesIsLinear)
{
    const int count = 300000;
    const std::string prefix(56, 'k');
    auto key = [&](int i) {
        char digits[16];
        // Padding to eight digits makes each key 56 + 8 = 64 bytes long, with the difference only
        // in the tail, so comparing two keys has to read past the shared prefix.
        std::snprintf(digits, sizeof digits, "%08d", i);
        return prefix + digits;
    };
    Dictionary forward;
    Dictionary backward;
    for (int i = 0; i < count; ++i) {
        forward.set(key(i), i);
        backward.set(key(count - 1 - i), count - 1 - i);
    }
    EXPECT_EQ(forward.size(), size_t(count));
    EXPECT_TRUE(forward == backward);
    // Changes one value among 300,000, from 150000 to -1, which is enough to make the two unequal.
    backward.set(key(count / 2), -1);
    EXPECT_FALSE(forward == backward);
}

TEST(Value, LookupsNeverFail)
{
    Value v = Dictionary{{"list", Array{"a", "b"}}};
    EXPECT_EQ(v.get("list")->at(1)->asString(), "b");
    EXPECT_EQ(v.get("missing"), nullptr);
    // The list has two elements, so index 2 is the first one past the end.
    EXPECT_EQ(v.get("list")->at(2), nullptr);
    EXPECT_EQ(Value(3).get("list"), nullptr);
    EXPECT_EQ(Value("x").at(0), nullptr);
}

TEST(Value, TolerantConversions)
{
    struct Case {
        Value value;
        int64_t integer;
        double real;
        bool boolean;
    };
    // Numbers are cut towards zero, so -3.75 gives -3. "YES" is true as a boolean although it has
    // no leading number and converts to 0.
    const Case cases[] = {
        {true, 1, 1.0, true},
        {0, 0, 0.0, false},
        {-3.75, -3, -3.75, true},
        {*Decimal::parse("2.5"), 2, 2.5, true},
        {" 42abc", 42, 42.0, true},
        {"-1.5e2", -150, -150.0, true},
        {"YES", 0, 0.0, true},
        {"no", 0, 0.0, false},
        {"0", 0, 0.0, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.value.toInteger(), c.integer) << c.value.description();
        EXPECT_EQ(c.value.toReal(), c.real) << c.value.description();
        EXPECT_EQ(c.value.toBool(), c.boolean) << c.value.description();
    }
    // The table runs with the default fallbacks, where a fallback looks the same as a converted 0
    // or false. Passing 7 and true here shows that the fallback itself comes back.
    EXPECT_EQ(Value(Array{}).toInteger(7), 7);
    EXPECT_EQ(Value().toBool(true), true);
}

TEST(Value, WrongTypeAccessIsAnAssertionThatCanContinue)
{
    // Must come before the wrong accesses, which would otherwise abort the test program.
    AssertionCapture capture;
    Value number = 5;
    EXPECT_EQ(number.asString(), "");
    EXPECT_TRUE(number.asDictionary().isEmpty());
    ASSERT_EQ(capture.failures().size(), 2u);
    // This is the source text of the asserted condition, as the macro turns it into a string, so
    // rewording that condition changes the expected value.
    EXPECT_EQ(capture.failures()[0].expression, "stored");
}

TEST(Value, DescriptionForLogLines)
{
    Value v = Dictionary{{"name", "x"}, {"n", Array{1, 2.5, true, Value()}}, {"d", Bytes{0xde, 0xad, 0xbe, 0xef, 1}}};
    // Inside containers strings are quoted, true prints as 1, and data is written in hex with a
    // space after four bytes. A string on its own, as below, has no quotes.
    EXPECT_EQ(v.description(), R"({"name": "x", "n": [1, 2.5, 1, <null>], "d": <deadbeef 01>})");
    EXPECT_EQ(Value("plain").description(), "plain");
    EXPECT_EQ(Value(Date(0)).description(), "2001-01-01 00:00:00 +0000");
}

}
}
