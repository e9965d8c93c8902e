#pragma once

// The video site's entry kinds, each chosen by the registry for its kind
// category (the video site's namespace URI + "#video" and so on). Accessors
// of child values remove the child for nullopt.
#include "clients/feed/SynEntryBase.h"
#include "clients/feed/SynFeedLink.h"
#include "clients/feed/SynGeo.h"
#include "clients/feed/video/SynVideoSiteConstants.h"
#include "clients/feed/video/SynVideoSiteMediaGroup.h"

// In the body of every video-site entry or feed class: its descriptor and
// a factory that gives the new object the video site's namespaces.
#define SYN_VIDEO_SITE_CLASS(Self, factory)                                                                            \
    SYN_CLASS(Self)                                                                                                    \
    SYN_VIDEO_SITE_FACTORY(Self, factory)

#define SYN_VIDEO_SITE_FACTORY(Self, factory)                                                                          \
public:                                                                                                                \
    static std::shared_ptr<Self> factory()                                                                             \
    {                                                                                                                  \
        auto made = object();                                                                                          \
        made->setNamespaces(SynVideoSiteConstants::videoSiteNamespaces());                                             \
        return made;                                                                                                   \
    }

// The descriptor items of a registered video-site kind.
#define SYN_VIDEO_SITE_KIND(fragment)                                                                                  \
    .standardKind = SynVideoSiteConstants::term(fragment), .registersKind = true, .defaultServiceVersion = "2.0"

// A link of the entry by the video site's relation (namespace URI + suffix).
#define SYN_VIDEO_SITE_LINK(getter, suffix)                                                                            \
    std::shared_ptr<SynLink> getter() const                                                                            \
    {                                                                                                                  \
        return linkWithRelAttributeValue(SynVideoSiteConstants::term(suffix));                                         \
    }

// A gd:feedLink of the entry by the video site's relation.
#define SYN_VIDEO_SITE_FEED_LINK(getter, suffix)                                                                       \
    std::shared_ptr<SynFeedLink> getter() const                                                                        \
    {                                                                                                                  \
        return feedLinkForRel(SynVideoSiteConstants::term(suffix));                                                    \
    }

// The term of the entry's first category of the video site's scheme.
#define SYN_VIDEO_SITE_TYPE(getter, suffix)                                                                            \
    std::optional<std::string> getter() const                                                                          \
    {                                                                                                                  \
        return categoryTermWithScheme(SynVideoSiteConstants::term(suffix));                                            \
    }

// What the video site's entries share: gd:feedLink lookups, category terms
// and values kept inside the entry's app:control.
class SynVideoSiteEntryBase : public SynEntryBase {
    SYN_CLASS(SynVideoSiteEntryBase)
public:
    SYN_CHILD_LIST(SynFeedLink, feedLinks, setFeedLinks, addFeedLink)
    // The first gd:feedLink whose "rel" is `rel`; null when none.
    std::shared_ptr<SynFeedLink> feedLinkForRel(const std::string& rel) const;
    std::optional<std::string> categoryTermWithScheme(const std::string& scheme) const;

protected:
    // The child of app:control; null without control.
    template<class T>
    std::shared_ptr<T> controlValue() const
    {
        auto control = atomPubControl();
        return control ? control->objectForExtension<T>() : nullptr;
    }
    // Creates the control for a value; null removes the value (and creates
    // nothing).
    void setControlValue(std::shared_ptr<SynExtensionObject> value, const SynClass& cls);
    // yt:state inside app:control (made public by the kinds that have it).
    std::shared_ptr<SynVideoSitePublicationState> publicationState() const;
    void setSynVideoSitePublicationState(std::shared_ptr<SynVideoSitePublicationState> state);
};

// A video; the answer to an upload.
class SynEntryVideoSiteVideo : public SynVideoSiteEntryBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteVideo, videoEntry)
    SYN_CHILD(SynComment, comment, setComment)
    SYN_CHILD(SynVideoSiteRating, rating, setRating)
    SYN_CHILD(SynVideoSiteStatistics, statistics, setStatistics)
    // YES unless yt:noembed is present.
    bool isEmbeddable() const { return !objectForExtension<SynVideoSiteNonEmbeddable>(); }
    void setIsEmbeddable(bool embeddable);
    SYN_CHILD_STRING(SynVideoSiteLocation, location, setLocation)
    // Only the date: the time of day of `date` is cleared (the caller's
    // value too) before it is written. Null removes the element.
    std::optional<SynDateTime> recordedDate() const;
    void setRecordedDate(SynDateTime* date);
    SYN_CHILD_LIST(SynVideoSiteAccessControl, accessControls, setAccessControls, addAccessControl)
    SYN_CHILD(SynVideoSiteMediaGroup, mediaGroup, setMediaGroup)
    std::shared_ptr<SynGeo> geoLocation() const { return SynGeo::geoLocationForObject(*this); }
    void setGeoLocation(std::shared_ptr<SynGeo> geo) { SynGeo::setGeoLocationForObject(std::move(geo), *this); }
    // yt:state inside app:control.
    using SynVideoSiteEntryBase::publicationState;
    using SynVideoSiteEntryBase::setSynVideoSitePublicationState;
    // yt:incomplete inside app:control.
    bool isIncomplete() const { return controlValue<SynVideoSiteIncomplete>() != nullptr; }
    void setIsIncomplete(bool incomplete);
    // yt:token inside one of the entry's links.
    static std::shared_ptr<SynVideoSiteToken> videoSiteToken(const SynLink& link);
    static void setVideoSiteToken(SynLink& link, std::shared_ptr<SynVideoSiteToken> token);
    SYN_VIDEO_SITE_LINK(captionTracksLink, "#video.captionTracks")
    SYN_VIDEO_SITE_LINK(complaintsLink, "#video.complaints")
    SYN_VIDEO_SITE_LINK(ratingsLink, "#video.ratings")
    SYN_VIDEO_SITE_LINK(videoResponsesLink, "#video.responses")
};

class SynEntryVideoSiteFavorite : public SynEntryVideoSiteVideo {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteFavorite, favoriteEntry)
};

class SynEntryVideoSitePlaylist : public SynEntryVideoSiteVideo {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSitePlaylist, playlistEntry)
    SYN_CHILD(SynVideoSitePosition, position, setPosition)
    static std::string videoEntryCategoryTerm() { return SynVideoSiteConstants::term("#playlist"); }
};

class SynEntryVideoSiteVideoMessage : public SynEntryVideoSiteVideo {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteVideoMessage, videoMessageEntry)
};

class SynEntryVideoSiteCaptionTrack : public SynVideoSiteEntryBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteCaptionTrack, captionTrackEntry)
    SYN_CHILD_STRING(SynVideoSiteDerived, derived, setDerived)
    using SynVideoSiteEntryBase::publicationState;
    using SynVideoSiteEntryBase::setSynVideoSitePublicationState;
};

class SynEntryVideoSiteChannel : public SynVideoSiteEntryBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteChannel, channelEntry)
    SYN_VIDEO_SITE_FEED_LINK(featuredFeedLink, "#featured-video")
    SYN_VIDEO_SITE_FEED_LINK(uploadsFeedLink, "#user.uploads")
    SYN_VIDEO_SITE_TYPE(channelType, "/channeltypes.cat")
};

class SynEntryVideoSiteComment : public SynVideoSiteEntryBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteComment, commentEntry)
    SYN_CHILD_NUMBER(SynVideoSiteCommentRating, totalRating, setTotalRating)
    SYN_CHILD_FLAG(SynVideoSiteSpam, hasSpam, setHasSpam)
};

class SynEntryVideoSiteComplaint : public SynVideoSiteEntryBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteComplaint, complaintEntry)
    // The URL of the entry's related link.
    std::optional<os::Url> videoURL() const;
};

// What playlist links and subscriptions share; no kind of its own.
class SynEntryVideoSiteFeedLinkBase : public SynVideoSiteEntryBase {
    SYN_CLASS(SynEntryVideoSiteFeedLinkBase)
public:
    SYN_CHILD_STRING(SynVideoSitePlaylistID, playlistID, setPlaylistID)
    SYN_CHILD_STRING(SynVideoSiteCountHint, countHint, setCountHint)
    SYN_CHILD(SynMediaGroup, mediaGroup, setMediaGroup)
};

class SynEntryVideoSitePlaylistLink : public SynEntryVideoSiteFeedLinkBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSitePlaylistLink, playlistLinkEntry)
    SYN_CHILD_FLAG(SynVideoSitePrivate, isPrivate, setIsPrivate)
};

class SynEntryVideoSiteSubscription : public SynEntryVideoSiteFeedLinkBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteSubscription, subscriptionEntry)
    SYN_CHILD_STRING(SynVideoSiteUsername, username, setUsername)
    SYN_CHILD_STRING(SynVideoSiteQueryString, videoSiteQueryString, setVideoSiteQueryString)
    SYN_CHILD_STRING(SynVideoSitePlaylistTitle, playlistTitle, setPlaylistTitle)
    SYN_VIDEO_SITE_TYPE(subscriptionType, "/subscriptiontypes.cat")
};

class SynEntryVideoSiteFriend : public SynVideoSiteEntryBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteFriend, friendEntry)
    SYN_CHILD_STRING(SynVideoSiteUsername, username, setUsername)
    SYN_CHILD_STRING(SynVideoSiteStatus, status, setStatus)
};

class SynEntryVideoSiteRating : public SynVideoSiteEntryBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteRating, ratingEntry)
    SYN_CHILD(SynVideoSiteRating, rating, setRating)
    static std::shared_ptr<SynEntryVideoSiteRating> ratingEntryWithValue(const std::optional<std::string>& value);
};

class SynEntryVideoSiteUserEvent : public SynVideoSiteEntryBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteUserEvent, userEventEntry)
    SYN_CHILD_STRING(SynVideoSiteVideoID, videoID, setVideoID)
    SYN_CHILD_STRING(SynVideoSiteUsername, username, setUsername)
    SYN_CHILD(SynVideoSiteRating, rating, setRating)
    SYN_VIDEO_SITE_LINK(commentLink, "#comments")
    SYN_VIDEO_SITE_LINK(videoLink, "#video")
    SYN_VIDEO_SITE_TYPE(userEventType, "/userevents.cat")
    // Replaces every category of the user-events scheme by one of `type`
    // (none for nullopt).
    void setUserEventType(const std::optional<std::string>& type);
};

class SynEntryVideoSiteUserProfile : public SynVideoSiteEntryBase {
    SYN_VIDEO_SITE_CLASS(SynEntryVideoSiteUserProfile, userProfileEntry)
    SYN_CHILD_STRING(SynVideoSiteAboutMe, aboutMe, setAboutMe)
    SYN_CHILD_NUMBER(SynVideoSiteAge, age, setAge)
    SYN_CHILD_STRING(SynVideoSiteBooks, books, setBooks)
    SYN_CHILD_STRING(SynVideoSiteCompany, company, setCompany)
    SYN_CHILD_STRING(SynVideoSiteGender, gender, setGender)
    SYN_CHILD_STRING(SynVideoSiteHobbies, hobbies, setHobbies)
    SYN_CHILD_STRING(SynVideoSiteHometown, hometown, setHometown)
    SYN_CHILD_STRING(SynVideoSiteLocation, location, setLocation)
    SYN_CHILD_STRING(SynVideoSiteMovies, movies, setMovies)
    SYN_CHILD_STRING(SynVideoSiteMusic, music, setMusic)
    SYN_CHILD_STRING(SynVideoSiteOccupation, occupation, setOccupation)
    SYN_CHILD_STRING(SynVideoSiteRelationship, relationship, setRelationship)
    SYN_CHILD_STRING(SynVideoSiteSchool, school, setSchool)
    SYN_CHILD_STRING(SynVideoSiteUsername, username, setUsername)
    SYN_CHILD_STRING(SynVideoSiteFirstName, firstName, setFirstName)
    SYN_CHILD_STRING(SynVideoSiteLastName, lastName, setLastName)
    SYN_CHILD(SynMediaThumbnail, thumbnail, setThumbnail)
    SYN_CHILD(SynVideoSiteStatistics, statistics, setStatistics)
    SYN_VIDEO_SITE_TYPE(channelType, "/channeltypes.cat")
    SYN_VIDEO_SITE_FEED_LINK(recentActivityFeedLink, "#user.recentactivity")
    SYN_VIDEO_SITE_FEED_LINK(friendsActivityFeedLink, "#user.friendsactivity")
    SYN_VIDEO_SITE_FEED_LINK(recentSubscriptionVideosFeedLink, "#user.newsubscriptionvideos")
    SYN_VIDEO_SITE_FEED_LINK(uploadsFeedLink, "#user.uploads")
    SYN_VIDEO_SITE_FEED_LINK(subscriptionsFeedLink, "#user.subscriptions")
    SYN_VIDEO_SITE_FEED_LINK(playlistsFeedLink, "#user.playlists")
    SYN_VIDEO_SITE_FEED_LINK(inboxFeedLink, "#user.inbox")
    SYN_VIDEO_SITE_FEED_LINK(contactsFeedLink, "#user.contacts")
    SYN_VIDEO_SITE_FEED_LINK(favoritesFeedLink, "#user.favorites")
    SYN_VIDEO_SITE_LINK(featuredVideoLink, "#featured-video")
    SYN_VIDEO_SITE_LINK(videoLogLink, "#user.vlog")
};
