/*
 * Checks that reading fails with the shared parser's codes and messages but with the ad domain on
 * every error of the chain, and that writing turns dates and data into strings. Failing texts run
 * from a table, each with a new reader; texts that must be accepted follow, among them the deepest
 * nesting allowed.
 */
#include "clients/ads/Adk_PvJSON.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(Adk_PvJSON, ReadsWithTheSharedGrammarInTheAdDomain)
{
    struct Case {
        std::string text;
        int64_t code;
        std::string message;
        int64_t rootCode; // code of the error the chain of underlying errors ends in; 0: no chain
    };
    // A bare "[" fails directly with code 11, but with blanks after it the same cause lies beneath
    // a code 3. The 513 brackets are one level past the limit, and that error (code 7) ends the
    // chain.
    const Case cases[] = {
        {"[1,]", 9, "Trailing comma disallowed in array", 0},
        {"[", 11, "End of input while parsing array", 0},
        {"[   ", 3, "Expected value while parsing array", 11},
        {"01", 2, "Leading 0 disallowed in number", 0},
        {"7", 4, "Valid fragment, but not JSON", 0},
        {std::string(513, '[') + std::string(513, ']'), 3, "Expected value while parsing array", 7},
    };
    for (const Case& c : cases) {
        Adk_PvJSON json;
        os::Error error;
        EXPECT_FALSE(json.objectWithString(c.text, &error)) << c.text;
        EXPECT_EQ(error.domain, Adk_PvJSON::ErrorDomain);
        EXPECT_EQ(error.code, c.code) << c.text;
        EXPECT_EQ(error.localizedDescription(), c.message) << c.text;
        if (c.rootCode == 0) {
            EXPECT_FALSE(error.underlying) << c.text;
            continue;
        }
        const os::Error* root = &error;
        // Follows the chain to its innermost error, checking the domain of each link on the way.
        for (; root->underlying; root = root->underlying.get())
            EXPECT_EQ(root->underlying->domain, Adk_PvJSON::ErrorDomain);
        EXPECT_EQ(root->code, c.rootCode) << c.text;
    }

    Adk_PvJSON json;
    // A missing comma between elements is accepted, unlike the trailing one in the table.
    EXPECT_EQ(json.objectWithString("[1 2]"), (os::Value(os::Array{1, 2})));
    // Exactly 512 levels still pass, so the limit itself is allowed.
    EXPECT_TRUE(json.objectWithString(std::string(512, '[') + std::string(512, ']')));
    EXPECT_EQ(json.fragmentWithString("7"), os::Value(7));
}

TEST(Adk_PvJSON, WritesDatesAndDataAsTheirTextForm)
{
    Adk_PvJSON json;
    // Date zero is the start of 2001 in UTC. Data is written as hex in groups of four bytes, so
    // five bytes make two groups.
    os::Dictionary map{{"when", os::Date(0)}, {"bytes", os::Bytes{1, 2, 3, 4, 5}}};
    EXPECT_EQ(json.stringWithObject(map), R"({"when":"2001-01-01 00:00:00 +0000","bytes":"<01020304 05>"})");

    os::Error error;
    EXPECT_FALSE(json.stringWithObject(os::Array{std::nan("")}, &error));
    EXPECT_EQ(error.domain, Adk_PvJSON::ErrorDomain);
    EXPECT_EQ(error.code, 1);
    // A bare string is a fragment, which only the fragment form writes; the code is the one that
    // reading a bare "7" gives.
    EXPECT_FALSE(json.stringWithObject(os::Value("text"), &error));
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(json.stringWithFragment(os::Value(true)), "true");
}

}
