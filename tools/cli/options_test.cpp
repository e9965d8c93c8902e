/*
 * Runs the command line reader over a table of three options and checks values, positional order,
 * error texts, help layout and the number parsers. parse() builds the table anew for each call,
 * with callbacks that store into the Parsed it returns, so cases share no state.
 */
#include "tools/cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

struct Parsed {
    ParseResult result;
    std::vector<std::string> positional;
    std::string error;
    std::string out;
    bool verbose = false;
    float scale = 0;
};

Parsed parse(std::vector<const char*> args)
{
    Parsed p;
    // The callbacks refer to the local p, so the table must not be used after this call.
    const Option options[] = {
        {"--out", "FILE", "where the result goes",
            [&](std::string_view v, std::string&) {
                p.out = v;
                return true;
            }},
        {"--verbose", "", "the engine's lines",
            [&](std::string_view, std::string&) {
                p.verbose = true;
                return true;
            }},
        {"--scale", "S", "a number from 1 to 4",
            [&](std::string_view v, std::string& error) {
                if (parseNumber(v, p.scale) && p.scale >= 1 && p.scale <= 4)
                    return true;
                error = "not a scale from 1 to 4: " + std::string(v);
                return false;
            }},
    };
    // Takes the place of the program name, which first = 1 skips.
    args.insert(args.begin(), "tool");
    p.result = parseCommandLine(int(args.size()), args.data(), 1, options, p.positional, p.error);
    return p;
}

TEST(ToolOptions, OptionsValuesAndPositionalArguments)
{
    // "--scale=2" carries its value in the same argument, "-12.5" is positional as a number, and
    // the second "--out" is positional because "--" came before it.
    const Parsed p = parse({"photo.jpg", "--out", "a.png", "--verbose", "-12.5", "--scale=2", "--", "--out"});
    ASSERT_EQ(p.result, ParseResult::ok) << p.error;
    EXPECT_EQ(p.out, "a.png");
    EXPECT_TRUE(p.verbose);
    EXPECT_EQ(p.scale, 2.0f);
    EXPECT_EQ(p.positional, (std::vector<std::string>{"photo.jpg", "-12.5", "--out"}));
    // Reading ends at "-h", so the unknown option after it is not reported.
    EXPECT_EQ(parse({"x", "-h", "--bogus"}).result, ParseResult::help);
}

TEST(ToolOptions, BadArgumentsAreRefusedWithTheirReason)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--out"}, "--out needs a value (FILE)"},
        {{"--verbose=yes"}, "--verbose takes no value"},
        {{"--scale", "9"}, "--scale: not a scale from 1 to 4: 9"},
        {{"--scale", "2x"}, "--scale: not a scale from 1 to 4: 2x"},
    };
    // "9" parses but breaks the range, "2x" does not parse at all; the callback gives both the
    // same reason.
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result, ParseResult::error) << c.error;
        EXPECT_EQ(p.error, c.error);
    }
}

TEST(ToolOptions, HelpListsEveryOptionInOneColumn)
{
    // The left parts are 10, 9 and 6 characters long with "--help", so 2, 3 and 6 spaces follow
    // them. apply may be null here because optionHelp does not call it.
    const Option options[] = {{"--out", "FILE", "where the result goes", nullptr}, {"--verbose", "", "more", nullptr}};
    EXPECT_EQ(optionHelp(options),
        "  --out FILE  where the result goes\n"
        "  --verbose   more\n"
        "  --help      this text\n");
}

TEST(ToolOptions, NumbersAreWholeArguments)
{
    struct Case {
        const char* text;
        bool number;
    } cases[] = {{"1.5", true}, {"-3", true}, {"1e3", true}, {"", false}, {"1.5x", false}, {"nan", false},
        {"inf", false}, {"x", false}};
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(parseNumber(c.text, value), c.number) << c.text;
    }
    long long integer = 0;
    EXPECT_TRUE(parseInteger("42", integer));
    EXPECT_EQ(integer, 42);
    EXPECT_FALSE(parseInteger("4.2", integer));
    // Past what a 64-bit long long holds (about 9.2e18), so from_chars reports a failure.
    EXPECT_FALSE(parseInteger("99999999999999999999", integer));
}

} // namespace
} // namespace cli
