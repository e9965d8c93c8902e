/*
 * Checks how typed feed elements read, write and compare their values. A test either builds an
 * object through its factories or parses XML text into one with parsed(), then looks at the typed
 * getters and at the XML that written() gives back. The cases lean on the edges: missing values,
 * numbers out of range, text a class drops, content types that change how a body is held, and
 * attributes that are empty or hold no number. The tests share no state, so each can run alone.
 */
#include "clients/feed/SynAtomElements.h"
#include "clients/feed/SynAtomPubControl.h"
#include "clients/feed/SynBatchElements.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/SynPropertyElements.h"
#include "clients/feed/feed_round_trip_test.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The class to build comes from T::staticClass(), so the cast back to T relies on
// objectWithXMLElement honouring it. A text that does not parse is reported with its XML, but
// EXPECT_TRUE does not stop the run.
template<class T>
std::shared_ptr<T> parsed(std::string_view xml)
{
    auto element = SynXMLElement::initWithXMLString(xml);
    EXPECT_TRUE(element) << xml;
    return std::static_pointer_cast<T>(
        SynObject::objectWithXMLElement(T::staticClass(), element, std::nullopt, nullptr, false));
}

constexpr std::string_view Atom = "xmlns='http://www.w3.org/2005/Atom'";

TEST(SynValueConstruct, FactoriesAndTypedValues)
{
    EXPECT_FALSE(SynAtomID::valueWithString(std::nullopt));
    EXPECT_EQ(written(*SynAtomID::valueWithInt(0)), "<id>0</id>");
    struct Case {
        const char* text;
        int32_t intValue;
        bool boolValue;
    };
    // "12abc" scans up to the first letter and gives 12; "abc" has no digits and gives 0.
    // 99999999999 does not fit 32 bits, so intValue() gives 0, while longLongValue() below returns
    // it whole.
    const Case cases[] = {{"12abc", 12, false}, {"abc", 0, false}, {"TRUE", 0, true}, {"yes", 0, false},
        {" -7", -7, false}, {"99999999999", 0, false}};
    for (const Case& c : cases) {
        auto value = SynAtomID::valueWithString(c.text);
        EXPECT_EQ(value->intValue(), c.intValue) << c.text;
        EXPECT_EQ(value->boolValue(), c.boolValue) << c.text;
    }
    EXPECT_EQ(SynAtomID::valueWithString("99999999999")->longLongValue(), 99999999999);
    // Doubles are written in their short form: 3 becomes "3", with no decimal point.
    EXPECT_EQ(SynAtomID::valueWithDouble(12.5)->stringValue(), "12.5");
    EXPECT_EQ(SynAtomID::valueWithDouble(3)->stringValue(), "3");
    EXPECT_EQ(SynAtomID::valueWithString("-INF")->doubleValue(), -INFINITY);
    auto date = SynAtomUpdatedDate::valueWithDateTime(SynDateTime::dateTimeWithRFC3339String("2008-09-01T10:20:30Z"));
    EXPECT_EQ(date->dateTimeValue()->RFC3339String(), "2008-09-01T10:20:30Z");
    EXPECT_EQ(date->XMLElement()->XMLString(), "<updated>2008-09-01T10:20:30Z</updated>");
}

TEST(SynValueConstruct, ElementAndAttributeForms)
{
    EXPECT_EQ(written(*SynAtomID::valueWithString("x")), "<id>x</id>");
    auto attribute = SynValueConstruct::valueWithString("x");
    EXPECT_EQ(written(*attribute), "<SynValueConstruct value=\"x\"/>");
    // The text of an implicit element is dropped on parsing. It shows up neither as a value nor
    // among the unknown children, so the element is written empty.
    auto deleted = parsed<SynDeleted>("<gd:deleted xmlns:gd='urn:gd'>text</gd:deleted>");
    EXPECT_EQ(deleted->stringValue(), std::nullopt);
    EXPECT_TRUE(deleted->unknownChildren().empty());
    EXPECT_EQ(written(*deleted), "<gd:deleted xmlns:gd=\"urn:gd\"/>");
    EXPECT_EQ(written(*SynDeleted::deleted()), "<gd:deleted/>");
}

TEST(SynTextConstruct, TypesThatMeanPlainText)
{
    // For a title a missing type counts as "text", and equality is asked from both sides because
    // only one of the two objects carries the attribute.
    auto text = SynAtomTitle::textConstructWithString("t");
    text->setType("text");
    auto untyped = SynAtomTitle::textConstructWithString("t");
    EXPECT_TRUE(text->isEqual(*untyped));
    EXPECT_TRUE(untyped->isEqual(*text));
    auto html = SynAtomTitle::textConstructWithString("t");
    html->setType("html");
    EXPECT_FALSE(html->isEqual(*text));

    // Content differs from a title here: the same string under "html" and "text" still compares
    // equal.
    auto htmlContent = SynAtomContent::contentWithString("t");
    htmlContent->setType("html");
    auto textContent = SynAtomContent::contentWithString("t");
    textContent->setType("text");
    EXPECT_TRUE(htmlContent->isEqual(*textContent));
}

TEST(SynEntryContent, BodyByType)
{
    // A body of type image/png is no string value; its text is kept as one unknown child. A string
    // set afterwards is written ahead of that kept text, which gives "defabc".
    auto image =
        parsed<SynAtomContent>(std::string("<content ") + std::string(Atom) + " type='image/png'>abc</content>");
    EXPECT_EQ(image->stringValue(), std::nullopt);
    EXPECT_EQ(image->unknownChildren().size(), 1u);
    image->setStringValue("def");
    EXPECT_EQ(written(*image),
        std::string("<content xmlns=\"http://www.w3.org/2005/Atom\" type=\"image/png\">def") + "abc</content>");

    // A type ending in "+xml" keeps the child elements as XML values, here Placemark and Point.
    auto kml = parsed<SynAtomContent>(std::string("<content ") + std::string(Atom) +
        " type='application/vnd.globe-map.kml+xml'><Placemark/><Point/></content>");
    EXPECT_EQ(kml->XMLValues().size(), 2u);
    // With the bare Atom type the entry child is not turned into a child object.
    auto bare = parsed<SynAtomContent>(
        std::string("<content ") + std::string(Atom) + " type='application/atom+xml'><entry/></content>");
    EXPECT_FALSE(bare->childObject());
    // Two entries give no child object even with type=entry; both stay among the unknown children,
    // so neither is lost.
    auto twoChildren = parsed<SynAtomContent>(std::string("<content ") + std::string(Atom) +
        " type='application/atom+xml;type=entry'><entry/><entry/></content>");
    EXPECT_FALSE(twoChildren->childObject());
    EXPECT_EQ(twoChildren->unknownChildren().size(), 2u);
}

TEST(SynAtomPubControl, DraftFlag)
{
    auto control = SynAtomPubControl::atomPubControlWithIsDraft(true);
    EXPECT_EQ(written(*control),
        "<app:control xmlns:app=\"http://www.w3.org/2007/app\"><app:draft>yes</app:draft></app:control>");
    // Clearing the flag takes the draft element out altogether; it does not write "no".
    control->setIsDraft(false);
    EXPECT_EQ(written(*control), "<app:control xmlns:app=\"http://www.w3.org/2007/app\"/>");
    // Only "yes" means draft, in any letter case as "YES" shows; "true" does not count.
    std::string open = "<app:control xmlns:app='http://www.w3.org/2007/app'><app:draft>";
    EXPECT_TRUE(parsed<SynAtomPubControl>(open + "YES</app:draft></app:control>")->isDraft());
    EXPECT_FALSE(parsed<SynAtomPubControl>(open + "true</app:draft></app:control>")->isDraft());
    EXPECT_EQ(control->serviceVersion(), "2.0");
}

TEST(SynBatchElements, StatusAndInterruption)
{
    auto status = SynBatchStatus::batchStatusWithCode(201, "Created");
    EXPECT_EQ(status->code(), 201);
    EXPECT_EQ(written(*status), "<batch:status code=\"201\" reason=\"Created\"/>");
    std::string batch(SynNamespaces::Batch.uri);
    // An empty count reads as no value, while "x", which has text but no digits, reads as 0.
    auto interrupted = parsed<SynBatchInterrupted>(
        "<batch:interrupted xmlns:batch='" + batch + "' success='' failures='2' parsed='x'>why</batch:interrupted>");
    EXPECT_EQ(interrupted->successCount(), std::nullopt);
    EXPECT_EQ(interrupted->errorCount(), 2);
    EXPECT_EQ(interrupted->totalCount(), 0);
    EXPECT_EQ(interrupted->stringValue(), "why");
    // Setting a count to nullopt removes its attribute.
    interrupted->setErrorCount(std::nullopt);
    EXPECT_FALSE(interrupted->stringValueForAttribute("failures"));
}

}
