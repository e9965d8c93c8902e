/*
 * Feeds whole XML documents to the four concrete parsers and checks what their delegate is told.
 * The parse helper gives a parser a fresh ParseReport as its delegate; parsing ends inside the
 * parser's creation, so the report is complete when the helper returns it. The tests then compare
 * the report counts and the records: plain strings, converted booleans, nested dictionaries, and
 * the request type stored under SourceKey. The last two tests cover documents that fail and a very
 * large one that must not.
 */
#include "clients/social/microblog/VkMicroblogMessagesParser.h"
#include "clients/social/microblog/VkMicroblogMiscParser.h"
#include "clients/social/microblog/VkMicroblogStatusesParser.h"
#include "clients/social/microblog/VkMicroblogUsersParser.h"
#include "clients/social/microblog/microblog_test_delegate.h"

#include <gtest/gtest.h>

namespace {

// The tests expect this number back under SourceKey, as an integer and not as text.
constexpr int32_t RequestType = 7;

using microblog_test::ParseReport;

os::Bytes bytes(std::string_view text)
{
    return os::Bytes(text.begin(), text.end());
}

template<class Parser>
ParseReport parse(std::string_view xml, int32_t responseType = 0)
{
    // A local can serve as the delegate because the parser makes its one report before
    // parserWithXML returns and is not kept afterwards.
    ParseReport report;
    Parser::parserWithXML(bytes(xml), &report, "connection-1", RequestType, responseType);
    return report;
}

TEST(VkMicroblogStatusesParser, StatusesWithTheirUsers)
{
    auto report = parse<VkMicroblogStatusesParser>(R"(<?xml version="1.0" encoding="UTF-8"?>
<statuses type="array">
  <status>
    <id>101</id>
    <text>first &amp; &lt;best&gt;</text>
    <user><id>1</id><screen_name>ann</screen_name><protected>false</protected></user>
    <truncated>true</truncated>
    <favorited>true</favorited>
  </status>
  <status>
    <id>102</id>
    <user><screen_name>bob</screen_name></user>
  </status>
</statuses>)",
        0);
    ASSERT_EQ(report.successes, 1);
    EXPECT_EQ(report.failures, 0);
    EXPECT_EQ(report.identifier, "connection-1");
    EXPECT_EQ(report.responseType, 0);
    // The counts are asserted, not just expected, because record() below uses at() and would throw
    // on a missing index.
    ASSERT_EQ(report.records.size(), 2u);

    const os::Dictionary& first = report.record(0);
    EXPECT_EQ(*first.get("id"), os::Value("101"));
    // libxml2 hands over the text around an entity in separate pieces, so this value also shows
    // that the pieces are joined in order: "first ", "&", " ", "<", "best", ">".
    EXPECT_EQ(*first.get("text"), os::Value("first & <best>"));
    EXPECT_EQ(*first.get(VkMicroblogXMLParser::SourceKey), os::Value(RequestType));
    EXPECT_EQ(*first.get("truncated"), os::Value(true));
    EXPECT_EQ(*first.get("favorited"), os::Value("true")); // not one of the booleans of this family
    const os::Value* user = first.get("user");
    ASSERT_TRUE(user && user->isDictionary());
    EXPECT_EQ(*user->get("screen_name"), os::Value("ann"));
    EXPECT_EQ(*user->get("protected"), os::Value(false));
    // Only the status itself is marked with the request type here. The users parser differs: there
    // the nested record is marked as well.
    EXPECT_FALSE(user->get(VkMicroblogXMLParser::SourceKey));

    const os::Dictionary& second = report.record(1);
    EXPECT_EQ(*second.get(VkMicroblogXMLParser::SourceKey), os::Value(RequestType));
    EXPECT_EQ(*second.get("user")->get("screen_name"), os::Value("bob"));
    EXPECT_FALSE(second.get("user")->get(VkMicroblogXMLParser::SourceKey));
}

TEST(VkMicroblogStatusesParser, TextOutsideStatusesAndCdataAreNotCollected)
{
    auto report = parse<VkMicroblogStatusesParser>(
        "<statuses><note>dropped</note><user><name>stray</name></user>"
        "<status><text>a<![CDATA[ hidden ]]>b</text><source><![CDATA[web]]></source></status></statuses>");
    ASSERT_EQ(report.successes, 1);
    // The stray user outside a status must not become a record of its own, so one status gives
    // exactly one record.
    ASSERT_EQ(report.records.size(), 1u);
    const os::Dictionary& status = report.record(0);
    EXPECT_EQ(*status.get("text"), os::Value("ab"));
    // An element holding nothing but CDATA still leaves its key behind, with an empty text rather
    // than no value.
    EXPECT_EQ(*status.get("source"), os::Value(""));
    EXPECT_FALSE(status.get("note"));
    EXPECT_FALSE(status.get("name"));
}

TEST(VkMicroblogUsersParser, NestedStatusCarriesTheSourceKeyToo)
{
    auto report = parse<VkMicroblogUsersParser>("<users><user><id>5</id><protected>true</protected>"
                                                "<status><id>900</id><truncated>false</truncated></status>"
                                                "<following>yes</following></user></users>",
        2);
    ASSERT_EQ(report.successes, 1);
    ASSERT_EQ(report.records.size(), 1u);
    const os::Dictionary& user = report.record(0);
    EXPECT_EQ(*user.get("id"), os::Value("5"));
    EXPECT_EQ(*user.get("protected"), os::Value(true));
    // "yes" turns into false, not into a string. The element also comes after the nested status
    // has closed, so finding it here shows that filling went back to the outer user.
    EXPECT_EQ(*user.get("following"), os::Value(false));
    EXPECT_EQ(*user.get(VkMicroblogXMLParser::SourceKey), os::Value(RequestType));
    const os::Value* status = user.get("status");
    ASSERT_TRUE(status && status->isDictionary());
    EXPECT_EQ(*status->get("id"), os::Value("900"));
    EXPECT_EQ(*status->get("truncated"), os::Value(false));
    EXPECT_EQ(*status->get(VkMicroblogXMLParser::SourceKey), os::Value(RequestType));
}

TEST(VkMicroblogMessagesParser, SenderAndRecipientAreNestedRecords)
{
    auto report = parse<VkMicroblogMessagesParser>(
        "<direct-messages><direct_message><id>3</id><text>hello</text>"
        "<sender><screen_name>ann</screen_name></sender><recipient><screen_name>bob</screen_name></recipient>"
        "<created_at>Tue Dec 08 19:30:00 +0000 2009</created_at></direct_message></direct-messages>",
        4);
    ASSERT_EQ(report.records.size(), 1u);
    const os::Dictionary& message = report.record(0);
    EXPECT_EQ(*message.get("text"), os::Value("hello"));
    // This element follows both nested people, so it reaches the message only if the message is
    // the current record again once the recipient ends.
    EXPECT_EQ(*message.get("created_at"), os::Value("Tue Dec 08 19:30:00 +0000 2009"));
    // Sender and recipient both contain a screen_name; separate nested records keep the second
    // from overwriting the first.
    EXPECT_EQ(*message.get("sender")->get("screen_name"), os::Value("ann"));
    EXPECT_EQ(*message.get("recipient")->get("screen_name"), os::Value("bob"));
    EXPECT_EQ(*message.get(VkMicroblogXMLParser::SourceKey), os::Value(RequestType));
    EXPECT_FALSE(message.get("sender")->get(VkMicroblogXMLParser::SourceKey));
}

TEST(VkMicroblogMiscParser, OneFlatRecord)
{
    auto report = parse<VkMicroblogMiscParser>("<hash><remaining_hits>17</remaining_hits></hash>", 8);
    ASSERT_EQ(report.successes, 1);
    ASSERT_EQ(report.records.size(), 1u);
    // The whole dictionary is compared, which also proves that the root element gets a key, with
    // empty text, and that this parser adds no SourceKey.
    EXPECT_EQ(report.record(0), (os::Dictionary{{"hash", ""}, {"remaining_hits", 17}}));
    EXPECT_TRUE(report.record(0).get("remaining_hits")->isInteger());

    auto hyphenated = parse<VkMicroblogMiscParser>(
        "<hash><remaining-hits>17</remaining-hits><hourly-limit>150</hourly-limit></hash>", 8);
    ASSERT_EQ(hyphenated.records.size(), 1u);
    // The hyphenated spelling stays a string, "17", while the spelling with an underscore above
    // becomes the integer 17.
    EXPECT_EQ(*hyphenated.record(0).get("remaining-hits"), os::Value("17"));

    auto flat = parse<VkMicroblogMiscParser>("<friends>true</friends>", 8);
    ASSERT_EQ(flat.records.size(), 1u);
    EXPECT_EQ(flat.record(0), (os::Dictionary{{"friends", "true"}}));
}

TEST(VkMicroblogXMLParser, UnreadableDocumentsGiveTheFailureOnly)
{
    // In order: no content, no markup, a cut document, a mismatched end tag, two roots, an
    // external entity and an undeclared one. The third has one complete status before the cut, and
    // that record must not be delivered either.
    const char* documents[] = {
        "",
        "not xml",
        "<statuses><status><id>1</id></status><status><text>cut in the mid",
        "<statuses><status></user></status></statuses>",
        "<statuses/><statuses/>",
        "<!DOCTYPE s [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><statuses><status><text>&e;</text></status></statuses>",
        "<statuses><status><text>&undefined;</text></status></statuses>",
    };
    for (const char* xml : documents) {
        auto statuses = parse<VkMicroblogStatusesParser>(xml);
        // Zero successes together with one failure means exactly one report, so a caller waiting
        // for the outcome is answered once.
        EXPECT_EQ(statuses.successes, 0) << xml;
        EXPECT_EQ(statuses.failures, 1) << xml;
        EXPECT_EQ(statuses.error.domain, VkMicroblogXMLParser::ErrorDomain) << xml;
        EXPECT_FALSE(statuses.error.localizedDescription().empty()) << xml;

        auto misc = parse<VkMicroblogMiscParser>(xml);
        EXPECT_EQ(misc.successes, 0) << xml;
        EXPECT_EQ(misc.failures, 1) << xml;
    }
}

TEST(VkMicroblogXMLParser, DeepNestingAndHugeTextsEndInOneReport)
{
    std::string deepUsers;
    std::string deepStatuses;
    // 100000 levels are far beyond MaximumDepth, which is 256, so parsing has to stop early
    // instead of building records nested that deep.
    for (int i = 0; i < 100000; ++i) {
        deepUsers += "<user>";
        deepStatuses += "<status>";
    }
    std::string huge = "<statuses><status><text>" + std::string(12 << 20, 'x') + "</text></status></statuses>";

    // Each "user" inside a status (and each "status" inside a user) is a
    // record nested in the one before.
    auto statuses = parse<VkMicroblogStatusesParser>("<statuses><status>" + deepUsers);
    EXPECT_EQ(statuses.successes, 0);
    EXPECT_EQ(statuses.failures, 1);
    auto users = parse<VkMicroblogUsersParser>("<users><user>" + deepStatuses);
    EXPECT_EQ(users.successes, 0);
    EXPECT_EQ(users.failures, 1);

    auto large = parse<VkMicroblogStatusesParser>(huge);
    ASSERT_EQ(large.successes, 1);
    // 12 << 20 is 12582912 characters, and none may be lost. Comparing sizes keeps a failure
    // message from printing the whole text.
    EXPECT_EQ(large.record(0).get("text")->asString().size(), size_t(12 << 20));
}

}
