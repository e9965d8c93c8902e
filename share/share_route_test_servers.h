#pragma once

// Every place a share goes, on loopback, for the share screens' end-to-end
// tests: the social network, the microblog and the video site as servers
// (signed in to each: the first two through the user defaults, the video
// site through the keychain), a photo album folder and a recording mail
// program, all in a temporary home that holds a recorded movie.

#include "share/microblog_share.h"
#include "share/share_screen_test_support.h"

#include "clients/fetch/oauth2/oauth2_test_fixture.h"
#include "clients/social/microblog/microblog_test_token_server.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "os/services/mail_test_program.h"
#include "tests/support/LoopbackOAuth2Provider.h"
#include "tests/support/ResumableUploadServer.h"
#include "tests/support/environment.h"

#include <filesystem>
#include <string>

namespace share_test {

inline std::string fileBytes(const std::filesystem::path& path)
{
    auto bytes = os::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// An address nothing listens on: a server that was there and is gone.
inline std::string unreachableHost()
{
    test_support::LoopbackServer gone;
    return "127.0.0.1:" + std::to_string(gone.port());
}

struct ShareRouteServers {
    ShareRouteServers()
    {
        writeMovie(moviePath());
        movieBytes = fileBytes(moviePath());
        auto& defaults = os::UserDefaults::standard();
        defaults.set("SNAccessTokenKey", "sn-token");
        defaults.set("SNExpirationDateKey", os::Date::fromUnixTime(2840140800)); // 2060
        defaults.set("MicroblogAuthData", microblog_test::AccessAnswer);
        saveVideoSiteSignIn();
        provider.setRefreshToken("r");
        uploads.setInitialPath(VideoSiteUploadPath);
        uploads.setFinalReply(test_support::Reply::text(201, videoEntryXML(), "application/atom+xml"));
    }

    std::filesystem::path home() const { return microblog.home.path(); }
    std::string moviePath() const { return (home() / "Documents/rs_movie.mov").string(); }

    // The microblog's provider first: its home is the test's home.
    microblog_test::TokenServer microblog;
    test_support::EnvironmentScope consumerKey{
        std::string(share::MicroblogConsumerKeySetting.environment), microblog_test::ConsumerKey};
    test_support::EnvironmentScope consumerSecret{
        std::string(share::MicroblogConsumerSecretSetting.environment), microblog_test::ConsumerSecret};
    test_support::LoopbackServer social;
    test_support::EnvironmentScope graph{"VESPERINE_SOCIAL_GRAPH_URL", social.url("/")};
    test_support::EnvironmentScope rest{"VESPERINE_SOCIAL_REST_URL", social.url("/method/")};
    test_support::EnvironmentScope photos{"VESPERINE_PHOTOS", (home() / "Photos").string()};
    test_support::EnvironmentScope keychain{"VESPERINE_KEYCHAIN", "file"};
    test_support::LoopbackOAuth2Provider provider{share::videoSiteClientId(), share::videoSiteClientSecret()};
    oauth2_test::ProviderSettingsScope providerSettings{provider};
    test_support::ResumableUploadServer uploads;
    test_support::EnvironmentScope uploadHost{std::string(SynServiceVideoSite::UploadHostSetting.environment),
        "127.0.0.1:" + std::to_string(uploads.server().port())};
    test_support::EnvironmentScope developerKey{
        std::string(share::VideoSiteDeveloperKeySetting.environment), "TESTKEY"};
    os::test::RecordingMailProgram mail{home()};

    std::string movieBytes;
};

}
