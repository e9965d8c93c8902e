#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/feed/feed_round_trip_test.h"
#include "clients/feed/video/SynVideoSiteFeeds.h"

#include <gtest/gtest.h>

namespace {

std::string kindCategory(std::string_view fragment)
{
    return "<category scheme='" + SynNamespaces::KindScheme + "' term='" + SynVideoSiteConstants::term(fragment) +
        "'/>";
}

TEST(SynVideoSiteFeeds, EntriesTakeTheClassOfTheirKind)
{
    registerVideoSiteClasses();
    std::string xml = "<feed xmlns='http://www.w3.org/2005/Atom'>" + kindCategory("#video") + "<entry>" +
        kindCategory("#playlist") + "</entry><entry>" + kindCategory("#unheard-of") + "</entry><entry>" +
        kindCategory("#video") + "</entry></feed>";
    auto feed = SynFeedVideoSiteVideo::feedWithXMLData(xml);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->entries().size(), 3u);
    EXPECT_EQ(&feed->entryAtIndex(0)->synClass(), &SynEntryVideoSitePlaylist::staticClass());
    EXPECT_EQ(&feed->entryAtIndex(1)->synClass(), &SynEntryBase::staticClass());
    EXPECT_EQ(&feed->entryAtIndex(2)->synClass(), &SynEntryVideoSiteVideo::staticClass());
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
    video->setSynVideoSitePublicationState(nullptr);
    EXPECT_EQ(video->atomPubControl(), nullptr);
    video->setIsIncomplete(false);
    EXPECT_EQ(video->atomPubControl(), nullptr);

    auto state = SynVideoSitePublicationState::object();
    state->setName("processing");
    video->setSynVideoSitePublicationState(state);
    ASSERT_TRUE(video->atomPubControl());
    EXPECT_EQ(video->publicationState()->name(), "processing");
    std::string xml = video->XMLElement()->XMLString().value();
    EXPECT_NE(xml.find("<app:control><yt:state name=\"processing\"/></app:control>"), std::string::npos) << xml;

    // Parsed back, yt:state is found inside the control of a video entry.
    auto element = SynXMLElement::initWithXMLString(xml);
    auto parsed = std::static_pointer_cast<SynEntryVideoSiteVideo>(
        SynObject::objectWithXMLElement(SynEntryVideoSiteVideo::staticClass(), element, std::nullopt, nullptr, false));
    EXPECT_EQ(parsed->publicationState()->name(), "processing");
    EXPECT_TRUE(parsed->atomPubControl()->unknownChildren().empty());
    EXPECT_TRUE(parsed->isEmbeddable());
    parsed->setIsEmbeddable(false);
    EXPECT_FALSE(parsed->isEmbeddable());
}

TEST(SynEntryVideoSiteVideo, RecordedDateKeepsTheDateOnly)
{
    auto video = SynEntryVideoSiteVideo::videoEntry();
    SynDateTime date = SynDateTime::dateTimeWithRFC3339String("2012-05-01T10:20:30Z");
    ASSERT_TRUE(date.hasTime());
    video->setRecordedDate(&date);
    EXPECT_FALSE(date.hasTime());
    std::string xml = video->XMLElement()->XMLString().value();
    EXPECT_NE(xml.find("<yt:recorded>2012-05-01</yt:recorded>"), std::string::npos) << xml;
    video->setRecordedDate(nullptr);
    EXPECT_EQ(video->recordedDate(), std::nullopt);
}

TEST(SynVideoSiteEntries, TypesAndFeedLinks)
{
    auto event = SynEntryVideoSiteUserEvent::userEventEntry();
    event->setUserEventType("video_rated");
    event->setUserEventType("video_shared");
    const std::string scheme = SynVideoSiteConstants::term("/userevents.cat");
    ASSERT_EQ(event->categoriesWithScheme(scheme).size(), 1u);
    EXPECT_EQ(event->userEventType(), "video_shared");
    event->setUserEventType(std::nullopt);
    EXPECT_TRUE(event->categoriesWithScheme(scheme).empty());
    EXPECT_TRUE(event->kindCategory());

    auto channel = SynEntryVideoSiteChannel::channelEntry();
    EXPECT_EQ(channel->channelType(), std::nullopt);
    auto uploads = SynFeedLink::feedLinkWithHref("http://x/uploads", true);
    uploads->setRel(SynVideoSiteConstants::term("#user.uploads"));
    channel->addFeedLink(uploads);
    EXPECT_EQ(channel->uploadsFeedLink(), uploads);
    EXPECT_EQ(channel->feedLinkForRel("unknown"), nullptr);
    EXPECT_EQ(channel->featuredFeedLink(), nullptr);

    auto rating = SynEntryVideoSiteRating::ratingEntryWithValue("like");
    EXPECT_EQ(rating->rating()->value(), "like");
    EXPECT_EQ(rating->namespaces(), SynVideoSiteConstants::videoSiteNamespaces());
}

// Every concrete class of the feed client and the video site passes the
// round trip of feed_round_trip_test.h.
std::vector<const SynClass*> everyElementClass()
{
    registerVideoSiteClasses();
    std::vector<const SynClass*> classes;
    for (const SynClass* cls : SynClassRegistry::shared().classes()) {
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

INSTANTIATE_TEST_SUITE_P(VideoSiteClasses, VideoSiteClassRoundTrip, testing::ValuesIn(everyElementClass()),
    [](const auto& info) { return info.param->name(); });

}
