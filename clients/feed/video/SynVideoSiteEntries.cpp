/*
 * Describes the video site's entry kinds to the feed classes and implements the accessors that
 * need more than a macro. The descriptors say which child elements a kind takes, where they sit
 * and which category term identifies the kind; parsing and creation by kind rest on them. The
 * methods then work in three places: on the entry itself, on its app:control for the publication
 * state and the incomplete flag, and on a single link for the token. Values in app:control share
 * one setter, which creates the control when it is first needed.
 */
#include "clients/feed/video/SynVideoSiteEntries.h"

#include "clients/feed/SynUtilities.h"

namespace {

// Takes the class from the object passed in, not from a fixed class name, so the function isn't
// tied to the video entry.
void declareGeo(SynObject& object)
{
    SynGeo::addGeoExtensionDeclarationsToObject(object, object.synClass());
}

}

// synChild names a child of the entry itself, while synChildOf names one that sits inside another
// element, here app:control or a link. The fragment given to the kind macro is appended to the
// namespace URI to form the category term. This base and the feed-link base have no such fragment,
// so neither is a kind that can be chosen by category. Favorites, playlist entries and video
// messages derive from the video entry and list only what they add.
SYN_DEFINE_CLASS(SynVideoSiteEntryBase, SynEntryBase, {.defaultServiceVersion = "2.0"})
SYN_DEFINE_CLASS(SynEntryVideoSiteVideo, SynVideoSiteEntryBase,
    {.children = {synChild<SynComment>(), synChild<SynVideoSiteRating>(), synChild<SynVideoSiteStatistics>(),
         synChild<SynVideoSiteNonEmbeddable>(), synChild<SynVideoSiteLocation>(), synChild<SynVideoSiteRecordedDate>(),
         synChild<SynVideoSiteAccessControl>(), synChild<SynVideoSiteMediaGroup>(),
         synChildOf<SynVideoSitePublicationState, SynAtomPubControl>(),
         synChildOf<SynVideoSiteIncomplete, SynAtomPubControl>(), synChildOf<SynVideoSiteToken, SynLink>()},
        .extensionDeclarations = declareGeo,
        SYN_VIDEO_SITE_KIND("#video")})
SYN_DEFINE_CLASS(SynEntryVideoSiteFavorite, SynEntryVideoSiteVideo, {SYN_VIDEO_SITE_KIND("#favorite")})
SYN_DEFINE_CLASS(SynEntryVideoSitePlaylist, SynEntryVideoSiteVideo,
    {.children = {synChild<SynVideoSitePosition>()}, SYN_VIDEO_SITE_KIND("#playlist")})
SYN_DEFINE_CLASS(SynEntryVideoSiteVideoMessage, SynEntryVideoSiteVideo, {SYN_VIDEO_SITE_KIND("#videoMessage")})
SYN_DEFINE_CLASS(SynEntryVideoSiteCaptionTrack, SynVideoSiteEntryBase,
    {.children = {synChild<SynVideoSiteDerived>(), synChildOf<SynVideoSitePublicationState, SynAtomPubControl>()},
        SYN_VIDEO_SITE_KIND("#captionTrack")})
SYN_DEFINE_CLASS(SynEntryVideoSiteChannel, SynVideoSiteEntryBase,
    {.children = {synChild<SynFeedLink>()}, SYN_VIDEO_SITE_KIND("#channel")})
SYN_DEFINE_CLASS(SynEntryVideoSiteComment, SynVideoSiteEntryBase,
    {.children = {synChild<SynVideoSiteCommentRating>(), synChild<SynVideoSiteSpam>()},
        SYN_VIDEO_SITE_KIND("#comment")})
SYN_DEFINE_CLASS(SynEntryVideoSiteComplaint, SynVideoSiteEntryBase, {SYN_VIDEO_SITE_KIND("#complaint")})
SYN_DEFINE_CLASS(SynEntryVideoSiteFeedLinkBase, SynVideoSiteEntryBase,
    {.children = {synChild<SynVideoSitePrivate>(), synChild<SynVideoSiteCountHint>(),
         synChild<SynVideoSitePlaylistID>(), synChild<SynFeedLink>(), synChild<SynMediaGroup>()}})
SYN_DEFINE_CLASS(SynEntryVideoSitePlaylistLink, SynEntryVideoSiteFeedLinkBase,
    {.children = {synChild<SynVideoSitePrivate>()}, SYN_VIDEO_SITE_KIND("#playlistLink")})
SYN_DEFINE_CLASS(SynEntryVideoSiteSubscription, SynEntryVideoSiteFeedLinkBase,
    {.children = {synChild<SynVideoSiteUsername>(), synChild<SynVideoSiteQueryString>(),
         synChild<SynVideoSitePlaylistTitle>()},
        SYN_VIDEO_SITE_KIND("#subscription")})
SYN_DEFINE_CLASS(SynEntryVideoSiteFriend, SynVideoSiteEntryBase,
    {.children = {synChild<SynVideoSiteUsername>(), synChild<SynVideoSiteStatus>()}, SYN_VIDEO_SITE_KIND("#friend")})
SYN_DEFINE_CLASS(SynEntryVideoSiteRating, SynVideoSiteEntryBase,
    {.children = {synChild<SynVideoSiteRating>()}, SYN_VIDEO_SITE_KIND("#rating")})
SYN_DEFINE_CLASS(SynEntryVideoSiteUserEvent, SynVideoSiteEntryBase,
    {.children = {synChild<SynVideoSiteVideoID>(), synChild<SynVideoSiteUsername>(), synChild<SynVideoSiteRating>()},
        SYN_VIDEO_SITE_KIND("#userEvent")})
SYN_DEFINE_CLASS(SynEntryVideoSiteUserProfile, SynVideoSiteEntryBase,
    {.children = {synChild<SynFeedLink>(), synChild<SynVideoSiteAge>(), synChild<SynVideoSiteBooks>(),
         synChild<SynVideoSiteCompany>(), synChild<SynVideoSiteAboutMe>(), synChild<SynVideoSiteGender>(),
         synChild<SynVideoSiteHobbies>(), synChild<SynVideoSiteHometown>(), synChild<SynVideoSiteLocation>(),
         synChild<SynVideoSiteMovies>(), synChild<SynVideoSiteMusic>(), synChild<SynVideoSiteOccupation>(),
         synChild<SynVideoSiteRelationship>(), synChild<SynVideoSiteSchool>(), synChild<SynVideoSiteUsername>(),
         synChild<SynVideoSiteFirstName>(), synChild<SynVideoSiteLastName>(), synChild<SynVideoSiteStatistics>(),
         synChild<SynMediaThumbnail>()},
        SYN_VIDEO_SITE_KIND("#userProfile")})

// --- Shared ---

std::shared_ptr<SynFeedLink> SynVideoSiteEntryBase::feedLinkForRel(const std::string& rel) const
{
    // The lambda supplies the key to compare with `rel`. The first match in list order wins, so a
    // later link with the same relation is not reached.
    return SynUtilities::firstObjectFromArray(
        feedLinks(), std::optional(rel), [](const SynFeedLink& link) { return link.rel(); });
}

std::optional<std::string> SynVideoSiteEntryBase::categoryTermWithScheme(const std::string& scheme) const
{
    // Only the first category of the scheme counts. Nullopt can mean that there is no such
    // category or that the first one has no term.
    auto found = categoriesWithScheme(scheme);
    return found.empty() ? std::nullopt : found.front()->term();
}

std::shared_ptr<SynVideoSitePublicationState> SynVideoSiteEntryBase::publicationState() const
{
    return controlValue<SynVideoSitePublicationState>();
}

void SynVideoSiteEntryBase::setSynVideoSitePublicationState(std::shared_ptr<SynVideoSitePublicationState> state)
{
    setControlValue(std::move(state), SynVideoSitePublicationState::staticClass());
}

// The common path for values inside app:control. The class is passed separately because a null
// value can't tell which child is to be removed.
void SynVideoSiteEntryBase::setControlValue(std::shared_ptr<SynExtensionObject> value, const SynClass& cls)
{
    auto control = atomPubControl();
    if (!control) {
        // Removing from a control that doesn't exist is already done; going on would add an empty
        // app:control to the entry.
        if (!value)
            return;
        control = SynAtomPubControl::atomPubControl();
        setAtomPubControl(control);
    }
    // Handles both setting and removing. After a removal the control stays in the entry, even if
    // this was its last child.
    control->setObjectForExtensionClass(std::move(value), cls);
}

// --- Video ---

void SynEntryVideoSiteVideo::setIsEmbeddable(bool embeddable)
{
    // The element states the opposite of the parameter: false adds yt:noembed, and true passes
    // null to remove it.
    setObjectForExtensionClass(
        embeddable ? nullptr : SynVideoSiteNonEmbeddable::implicitValue(), SynVideoSiteNonEmbeddable::staticClass());
}

std::optional<SynDateTime> SynEntryVideoSiteVideo::recordedDate() const
{
    auto recorded = objectForExtension<SynVideoSiteRecordedDate>();
    return recorded ? recorded->dateTimeValue() : std::nullopt;
}

void SynEntryVideoSiteVideo::setRecordedDate(SynDateTime* date)
{
    // This must come before the next statement, which copies the date; cleared afterwards, the
    // time of day would still be in the element's copy.
    if (date)
        date->setHasTime(false);
    setObjectForExtensionClass(SynVideoSiteRecordedDate::valueWithDateTime(date ? std::optional(*date) : std::nullopt),
        SynVideoSiteRecordedDate::staticClass());
}

void SynEntryVideoSiteVideo::setIsIncomplete(bool incomplete)
{
    // Setting true creates app:control if needed. Setting false on an entry without a control
    // leaves the entry as it was.
    setControlValue(
        incomplete ? SynVideoSiteIncomplete::implicitValue() : nullptr, SynVideoSiteIncomplete::staticClass());
}

std::shared_ptr<SynVideoSiteToken> SynEntryVideoSiteVideo::videoSiteToken(const SynLink& link)
{
    // The token belongs to the link and not to the entry, which is why this and the setter are
    // static and take the link.
    return link.objectForExtension<SynVideoSiteToken>();
}

void SynEntryVideoSiteVideo::setVideoSiteToken(SynLink& link, std::shared_ptr<SynVideoSiteToken> token)
{
    link.setObjectForExtensionClass(std::move(token), SynVideoSiteToken::staticClass());
}

// --- The other kinds ---

std::optional<os::Url> SynEntryVideoSiteComplaint::videoURL() const
{
    // Nullopt stands both for an entry without a related link and for a link that yields no URL.
    auto related = relatedLink();
    return related ? related->URL() : std::nullopt;
}

std::shared_ptr<SynEntryVideoSiteRating> SynEntryVideoSiteRating::ratingEntryWithValue(
    const std::optional<std::string>& value)
{
    // Starts from the kind's factory, which also sets the video site's namespaces, and then adds
    // the rating.
    auto entry = ratingEntry();
    entry->setRating(SynVideoSiteRating::ratingWithValue(value));
    return entry;
}

void SynEntryVideoSiteUserEvent::setUserEventType(const std::optional<std::string>& type)
{
    const std::string scheme = SynVideoSiteConstants::term("/userevents.cat");
    // The old categories must go before the new one is added. userEventType() reads only the first
    // category of this scheme, so one left in front would hide the new type. Categories of other
    // schemes, such as the entry's kind, are not touched.
    for (const auto& category : categoriesWithScheme(scheme))
        removeCategory(*category);
    // For nullopt the removal above is the whole effect, and the entry is left without an event
    // type.
    if (type)
        addCategory(SynCategory::categoryWithScheme(scheme, *type));
}
