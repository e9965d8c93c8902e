#pragma once

// Shared by the share screens' tests: a recorded movie to share, a
// video-site sign-in kept as the sign-in screen keeps it, and what the
// loopback video site answers to a finished upload.

#include "share/video_site_share.h"

#include "clients/feed/SynNamespaces.h"
#include "clients/feed/video/SynVideoSiteConstants.h"
#include "clients/fetch/oauth2/HtkOAuth2SignIn.h"
#include "os/data/atomic_file.h"
#include "os/media/MovieWriter.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace share_test {

inline constexpr int MovieFrames = 12;
inline constexpr int MovieFrameSpacingMs = 100;
// Where the loopback video site takes uploads.
inline constexpr const char* VideoSiteUploadPath = "/resumable/feeds/api/users/default/uploads";

// A 1.2 s movie: a dark red ground with a pale band that moves down frame
// by frame, so the first frame can be told from the others.
inline void writeMovie(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto writer = os::MovieWriter::create(path, {}, {});
    ASSERT_TRUE(writer && writer->startWriting());
    os::PixelBuffer buffer(320, 480);
    for (int i = 0; i < MovieFrames; ++i) {
        uint8_t* p = buffer.baseAddress();
        for (int y = 0; y < 480; ++y) {
            const bool band = y >= 60 + 30 * i && y < 90 + 30 * i;
            for (int x = 0; x < 320; ++x, p += 4) {
                p[0] = band ? 200 : 30, p[1] = band ? 210 : 20, p[2] = band ? 220 : 110, p[3] = 255;
            }
        }
        ASSERT_TRUE(writer->appendPixelBuffer(buffer, int64_t(i) * MovieFrameSpacingMs));
    }
    ASSERT_TRUE(writer->finishWriting()) << writer->error().description();
}

// A video-site sign-in kept in the keychain, as the sign-in screen keeps it
// (the access token is renewed from the refresh token "r" before use).
inline void saveVideoSiteSignIn()
{
    auto auth = HtkOAuth2SignIn::standardProviderAuthenticationForScope(
        SynServiceVideoSite::feedRootURLString(), share::videoSiteClientId(), share::videoSiteClientSecret());
    auth->setKeysForResponseDictionary(
        os::Dictionary{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 3600}, {"email", "e"}});
    ASSERT_TRUE(HtkOAuth2ViewControllerTouch::saveParamsToKeychainForName(share::VideoSiteKeychainItem, auth));
}

// Points the photo album at `home`'s "Photos", or, unless `usable`, at a
// place under a file where no folder can be made.
inline test_support::EnvironmentScope photoAlbumIn(const std::filesystem::path& home, bool usable)
{
    if (usable)
        return {"VESPERINE_PHOTOS", (home / "Photos").string()};
    EXPECT_TRUE(os::writeFileAtomically(home / "not-a-folder", std::string_view("x")));
    return {"VESPERINE_PHOTOS", (home / "not-a-folder/Photos").string()};
}

// What the site answers to a finished upload: the video it made.
inline std::string videoEntryXML()
{
    return "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:media='" + std::string(SynNamespaces::MediaRSS.uri) +
        "'><id>tag:videosite,2012:video:v1</id><category scheme='" + SynNamespaces::KindScheme + "' term='" +
        SynVideoSiteConstants::term("#video") + "'/><title>Vesperine</title></entry>";
}

}
