// The social network's album as the photo source, as a person uses it,
// against a loopback graph server whose login page sends the success
// redirect at once: the session script (tests/sessions/album_photo.txt) run
// by `vesperine --script` up to the point editor, and the same road clicked
// through the program's window to a live face. The login page is a web
// view, which needs a display: the CTest entry e2e.AlbumSessionUnderXvfb
// gives it one; without one the discovered tests are skipped.

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "tests/real_window.h"
#include "tests/screen_test_util.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Process.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A loopback network whose login page sends the success redirect at once,
// with one album of one photo (the test photo, its thumbnail at 64 x 64).
class AlbumSession : public ::testing::Test {
protected:
    AlbumSession()
    {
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
    }

    // The paths asked for, in order (a web view may also ask for an icon).
    std::vector<std::string> paths() const
    {
        std::vector<std::string> asked;
        for (const auto& request : server.requests())
            if (request.path() != "/favicon.ico")
                asked.push_back(request.path());
        return asked;
    }
    size_t asked(const std::string& path) const
    {
        const auto all = paths();
        return size_t(std::count(all.begin(), all.end(), path));
    }

    os::TemporaryHome home;
    test_support::LoopbackServer server;
    EnvironmentScope graph{"VESPERINE_SOCIAL_GRAPH_URL", server.url("/")};
    EnvironmentScope dialogs{"VESPERINE_SOCIAL_DIALOG_URL", server.url("/dialog/")};
    EnvironmentScope accessibility{"NO_AT_BRIDGE", "1"};
};

TEST_F(AlbumSession, AnAlbumPhotoReachesThePointEditor)
{
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("VESPERINE_EXPECT_DISPLAY"))
            FAIL() << "no display for the login page";
        GTEST_SKIP() << "the login page's web view needs a display";
    }
    test_support::UserEnvironment user;
    const fs::path script = test_support::sourcePath("tests/sessions/album_photo.txt");
    const test_support::ProcessRun session =
        test_support::run(home.path(), VESPERINE_APP, {"--verbose", "--script", script.string()}, home.path());
    ASSERT_EQ(session.status, 0) << session.err;

    EXPECT_NE(session.err.find("socialnet Logged in"), std::string::npos) << session.err;
    EXPECT_NE(session.err.find("album num = 1"), std::string::npos);
    EXPECT_NE(session.err.find("synthesisDetectDidSucceed"), std::string::npos);
    // The chosen photo is the middle image (the second of three); the big
    // one is never fetched.
    EXPECT_EQ(paths(),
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
TEST_F(AlbumSession, APageProcessThatCannotStartIsSaidAndAFaceIsMadeAllTheSame)
{
    if (!std::getenv("DISPLAY")) {
        if (std::getenv("VESPERINE_EXPECT_DISPLAY"))
            FAIL() << "no display for the login page";
        GTEST_SKIP() << "the login page's web view needs a display";
    }
    server.on("GET", "/dialog/oauth", Reply::text(200, "<p>Log in</p>", "text/html"));
    fs::create_directories(home.path() / "Photos");
    fs::copy_file(test_support::testDataPath("astronaut.png"), home.path() / "Photos" / "astronaut.png");
    test_support::UserEnvironment user;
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

// The same road clicked through the program's window, to the end: the web
// login, the album, the photo, the point editor's Done (no keyboard left
// over it from the login page) and the new face alive on the display.
TEST_F(AlbumSession, AnAlbumPhotoBecomesALiveFaceInARealWindow)
{
    if (!std::getenv("DISPLAY") || !std::getenv("VESPERINE_EXPECT_WINDOW"))
        GTEST_SKIP() << "no X server: the scripted session is this road headless";
    using namespace e2e::real_window;
    EnvironmentScope x11{"SDL_VIDEODRIVER", "x11"};
    test_support::Process program(home.path(), VESPERINE_APP, {"--verbose"}, home.path());
    ASSERT_TRUE(program.started());
    const unsigned long window = findWindow();
    ASSERT_NE(window, 0u) << test_support::contentOf(home.path() / "stderr");
    const FailureReport diagnose(window, home.path() / "stderr", "window_album_at_failure.png");
    const fs::path documents = home.path() / "Documents";

    // The first launch's alert, then New Face and Web Album: the login page
    // answers at once and the album list loads.
    ASSERT_TRUE(
        test_support::waitFor([&] { return fs::is_regular_file(documents / "ItemsStatusListPreferece.plist"); }, 30));
    still(window);
    clickAndSettle(window, 160, 275);
    clickAndSettle(window, 160, 301);
    ASSERT_TRUE(click(window, 264, 380));
    ASSERT_TRUE(test_support::waitFor([&] { return asked("/photo-thumb.png") == 1; }, 60));
    keep(still(window), "window_album_list.png");

    // The album's grid, then its photo: the point editor opens on the face
    // with its Done button in sight.
    clickAndSettle(window, 165, 108);
    ASSERT_TRUE(test_support::waitFor([&] { return asked("/photo-thumb.png") == 2; }, 30));
    still(window);
    ASSERT_TRUE(click(window, 48, 115));
    ASSERT_TRUE(test_support::waitFor([&] { return isRedButton(grab(window), 268, 453); }, 60));
    keep(still(window), "window_album_editor.png");

    // Done: the face is made, stored and shown; a finger on it turns it.
    ASSERT_TRUE(click(window, 283, 453));
    ASSERT_TRUE(test_support::waitFor(
        [&] {
            const auto faces = listedFaces(documents);
            return faces.size() == 2 && fs::is_regular_file(documents / (faces[1] + ".jpg"));
        },
        90));
    const e2e::Screen face = still(window);
    keep(face, "window_album_face.png");
    ASSERT_TRUE(press(window, 160, 240));
    EXPECT_TRUE(test_support::waitFor(
        [&] { return e2e::meanDifference(face, grab(window), 0, e2e::kFaceTop, 320, e2e::kFaceBottom) > 6; }, 20));
    keep(grab(window), "window_album_face_changed.png");
}

}
