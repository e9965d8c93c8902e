/*
 * Checks how server errors print, how they are read from a document and which inputs count as
 * holding none. The helper errorDocument wraps fragments in a root whose default namespace is the
 * common one, so the unprefixed names inside land where the reader looks for them.
 */
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynServerError.h"

#include <gtest/gtest.h>

namespace {

std::string errorDocument(std::string_view errors)
{
    return "<errors xmlns='" + std::string(SynNamespaces::Common.uri) + "'>" + std::string(errors) + "</errors>";
}

TEST(SynServerError, Summaries)
{
    SynServerError error;
    error.setDomain("feed");
    error.setCode("InvalidEntry");
    error.setInternalReason("Bad title");
    EXPECT_EQ(error.summary(), "feed error InvalidEntry: \"Bad title\"");
    error.setInternalReason(std::nullopt);
    EXPECT_EQ(error.summary(), "feed error InvalidEntry");
    // An empty reason has to give the same short form as a missing one, without a pair of empty
    // quotes.
    error.setInternalReason("");
    EXPECT_EQ(error.summary(), "feed error InvalidEntry");
    EXPECT_EQ(SynServerError().summary(), "(null) error (null)");
}

TEST(SynServerErrorGroup, ReadsTheErrorChildrenInOrder)
{
    // The first error ends in an element that no field reads, which must do no harm. The second
    // has no code and must not pick up "First" from its sibling.
    auto group = SynServerErrorGroup::groupWithData(errorDocument(
        "<error><domain>feed</domain><code>First</code><internalReason>R</internalReason>"
        "<extendedHelp>http://x/help</extendedHelp><sendReport>http://x/report</sendReport><other/></error>"
        "<error><domain>feed</domain><internalReason>No code</internalReason></error>"));
    ASSERT_TRUE(group);
    ASSERT_EQ(group->errors().size(), 2u);
    const SynServerError* main = group->mainError();
    EXPECT_EQ(main->code(), "First");
    EXPECT_EQ(main->extendedHelpURI(), "http://x/help");
    EXPECT_EQ(main->sendReportURI(), "http://x/report");
    const SynServerError& second = group->errors()[1];
    EXPECT_EQ(second.code(), std::nullopt);
    // Searched for parts only, since the full text holds the object's address, which differs
    // between runs.
    EXPECT_EQ(second.description().find("code="), std::string::npos);
    EXPECT_NE(second.description().find("domain=\"feed\" reason=\"No code\""), std::string::npos)
        << second.description();
    SynServerErrorGroup copy = *group;
    EXPECT_EQ(copy, *group);
}

TEST(SynServerErrorGroup, NoGroupWithoutErrors)
{
    // In turn: the right names in no namespace, the right local names in another namespace, a
    // well-formed document without errors, text that is not XML, and no data.
    const std::string cases[] = {
        "<errors><error><code>c</code></error></errors>",
        "<errors xmlns:o='urn:other'><o:error><o:code>c</o:code></o:error></errors>",
        errorDocument(""),
        "not XML",
        "",
    };
    for (const std::string& data : cases) {
        EXPECT_EQ(SynServerErrorGroup::groupWithData(data), nullptr) << data;
        EXPECT_TRUE(SynServerErrorGroup::serverErrorsWithData(data).empty()) << data;
    }
}

}
