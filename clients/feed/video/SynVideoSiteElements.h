/*
 * Declares typed classes over XML elements, mostly through macros, so that callers use getters and
 * setters instead of attribute names and text. Simple values, flags and attributes need one macro
 * line each, while elements with several parts are written out as classes whose accessors name the
 * attribute they work on. The matching XML names and base classes are in the source file's
 * descriptors. Statistics stand apart by replacing the way they are written.
 */
#pragma once

// The video site's extension elements (namespace prefix "yt"): value
// elements, flags, the duration, access control, publication state, rating
// and statistics, and the attributes it adds to Media RSS elements.
#include "clients/feed/SynValueConstruct.h"
#include "clients/feed/syn_accessors.h"

// Each name in these lists has a definition in the source file that supplies its base class and
// XML name, so a class added, renamed or removed here needs the same change there.
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteAboutMe)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteAge)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteAspectRatio)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteBooks)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteCommentRating)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteCompany)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteCountHint)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteDerived)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteFirstName)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteGender)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteHobbies)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteHometown)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteLastName)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteLocation)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteMovies)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteMusic)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteOccupation)
SYN_VALUE_ELEMENT_CLASS(SynVideoSitePlaylistID)
SYN_VALUE_ELEMENT_CLASS(SynVideoSitePlaylistTitle)
SYN_VALUE_ELEMENT_CLASS(SynVideoSitePosition)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteQueryString)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteRecordedDate)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteRelationship)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteSchool)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteStatus)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteToken)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteUploadedDate)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteUsername)
SYN_VALUE_ELEMENT_CLASS(SynVideoSiteVideoID)

SYN_IMPLICIT_CLASS(SynVideoSiteIncomplete)
SYN_IMPLICIT_CLASS(SynVideoSitePrivate)
SYN_IMPLICIT_CLASS(SynVideoSiteNonEmbeddable)
SYN_IMPLICIT_CLASS(SynVideoSiteSpam)

SYN_ATTRIBUTE_EXTENSION_CLASS(SynVideoSiteFormatAttribute)
SYN_ATTRIBUTE_EXTENSION_CLASS(SynVideoSiteNameAttribute)
SYN_ATTRIBUTE_EXTENSION_CLASS(SynVideoSiteCountryAttribute)
SYN_ATTRIBUTE_EXTENSION_CLASS(SynVideoSiteTypeAttribute)

// yt:duration: the length in the attribute "seconds", no text.
class SynVideoSiteDuration : public SynValueConstruct {
    SYN_CLASS(SynVideoSiteDuration)
    SYN_VALUE_FACTORIES(SynVideoSiteDuration)
public:
    // Sends the value to an attribute instead of the element's text: 90 seconds is held as
    // seconds="90". The name comes from this override, since the class's descriptor lists no
    // attributes.
    std::optional<std::string> attributeName() const override { return "seconds"; }
};

// yt:accessControl: whether an action is allowed on a video.
class SynVideoSiteAccessControl : public SynObject {
    SYN_CLASS(SynVideoSiteAccessControl)
public:
    // The third argument is the name in the XML and must match the descriptor's list exactly.
    // Action and permission are plain strings, such as "comment" and "allowed", with no fixed set
    // in the type. The value is the element's text, apart from the three attributes, and reads as
    // nullopt when there is none.
    SYN_STRING_ATTRIBUTE(action, setAction, "action")
    SYN_STRING_ATTRIBUTE(permission, setPermission, "permission")
    SYN_STRING_ATTRIBUTE(type, setType, "type")
    SYN_CONTENT_VALUE(value, setValue)
    static std::shared_ptr<SynVideoSiteAccessControl> accessControlWithAction(
        const std::optional<std::string>& action, const std::optional<std::string>& permission);
};

// yt:state: where a video stands in publication, with the reason.
class SynVideoSitePublicationState : public SynObject {
    SYN_CLASS(SynVideoSitePublicationState)
public:
    // The accessor names don't all follow the XML: helpURLString works on "helpUrl", and
    // errorDescription is the text between the tags, not an attribute.
    SYN_STRING_ATTRIBUTE(name, setName, "name")
    SYN_STRING_ATTRIBUTE(reasonCode, setReasonCode, "reasonCode")
    SYN_STRING_ATTRIBUTE(helpURLString, setHelpURLString, "helpUrl")
    SYN_CONTENT_VALUE(errorDescription, setErrorDescription)
};

// yt:rating: likes and dislikes.
class SynVideoSiteRating : public SynObject {
    SYN_CLASS(SynVideoSiteRating)
public:
    // The value is a word such as "like" for a single vote, while the two numbers are totals. A
    // total of zero is written here, in contrast to the statistics below.
    SYN_STRING_ATTRIBUTE(value, setValue, "value")
    SYN_INT_ATTRIBUTE(numberOfLikes, setNumberOfLikes, "numLikes")
    SYN_INT_ATTRIBUTE(numberOfDislikes, setNumberOfDislikes, "numDislikes")
    static std::shared_ptr<SynVideoSiteRating> ratingWithValue(const std::optional<std::string>& value);
};

// yt:statistics: counts of a video or a user. A count of "0" is kept but
// never written.
class SynVideoSiteStatistics : public SynObject {
    SYN_CLASS(SynVideoSiteStatistics)
public:
    // The first five are counts held as long integers and the last is a date. The setters accept
    // zero like any other number, and the getters give it back; only writing treats it
    // differently.
    SYN_LONG_ATTRIBUTE(viewCount, setViewCount, "viewCount")
    SYN_LONG_ATTRIBUTE(videoWatchCount, setVideoWatchCount, "videoWatchCount")
    SYN_LONG_ATTRIBUTE(subscriberCount, setSubscriberCount, "subscriberCount")
    SYN_LONG_ATTRIBUTE(favoriteCount, setFavoriteCount, "favoriteCount")
    SYN_LONG_ATTRIBUTE(totalUploadViews, setTotalUploadViews, "totalUploadViews")
    SYN_DATE_ATTRIBUTE(lastWebAccess, setLastWebAccess, "lastWebAccess")
    static std::shared_ptr<SynVideoSiteStatistics> videoSiteStatistics() { return object(); }
    // Takes the place of the general writer to leave out attributes whose text is "0". It is const
    // and works on a copy when something must go, so writing does not change what the getters
    // return.
    std::shared_ptr<SynXMLElement> XMLElement() const override;
};
