/*
 * Turns a movie file and a kept sign-in into an upload to the video site, and the upload's result
 * into a ShareOutcome. A caller restores the sign-in, builds the entry from the movie, then passes
 * both to uploadToVideoSite, which hands them to the one shared service and returns its ticket.
 * Because that service outlives each upload, its authorizer and progress handler are set anew
 * every time. Errors go through videoSiteOutcome, which separates a failed renewal of the sign-in
 * from a failed upload.
 */
#include "share/video_site_share.h"

#include "clients/feed/SynUtilities.h"
#include "clients/feed/video/SynMediaElements.h"
#include "clients/feed/video/SynVideoSiteConstants.h"
#include "clients/fetch/HtkHTTPFetcher.h"
#include "clients/fetch/oauth2/HtkOAuth2ViewControllerTouch.h"
#include "os/core/log.h"
#include "os/data/FileHandle.h"
#include "os/data/Localization.h"

#include <filesystem>

namespace share {

std::string videoSiteClientId()
{
    return os::serviceSettingString(VideoSiteClientIdSetting, "418302957716.apps.vesperine.example");
}

std::string videoSiteClientSecret()
{
    return os::serviceSettingString(VideoSiteClientSecretSetting, "vesperine_client_secret0");
}

std::shared_ptr<SynServiceVideoSite> videoSiteService()
{
    // The initialiser runs once, on the first call, so these options are set a single time and
    // later callers get the same object.
    static std::shared_ptr<SynServiceVideoSite> service = [] {
        auto made = SynServiceVideoSite::create();
        made->setShouldCacheResponseData(true);
        made->setServiceShouldFollowNextLinks(true);
        made->setIsServiceRetryEnabled(true);
        return made;
    }();
    // Outside the initialiser, so the setting is read again on each call and not frozen at its
    // first value.
    service->setVideoSiteDeveloperKey(
        os::serviceSettingString(VideoSiteDeveloperKeySetting, "vesperine-developer-key"));
    return service;
}

bool isVideoSiteAuthorized()
{
    return HtkOAuth2ViewControllerTouch::isAuthorizedFromKeychainForName(
        VideoSiteKeychainItem, videoSiteClientId(), videoSiteClientSecret());
}

std::shared_ptr<HtkOAuth2Authentication> restoreVideoSiteAuth()
{
    if (!isVideoSiteAuthorized()) {
        os::logDebug("videosite NOT authorized");
        return nullptr;
    }
    os::logDebug("videosite authorized");
    return HtkOAuth2ViewControllerTouch::authForProviderFromKeychainForName(
        VideoSiteKeychainItem, videoSiteClientId(), videoSiteClientSecret());
}

std::shared_ptr<SynEntryVideoSiteUpload> makeMovieUploadEntry(
    const std::string& moviePath, const std::string& description, bool isPublic)
{
    // The upload reads the movie a chunk at a time from the open file.
    os::Error error;
    // Opened before anything else is built, so an unreadable movie ends here with a null entry,
    // which uploadToVideoSite reports as Unreadable. The open handle then moves into the entry.
    auto movie = os::FileHandle::forReadingAtPath(moviePath, &error);
    if (!movie) {
        os::log("video site: cannot read the movie: %s", error.description().c_str());
        return nullptr;
    }
    auto group = SynMediaGroup::mediaGroup<SynVideoSiteMediaGroup>();
    group->setMediaTitle(SynMediaTitle::textConstructWithString(os::localizedString("app name")));
    group->setMediaDescription(SynMediaDescription::textConstructWithString(description));
    auto category = SynMediaCategory::mediaCategoryWithString("Entertainment");
    category->setScheme(SynVideoSiteConstants::categoryScheme());
    group->addMediaCategory(category);
    group->setMediaKeywords(SynMediaKeywords::keywordsWithString(VideoSiteKeywords));
    group->setIsPrivate(!isPublic);
    // Only the last path component is passed on: "/tmp/share/movie.mov" gives "movie.mov".
    return SynEntryVideoSiteUpload::uploadEntryWithMediaGroup(
        group, std::move(movie), "video/mov", std::filesystem::path(moviePath).filename().string());
}

ShareOutcome videoSiteOutcome(const os::Error* error, const HtkOAuth2Authentication* auth)
{
    if (!error)
        return ShareOutcome::success(ShareDestination::VideoSite);
    // An error code counts as an HTTP status only in the fetcher's status domain. A 403 there
    // stays 403, while a code from any other domain becomes 0, so it cannot be mistaken for a
    // server's answer.
    const int status = error->domain == kHtkHTTPFetcherStatusDomain ? int(error->code) : 0;
    ShareOutcome outcome = ShareOutcome::ofRequest(ShareDestination::VideoSite, status, error);
    // A kept sign-in that still needs renewing after the failure: the
    // renewal is what failed (the upload itself was never sent), unless the
    // network was the cause.
    const bool network = outcome.problem == ShareProblem::NoNetwork || outcome.problem == ShareProblem::TimedOut ||
        outcome.problem == ShareProblem::ConnectionCut || outcome.problem == ShareProblem::Untrusted;
    // With a sign-in that still needs refreshing, a 403 becomes SignInNotRenewed with status 0,
    // but a timeout stays TimedOut, since the network explains both failures. A null auth leaves
    // the outcome as it was.
    if (auth && auth->shouldRefreshAccessToken() && !network) {
        outcome.problem = ShareProblem::SignInNotRenewed;
        outcome.status = 0;
    }
    return outcome;
}

std::shared_ptr<SynServiceTicketBase> uploadToVideoSite(std::shared_ptr<SynEntryVideoSiteUpload> entry,
    std::shared_ptr<HtkOAuth2Authentication> auth, VideoSiteFinished finished, VideoSiteProgress progress)
{
    const auto url = SynServiceVideoSite::videoSiteUploadURLForUserID("default");
    // Here finished runs before this function returns, so a caller must be ready for the outcome
    // before it has the null ticket in hand.
    if (!entry || !url) {
        finished(ShareOutcome::failure(ShareDestination::VideoSite, ShareProblem::Unreadable));
        return nullptr;
    }
    auto service = videoSiteService();
    service->setAuthorizer(auth);
    // The ticket takes the service's progress handler when it is made.
    service->setServiceUploadProgressHandler(
        [progress = std::move(progress)](SynServiceTicketBase&, uint64_t delivered, uint64_t total) {
            // A total of 0 would make the division meaningless, so such reports are dropped; 512
            // of 2048 bytes gives 0.25.
            if (progress && total > 0)
                progress(double(delivered) / double(total));
        });
    // The callback holds its own reference to auth, because the outcome depends on the sign-in's
    // state when the upload ends, not when it starts.
    auto ticket = service->fetchEntryByInsertingEntry(entry, *url,
        SynServiceCallbacks::handler(
            [finished, auth](SynServiceTicketBase&, const std::shared_ptr<SynObject>&, const os::Error* error) {
                if (error)
                    os::log("upload failed : %s", error->description().c_str());
                else
                    os::log("upload succeeded");
                finished(videoSiteOutcome(error, auth.get()));
            }));
    // Cleared once the ticket is made, so the shared service does not hold on to this caller's
    // progress closure or give it to a later ticket.
    service->setServiceUploadProgressHandler(nullptr);
    return ticket;
}

}
