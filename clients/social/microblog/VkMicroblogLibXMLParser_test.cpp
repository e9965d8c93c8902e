/*
 * Exercises the pull-reader parsers and checks what their delegate is told. Each test feeds a
 * literal or generated document through a factory, which has reported by the time it returns, and
 * then compares the recorded successes, failures and dictionaries. The cases cover typed values,
 * the document each parser expects, documents that break off or exceed libxml2's limits, and
 * documents refused by the input bounds, where the event-driven statuses parser runs beside the
 * reader.
 */
#include "clients/social/microblog/VkMicroblogMessagesLibXMLParser.h"
#include "clients/social/microblog/VkMicroblogMiscLibXMLParser.h"
#include "clients/social/microblog/VkMicroblogStatusesLibXMLParser.h"
#include "clients/social/microblog/VkMicroblogStatusesParser.h"
#include "clients/social/microblog/VkMicroblogUsersLibXMLParser.h"
#include "clients/social/microblog/microblog_test_delegate.h"
#include "os/core/xml_input_bounds.h"

#include <gtest/gtest.h>

namespace {

// Differs from the response type 0 passed below, so finding 3 under SourceKey proves that the
// request type was stored and not the other code.
constexpr int32_t LibXMLRequestType = 3;

using microblog_test::ParseReport;

// The report is declared before the parser and so is destroyed after it, as a delegate that the
// parser does not own must be.
template<class Parser>
ParseReport parseWithLibXML(std::string_view xml)
{
    ParseReport report;
    auto parser = Parser::parserWithXML(os::Bytes(xml.begin(), xml.end()), &report, "connection-2", LibXMLRequestType,
        0, os::Url::parse("https://api.example.test/statuses.xml"));
    // A parser without its one success, or a success without a parser, fails here for every
    // document the tests pass in.
    EXPECT_EQ(parser != nullptr, report.successes == 1);
    return report;
}

TEST(VkMicroblogStatusesLibXMLParser, TypedValues)
{
    auto report = parseWithLibXML<VkMicroblogStatusesLibXMLParser>(R"(<?xml version="1.0"?>
<statuses>
  <status>
    <created_at>Tue Dec 08 19:30:00 +0000 2009</created_at>
    <id>6507306217</id>
    <text>a &amp;gt; b &amp;LT; c</text>
    <source><![CDATA[<a href="x">web</a>]]></source>
    <truncated>false</truncated>
    <favorited>true</favorited>
    <in_reply_to_status_id></in_reply_to_status_id>
    <in_reply_to_user_id/>
    <user>
      <id>17</id>
      <screen_name>ann</screen_name>
      <protected>true</protected>
      <followers_count>12</followers_count>
      <status><id>99</id><text>latest</text></status>
    </user>
  </status>
  <status><id>2</id><created_at>not a date</created_at></status>
</statuses>)");
    ASSERT_EQ(report.successes, 1);
    ASSERT_EQ(report.records.size(), 2u);
    const os::Dictionary& status = report.record(0);
    ASSERT_TRUE(status.get("created_at")->isDate());
    // Dec 08 2009 begins at 1260230400 in UTC, and 19:30:00 adds 70200 seconds, which gives
    // 1260300600.
    EXPECT_EQ(status.get("created_at")->asDate().unixTime(), 1260300600);
    // The id is above 4294967295, so a reader that kept ids in 32 bits would fail here.
    EXPECT_EQ(*status.get("id"), os::Value(int64_t(6507306217)));
    EXPECT_TRUE(status.get("id")->isInteger());
    // The text is escaped twice: XML decoding turns "&amp;LT;" into "&LT;", and the string reading
    // then makes it "<", whatever the case of its letters.
    EXPECT_EQ(*status.get("text"), os::Value("a > b < c"));
    EXPECT_EQ(*status.get("source"), os::Value("<a href=\"x\">web</a>"));
    EXPECT_EQ(*status.get("truncated"), os::Value(false));
    EXPECT_EQ(*status.get("favorited"), os::Value(true));
    // An element without text leaves no entry at all, whether it is written as a pair of tags or
    // as one self-closing tag.
    EXPECT_FALSE(status.contains("in_reply_to_status_id"));
    EXPECT_FALSE(status.contains("in_reply_to_user_id"));
    EXPECT_EQ(*status.get(VkMicroblogLibXMLParser::SourceKey), os::Value(LibXMLRequestType));

    const os::Value* user = status.get("user");
    ASSERT_TRUE(user && user->isDictionary());
    EXPECT_EQ(*user->get("id"), os::Value(17)); // not the id of the user's latest status
    EXPECT_EQ(*user->get("protected"), os::Value(true));
    EXPECT_EQ(*user->get("followers_count"), os::Value(12));
    // The code belongs to the status only; the user nested in it must not carry one.
    EXPECT_FALSE(user->get(VkMicroblogLibXMLParser::SourceKey));

    // A date that does not match the format is left out instead of being kept as text.
    EXPECT_FALSE(report.record(1).contains("created_at"));
}

TEST(VkMicroblogLibXMLParser, EachFamilyMemberReadsItsOwnDocument)
{
    auto users = parseWithLibXML<VkMicroblogUsersLibXMLParser>(
        "<users><user><id>1</id><friends_count>4</friends_count></user><user/><user><id>2</id></user></users>");
    // Three user elements give two records, because the empty one in the middle yields none.
    ASSERT_EQ(users.records.size(), 2u);
    // Comparing whole dictionaries also proves that a top-level user has no SourceKey entry.
    EXPECT_EQ(users.record(0), (os::Dictionary{{"id", 1}, {"friends_count", 4}}));
    EXPECT_EQ(users.record(1), (os::Dictionary{{"id", 2}}));

    auto messages = parseWithLibXML<VkMicroblogMessagesLibXMLParser>(
        "<direct-messages><direct_message><id>8</id><sender_id>1</sender_id><text>hi</text>"
        "<sender><id>1</id></sender><recipient><id>2</id></recipient></direct_message></direct-messages>");
    ASSERT_EQ(messages.records.size(), 1u);
    const os::Dictionary& message = messages.record(0);
    EXPECT_EQ(*message.get("sender_id"), os::Value(1));
    EXPECT_EQ(*message.get("sender")->get("id"), os::Value(1));
    EXPECT_EQ(*message.get("recipient")->get("id"), os::Value(2));
    EXPECT_EQ(*message.get(VkMicroblogLibXMLParser::SourceKey), os::Value(LibXMLRequestType));

    auto hash =
        parseWithLibXML<VkMicroblogMiscLibXMLParser>("<hash><remaining-hits>17</remaining-hits>"
                                                     "<reset-time>Tue Dec 08 19:30:00 +0000 2009</reset-time></hash>");
    ASSERT_EQ(hash.records.size(), 1u);
    // The reset time has the same format as "created_at", yet in a hash record it stays a string;
    // only the hits become an integer.
    EXPECT_EQ(
        hash.record(0), (os::Dictionary{{"remaining-hits", 17}, {"reset-time", "Tue Dec 08 19:30:00 +0000 2009"}}));

    // The root is itself the value here, and its "true" stays a string, since elements other than
    // "hash" are read as plain strings.
    auto flat = parseWithLibXML<VkMicroblogMiscLibXMLParser>("<friends>true</friends>");
    ASSERT_EQ(flat.records.size(), 1u);
    EXPECT_EQ(flat.record(0), (os::Dictionary{{"friends", "true"}}));
}

TEST(VkMicroblogLibXMLParser, UnreadableDocumentsGiveShorterResults)
{
    // Both limits are inclusive, and they are equal where the number of records is certain.
    struct Case {
        std::string xml;
        size_t fewest; // the reader reads ahead and drops what it read of a broken piece
        size_t most;
    };
    // Far more nested elements than libxml2 accepts by default, so reading breaks off inside the
    // status that holds them.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<user>";
    // Forty complete statuses, ids 0 to 39, stand before the broken piece in three of the cases
    // and show how much survives it.
    std::string forty = "<statuses>";
    for (int i = 0; i < 40; ++i)
        forty += "<status><id>" + std::to_string(i) + "</id></status>";
    // The mismatched end tag may cost up to ten complete records through reading ahead, hence 30
    // to 40. In the last case 12 << 20 is 12582912 bytes in one text, above libxml2's default
    // limit of 10000000, so its only status is lost.
    const Case cases[] = {
        {"not xml", 0, 0},
        {forty + "<status><id>41</id><text>cut in the mid", 40, 40},
        {forty + "<status><id>41</wrong></status></statuses>", 30, 40},
        {forty + "<status>" + deep, 40, 40},
        {"<statuses><status><text>" + std::string(12 << 20, 'x') + "</text></status></statuses>", 0, 0},
    };
    // No reader is made for no bytes: no parser, no report.
    ParseReport none;
    EXPECT_FALSE(VkMicroblogStatusesLibXMLParser::parserWithXML({}, &none, "c", 0, 0, std::nullopt));
    EXPECT_EQ(none.successes + none.failures, 0);

    for (const Case& c : cases) {
        auto report = parseWithLibXML<VkMicroblogStatusesLibXMLParser>(c.xml);
        EXPECT_EQ(report.successes, 1) << c.xml.substr(0, 80);
        EXPECT_EQ(report.failures, 0);
        EXPECT_GE(report.records.size(), c.fewest) << c.xml.substr(c.xml.size() - 40);
        EXPECT_LE(report.records.size(), c.most) << c.xml.substr(c.xml.size() - 40);
    }
}

}

namespace {

// Documents past the XML input bounds end at once in a reported failure,
// for the reader and the event-driven parsers alike; the parser alone
// took seconds over one element of tens of thousands of attributes.
TEST(VkMicroblogParsers, DocumentsPastTheInputBoundsFailAtOnce)
{
    // The names a0 to a39999 are distinct, which keeps the documents well-formed and leaves the
    // number of attributes as the only ground for refusal.
    std::string attributes;
    for (int index = 0; index < 40000; ++index)
        attributes += " a" + std::to_string(index) + "='1'";
    // The crowded start tag is once the root and once an element inside a record, so a bound
    // applied to the root alone would not pass.
    const std::string cases[] = {
        "<statuses" + attributes + "><status><id>1</id></status></statuses>",
        "<statuses><status><id" + attributes + ">1</id></status></statuses>",
    };
    for (const std::string& xml : cases) {
        const os::Bytes bytes(xml.begin(), xml.end());
        ParseReport reader;
        // The returned parser can be dropped at once, because the report is filled before the
        // factory returns.
        VkMicroblogStatusesLibXMLParser::parserWithXML(bytes, &reader, "c", 0, 0, std::nullopt);
        ParseReport events;
        VkMicroblogStatusesParser::parserWithXML(bytes, &events, "c", 0, 0);
        for (const ParseReport* report : {&reader, &events}) {
            EXPECT_EQ(report->successes, 0);
            // Stops the test here if nothing failed, since the error checked next is only set by a
            // failure.
            ASSERT_EQ(report->failures, 1);
            EXPECT_EQ(report->error.domain, os::XMLInputErrorDomain);
            EXPECT_EQ(report->error.code, static_cast<int64_t>(os::XMLInputErrorCode::TooManyAttributes));
        }
    }
}

}
