// Sixty shuffles of each of five faces. Each face is made in the application
// from the photo library as a person makes it (`vesperine --script`: New
// Face, Photos, the photo, Done), then the display's shuffle button is
// pressed sixty times, a screenshot a second after each press, when the
// change or the switch is under way or done. The button is disabled while a
// switch runs (up to about 3.5 s), so each press waits until it is enabled
// again: a press on the disabled button would be lost. Between the bars the face and
// its background must cover the whole screen: no pixel may be pure black,
// the black behind the face (open mouths, empty eye sockets, edges the head
// has left). The photos' colours are first lifted so that their darkest is
// a dark grey (kPhotoFloor): then no pure black can come from a photo, whose
// darkest parts the synthesis and the drawing's filtering darken a little.

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "tests/screen_test_util.h"
#include "tests/support/Process.h"
#include "tests/support/environment.h"
#include "tests/support/test_data.h"
#include "tools/facegen/facegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_support::EnvironmentScope;

constexpr int kShuffles = 60;
constexpr int kPhotoFloor = 24;
// The screen between the top bar (44 points) and the bottom bar (52).
constexpr int kFaceTop = 44, kFaceBottom = 428;

// The photo as a PNG in the library folder, its colours lifted to
// kPhotoFloor .. 255.
bool putLiftedPhoto(const std::string& photoName, const fs::path& library, std::string& error)
{
    facegen::Photo photo;
    if (!facegen::loadPhoto(test_support::testDataPath(photoName), photo, error))
        return false;
    for (size_t k = 0; k < photo.rgba.size(); k += 4) {
        for (size_t c = 0; c < 3; ++c)
            photo.rgba[k + c] = uint8_t(kPhotoFloor + photo.rgba[k + c] * (255 - kPhotoFloor) / 255);
    }
    auto context = os::BitmapContext::create(photo.width, photo.height, os::PixelFormat::RGBA, os::Origin::TopLeft);
    std::copy(photo.rgba.begin(), photo.rgba.end(), context->data());
    const std::vector<uint8_t> png = context->makeImage()->pngData();
    fs::create_directories(library);
    return os::writeFileAtomically(library / "photo.png", std::span<const uint8_t>(png.data(), png.size()));
}

// A new face from the library's one photo, then the shuffles.
std::string sessionScript()
{
    std::string script = "wait-background\nadvance 1\nalert-button 0\n"
                         "tap 160 301\nadvance 0.5\ntap 160 380\nadvance 1\ntap 41 85\nadvance 0.5\n"
                         "wait-background\nadvance 0.5\ntap 283 453\nadvance 0.2\nwait-background\nadvance 1\n";
    for (int k = 0; k < kShuffles; ++k) {
        char step[128];
        std::snprintf(
            step, sizeof step, "wait-enabled 88 455\ntap 88 455\nadvance 1\nscreenshot shuffle_%02d.png\n", k);
        script += step;
    }
    return script;
}

class ShuffledFaces : public ::testing::TestWithParam<const char*> {
protected:
    os::TemporaryHome home;
    EnvironmentScope headless{"SDL_VIDEODRIVER", "offscreen"};
    EnvironmentScope language{"LANGUAGE", "en"};
    EnvironmentScope photos{"VESPERINE_PHOTOS", std::nullopt};
    EnvironmentScope camera{"VESPERINE_CAMERA", std::nullopt};

    // The photo's test name ("CoverTheScreenWithoutPureBlack/astronaut") as
    // one file name.
    static std::string testName()
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    }
};

TEST_P(ShuffledFaces, CoverTheScreenWithoutPureBlack)
{
    std::string error;
    ASSERT_TRUE(putLiftedPhoto(GetParam(), home.path() / "Photos", error)) << error;
    const fs::path script = home.path() / "shuffles.txt";
    std::ofstream(script) << sessionScript();
    const test_support::ProcessRun session =
        test_support::run(home.path(), VESPERINE_APP, {"--script", script.string()}, home.path());
    ASSERT_EQ(session.status, 0) << session.err;

    int shotsWithBlack = 0;
    for (int k = 0; k < kShuffles; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "shuffle_%02d.png", k);
        const std::optional<e2e::Screen> screen = e2e::screenOf(home.path() / name);
        ASSERT_TRUE(screen) << name;
        int black = 0, firstX = 0, firstY = 0;
        for (int y = kFaceTop; y < kFaceBottom; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t* p = screen->at(x, y);
                if (p[0] == 0 && p[1] == 0 && p[2] == 0 && black++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
        if (black > 0) {
            ++shotsWithBlack;
            // Kept beside the test binary to be looked at.
            const fs::path kept = fs::current_path() / (testName() + "_" + name);
            fs::copy_file(home.path() / name, kept, fs::copy_options::overwrite_existing);
            ADD_FAILURE() << name << ": " << black << " pure black pixels, the first at " << firstX << ", " << firstY
                          << "; the screen is kept as " << kept;
        }
    }
    EXPECT_EQ(shotsWithBlack, 0);
}

std::string photoTestName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    name = name.substr(0, name.find('.'));
    name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
    return name;
}

INSTANTIATE_TEST_SUITE_P(FivePhotos, ShuffledFaces,
    ::testing::Values("astronaut.png", "example_left.png", "franck_04035.jpg", "audrey.jpg", "ximgproc_05.png"),
    photoTestName);

} // namespace
