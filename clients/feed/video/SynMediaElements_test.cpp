/*
 * Tests the Media RSS and video-site elements from both ends: text or XML goes in, then typed
 * getters and the written XML are compared with expected values. The keyword and play-time tests
 * run tables of cases through the string parsers, while the media-group test parses a whole XML
 * fragment through the helper below. The last test builds elements in code and looks only at what
 * they write. Much of the checking concerns input that is empty, out of range or explicitly false,
 * where the expected answer is often nullopt rather than zero.
 */
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/video/SynVideoSiteFeeds.h"

#include <gtest/gtest.h>

namespace {

// Builds an object of class T from XML text, registering the video-site classes first so that a
// test needs no set-up of its own. The result is null when the object is not a T, so callers
// assert it before use.
template<class T>
std::shared_ptr<T> parsed(const std::string& xml)
{
    registerVideoSiteClasses();
    auto element = SynXMLElement::initWithXMLString(xml);
    return std::dynamic_pointer_cast<T>(
        SynObject::objectWithXMLElement(T::staticClass(), element, std::nullopt, nullptr, false));
}

// Begins with a space so that it can follow an element name directly, as in "<media:group" +
// MediaNS.
const std::string MediaNS = " xmlns:media='" + std::string(SynNamespaces::MediaRSS.uri) + "' xmlns:yt='" +
    std::string(SynNamespaces::VideoSite.uri) + "'";

TEST(SynMediaKeywords, SplitTrimmedJoined)
{
    // Blank pieces between commas are dropped and the others trimmed, so five pieces give three
    // keywords.
    EXPECT_EQ(SynMediaKeywords::keywordsWithString(" a, ,b,,c ")->stringValue(), "a, b, c");
    EXPECT_EQ(
        SynMediaKeywords::keywordsWithString(" a, ,b,,c ")->keywords(), (std::vector<std::string>{"a", "b", "c"}));
    // A lone comma holds no keyword: the string value is nullopt, not an empty string, yet the
    // element can still be written, as an empty tag.
    auto comma = SynMediaKeywords::keywordsWithString(",");
    EXPECT_EQ(comma->stringValue(), std::nullopt);
    EXPECT_NE(comma->XMLElement()->XMLString().value().find("<media:keywords/>"), std::string::npos);
    // Parsing keeps duplicates, unlike addKeyword below, and a newline counts as white space to
    // trim.
    EXPECT_EQ(SynMediaKeywords::keywordsWithString("x,\n y ,x")->stringValue(), "x, y, x");

    struct Case {
        const char* start;
        const char* added;
        std::optional<std::string> expected;
    };
    // Adding a keyword that is already there or blank changes nothing. The comparison is
    // case-sensitive, so "B" joins "b", and white space inside "new one" survives the trimming.
    const Case cases[] = {
        {"a, b", "b", "a, b"},
        {"a, b", " \t ", "a, b"},
        {"a, b", " B ", "a, b, B"},
        {"", "  new one ", "new one"},
    };
    for (const Case& c : cases) {
        auto keywords = SynMediaKeywords::keywordsWithString(c.start);
        keywords->addKeyword(c.added);
        EXPECT_EQ(keywords->stringValue(), c.expected) << c.start << " + " << c.added;
    }
}

TEST(SynNormalPlayTime, TextsAndValues)
{
    struct Case {
        const char* text;
        std::optional<int64_t> milliseconds;
        const char* written;
    };
    // The first case is (1 * 60 + 2) * 60 + 3 = 3723 seconds plus 500 ms. Extra fraction digits
    // are cut, not rounded, and text without a number reads as zero. 600 hours is 2160000000 ms,
    // more than a signed 32-bit integer holds. The last two must be rejected: one overflows while
    // its groups are multiplied by 60, the other while its digits are read.
    const Case cases[] = {
        {"1:02:03.5", 3723500, "1:02:03.500"},
        {"90", 90000, "0:01:30"},
        {"1:30", 90000, "0:01:30"},
        {"0:00:01.05", 1050, "0:00:01.050"},
        {"0:00:01.0", 1000, "0:00:01"},
        {"0:00:01.1234", 1123, "0:00:01.123"},
        {"x", 0, "0:00:00"},
        {"600:00:00", 2160000000, "600:00:00"},
        {"9999999999999999:00:00", std::nullopt, nullptr},
        {"99999999999999999999", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto time = SynNormalPlayTime::normalPlayTimeWithString(c.text);
        ASSERT_EQ(time.has_value(), c.milliseconds.has_value());
        // A rejected text has no value to compare, and the assertion above has already checked
        // that rejection was expected.
        if (!time)
            continue;
        EXPECT_EQ(time->timeOffsetInMilliseconds(), *c.milliseconds);
        EXPECT_FALSE(time->isNow());
        EXPECT_EQ(time->HHMMSSString(), c.written);
    }
    // The word is matched without regard to case or surrounding white space.
    auto now = SynNormalPlayTime::normalPlayTimeWithString(" NOW ");
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->isNow());
    EXPECT_EQ(now->timeOffsetInMilliseconds(), -1);
    EXPECT_EQ(now->HHMMSSString(), "now");
    EXPECT_EQ(now->secondsString(), "now");
    // An offset of -1 and "now" are the same state, so setting -1 must equal the parsed value, and
    // setting another offset must leave that state.
    SynNormalPlayTime set;
    set.setTimeOffsetInMilliseconds(-1);
    EXPECT_EQ(set, *now);
    set.setTimeOffsetInMilliseconds(1500);
    EXPECT_EQ(set.secondsString(), "1.500");
    set.setTimeOffsetInMilliseconds(2000);
    EXPECT_EQ(set.secondsString(), "2");
    EXPECT_NE(set, *now);
}

TEST(SynMediaElements, TypedAttributes)
{
    auto group = parsed<SynVideoSiteMediaGroup>("<media:group" + MediaNS +
        "><media:content url='u1' isDefault='false' yt:format='5'/>"
        "<media:content url='u2' isDefault='TRUE' fileSize='99999999999999999999' height='99999999999'/>"
        "<media:content url='u3'/>"
        "<media:thumbnail url='t1' time='0:00:01'/><media:thumbnail url='t2' time=''/>"
        "<media:thumbnail url='t3'/></media:group>");
    ASSERT_TRUE(group);
    auto contents = group->mediaContents();
    ASSERT_EQ(contents.size(), 3u);
    // An explicit 'false' reads the same as a missing attribute, while 'TRUE' shows that case does
    // not matter.
    EXPECT_EQ(contents[0]->isDefault(), std::nullopt);
    EXPECT_EQ(contents[1]->isDefault(), true);
    EXPECT_EQ(contents[2]->isDefault(), std::nullopt);
    // Hostile sizes read as absent.
    EXPECT_EQ(contents[1]->fileSize(), std::nullopt);
    EXPECT_EQ(contents[1]->height(), std::nullopt);
    // yt:format must be taken up as a known attribute extension and not left among the unknown
    // attributes.
    EXPECT_TRUE(contents[0]->unknownAttributes().empty());
    // Only the first content has a yt:format. Asking for 0 finds the first content without one,
    // and a number that no content carries gives null.
    EXPECT_EQ(group->mediaContentWithFormatNumber(5), contents[0]);
    EXPECT_EQ(group->mediaContentWithFormatNumber(0), contents[1]);
    EXPECT_EQ(group->mediaContentWithFormatNumber(6), nullptr);
    // The expected thumbnail is the one with an empty time, which comes after one with a real time
    // and before one with no time attribute. An empty time reads as nullopt, not as offset zero.
    EXPECT_EQ(group->highQualityThumbnail()->URLString(), "t2");
    EXPECT_EQ(group->mediaThumbnails()[1]->time(), std::nullopt);

    contents[2]->setIsDefault(true);
    EXPECT_EQ(contents[2]->stringValueForAttribute("isDefault"), "true");
    // Setting false removes the attribute instead of writing "false", which agrees with how
    // 'false' is read above.
    contents[2]->setIsDefault(false);
    EXPECT_EQ(contents[2]->stringValueForAttribute("isDefault"), std::nullopt);
}

TEST(SynVideoSiteElements, FlagsCountsAndRatings)
{
    // The presence of a flag element is its whole meaning, so it must be written without children
    // or attributes.
    for (auto flag :
        {SynVideoSitePrivate::implicitValue()->XMLElement(), SynVideoSiteIncomplete::implicitValue()->XMLElement(),
            SynVideoSiteNonEmbeddable::implicitValue()->XMLElement(), SynVideoSiteSpam::implicitValue()->XMLElement()})
        EXPECT_TRUE(flag->children().empty() && flag->attributes().empty()) << flag->XMLString().value();

    auto statistics = SynVideoSiteStatistics::videoSiteStatistics();
    statistics->setViewCount(0);
    statistics->setFavoriteCount(3);
    // The zero is still readable from the object although the XML below leaves it out.
    EXPECT_EQ(statistics->viewCount(), 0);
    std::string xml = statistics->XMLElement()->XMLString().value();
    EXPECT_EQ(xml.find("viewCount"), std::string::npos) << xml;
    EXPECT_NE(xml.find("favoriteCount=\"3\""), std::string::npos) << xml;

    // Ratings differ from statistics here: a zero number of likes is written.
    auto rating = SynVideoSiteRating::ratingWithValue("like");
    rating->setNumberOfLikes(0);
    EXPECT_NE(rating->XMLElement()->XMLString().value().find("numLikes=\"0\""), std::string::npos);

    // A type that was never set must not appear as an empty attribute, and missing text reads as
    // nullopt.
    auto control = SynVideoSiteAccessControl::accessControlWithAction("comment", "allowed");
    EXPECT_EQ(control->XMLElement()->XMLString().value().find("type="), std::string::npos);
    EXPECT_EQ(control->value(), std::nullopt);
}

}
