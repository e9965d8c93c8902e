/*
 * Checks the JSON parser, the facade over parser and writer, and the one-call conversions that
 * log. Tables of input and expected result cover accepted and refused texts, and refusals are
 * compared by their whole error trace, so a changed message, code or order fails. Further tests
 * pin the nesting limit, the error chain, the handling of repeated keys and what carries over when
 * a parser or facade is reused. Small helpers keep the expected traces, numbers and deeply nested
 * texts short.
 */
#include "clients/social/PvJSON.h"

#include "os/core/log.h"

#include <gtest/gtest.h>

namespace {

using Trace = std::vector<std::pair<int64_t, std::string>>;

// Keeps only the code and text of each error, so traces compare with short literals; the domain
// and the underlying chain are checked in separate tests.
Trace traceOf(const PvJsonBase& json)
{
    Trace trace;
    for (const os::Error& error : json.errorTrace())
        trace.emplace_back(error.code, error.localizedDescription());
    return trace;
}

os::Value number(std::string_view text)
{
    // The text must be a valid number, since the optional is dereferenced directly.
    return *os::Decimal::parse(text);
}

// nested(2, "[", "]") gives "[[]]".
std::string nested(int depth, std::string_view open, std::string_view close)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// The first rows fix the lenient side: "[1-2]" holds two numbers because the minus ends the first,
// and "[truefalse]" two booleans because nothing checks the byte after a literal. Later rows cover
// exact decimals, a surrogate pair, and an escaped zero byte, which is accepted where a raw one is
// not.
TEST(PvJsonParser, ParsesFragments)
{
    struct Case {
        std::string text;
        os::Value expected;
    };
    const Case cases[] = {
        {"[1 2]", os::Array{number("1"), number("2")}},
        {"[truefalse]", os::Array{true, false}},
        {"[1-2]", os::Array{number("1"), number("-2")}},
        {"{\"a\":1 \"b\":2}", os::Dictionary{{"a", number("1")}, {"b", number("2")}}},
        {"{\"a\":1,\"a\":2}", os::Dictionary{{"a", number("2")}}},
        {" [ null , \"x\" ] \n \n", os::Array{nullptr, "x"}},
        {"0", number("0")},
        {"-0", number("0")},
        {"1.5E-3", number("0.0015")},
        {"123", number("123")},
        {"12345678901234567890.000000000000000000001", number("12345678901234567890.000000000000000000001")},
        {"true", true},
        {"\"\\u00e9\"", "\xc3\xa9"},
        {"\"\\ud834\\udd1e\"", "\xf0\x9d\x84\x9e"},
        {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "a\"b\\c/d\b\f\n\r\t"},
        {"\"\\u0000\"", std::string(1, '\0')},
        {"\"caf\xc3\xa9 \xe6\x97\xa5\"", "caf\xc3\xa9 \xe6\x97\xa5"},
        {"{}", os::Dictionary{}},
        {"[]", os::Array{}},
    };
    for (const Case& c : cases) {
        PvJsonParser parser;
        std::optional<os::Value> value = parser.fragmentWithString(c.text);
        // ASSERT ends the test on failure, because the next line dereferences the value.
        ASSERT_TRUE(value) << c.text << " " << PvJsonBase::traceDescription(parser.errorTrace());
        EXPECT_EQ(*value, c.expected) << c.text << " gave " << value->description();
        EXPECT_TRUE(parser.errorTrace().empty());
    }
}

// Neither number would survive a double: 0.1 has no exact binary form, and the other has more
// digits than a double can hold.
TEST(PvJsonParser, NumbersStayExactDecimals)
{
    PvJsonParser parser;
    std::optional<os::Value> value = parser.objectWithString("[0.1, 100000000000000000000000000001]");
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->at(0)->isDecimal());
    EXPECT_EQ(value->at(0)->asDecimal().toString(), "0.1");
    EXPECT_EQ(value->at(1)->asDecimal().toString(), "100000000000000000000000000001");
}

// Each row gives the complete trace, innermost error first. "[tru]" yields the literal's error and
// then the array's, whereas "1." has a single one because no container surrounds it.
TEST(PvJsonParser, FailuresGiveTheirErrorTrace)
{
    struct Case {
        std::string text;
        Trace trace;
    };
    // The explicit length 5 in the row with the raw zero byte keeps the std::string from ending at
    // that byte.
    const Case cases[] = {
        {"[1,]", {{9, "Trailing comma disallowed in array"}}},
        {"{\"a\":1,}", {{9, "Trailing comma disallowed in object"}}},
        {"[,1]", {{3, "Unrecognised leading character"}, {3, "Expected value while parsing array"}}},
        {"01", {{2, "Leading 0 disallowed in number"}}},
        {"-01", {{2, "Leading 0 disallowed in number"}}},
        {"-", {{2, "No digits after initial minus"}}},
        {"1.", {{2, "No digits after decimal point"}}},
        {"1e", {{2, "No digits after exponent"}}},
        {"1e+", {{2, "No digits after exponent"}}},
        {"+1", {{2, "Leading + disallowed in number"}}},
        {"1e999", {{2, "Failed creating decimal instance"}}},
        {"\"\\udd1e\"", {{6, "Invalid high character in surrogate pair"}, {6, "Broken unicode character"}}},
        // the last low surrogate, alone: the edge of the refused range
        {"\"\\udfff\"", {{6, "Invalid high character in surrogate pair"}, {6, "Broken unicode character"}}},
        {"\"\\ud834x\"", {{6, "Missing low character in surrogate pair"}, {6, "Broken unicode character"}}},
        {"\"\\ud834\\u00e9\"", {{6, "Invalid low surrogate char"}, {6, "Broken unicode character"}}},
        {"\"\\u12G4\"", {{6, "Missing hex digit in quad"}, {6, "Missing hex quad"}, {6, "Broken unicode character"}}},
        {"\"\\u12", {{6, "Missing hex digit in quad"}, {6, "Missing hex quad"}, {6, "Broken unicode character"}}},
        {"\"abc", {{11, "Unexpected EOF while parsing string"}}},
        {"\"a\tb\"", {{5, "Unescaped control character '0x9'"}}},
        {std::string("\"a\0b\"", 5), {{5, "Unescaped control character '0x0'"}}},
        {"\"\\q\"", {{8, "Illegal escape sequence '0x71'"}}},
        {"\"\\", {{8, "Illegal escape sequence '0x0'"}}},
        {"[] x", {{10, "Garbage after JSON"}}},
        {"", {{11, "Unexpected end of string"}}},
        {"[1", {{11, "End of input while parsing array"}}},
        {"{\"a\":1", {{11, "End of input while parsing object"}}},
        {"[tru]", {{3, "Expected 'true'"}, {3, "Expected value while parsing array"}}},
        {"fals", {{3, "Expected 'false'"}}},
        {"nul", {{3, "Expected 'null'"}}},
        {"True", {{3, "Unrecognised leading character"}}},
        {"{1:2}", {{3, "Object key string expected"}}},
        {"{\"a\\q\":2}", {{8, "Illegal escape sequence '0x71'"}, {3, "Object key string expected"}}},
        {"{\"a\" 2}", {{3, "Expected ':' separating key and value"}}},
        {"{\"k\":[x]}",
            {{3, "Unrecognised leading character"}, {3, "Expected value while parsing array"},
                {3, "Object value expected for key: k"}}},
    };
    for (const Case& c : cases) {
        PvJsonParser parser;
        EXPECT_FALSE(parser.fragmentWithString(c.text)) << c.text;
        EXPECT_EQ(traceOf(parser), c.trace) << c.text.substr(0, 40);
    }
}

TEST(PvJsonParser, NestingLimit)
{
    // One parser serves all the steps, so the test also shows that a run that failed deep inside
    // does not shift the depth count of the next.
    PvJsonParser parser;
    EXPECT_TRUE(parser.objectWithString(nested(512, "[", "]")));
    // At the 513th bracket the parser refuses to enter; the 512 arrays around it then add one
    // error each, 513 in all.
    EXPECT_FALSE(parser.objectWithString(nested(513, "[", "]")));
    // The innermost failure first, then one error for each enclosing array.
    ASSERT_EQ(parser.errorTrace().size(), 513u);
    EXPECT_EQ(parser.errorTrace().front().code, PvJsonErrorNestedTooDeep);
    EXPECT_EQ(parser.errorTrace().front().localizedDescription(), "Nested too deep");
    EXPECT_EQ(parser.errorTrace().back().localizedDescription(), "Expected value while parsing array");
    // Arrays and objects count together.
    auto mixed = [](int arrays, int objects) {
        // mixed(1, 1) gives "[{"k":1}]".
        std::string text(static_cast<size_t>(arrays), '[');
        for (int i = 0; i < objects; ++i)
            text += "{\"k\":";
        text += "1";
        text += std::string(static_cast<size_t>(objects), '}') + std::string(static_cast<size_t>(arrays), ']');
        return text;
    };
    // 256 + 256 reaches the default limit of 512 exactly; one object more passes it.
    EXPECT_TRUE(parser.objectWithString(mixed(256, 256)));
    EXPECT_FALSE(parser.objectWithString(mixed(256, 257)));
    EXPECT_EQ(parser.errorTrace().front().code, PvJsonErrorNestedTooDeep);

    // The outermost array is level 1 and scalars do not count, so "[[1]]" just fits.
    parser.setMaxDepth(2);
    EXPECT_TRUE(parser.objectWithString("[[1]]"));
    EXPECT_FALSE(parser.objectWithString("[[[1]]]"));

    // No limit of the caller's still stops short of what would overflow the
    // stack when the result is freed.
    parser.setMaxDepth(0);
    // 1024 is SafetyDepthLimit, which still holds when the caller's limit is 0.
    EXPECT_TRUE(parser.objectWithString(nested(1024, "[", "]")));
    // The opener is 5 characters long, so offset 1024 * 5 lies right behind the last colon; the
    // inserted 1 gives the innermost member its value.
    EXPECT_TRUE(parser.objectWithString(nested(1024, "{\"k\":", "}").replace(1024 * 5, 0, "1")));
    EXPECT_FALSE(parser.objectWithString(nested(1025, "[", "]")));
    // The parser gives up at level 1025, so its recursion does not grow with the length of the
    // input.
    EXPECT_FALSE(parser.objectWithString(nested(100000, "[", "]")));
    EXPECT_EQ(parser.errorTrace().front().localizedDescription(), "Nested too deep");
}

// Reads the same text twice with one parser: objectWithString refuses the scalar with code 4, then
// the fragment call accepts it. Even null counts as a value, so the optional is set.
TEST(PvJsonParser, ObjectWantsArrayOrObject)
{
    for (std::string_view text : {"1", "\"s\"", "true", "null"}) {
        PvJsonParser parser;
        os::Error error;
        EXPECT_FALSE(parser.objectWithString(text, &error)) << text;
        EXPECT_EQ(traceOf(parser), (Trace{{4, "Valid fragment, but not JSON"}}));
        EXPECT_EQ(error.domain, PvJsonErrorDomain);
        EXPECT_EQ(error.code, 4);
        EXPECT_TRUE(parser.fragmentWithString(text)) << text;
    }
}

// Absent text has code 12, while an empty string is a text that ends too early and has code 11.
TEST(PvJsonParser, NoInput)
{
    PvJsonParser parser;
    EXPECT_FALSE(parser.fragmentWithString(std::nullopt));
    EXPECT_EQ(traceOf(parser), (Trace{{12, "Input was 'nil'"}}));
}

TEST(PvJsonParser, TraceChainsEachErrorToTheOneBefore)
{
    PvJsonParser parser;
    os::Error last;
    // The lone low surrogate is reported by the escape, then by the string, then by the array,
    // which gives three linked errors.
    ASSERT_FALSE(parser.objectWithString("[\"\\udd1e\"]", &last));
    ASSERT_EQ(parser.errorTrace().size(), 3u);
    EXPECT_EQ(last, parser.errorTrace().back());
    EXPECT_EQ(last.localizedDescription(), "Expected value while parsing array");
    ASSERT_TRUE(last.underlying);
    EXPECT_EQ(last.underlying->localizedDescription(), "Broken unicode character");
    ASSERT_TRUE(last.underlying->underlying);
    EXPECT_EQ(last.underlying->underlying->localizedDescription(), "Invalid high character in surrogate pair");
    // The first error has nothing before it, so the chain ends here.
    EXPECT_FALSE(last.underlying->underlying->underlying);

    // The next run starts with a clean trace.
    EXPECT_TRUE(parser.objectWithString("[]"));
    EXPECT_TRUE(parser.errorTrace().empty());
}

TEST(PvJsonParser, ObjectWithVeryManyMembersKeepsOrderAndLastValue)
{
    std::string text = "{";
    for (int i = 0; i < 20000; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The loop leaves a comma after its last member, so the two repeated keys can follow directly.
    text += "\"k5\":\"again\",\"k40\":\"again\"}";
    PvJsonParser parser;
    std::optional<os::Value> value = parser.objectWithString(text);
    ASSERT_TRUE(value);
    const os::Dictionary& dictionary = value->asDictionary();
    EXPECT_EQ(dictionary.size(), 20000u);
    EXPECT_EQ(*dictionary.get("k5"), "again");
    EXPECT_EQ(*dictionary.get("k40"), "again");
    EXPECT_EQ(*dictionary.get("k19999"), number("19999"));
    // Keys start at k0, so k40 belongs at index 40; a repeated key that moved to the end would
    // fail here.
    EXPECT_EQ((dictionary.begin() + 40)->first, "k40");
}

TEST(PvJSON, FacadeCopiesTraceAndFillsErrorSlot)
{
    PvJSON json;
    os::Error error;
    EXPECT_FALSE(json.objectWithString("[1,]", &error));
    EXPECT_EQ(error.code, 9);
    EXPECT_EQ(traceOf(json), (Trace{{9, "Trailing comma disallowed in array"}}));

    // Success leaves the facade's trace as it was.
    EXPECT_TRUE(json.fragmentWithString("3"));
    // The one error is still that of "[1,]".
    EXPECT_EQ(json.errorTrace().size(), 1u);
    EXPECT_FALSE(json.objectWithString("3"));
    EXPECT_EQ(traceOf(json), (Trace{{4, "Valid fragment, but not JSON"}}));

    // The limit must reach both parts, so parsing and writing are each tried with one level too
    // many.
    json.setMaxDepth(1);
    EXPECT_EQ(json.maxDepth(), 1u);
    EXPECT_FALSE(json.objectWithString("[[]]"));
    // An array holding an empty array (os::Array{os::Array{}} is a copy of
    // the empty array to some compilers).
    EXPECT_FALSE(json.stringWithObject(os::Array{os::Value(os::Array{})}));
    // A single error shows that this is the writer's trace: the parser's trace for "[[]]" also
    // holds the error of the outer array.
    EXPECT_EQ(traceOf(json), (Trace{{7, "Nested too deep"}}));
}

// Each failing call writes one line under its own operation name, in call order; the successful
// calls before them must leave the log empty.
TEST(PvJSON, OneCallConversionsLogTheirFailure)
{
    os::LogCapture log;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(JSONValue("{\"a\":[1]}"), (os::Value(os::Dictionary{{"a", os::Array{number("1")}}})));
    EXPECT_EQ(JSONFragmentValue("\"x\""), os::Value("x"));
    EXPECT_TRUE(log.lines().empty());

    EXPECT_FALSE(JSONValue("[1,]"));
    EXPECT_FALSE(JSONFragmentValue("-"));
    // A string is refused as a top-level value with code 4, while bytes have no JSON form even as
    // a fragment and give code 1.
    EXPECT_FALSE(JSONRepresentation("plain"));
    EXPECT_FALSE(JSONFragment(os::Bytes{1}));
    EXPECT_EQ(log.lines(),
        (std::vector<std::string>{
            "-JSONValue failed. Error trace is: (Error Domain=org.vesperine.json Code=9 \"Trailing comma "
            "disallowed in array\")",
            "-JSONFragmentValue failed. Error trace is: (Error Domain=org.vesperine.json Code=2 \"No digits after "
            "initial minus\")",
            "-JSONRepresentation failed. Error trace is: (Error Domain=org.vesperine.json Code=4 \"Not valid type "
            "for JSON\")",
            "-JSONFragment failed. Error trace is: (Error Domain=org.vesperine.json Code=1 \"JSON serialisation "
            "not supported for Data\")",
        }));
}

}
