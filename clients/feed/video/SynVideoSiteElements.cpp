/*
 * Ties each element and attribute class to its base class and its XML name, and implements the few
 * methods that are not inline. The definitions are tables of data: the base class decides how a
 * value is held, and the descriptor gives the namespace, the local name and, for the structured
 * elements, the attributes and whether there is text content. Below them are two factories that
 * fill a new object through its setters, and the statistics' own way of writing XML, which filters
 * the attributes and leaves the rest to the base class.
 */
#include "clients/feed/video/SynVideoSiteElements.h"

#include "clients/feed/SynNamespaces.h"

using SynNamespaces::VideoSite;

// The local name is what appears in the XML, where case matters, and it can't be derived from the
// class name: the playlist ID is "playlistId" but the video ID is "videoid", the recorded and
// uploaded dates drop the word date, and the non-embeddable flag is "noembed". In the structured
// elements, the attribute names must agree with those given to the accessor macros in the header.
SYN_DEFINE_CLASS(SynVideoSiteAboutMe, SynValueElementConstruct, {.ns = VideoSite, .localName = "aboutMe"})
SYN_DEFINE_CLASS(SynVideoSiteAge, SynValueElementConstruct, {.ns = VideoSite, .localName = "age"})
SYN_DEFINE_CLASS(SynVideoSiteAspectRatio, SynValueElementConstruct, {.ns = VideoSite, .localName = "aspectRatio"})
SYN_DEFINE_CLASS(SynVideoSiteBooks, SynValueElementConstruct, {.ns = VideoSite, .localName = "books"})
SYN_DEFINE_CLASS(SynVideoSiteCommentRating, SynValueElementConstruct, {.ns = VideoSite, .localName = "commentRating"})
SYN_DEFINE_CLASS(SynVideoSiteCompany, SynValueElementConstruct, {.ns = VideoSite, .localName = "company"})
SYN_DEFINE_CLASS(SynVideoSiteCountHint, SynValueElementConstruct, {.ns = VideoSite, .localName = "countHint"})
SYN_DEFINE_CLASS(SynVideoSiteDerived, SynValueElementConstruct, {.ns = VideoSite, .localName = "derived"})
SYN_DEFINE_CLASS(SynVideoSiteFirstName, SynValueElementConstruct, {.ns = VideoSite, .localName = "firstName"})
SYN_DEFINE_CLASS(SynVideoSiteGender, SynValueElementConstruct, {.ns = VideoSite, .localName = "gender"})
SYN_DEFINE_CLASS(SynVideoSiteHobbies, SynValueElementConstruct, {.ns = VideoSite, .localName = "hobbies"})
SYN_DEFINE_CLASS(SynVideoSiteHometown, SynValueElementConstruct, {.ns = VideoSite, .localName = "hometown"})
SYN_DEFINE_CLASS(SynVideoSiteLastName, SynValueElementConstruct, {.ns = VideoSite, .localName = "lastName"})
SYN_DEFINE_CLASS(SynVideoSiteLocation, SynValueElementConstruct, {.ns = VideoSite, .localName = "location"})
SYN_DEFINE_CLASS(SynVideoSiteMovies, SynValueElementConstruct, {.ns = VideoSite, .localName = "movies"})
SYN_DEFINE_CLASS(SynVideoSiteMusic, SynValueElementConstruct, {.ns = VideoSite, .localName = "music"})
SYN_DEFINE_CLASS(SynVideoSiteOccupation, SynValueElementConstruct, {.ns = VideoSite, .localName = "occupation"})
SYN_DEFINE_CLASS(SynVideoSitePlaylistID, SynValueElementConstruct, {.ns = VideoSite, .localName = "playlistId"})
SYN_DEFINE_CLASS(SynVideoSitePlaylistTitle, SynValueElementConstruct, {.ns = VideoSite, .localName = "playlistTitle"})
SYN_DEFINE_CLASS(SynVideoSitePosition, SynValueElementConstruct, {.ns = VideoSite, .localName = "position"})
SYN_DEFINE_CLASS(SynVideoSiteQueryString, SynValueElementConstruct, {.ns = VideoSite, .localName = "queryString"})
SYN_DEFINE_CLASS(SynVideoSiteRecordedDate, SynValueElementConstruct, {.ns = VideoSite, .localName = "recorded"})
SYN_DEFINE_CLASS(SynVideoSiteRelationship, SynValueElementConstruct, {.ns = VideoSite, .localName = "relationship"})
SYN_DEFINE_CLASS(SynVideoSiteSchool, SynValueElementConstruct, {.ns = VideoSite, .localName = "school"})
SYN_DEFINE_CLASS(SynVideoSiteStatus, SynValueElementConstruct, {.ns = VideoSite, .localName = "status"})
SYN_DEFINE_CLASS(SynVideoSiteToken, SynValueElementConstruct, {.ns = VideoSite, .localName = "token"})
SYN_DEFINE_CLASS(SynVideoSiteUploadedDate, SynValueElementConstruct, {.ns = VideoSite, .localName = "uploaded"})
SYN_DEFINE_CLASS(SynVideoSiteUsername, SynValueElementConstruct, {.ns = VideoSite, .localName = "username"})
SYN_DEFINE_CLASS(SynVideoSiteVideoID, SynValueElementConstruct, {.ns = VideoSite, .localName = "videoid"})
SYN_DEFINE_CLASS(SynVideoSiteIncomplete, SynImplicitValueConstruct, {.ns = VideoSite, .localName = "incomplete"})
SYN_DEFINE_CLASS(SynVideoSitePrivate, SynImplicitValueConstruct, {.ns = VideoSite, .localName = "private"})
SYN_DEFINE_CLASS(SynVideoSiteNonEmbeddable, SynImplicitValueConstruct, {.ns = VideoSite, .localName = "noembed"})
SYN_DEFINE_CLASS(SynVideoSiteSpam, SynImplicitValueConstruct, {.ns = VideoSite, .localName = "spam"})
SYN_DEFINE_CLASS(SynVideoSiteFormatAttribute, SynAttribute, {.ns = VideoSite, .localName = "format"})
SYN_DEFINE_CLASS(SynVideoSiteNameAttribute, SynAttribute, {.ns = VideoSite, .localName = "name"})
SYN_DEFINE_CLASS(SynVideoSiteCountryAttribute, SynAttribute, {.ns = VideoSite, .localName = "country"})
SYN_DEFINE_CLASS(SynVideoSiteTypeAttribute, SynAttribute, {.ns = VideoSite, .localName = "type"})
SYN_DEFINE_CLASS(SynVideoSiteDuration, SynValueConstruct, {.ns = VideoSite, .localName = "duration"})
SYN_DEFINE_CLASS(SynVideoSiteAccessControl, SynObject,
    {.ns = VideoSite, .localName = "accessControl", .attributes = {"action", "permission", "type"}, .content = true})
SYN_DEFINE_CLASS(SynVideoSitePublicationState, SynObject,
    {.ns = VideoSite, .localName = "state", .attributes = {"name", "reasonCode", "helpUrl"}, .content = true})
SYN_DEFINE_CLASS(SynVideoSiteRating, SynObject,
    {.ns = VideoSite, .localName = "rating", .attributes = {"value", "numLikes", "numDislikes"}})
SYN_DEFINE_CLASS(SynVideoSiteStatistics, SynObject,
    {.ns = VideoSite,
        .localName = "statistics",
        .attributes = {
            "viewCount", "videoWatchCount", "subscriberCount", "favoriteCount", "totalUploadViews", "lastWebAccess"}})

std::shared_ptr<SynVideoSiteAccessControl> SynVideoSiteAccessControl::accessControlWithAction(
    const std::optional<std::string>& action, const std::optional<std::string>& permission)
{
    // Only the action and the permission are set; the type and the text content stay absent until
    // the caller sets them.
    auto control = object();
    control->setAction(action);
    control->setPermission(permission);
    return control;
}

std::shared_ptr<SynVideoSiteRating> SynVideoSiteRating::ratingWithValue(const std::optional<std::string>& value)
{
    // The like and dislike counts are left unset, so they differ from counts set to zero, which
    // are written.
    auto rating = object();
    rating->setValue(value);
    return rating;
}

// Filters at writing time and not in the setters, so viewCount() still gives 0 after a zero was
// set. With viewCount "0" and favoriteCount "3", only favoriteCount reaches the XML. A reader of
// that XML can't tell a zero count from one that was never set.
std::shared_ptr<SynXMLElement> SynVideoSiteStatistics::XMLElement() const
{
    // Written from a copy without the zero counts; the object keeps them.
    SynAttributes written;
    for (const auto& [name, value] : attributes()) {
        // Compares the text, not a number: only the exact value "0" is dropped, and something like
        // "00" would be written. The test covers all attributes, including the last access date,
        // whose text is not a bare "0".
        if (value != "0")
            written.set(name, value);
    }
    // Equal sizes mean that nothing was dropped, so the object can be written directly and the
    // copy is saved.
    if (written.size() == attributes().size())
        return SynObject::XMLElement();
    // This method is const and must leave the zeros in place, so the trimming is done on a copy,
    // which also brings along whatever else the object holds. The cast relies on copy() giving an
    // object of the same class.
    auto trimmed = std::static_pointer_cast<SynVideoSiteStatistics>(copy());
    // Replaces the whole attribute set of the copy; setting only the kept ones would leave the
    // zeros there.
    trimmed->setAttributes(std::move(written));
    // The qualified call goes straight to the base class. A plain call would come back to this
    // override and filter the already trimmed attributes a second time.
    return trimmed->SynObject::XMLElement();
}
