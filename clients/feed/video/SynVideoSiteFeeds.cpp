/*
 * Defines the descriptors that tie each video-site feed class to its kind, so that the registry
 * can find the class from a feed's category. A new kind needs a definition here, a declaration in
 * the header and a place in the list of registerVideoSiteClasses.
 */
#include "clients/feed/video/SynVideoSiteFeeds.h"

// The fragment is what tells these classes apart, so no two may share one. The playlist feed alone
// also declares children, which its accessors for the flag, identifier and media group depend on.
SYN_DEFINE_CLASS(SynFeedVideoSiteVideo, SynFeedBase, {SYN_VIDEO_SITE_KIND("#video")})
SYN_DEFINE_CLASS(SynFeedVideoSiteFavorite, SynFeedBase, {SYN_VIDEO_SITE_KIND("#favorite")})
SYN_DEFINE_CLASS(SynFeedVideoSitePlaylistLink, SynFeedBase, {SYN_VIDEO_SITE_KIND("#playlistLink")})
SYN_DEFINE_CLASS(SynFeedVideoSiteSubscription, SynFeedBase, {SYN_VIDEO_SITE_KIND("#subscription")})
SYN_DEFINE_CLASS(SynFeedVideoSiteComment, SynFeedBase, {SYN_VIDEO_SITE_KIND("#comment")})
SYN_DEFINE_CLASS(SynFeedVideoSiteComplaint, SynFeedBase, {SYN_VIDEO_SITE_KIND("#complaint")})
SYN_DEFINE_CLASS(SynFeedVideoSiteRating, SynFeedBase, {SYN_VIDEO_SITE_KIND("#rating")})
SYN_DEFINE_CLASS(SynFeedVideoSiteCaptionTrack, SynFeedBase, {SYN_VIDEO_SITE_KIND("#captionTrack")})
SYN_DEFINE_CLASS(SynFeedVideoSiteChannel, SynFeedBase, {SYN_VIDEO_SITE_KIND("#channel")})
SYN_DEFINE_CLASS(SynFeedVideoSiteFriend, SynFeedBase, {SYN_VIDEO_SITE_KIND("#friend")})
SYN_DEFINE_CLASS(SynFeedVideoSiteUserEvent, SynFeedBase, {SYN_VIDEO_SITE_KIND("#userEvent")})
SYN_DEFINE_CLASS(SynFeedVideoSiteUserProfile, SynFeedBase, {SYN_VIDEO_SITE_KIND("#userProfile")})
SYN_DEFINE_CLASS(SynFeedVideoSiteVideoMessage, SynFeedBase, {SYN_VIDEO_SITE_KIND("#videoMessage")})
SYN_DEFINE_CLASS(SynFeedVideoSitePlaylist, SynFeedBase,
    {.children = {synChild<SynVideoSitePrivate>(), synChild<SynVideoSitePlaylistID>(),
         synChild<SynVideoSiteMediaGroup>()},
        SYN_VIDEO_SITE_KIND("#playlist")})
