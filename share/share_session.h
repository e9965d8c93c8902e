#pragma once

// The social-network session of a share screen (and of the album picker):
// made when the screen is made, with this application's identifier and
// permissions, registered as the session that returning login URLs reach,
// and given the login saved by an earlier share screen.

#include "share/ShareSettings.h"

#include "clients/social/SocialNet.h"
#include "os/services/settings.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace share {

// The network's identifier of this application (15 decimal digits);
// deployment configuration with a built-in default.
inline constexpr os::ServiceSetting SocialNetAppIdSetting{"socialNetAppId", "VESPERINE_SOCIAL_NET_APP_ID"};
inline constexpr std::string_view DefaultSocialNetAppId = "418302957716024";

// Where the saved login lives in the user defaults.
inline constexpr std::string_view AccessTokenKey = "SNAccessTokenKey";
inline constexpr std::string_view ExpirationDateKey = "SNExpirationDateKey";

std::string socialNetAppId();
// "read_stream", "publish_stream", "offline_access", "status_update",
// "user_videos", "user_photos".
std::vector<std::string> socialNetPermissions();

// A new session for `delegate`, registered as activeSocialNetSession; the
// saved token and date are set only when both are saved (a string and a
// date). The caller owns the session; activeSocialNetSession only names it,
// so it is empty once the session is gone.
std::shared_ptr<SocialNet> makeSocialNetSession(SNSessionDelegate* delegate);

// Gives `session` the saved login (both parts, or nothing is changed): the
// application's one login, whichever screen made it.
void restoreSocialNetLogin(SocialNet& session);

// Starts a new login with the permissions, whether or not the session is
// valid; the URL-scheme suffix is empty in the full edition, else "lite".
void startSocialNetLogin(SocialNet& session);

// Saves the session's token and date after a login (on any screen, the
// album picker's included) and writes the defaults.
void saveSocialNetLogin(const SocialNet& session);

// What a share screen does when its login ends: after a login the token is
// saved and the social-network target switched on; after a failed or
// cancelled one the target is switched off and marked invalid (in the
// screen's settings only; the saved token stays).
void socialNetDidLogin(const SocialNet& session, ShareSettings& settings, ShareSettingsControls& controls);
void socialNetDidNotLogin(ShareSettings& settings, ShareSettingsControls& controls);

}
