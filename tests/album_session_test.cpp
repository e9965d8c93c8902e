// The social network's album as the photo source, as a person uses it: the
// session script (tests/sessions/album_photo.txt) run by `vesperine --script`
// against a loopback graph server whose login page sends the success
// redirect at once. The login page is a web view, which needs a display:
// the CTest entry e2e.AlbumSessionUnderXvfb gives it one; without one the
// discovered test is skipped.

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "tests/screen_test_util.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Process.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using test_support::EnvironmentScope;
using test_support::Reply;

std::string bytesOf(const fs::path& path)
{
    auto bytes = os::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The photo as a 64 x 64 thumbnail.
std::string thumbnailOf(const fs::path& path)
{
    auto photo = os::Image::fromFile(path);
    auto context = os::BitmapContext::create(64, 64, os::PixelFormat::RGBA, os::Origin::TopLeft);
    if (photo)
        context->drawImageUpright(*photo, {0, 0, 64, 64});
    auto png = context->makeImage()->pngData();
    return std::string(png.begin(), png.end());
}

TEST(AlbumSession, AnAlbumPhotoReachesThePointEditor)
{
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("VESPERINE_EXPECT_DISPLAY"))
            FAIL() << "no display for the login page";
        GTEST_SKIP() << "the login page's web view needs a display";
    }
    os::TemporaryHome home;
    test_support::LoopbackServer server;
    const fs::path photo = test_support::testDataPath("astronaut.png");
    server.on("GET", "/dialog/oauth", Reply::redirect(302, "snconnect://success#access_token=T&expires_in=0"));
    server.on("GET", "/me/albums",
        Reply::text(200, R"({"data":[{"id":"a1","name":"Portraits","count":1}]})", "text/javascript"));
    server.on("GET", "/a1/photos",
        Reply::text(200,
            R"({"data":[{"images":[{"source":")" + server.url("/photo-big.png") + R"("},{"source":")" +
                server.url("/photo-mid.png") + R"("},{"source":")" + server.url("/photo-thumb.png") + R"("}]}]})",
            "text/javascript"));
    server.on("GET", "/photo-mid.png", Reply::text(200, bytesOf(photo), "image/png"));
    server.on("GET", "/photo-thumb.png", Reply::text(200, thumbnailOf(photo), "image/png"));

    EnvironmentScope graph{"VESPERINE_SOCIAL_GRAPH_URL", server.url("/")};
    EnvironmentScope dialogs{"VESPERINE_SOCIAL_DIALOG_URL", server.url("/dialog/")};
    test_support::UserEnvironment user;
    EnvironmentScope accessibility{"NO_AT_BRIDGE", "1"};
    const fs::path script = test_support::sourcePath("tests/sessions/album_photo.txt");
    const test_support::ProcessRun session =
        test_support::run(home.path(), VESPERINE_APP, {"--verbose", "--script", script.string()}, home.path());
    ASSERT_EQ(session.status, 0) << session.err;

    EXPECT_NE(session.err.find("socialnet Logged in"), std::string::npos) << session.err;
    EXPECT_NE(session.err.find("album num = 1"), std::string::npos);
    EXPECT_NE(session.err.find("synthesisDetectDidSucceed"), std::string::npos);
    std::vector<std::string> paths;
    for (const auto& request : server.requests())
        if (request.path() != "/favicon.ico")
            paths.push_back(request.path());
    // The chosen photo is the middle image (the second of three); the big
    // one is never fetched.
    EXPECT_EQ(paths,
        (std::vector<std::string>{
            "/dialog/oauth", "/me/albums", "/a1/photos", "/photo-thumb.png", "/photo-thumb.png", "/photo-mid.png"}));
    const char* folder = std::getenv("VESPERINE_SCREENSHOTS");
    for (const char* shot : {"album_list.png", "album_grid.png", "album_editor.png"}) {
        EXPECT_TRUE(e2e::screenOf(home.path() / shot)) << shot;
        if (folder)
            fs::copy_file(home.path() / shot, fs::path(folder) / shot, fs::copy_options::overwrite_existing);
    }
}

// The web engine's page processes end as they start (the engine would end
// the application on that): the album's login says why it shows no page,
// and the application goes on to make a face from the photo library.
TEST(AlbumSession, APageProcessThatCannotStartIsSaidAndAFaceIsMadeAllTheSame)
{
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("VESPERINE_EXPECT_DISPLAY"))
            FAIL() << "no display for the login page";
        GTEST_SKIP() << "the login page's web view needs a display";
    }
    os::TemporaryHome home;
    test_support::LoopbackServer server;
    server.on("GET", "/dialog/oauth", Reply::text(200, "<p>Log in</p>", "text/html"));
    fs::create_directories(home.path() / "Photos");
    fs::copy_file(test_support::testDataPath("astronaut.png"), home.path() / "Photos" / "astronaut.png");
    EnvironmentScope dialogs{"VESPERINE_SOCIAL_DIALOG_URL", server.url("/dialog/")};
    test_support::UserEnvironment user;
    EnvironmentScope accessibility{"NO_AT_BRIDGE", "1"};
    EnvironmentScope preload{"LD_PRELOAD", VESPERINE_PAGE_PROCESS_DIES_AT_START};
    // A sanitized build's program takes the preloaded library before its
    // sanitizer runtime; the library only acts in the page processes.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    EnvironmentScope linkOrder{
        "ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + (sanitizer ? ":" : "") + "verify_asan_link_order=0"};
    const fs::path script = test_support::sourcePath("tests/sessions/page_process_fails.txt");
    const test_support::ProcessRun session =
        test_support::run(home.path(), VESPERINE_APP, {"--verbose", "--script", script.string()}, home.path());
    ASSERT_EQ(session.status, 0) << session.err;

    EXPECT_NE(session.err.find("its launch is stopped"), std::string::npos) << session.err;
    EXPECT_NE(session.err.find("synthesisDetectDidSucceed"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(home.path() / "Documents" / "ModelDataTable.plist"));
    const char* folder = std::getenv("VESPERINE_SCREENSHOTS");
    for (const char* shot :
        {"page_process_fails_login.png", "page_process_fails_chooser.png", "page_process_fails_face.png"}) {
        EXPECT_TRUE(e2e::screenOf(home.path() / shot)) << shot;
        if (folder)
            fs::copy_file(home.path() / shot, fs::path(folder) / shot, fs::copy_options::overwrite_existing);
    }
}

}
