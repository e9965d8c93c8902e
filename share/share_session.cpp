/*
 * Keeps one social-network login alive across share screens by way of the user defaults. Making a
 * session fills it from the saved token and date, and a finished login writes both back before the
 * share target is switched on. Between screens the defaults are the only link, so a session made
 * before a login does not pick it up by itself.
 */
#include "share/share_session.h"

#include "app/state/shared_state.h"
#include "os/data/UserDefaults.h"

namespace share {

std::string socialNetAppId()
{
    return os::serviceSettingString(SocialNetAppIdSetting, DefaultSocialNetAppId);
}

std::vector<std::string> socialNetPermissions()
{
    return {"read_stream", "publish_stream", "offline_access", "status_update", "user_videos", "user_photos"};
}

std::shared_ptr<SocialNet> makeSocialNetSession(SNSessionDelegate* delegate)
{
    auto session = std::make_shared<SocialNet>(socialNetAppId(), delegate);
    activeSocialNetSession = session;
    restoreSocialNetLogin(*session);
    return session;
}

void restoreSocialNetLogin(SocialNet& session)
{
    const os::UserDefaults& defaults = os::UserDefaults::standard();
    auto token = defaults.object(AccessTokenKey);
    auto date = defaults.object(ExpirationDateKey);
    // Both parts are checked before either is set: a token "token-1" beside a date stored as the
    // text "2030-01-01" fails isDate, and the session gets neither.
    if (token && token->isString() && date && date->isDate()) {
        session.setAccessToken(token->asString());
        session.setExpirationDate(date->asDate());
    }
}

void startSocialNetLogin(SocialNet& session)
{
    session.authorize(socialNetPermissions(), std::string(isFullEdition ? "" : "lite"));
}

void saveSocialNetLogin(const SocialNet& session)
{
    os::UserDefaults& defaults = os::UserDefaults::standard();
    // A missing part is passed as an empty value, not skipped, so each save sets both keys.
    defaults.set(std::string(AccessTokenKey), session.accessToken() ? os::Value(*session.accessToken()) : os::Value());
    defaults.set(
        std::string(ExpirationDateKey), session.expirationDate() ? os::Value(*session.expirationDate()) : os::Value());
    defaults.synchronize();
}

void socialNetDidLogin(const SocialNet& session, ShareSettings& settings, ShareSettingsControls& controls)
{
    saveSocialNetLogin(session);
    settings.validityChanged(ShareTarget::SocialNet, true, controls);
}

void socialNetDidNotLogin(ShareSettings& settings, ShareSettingsControls& controls)
{
    settings.validityChanged(ShareTarget::SocialNet, false, controls);
}

}
