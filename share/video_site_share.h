#pragma once

// The movie screen's side of the video site: the process-wide upload
// service, the sign-in kept in the keychain item "videoSiteAuthDefaultKey",
// and the upload of the movie as a video entry.
//
// The client identifier, client secret and developer key are deployment
// configuration (service settings); their defaults only name this
// application.

#include "share/ShareOutcome.h"

#include "clients/feed/video/SynEntryVideoSiteUpload.h"
#include "clients/fetch/oauth2/HtkOAuth2Authentication.h"
#include "clients/fetch/oauth2/HtkOAuth2ViewControllerTouch.h"
#include "clients/fetch/service/SynServiceVideoSite.h"
#include "os/services/settings.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace share {

inline constexpr std::string_view VideoSiteKeychainItem = "videoSiteAuthDefaultKey";
inline constexpr os::ServiceSetting VideoSiteClientIdSetting{"videoSiteClientId", "VESPERINE_VIDEOSITE_CLIENT_ID"};
inline constexpr os::ServiceSetting VideoSiteClientSecretSetting{
    "videoSiteClientSecret", "VESPERINE_VIDEOSITE_CLIENT_SECRET"};
inline constexpr os::ServiceSetting VideoSiteDeveloperKeySetting{
    "videoSiteDeveloperKey", "VESPERINE_VIDEOSITE_DEVELOPER_KEY"};
// The keywords every shared movie carries.
inline constexpr std::string_view VideoSiteKeywords = "Vesperine,horror,face,vampire,blood";

std::string videoSiteClientId();
std::string videoSiteClientSecret();

// The one service of the process, made on first use; every call sets the
// developer key on it again.
std::shared_ptr<SynServiceVideoSite> videoSiteService();

// The sign-in saved in the keychain; null when there is none.
std::shared_ptr<HtkOAuth2Authentication> restoreVideoSiteAuth();
bool isVideoSiteAuthorized();

// The entry of one movie: title the localised "app name", description
// `description`, category "Entertainment" in the site's category scheme,
// the five keywords, private unless `isPublic`, "video/mov", the movie's
// file name as slug; the upload reads the movie from the file a chunk at
// a time. Null when the movie cannot be opened.
std::shared_ptr<SynEntryVideoSiteUpload> makeMovieUploadEntry(
    const std::string& moviePath, const std::string& description, bool isPublic);

// Hears the sign-in screen's back button for the screen that showed it.
class VideoSiteSignInCancel : public HtkOAuth2ViewControllerTouchDelegate {
public:
    explicit VideoSiteSignInCancel(std::function<void()> cancelled)
        : m_cancelled(std::move(cancelled))
    {
    }
    void HtkOAuth2ViewControllerTouchCancelled() override { m_cancelled(); }

private:
    std::function<void()> m_cancelled;
};

// Posts `entry` to the signed-in user's uploads; `finished` hears on the
// main thread what became of it, `progress` the part sent (0 to 1). The
// ticket cancels it (then nothing is heard); null when nothing was started
// (also reported).
using VideoSiteFinished = std::function<void(ShareOutcome outcome)>;
using VideoSiteProgress = std::function<void(double fraction)>;
std::shared_ptr<SynServiceTicketBase> uploadToVideoSite(std::shared_ptr<SynEntryVideoSiteUpload> entry,
    std::shared_ptr<HtkOAuth2Authentication> auth, VideoSiteFinished finished, VideoSiteProgress progress = {});

// What an upload's error means for the user; `auth` the sign-in it used.
ShareOutcome videoSiteOutcome(const os::Error* error, const HtkOAuth2Authentication* auth);

}
