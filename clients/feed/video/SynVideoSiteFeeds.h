#pragma once

// The video site's feed kinds: the feed base with the kind filled in; the
// registry chooses each entry's class by the entry's own kind.
#include "clients/feed/SynFeedBase.h"
#include "clients/feed/video/SynVideoSiteEntries.h"

#define SYN_VIDEO_SITE_FEED(Name, factory)                                                                             \
    class Name : public SynFeedBase {                                                                                  \
        SYN_FEED_CLASS(Name)                                                                                           \
        SYN_VIDEO_SITE_FACTORY(Name, factory)                                                                          \
    };

SYN_VIDEO_SITE_FEED(SynFeedVideoSiteVideo, videoFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteFavorite, favoriteFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSitePlaylistLink, playlistLinkFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteSubscription, subscriptionFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteComment, commentFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteComplaint, complaintFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteRating, ratingFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteCaptionTrack, captionTrackFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteChannel, channelFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteFriend, friendFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteUserEvent, userEventFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteUserProfile, userProfileFeed)
SYN_VIDEO_SITE_FEED(SynFeedVideoSiteVideoMessage, videoMessageFeed)

// A playlist, with its own flag, identifier and media group.
class SynFeedVideoSitePlaylist : public SynFeedBase {
    SYN_FEED_CLASS(SynFeedVideoSitePlaylist)
    SYN_VIDEO_SITE_FACTORY(SynFeedVideoSitePlaylist, playlistFeed)
    SYN_CHILD_FLAG(SynVideoSitePrivate, isPrivate, setIsPrivate)
    SYN_CHILD_STRING(SynVideoSitePlaylistID, playlistID, setPlaylistID)
    SYN_CHILD(SynVideoSiteMediaGroup, mediaGroup, setMediaGroup)
};

// Every class of the video-site module and of the feed client, entered into
// the shared registry once (entry and feed kinds mapped); the application
// calls it at start-up, before any parse.
void registerVideoSiteClasses();
