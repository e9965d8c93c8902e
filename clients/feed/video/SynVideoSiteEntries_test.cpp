/*
 * These tests check how video-site feeds and entries are parsed, edited in memory and written back
 * as XML. They fill the shared class registry first wherever a class is chosen by its kind, and
 * compare classes by the address of their static descriptor. Single properties are tested on
 * entries made by factories, while a recorded dump of a whole feed pins down the parser's output
 * in detail. The parameterised suite at the end takes its cases from the registry itself, so a
 * newly registered element class is tested without further code here.
 */
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/feed_round_trip_test.h"
#include "clients/feed/video/SynVideoSiteFeeds.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// The pieces are joined without XML escaping, so the fragment must hold no quote, ampersand or
// angle bracket.
std::string kindCategory(std::string_view fragment)
{
    return "<category scheme='" + SynNamespaces::KindScheme + "' term='" + SynVideoSiteConstants::term(fragment) +
        "'/>";
}

TEST(SynVideoSiteFeeds, EntriesTakeTheClassOfTheirKind)
{
    // Kinds are looked up in the shared registry, so it has to be filled before the parse.
    registerVideoSiteClasses();
    // The feed says #video while its entries say #playlist, #unheard-of and #video. The first
    // entry shows that an entry's own kind wins over the feed's, and the second that an
    // unregistered kind falls back to SynEntryBase.
    std::string xml = "<feed xmlns='http://www.w3.org/2005/Atom'>" + kindCategory("#video") + "<entry>" +
        kindCategory("#playlist") + "</entry><entry>" + kindCategory("#unheard-of") + "</entry><entry>" +
        kindCategory("#video") + "</entry></feed>";
    auto feed = SynFeedVideoSiteVideo::feedWithXMLData(xml);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 3u);
    EXPECT_EQ(&feed->entryAtIndex(0)->synClass(), &SynEntryVideoSitePlaylist::staticClass());
    EXPECT_EQ(&feed->entryAtIndex(1)->synClass(), &SynEntryBase::staticClass());
    EXPECT_EQ(&feed->entryAtIndex(2)->synClass(), &SynEntryVideoSiteVideo::staticClass());
    // One term serves two maps: #playlist gave the playlist entry class above, and with Map::Feed
    // it gives the playlist feed class.
    EXPECT_EQ(SynClassRegistry::shared().classForCategory(
                  SynNamespaces::KindScheme, SynVideoSiteConstants::term("#playlist"), SynClassRegistry::Map::Feed),
        &SynFeedVideoSitePlaylist::staticClass());
    auto made = SynFeedVideoSiteVideo::videoFeed();
    EXPECT_EQ(made->namespaces(), SynVideoSiteConstants::videoSiteNamespaces());
    ASSERT_EQ(made->categories().size(), 1u);
    EXPECT_EQ(made->categories()[0]->term(), SynVideoSiteConstants::term("#video"));
}

TEST(SynEntryVideoSiteVideo, ValuesInsideTheControl)
{
    auto video = SynEntryVideoSiteVideo::videoEntry();
    EXPECT_EQ(video->serviceVersion(), "2.0");
    // Clearing a value that was never set must not leave an empty control element behind, and
    // neither must storing the default false just below.
    video->setSynVideoSitePublicationState(nullptr);
    EXPECT_EQ(video->atomPubControl(), nullptr);
    video->setIsIncomplete(false);
    EXPECT_EQ(video->atomPubControl(), nullptr);

    // A real value does create the control: the setter on the entry puts the state inside it, and
    // publicationState() reads it back from there.
    auto state = SynVideoSitePublicationState::object();
    state->setName("processing");
    video->setSynVideoSitePublicationState(state);
    ASSERT_TRUE(video->atomPubControl());
    EXPECT_EQ(video->publicationState()->name(), "processing");
    std::string xml = video->XMLElement()->XMLString().value();
    EXPECT_NE(xml.find("<app:control><yt:state name=\"processing\"/></app:control>"), std::string::npos) << xml;

    // Parsed back, yt:state is found inside the control of a video entry.
    auto element = SynXMLElement::initWithXMLString(xml);
    // The static cast is unchecked; it relies on the class passed to objectWithXMLElement being
    // the one cast to.
    auto parsed = std::static_pointer_cast<SynEntryVideoSiteVideo>(
        SynObject::objectWithXMLElement(SynEntryVideoSiteVideo::staticClass(), element, std::nullopt, nullptr, false));
    EXPECT_EQ(parsed->publicationState()->name(), "processing");
    // If the control did not know yt:state as a child, the element would end up among the unknown
    // children instead.
    EXPECT_TRUE(parsed->atomPubControl()->unknownChildren().empty());
    // The XML says nothing about embedding, so a missing marker counts as embeddable.
    EXPECT_TRUE(parsed->isEmbeddable());
    parsed->setIsEmbeddable(false);
    EXPECT_FALSE(parsed->isEmbeddable());
}

TEST(SynEntryVideoSiteVideo, RecordedDateKeepsTheDateOnly)
{
    auto video = SynEntryVideoSiteVideo::videoEntry();
    SynDateTime date = SynDateTime::dateTimeWithRFC3339String("2012-05-01T10:20:30Z");
    ASSERT_TRUE(date.hasTime());
    // The setter takes a pointer and strips the time from the caller's own object, as the next
    // check shows. A caller that still needs the time must keep a copy.
    video->setRecordedDate(&date);
    EXPECT_FALSE(date.hasTime());
    std::string xml = video->XMLElement()->XMLString().value();
    EXPECT_NE(xml.find("<yt:recorded>2012-05-01</yt:recorded>"), std::string::npos) << xml;
    // Null removes the date, and the getter then gives nullopt.
    video->setRecordedDate(nullptr);
    EXPECT_EQ(video->recordedDate(), std::nullopt);
}

TEST(SynVideoSiteEntries, TypesAndFeedLinks)
{
    auto event = SynEntryVideoSiteUserEvent::userEventEntry();
    event->setUserEventType("video_rated");
    // The second call must replace the first type: the type is held as a category in its own
    // scheme, and two of them would make the reading ambiguous.
    event->setUserEventType("video_shared");
    const std::string scheme = SynVideoSiteConstants::term("/userevents.cat");
    ASSERT_EQ(event->categoriesWithScheme(scheme).size(), 1u);
    EXPECT_EQ(event->userEventType(), "video_shared");
    event->setUserEventType(std::nullopt);
    EXPECT_TRUE(event->categoriesWithScheme(scheme).empty());
    // Removing the type touches only its scheme, so the category that gives the entry its kind
    // survives.
    EXPECT_TRUE(event->kindCategory());

    auto channel = SynEntryVideoSiteChannel::channelEntry();
    EXPECT_EQ(channel->channelType(), std::nullopt);
    auto uploads = SynFeedLink::feedLinkWithHref("http://x/uploads", true);
    // Feed links are found by their rel, which here is the full term built from "#user.uploads".
    // The lookup returns the very object that was added, and null when no link matches.
    uploads->setRel(SynVideoSiteConstants::term("#user.uploads"));
    channel->addFeedLink(uploads);
    EXPECT_EQ(channel->uploadsFeedLink(), uploads);
    EXPECT_EQ(channel->feedLinkForRel("unknown"), nullptr);
    EXPECT_EQ(channel->featuredFeedLink(), nullptr);

    auto rating = SynEntryVideoSiteRating::ratingEntryWithValue("like");
    EXPECT_EQ(rating->rating()->value(), "like");
    EXPECT_EQ(rating->namespaces(), SynVideoSiteConstants::videoSiteNamespaces());
}

// Binary mode keeps line ends as stored, so the golden comparison is exact. A file that cannot be
// opened gives an empty string, not an error.
std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Everything a parsed object holds, one line per item, children indented:
// class, element name, namespaces, attributes, content, kept child XML,
// unknown nodes and the extensions in their stored order.
void dumpObject(const SynExtensionObject& extension, const std::string& indent, std::string& out)
{
    // Attributes are handled first because they have no children to walk. Whatever is neither an
    // attribute nor a SynObject makes the reference cast below throw std::bad_cast.
    if (const auto* attribute = dynamic_cast<const SynAttribute*>(&extension)) {
        out += indent + extension.synClass().name() + " = " + attribute->stringValue().value_or("(none)") + "\n";
        return;
    }
    const auto& object = dynamic_cast<const SynObject&>(extension);
    out += indent + object.synClass().name() + " <" + object.elementName().value_or("") + ">\n";
    if (const auto& namespaces = object.namespaces()) {
        for (const auto& [prefix, uri] : *namespaces)
            out += indent + "  xmlns " + prefix + "=" + uri + "\n";
    }
    for (const auto& [name, value] : object.attributes())
        out += indent + "  @" + std::string(name) + "=" + std::string(value) + "\n";
    // Content is printed only for classes that declare it; "(none)" tells a declared but unset
    // value from an empty one.
    if (object.hasDeclaredContentValue())
        out += indent + "  content: " + object.contentStringValue().value_or("(none)") + "\n";
    for (const auto& node : object.childXMLElements())
        out += indent + "  child XML: " + node->XMLString().value_or("") + "\n";
    for (const auto& node : object.unknownChildren())
        out += indent + "  unknown: " + node->XMLString().value_or("") + "\n";
    for (const auto& node : object.unknownAttributes())
        out += indent + "  unknown @" + node->name() + "=" + node->stringValue().value_or("") + "\n";
    // The walk recurses through the extensions. A list gets a heading line and its items are
    // indented by four spaces instead of two, so a list of one item still differs in the dump from
    // a single object.
    for (const auto& slot : object.extensions()) {
        if (!slot.isList()) {
            dumpObject(*slot.object(), indent + "  ", out);
            continue;
        }
        out += indent + "  list of " + slot.extensionClass->name() + "\n";
        for (const auto& item : slot.objects())
            dumpObject(*item, indent + "    ", out);
    }
}

// A video feed (two entries as the service sends them and one with
// comments, loose text, repeats, instructions and foreign elements) parses
// into the objects recorded in the golden dump and writes back the recorded
// text: the parser's speed work must not change what it makes.
TEST(SynVideoSiteFeeds, ParsedObjectsAndWrittenTextStayAsRecorded)
{
    registerVideoSiteClasses();
    const std::string xml = fileText(test_support::testDataPath("feed/video_feed.xml"));
    // Stops here when the test data is missing, since fileText reports that only as empty text.
    ASSERT_FALSE(xml.empty());
    auto feed = SynFeedVideoSiteVideo::feedWithXMLData(xml);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 3u);
    std::string dump;
    dumpObject(*feed, "", dump);
    // The label is passed as the indent, so it is repeated at the start of each line of an entry,
    // nested ones included.
    for (const auto& entry : feed->entries())
        dumpObject(*entry, "  entry: ", dump);
    dump += "written:\n" + feed->XMLDocument()->XMLData() + "\n";
    EXPECT_EQ(dump, fileText(test_support::testDataPath("feed/video_feed.objects.txt")));
    // On a mismatch the actual dump goes to the temporary directory, where it can be compared with
    // the recorded one. A failed ASSERT above leaves the test before this point.
    if (HasFailure())
        std::ofstream(testing::TempDir() + "video_feed.objects.txt", std::ios::binary) << dump;
}

// Every concrete class of the feed client and the video site passes the
// round trip of feed_round_trip_test.h.
std::vector<const SynClass*> everyElementClass()
{
    // GoogleTest evaluates the generator while it registers the parameterised tests, before a test
    // body runs, so this function cannot count on another test having filled the registry.
    registerVideoSiteClasses();
    std::vector<const SynClass*> classes;
    for (const SynClass* cls : SynClassRegistry::shared().classes()) {
        // A throwaway instance shows whether the class is an element; attribute classes fail the
        // cast and are left out. The instance lives until the condition has been evaluated, which
        // is enough for a null check.
        if (dynamic_cast<SynObject*>(cls->make().get()))
            classes.push_back(cls);
    }
    return classes;
}

class VideoSiteClassRoundTrip : public testing::TestWithParam<const SynClass*> { };

TEST_P(VideoSiteClassRoundTrip, WritesParsesBackEqualAndWritesTheSameText)
{
    expectRoundTrip(*GetParam(), SynVideoSiteConstants::videoSiteNamespaces());
}

// The class name becomes the test name, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(VideoSiteClasses, VideoSiteClassRoundTrip, testing::ValuesIn(everyElementClass()),
    [](const auto& info) { return info.param->name(); });

}
