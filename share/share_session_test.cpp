#include "share/share_session.h"

#include "share/share_test_controls.h"

#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The saved login is restored only when both its parts are there, of the
// right types.
TEST(ShareSession, SavedLoginRestoredOnlyWhole)
{
    const os::Date later = os::Date::now().addingSeconds(3600);
    struct Case {
        const char* name;
        std::optional<os::Value> token;
        std::optional<os::Value> date;
        bool restored;
    };
    const Case cases[] = {
        {"both", "token-1", later, true},
        {"token alone", "token-1", std::nullopt, false},
        {"date alone", std::nullopt, later, false},
        {"date of another type", "token-1", "2030-01-01", false},
        {"token of another type", 17, later, false},
    };
    for (const Case& c : cases) {
        os::TemporaryHome home;
        auto& defaults = os::UserDefaults::standard();
        if (c.token)
            defaults.set("SNAccessTokenKey", *c.token);
        if (c.date)
            defaults.set("SNExpirationDateKey", *c.date);
        auto session = share::makeSocialNetSession(nullptr);
        EXPECT_EQ(session->accessToken().has_value(), c.restored) << c.name;
        EXPECT_EQ(session->isSessionValid(), c.restored) << c.name;
    }
}

// The screen made last receives returning login URLs; once its session is
// gone nothing does (never a freed session).
TEST(ShareSession, ActiveSessionIsTheLastOneAndNeverAFreedOne)
{
    os::TemporaryHome home;
    auto first = share::makeSocialNetSession(nullptr);
    auto second = share::makeSocialNetSession(nullptr);
    EXPECT_EQ(activeSocialNetSession.lock(), second);
    second.reset();
    EXPECT_EQ(activeSocialNetSession.lock(), nullptr);
    EXPECT_EQ(first->appId(), "418302957716024");
}

// A login in one screen switches its target on and reaches the next
// screen through the saved token; a failed login switches the target off
// without touching the saved token.
TEST(ShareSession, LoginIsSavedForTheNextScreen)
{
    os::TemporaryHome home;
    // Whole seconds: the stored date keeps what a property list keeps.
    const os::Date later(std::floor(os::Date::now().addingSeconds(3600).secondsSinceReferenceDate()));
    {
        auto session = share::makeSocialNetSession(nullptr);
        ShareSettings snapshot = ShareSettings::load(ShareSettings::Kind::Snapshot, {session->isSessionValid(), false});
        RecordedShareControls form;
        snapshot.setButtonState(form);
        session->setAccessToken("fresh");
        session->setExpirationDate(later);
        share::socialNetDidLogin(*session, snapshot, form);
        EXPECT_TRUE(form.switches[ShareSwitch::SocialNet].on);
        EXPECT_FALSE(form.signInEnabled[ShareTarget::SocialNet]);
        EXPECT_TRUE(form.doneEnabled);
    }
    os::UserDefaults::resetStandard();
    auto next = share::makeSocialNetSession(nullptr);
    EXPECT_EQ(next->accessToken(), "fresh");
    EXPECT_EQ(next->expirationDate(), later);
    ShareSettings movie = ShareSettings::load(ShareSettings::Kind::Movie, {next->isSessionValid(), false});
    EXPECT_TRUE(movie.flag("socialnet_valid"));

    RecordedShareControls form;
    share::socialNetDidNotLogin(movie, form);
    EXPECT_FALSE(form.switches[ShareSwitch::SocialNet].on);
    EXPECT_FALSE(form.switches[ShareSwitch::SocialNet].enabled);
    EXPECT_FALSE(movie.flag("socialnet_on"));
    EXPECT_EQ(os::UserDefaults::standard().string("SNAccessTokenKey"), "fresh");
}

}
