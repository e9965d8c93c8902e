// Every class of the video-site module, entered into the shared registry
// after those of the feed client.
#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/video/SynEntryVideoSiteUpload.h"
#include "clients/feed/video/SynVideoSiteFeeds.h"

#include <mutex>

// Makes the video site's elements, attributes, entries and feeds known to the shared registry. A
// new class must be added to the list below: an entry whose kind is not registered is parsed as
// plain SynEntryBase, so its own accessors would not be available. The round-trip tests read the
// same registry, so an element class added here is also picked up there.
void registerVideoSiteClasses()
{
    // The flag must be static so that all calls share it; with a local one, each call would add
    // the whole list again.
    static std::once_flag once;
    // Repeated calls do nothing, which lets several tests and the application each call the
    // function freely. A thread that arrives while another is still registering waits until the
    // list is complete. Should the body throw, the flag stays unset and the next call runs it
    // again from the start, including the feed client's part. Code run from inside must not call
    // registerVideoSiteClasses again, since it would wait on itself.
    std::call_once(once, [] {
        // The feed client's classes go in within the same guarded step, so one call prepares both
        // sets and callers need not know of the other function. The list that follows passes the
        // addresses of the static descriptors, the same ones that staticClass() returns elsewhere,
        // which is why a class found in the registry can be compared by pointer.
        registerFeedClasses();
        // In the order of their Parts: Media RSS, the video site's
        // elements, the upload entry and group, the entry and feed kinds.
        SynClassRegistry::shared().addClasses({&SynMediaGroup::staticClass(), &SynMediaContent::staticClass(),
            &SynMediaCategory::staticClass(), &SynMediaCredit::staticClass(), &SynMediaDescription::staticClass(),
            &SynMediaTitle::staticClass(), &SynMediaKeywords::staticClass(), &SynMediaPlayer::staticClass(),
            &SynMediaRating::staticClass(), &SynMediaRestriction::staticClass(), &SynMediaThumbnail::staticClass(),
            &SynVideoSiteAboutMe::staticClass(), &SynVideoSiteAge::staticClass(),
            &SynVideoSiteAspectRatio::staticClass(), &SynVideoSiteBooks::staticClass(),
            &SynVideoSiteCommentRating::staticClass(), &SynVideoSiteCompany::staticClass(),
            &SynVideoSiteCountHint::staticClass(), &SynVideoSiteDerived::staticClass(),
            &SynVideoSiteFirstName::staticClass(), &SynVideoSiteGender::staticClass(),
            &SynVideoSiteHobbies::staticClass(), &SynVideoSiteHometown::staticClass(),
            &SynVideoSiteLastName::staticClass(), &SynVideoSiteLocation::staticClass(),
            &SynVideoSiteMovies::staticClass(), &SynVideoSiteMusic::staticClass(),
            &SynVideoSiteOccupation::staticClass(), &SynVideoSitePlaylistID::staticClass(),
            &SynVideoSitePlaylistTitle::staticClass(), &SynVideoSitePosition::staticClass(),
            &SynVideoSiteQueryString::staticClass(), &SynVideoSiteRecordedDate::staticClass(),
            &SynVideoSiteRelationship::staticClass(), &SynVideoSiteSchool::staticClass(),
            &SynVideoSiteStatus::staticClass(), &SynVideoSiteToken::staticClass(),
            &SynVideoSiteUploadedDate::staticClass(), &SynVideoSiteUsername::staticClass(),
            &SynVideoSiteVideoID::staticClass(), &SynVideoSiteIncomplete::staticClass(),
            &SynVideoSitePrivate::staticClass(), &SynVideoSiteNonEmbeddable::staticClass(),
            &SynVideoSiteSpam::staticClass(), &SynVideoSiteFormatAttribute::staticClass(),
            &SynVideoSiteNameAttribute::staticClass(), &SynVideoSiteCountryAttribute::staticClass(),
            &SynVideoSiteTypeAttribute::staticClass(), &SynVideoSiteDuration::staticClass(),
            &SynVideoSiteAccessControl::staticClass(), &SynVideoSitePublicationState::staticClass(),
            &SynVideoSiteRating::staticClass(), &SynVideoSiteStatistics::staticClass(),
            &SynVideoSiteMediaGroup::staticClass(), &SynEntryVideoSiteUpload::staticClass(),
            &SynVideoSiteEntryBase::staticClass(), &SynEntryVideoSiteVideo::staticClass(),
            &SynEntryVideoSiteFavorite::staticClass(), &SynEntryVideoSitePlaylist::staticClass(),
            &SynEntryVideoSiteVideoMessage::staticClass(), &SynEntryVideoSiteCaptionTrack::staticClass(),
            &SynEntryVideoSiteChannel::staticClass(), &SynEntryVideoSiteComment::staticClass(),
            &SynEntryVideoSiteComplaint::staticClass(), &SynEntryVideoSiteFeedLinkBase::staticClass(),
            &SynEntryVideoSitePlaylistLink::staticClass(), &SynEntryVideoSiteSubscription::staticClass(),
            &SynEntryVideoSiteFriend::staticClass(), &SynEntryVideoSiteRating::staticClass(),
            &SynEntryVideoSiteUserEvent::staticClass(), &SynEntryVideoSiteUserProfile::staticClass(),
            &SynFeedVideoSiteVideo::staticClass(), &SynFeedVideoSiteFavorite::staticClass(),
            &SynFeedVideoSitePlaylist::staticClass(), &SynFeedVideoSitePlaylistLink::staticClass(),
            &SynFeedVideoSiteSubscription::staticClass(), &SynFeedVideoSiteComment::staticClass(),
            &SynFeedVideoSiteComplaint::staticClass(), &SynFeedVideoSiteRating::staticClass(),
            &SynFeedVideoSiteCaptionTrack::staticClass(), &SynFeedVideoSiteChannel::staticClass(),
            &SynFeedVideoSiteFriend::staticClass(), &SynFeedVideoSiteUserEvent::staticClass(),
            &SynFeedVideoSiteUserProfile::staticClass(), &SynFeedVideoSiteVideoMessage::staticClass()});
    });
}
