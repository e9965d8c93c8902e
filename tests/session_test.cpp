// A new face made in the application as a person makes it, with the real
// face engine: the session script (tests/sessions/new_face.txt) run headless
// by `vesperine --script`, and the same session clicked through a real
// window of the program under Xvfb (the CTest entry
// e2e.SessionInRealWindowUnderXvfb; without a display that test is skipped,
// the script being its headless twin).

#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "tests/real_window.h"
#include "tests/screen_test_util.h"
#include "tests/support/Process.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::EnvironmentScope;

using e2e::Screen;
using e2e::screenOf;

using e2e::kBelowMarkers;
using e2e::kFaceBottom;
using e2e::kFaceTop;
using e2e::meanDifference;

// The home screen's start button and its thumbnail of the newest face.
constexpr int kStartLeft = 70, kStartTop = 280, kStartRight = 250, kStartBottom = 325;
constexpr int kThumbLeft = 22, kThumbTop = 340, kThumbRight = 82, kThumbBottom = 400;

class Session : public ::testing::Test {
protected:
    Session() { addPhoto(home.path()); }

    static void addPhoto(const fs::path& folder)
    {
        fs::create_directories(folder / "Photos");
        fs::copy_file(test_support::testDataPath("astronaut.png"), folder / "Photos" / "astronaut.png");
    }

    // The scripted session in the home that VESPERINE_HOME names, folder,
    // its screenshots left there.
    static test_support::ProcessRun runScripted(const fs::path& folder)
    {
        const fs::path script = test_support::sourcePath("tests/sessions/new_face.txt");
        return test_support::run(folder, VESPERINE_APP, {"--verbose", "--script", script.string()}, folder);
    }

    fs::path documents() const { return home.path() / "Documents"; }

    std::vector<std::string> listedFaces() const { return e2e::real_window::listedFaces(documents()); }

    // What the session leaves: one new face after the sample face, its
    // package, selection (the defaults) and thumbnail in Documents, the
    // spirits as they were (unlimited). Answers the face's name.
    std::string expectOneNewFace()
    {
        ZuTCommonParts::forgetSharedState();
        app::SavedFaces::checkModelDataTable();
        const std::vector<std::string> table = app::SavedFaces::savedFaceTable();
        EXPECT_EQ(table.size(), 2u);
        if (table.size() != 2)
            return {};
        const std::string name = table[1];
        for (const char* suffix : {".data", "_nv120917.plist", ".jpg"})
            EXPECT_TRUE(fs::is_regular_file(documents() / (name + suffix))) << name << suffix;
        FacePartsSelection selection{};
        app::ItemCatalog::checkItemsForFaceNamePath((documents() / name).string(), selection);
        EXPECT_EQ(selection, kDefaultPartsSelection);
        EXPECT_EQ(app::Wallet::getSpiritsAmount(), 0);
        EXPECT_EQ(app::Wallet::getInfiniteSpiritsAmount(), 1);
        ZuTCommonParts::forgetSharedState();
        return name;
    }

    // The display showed the new face: at rest, below the editor's markers,
    // it is the photo as the editor showed it; a finger on it turned it;
    // and the home screen shows the new face's thumbnail, not the sample
    // face's.
    void expectTheFaceWasShown(
        const Screen& home, const Screen& editor, const Screen& face, const Screen& changed, const Screen& homeAgain)
    {
        EXPECT_LT(meanDifference(face, editor, 0, kBelowMarkers, 320, kFaceBottom), 8);
        EXPECT_GT(meanDifference(face, changed, 0, kFaceTop, 320, kFaceBottom), 6);
        EXPECT_LT(meanDifference(home, homeAgain, kStartLeft, kStartTop, kStartRight, kStartBottom), 6);
        EXPECT_GT(meanDifference(home, homeAgain, kThumbLeft, kThumbTop, kThumbRight, kThumbBottom), 10);
    }

    os::TemporaryHome home;
    EnvironmentScope language{"LANGUAGE", "en"};
    EnvironmentScope schemes{"VESPERINE_INSTALLED_URL_SCHEMES", std::nullopt};
    EnvironmentScope camera{"VESPERINE_CAMERA", std::nullopt};
    EnvironmentScope photos{"VESPERINE_PHOTOS", std::nullopt};
};

TEST_F(Session, ANewFaceFromTheLibraryScriptedTwiceShowsTheSameScreens)
{
    EnvironmentScope headless{"SDL_VIDEODRIVER", "offscreen"};
    const test_support::ProcessRun session = runScripted(home.path());
    ASSERT_EQ(session.status, 0) << session.err;

    const std::string name = expectOneNewFace();
    ASSERT_FALSE(name.empty());
    std::optional<Screen> shots[5];
    const char* files[5] = {"session_home.png", "session_editor.png", "session_face.png", "session_face_changed.png",
        "session_home_again.png"};
    for (int i = 0; i < 5; ++i) {
        shots[i] = screenOf(home.path() / files[i]);
        ASSERT_TRUE(shots[i]) << files[i];
    }
    expectTheFaceWasShown(*shots[0], *shots[1], *shots[2], *shots[3], *shots[4]);

    // The same session again, seconds later by the wall clock, in a home of
    // its own: it makes the same face and shows the same screens, byte for
    // byte (the face is made on a worker thread while the main thread
    // animates, and the eyelids' grain is seeded by the clock).
    os::TemporaryHome again;
    addPhoto(again.path());
    const test_support::ProcessRun repeated = runScripted(again.path());
    ASSERT_EQ(repeated.status, 0) << repeated.err;
    std::vector<fs::path> compared;
    for (const auto& entry : fs::directory_iterator(home.path())) {
        if (entry.path().extension() == ".png")
            compared.push_back(entry.path().filename());
    }
    compared.push_back(fs::path("Documents") / (name + ".data"));
    for (const fs::path& file : compared) {
        const std::optional<os::Bytes> first = os::readFile(home.path() / file);
        ASSERT_TRUE(first) << file;
        EXPECT_TRUE(os::readFile(again.path() / file) == first) << file << " differs";
    }
}

// ---- The real window --------------------------------------------------------

using namespace e2e::real_window;
using test_support::waitFor;

TEST_F(Session, ANewFaceFromTheLibraryInARealWindow)
{
    if (!std::getenv("DISPLAY") || !std::getenv("VESPERINE_EXPECT_WINDOW"))
        GTEST_SKIP() << "no X server: the scripted session is this session headless";
    EnvironmentScope x11{"SDL_VIDEODRIVER", "x11"};
    test_support::Process program(home.path(), VESPERINE_APP, {"--verbose"}, home.path());
    ASSERT_TRUE(program.started());
    const unsigned long window = findWindow();
    ASSERT_NE(window, 0u) << test_support::contentOf(home.path() / "stderr");
    // A failure keeps what the window showed and the end of the program's log.
    const FailureReport diagnose(window, home.path() / "stderr", "window_at_failure.png");

    // The start-up: the first launch's alert on the home screen.
    ASSERT_TRUE(waitFor([&] { return fs::is_regular_file(documents() / "ItemsStatusListPreferece.plist"); }, 30));
    still(window);
    const Screen home = clickAndSettle(window, 160, 275);
    keep(home, "window_home.png");

    // New Face, Photos, the first photo; the editor opens on the face.
    clickAndSettle(window, 160, 301);
    clickAndSettle(window, 160, 380);
    ASSERT_TRUE(click(window, 41, 85));
    ASSERT_TRUE(waitFor([&] { return isRedButton(grab(window), 268, 453); }, 30));
    const Screen editor = still(window);
    keep(editor, "window_editor.png");

    // Done: the face is made, stored and shown, at rest with its photo.
    ASSERT_TRUE(click(window, 283, 453));
    ASSERT_TRUE(waitFor(
        [&] {
            const auto table = listedFaces();
            return table.size() == 2 && fs::is_regular_file(documents() / (table[1] + ".jpg"));
        },
        60));
    const Screen face = still(window);
    keep(face, "window_face.png");

    // A finger on the face turns it.
    // The change starts within a frame or two, but a loaded machine can
    // draw late: wait for the face to change rather than a fixed time.
    ASSERT_TRUE(press(window, 160, 240));
    waitFor([&] { return meanDifference(face, grab(window), 0, kFaceTop, 320, kFaceBottom) > 6; }, 20);
    pause(1);
    const Screen changed = grab(window);
    keep(changed, "window_face_changed.png");

    // Home: the face moves all the time, so wait for the home screen itself.
    ASSERT_TRUE(click(window, 21, 22));
    EXPECT_TRUE(waitFor(
        [&] { return meanDifference(home, grab(window), kStartLeft, kStartTop, kStartRight, kStartBottom) < 6; }, 20));
    const Screen homeAgain = still(window);
    keep(homeAgain, "window_home_again.png");

    const std::string name = expectOneNewFace();
    ASSERT_FALSE(name.empty());
    expectTheFaceWasShown(home, editor, face, changed, homeAgain);
}

}
