// The whole road of a face: the test photo and its eye and mouth points
// through the synthesis controller into a face package, which the face
// runtime loads and draws.
#include "engine/detect/random.h"
#include "os/data/TemporaryHome.h"
#include "os/data/sandbox.h"
#include "runtime/lib/horror_faceanim.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/face_package.h"
#include "tests/support/faces/face_drawing.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_data.h"
#include "tools/facedraw/facedraw.h"
#include "tools/facegen/facegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using test_support::kAstronautPoints;
// Every package byte depends on the engine's random numbers.
constexpr uint32_t kSeed = 1;

// The record of 16 expressions, three 32-bit and two 8-bit 512 x 512 images.
constexpr uintmax_t kAstronautPackageBytes = 3683438;

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> readLines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One synthesis of the test photo in a home of its own, shared by the tests
// that look at its package.
struct AstronautSynthesis {
    os::TemporaryHome home;
    std::vector<std::string> events;
    std::vector<std::string> prmLines;
    fs::path package;
    std::string error;
    bool made = false;

    AstronautSynthesis()
    {
        package = home.path() / "astronaut.data";
        made = synthesize(package, events, error);
        prmLines = readLines(os::temporaryDirectory() / "FaceData.prm");
    }

    static bool synthesize(const fs::path& out, std::vector<std::string>& events, std::string& error)
    {
        engine::engineFixClockSeed(kSeed);
        facegen::Photo photo;
        if (!facegen::loadPhoto(test_support::testDataPath("astronaut.png"), photo, error))
            return false;
        facegen::RunReporter reporter;
        auto synthesis = facegen::makeSynthesis(reporter, error);
        const bool made = synthesis && facegen::synthesize(synthesis, reporter, photo, kAstronautPoints, out, error);
        events = reporter.events();
        engine::engineFixClockSeed(std::nullopt);
        return made;
    }
};

class FacePipelineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_synthesis = new AstronautSynthesis; }
    static void TearDownTestSuite()
    {
        delete s_synthesis;
        s_synthesis = nullptr;
    }

    static AstronautSynthesis* s_synthesis;
};

AstronautSynthesis* FacePipelineTest::s_synthesis = nullptr;

TEST_F(FacePipelineTest, SynthesisOfTheTestPhotoWritesAFacePackage)
{
    const AstronautSynthesis& run = *s_synthesis;
    ASSERT_TRUE(run.made) << run.error;
    ASSERT_EQ(run.events.size(), 5u);
    EXPECT_EQ(run.events[0], "progress 0");
    EXPECT_EQ(run.events[1], "progress 3");
    EXPECT_EQ(run.events[2], "progress 4");
    EXPECT_EQ(run.events[3], "progress 5");
    EXPECT_EQ(run.events[4].rfind("success ", 0), 0u) << run.events[4];
    EXPECT_EQ(fs::file_size(run.package), kAstronautPackageBytes);

    // FaceData.prm: after the 23 header lines, the six point blocks with their
    // counts, then the head contour.
    struct Block {
        size_t line;
        const char* count;
    };
    for (const Block& block :
        {Block{24, "12"}, Block{37, "6"}, Block{44, "6"}, Block{51, "5"}, Block{57, "12"}, Block{70, "12"}}) {
        ASSERT_GE(run.prmLines.size(), block.line);
        EXPECT_EQ(run.prmLines[block.line - 1], block.count) << "line " << block.line;
    }
}

TEST_F(FacePipelineTest, TheSameSeedMakesTheSamePackage)
{
    ASSERT_TRUE(s_synthesis->made) << s_synthesis->error;
    os::TemporaryHome home;
    const fs::path again = home.path() / "again.data";
    std::vector<std::string> events;
    std::string error;
    ASSERT_TRUE(AstronautSynthesis::synthesize(again, events, error)) << error;
    EXPECT_TRUE(readBytes(again) == readBytes(s_synthesis->package)) << "the packages differ";
}

TEST_F(FacePipelineTest, InAlertModeThePackageComesAfterTheAlertClosed)
{
    ASSERT_TRUE(s_synthesis->made) << s_synthesis->error;
    os::TemporaryHome home;
    facegen::Photo photo;
    std::string error;
    ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath("astronaut.png"), photo, error)) << error;
    facegen::RunReporter reporter;
    auto synthesis = facegen::makeSynthesis(reporter, error);
    ASSERT_TRUE(synthesis) << error;
    synthesis->setUseAlertDialog(true);
    ASSERT_TRUE(
        facegen::synthesize(synthesis, reporter, photo, kAstronautPoints, (home.path() / "alert.data").string(), error))
        << error;

    // No progress codes: the alert shows the progress (on the main thread,
    // so the alert's start may come before or after the run's).
    std::vector<std::string> events = reporter.events();
    for (std::string& event : events)
        event = event.substr(0, event.find(" /"));
    const auto uiStart = std::find(events.begin(), events.end(), "ui did start");
    ASSERT_NE(uiStart, events.end());
    events.erase(uiStart);
    EXPECT_EQ(events, (std::vector<std::string>{"did start", "ui did end", "success"}));
}

// Forwards what the controller reports to a RunReporter and asks the run to
// stop when it reports `cancelAt`.
class CancellingDelegate : public LocalSynthesisDelegate {
public:
    CancellingDelegate(facegen::RunReporter& reporter, int32_t cancelAt)
        : m_reporter(reporter)
        , m_cancelAt(cancelAt)
    {
    }
    void synthesisProcessChanged(int32_t code) override
    {
        if (code == m_cancelAt)
            synthesis->cancel();
        m_reporter.synthesisProcessChanged(code);
    }

    LocalSynthesis* synthesis = nullptr;

private:
    facegen::RunReporter& m_reporter;
    int32_t m_cancelAt;
};

TEST_F(FacePipelineTest, ACancelledSynthesisLeavesNoPackage)
{
    ASSERT_TRUE(s_synthesis->made) << s_synthesis->error;
    facegen::Photo photo;
    std::string error;
    ASSERT_TRUE(facegen::loadPhoto(test_support::testDataPath("astronaut.png"), photo, error)) << error;
    // Cancelled before stage 3, before FaceData.prm is written, and before
    // the face synthesis.
    struct Case {
        int32_t cancelAt;
        size_t events; // the codes up to the cancel, then "cancelled"
    };
    for (const Case c : {Case{SynthesisProgress::Started, 2}, Case{SynthesisProgress::Stage3Started, 3},
             Case{SynthesisProgress::SynthesisStarted, 4}}) {
        SCOPED_TRACE(c.cancelAt);
        os::TemporaryHome home;
        facegen::RunReporter reporter;
        auto synthesis = facegen::makeSynthesis(reporter, error);
        ASSERT_TRUE(synthesis) << error;
        CancellingDelegate delegate(reporter, c.cancelAt);
        delegate.synthesis = synthesis.get();
        synthesis->setDelegate(&delegate);
        EXPECT_FALSE(facegen::synthesize(
            synthesis, reporter, photo, kAstronautPoints, (home.path() / "cancelled.data").string(), error));

        const std::vector<std::string> events = reporter.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "cancelled");
        EXPECT_EQ(events.size(), c.events);
        EXPECT_EQ(synthesis->state(), SynthesisState::Idle);
        // Nothing but the engine's work files in the temporary directory,
        // where the packages go.
        for (const auto& entry : fs::directory_iterator(os::temporaryDirectory()))
            EXPECT_NE(entry.path().extension(), ".data") << entry.path();
        EXPECT_FALSE(fs::exists(home.path() / "cancelled.data"));
    }
}

// The texture files beside the application and the expression text, as the
// runtime's sample face has them.
class FaceRuntimeTest : public FacePipelineTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_synthesis->made) << s_synthesis->error;
        resources = home.path().string();
        ASSERT_TRUE(runtime::test::writeSampleResources(resources));
        expressions = resources + "/faceanim_horror.txt";
        const std::string text = runtime::test::sampleFaceanimText();
        std::ofstream(expressions, std::ios::binary) << text;
    }

    // The synthesized package loaded by the runtime in a small view.
    void loadPackage(runtime::test::OffscreenView& view, runtime::test::LoadedSampleFace& loaded)
    {
        ASSERT_TRUE(view.open(64, 64));
        ASSERT_TRUE(runtime::zuInit(&loaded.renderContext, nullptr));
        std::snprintf(runtime::horrorFaceanimPath, sizeof runtime::horrorFaceanimPath, "%s", expressions.c_str());
        ASSERT_TRUE(runtime::readHorrorFaceanim());
        const std::vector<uint8_t> package = readBytes(s_synthesis->package);
        loaded.face = runtime::zuLoadFacePackage(resources.c_str(), package.data(), package.size(), loaded.holders,
            loaded.images, &runtime::horrorExpressionTable, &loaded.renderContext);
        ASSERT_NE(loaded.face, nullptr);
    }

    os::TemporaryHome home;
    std::string resources;
    std::string expressions;
};

TEST_F(FaceRuntimeTest, PackageLoadsWithTheTexturesOfAPhotoEyeFace)
{
    runtime::test::OffscreenView view;
    runtime::test::LoadedSampleFace loaded;
    ASSERT_NO_FATAL_FAILURE(loadPackage(view, loaded));

    EXPECT_EQ(loaded.face->modelFlags, 1) << "photo eyes";
    // The face, lip and eyelid textures of the package, the teeth and the
    // photo-eye textures from beside the application; none of the drawn eyes.
    for (int32_t slot = 0; slot < runtime::kFaceTextureSlots; ++slot) {
        const bool expected = slot <= 4 || slot >= 13;
        EXPECT_EQ(loaded.face->textures[slot] != nullptr, expected) << "texture slot " << slot;
    }
    EXPECT_NE(loaded.images[0], nullptr) << "depth map";
    EXPECT_NE(loaded.images[1], nullptr) << "torso factor map";
}

// Around each eye the runtime keeps the face texture's own alpha over a box
// of 0.8 x 0.6 eye distances, so the eyes drawn behind the face show through
// wherever that alpha is below 255. The texture must therefore be opaque
// skin over the whole box except the eye opening: the head's soft edge must
// lie outside the box, beyond the temples and above the brows.
TEST_F(FaceRuntimeTest, EyeBoxesAreOpaqueOutsideTheEyeOpenings)
{
    runtime::test::OffscreenView view;
    runtime::test::LoadedSampleFace loaded;
    ASSERT_NO_FATAL_FAILURE(loadPackage(view, loaded));
    ASSERT_NE(runtime::faceAlphaMask, nullptr);

    // The eye opening: its six outline points' bounds, widened by the
    // eye mask's softening.
    constexpr int kOpeningMargin = 6;
    const int side = runtime::faceAlphaMaskSide;
    const auto alphaAt = [&](int x, int y) { return runtime::faceAlphaMask[size_t(y) * side + x]; };
    const runtime::FaceChara& chara = loaded.face->chara;
    const float d = chara.rEyeCentre.x - chara.lEyeCentre.x;
    struct Eye {
        const char* name;
        runtime::Point2 centre;
        const runtime::CharaSegment& outline;
    };
    for (const Eye& eye : {Eye{"right eye", chara.rEyeCentre, chara.segment[runtime::CHARA_EYE_RIGHT]},
             Eye{"left eye", chara.lEyeCentre, chara.segment[runtime::CHARA_EYE_LEFT]}}) {
        SCOPED_TRACE(eye.name);
        ASSERT_EQ(eye.outline.num, 6);
        int left = side, right = -1, bottom = side, top = -1;
        for (int k = 0; k < eye.outline.num; ++k) {
            const int x = int(eye.outline.points[k].x * side), y = int(eye.outline.points[k].y * side);
            left = std::min(left, x - kOpeningMargin);
            right = std::max(right, x + kOpeningMargin);
            bottom = std::min(bottom, y - kOpeningMargin);
            top = std::max(top, y + kOpeningMargin);
        }
        EXPECT_EQ(alphaAt(int(eye.centre.x * side), int(eye.centre.y * side)), 0) << "the eye opening is cut out";

        int seeThrough = 0, lowest = 255;
        for (int y = int(side * (eye.centre.y - 0.3f * d)); y <= int(side * (eye.centre.y + 0.3f * d)); ++y) {
            for (int x = int(side * (eye.centre.x - 0.4f * d)); x < int(side * (eye.centre.x + 0.4f * d)); ++x) {
                if (x >= left && x <= right && y >= bottom && y <= top)
                    continue;
                if (alphaAt(x, y) < 255) {
                    ++seeThrough;
                    lowest = std::min<int>(lowest, alphaAt(x, y));
                }
            }
        }
        EXPECT_EQ(seeThrough, 0) << "pixels of the eye box beside the opening are not opaque (lowest alpha " << lowest
                                 << ")";
    }
}

// Frames of the synthesized face compared with golden images (in
// tests/golden), with the tolerance of the runtime's own goldens: 8 per
// channel on at most 0.1 % of the pixels. The frame shows the photo pixel for
// pixel; the golden holds the square around the face, where eyes, lids and
// mouth cover enough pixels for one out of place to show.
// VESPERINE_UPDATE_GOLDEN=1 rewrites them.
class FaceGoldenTest : public FaceRuntimeTest {
protected:
    static constexpr int kFrameSide = 512;
    static constexpr int kFaceLeft = 160;
    static constexpr int kFaceTop = 56;
    static constexpr int kFaceSide = 128;
    static constexpr int kChannelTolerance = 8;
    static constexpr size_t kDifferingPixels = kFaceSide * kFaceSide / 1000;

    void expectMatchesGolden(facedraw::Options options, const std::string& name)
    {
        options.package = s_synthesis->package.string();
        options.out = (home.path() / (name + ".png")).string();
        options.expressions = expressions;
        options.resources = resources;
        options.width = options.height = kFrameSide;
        std::string error;
        ASSERT_TRUE(facedraw::drawFace(options, error)) << error;
        std::vector<uint8_t> actual = faceOf(rgbaOf(options.out));
        ASSERT_EQ(actual.size(), size_t(kFaceSide * kFaceSide * 4));

        test_support::expectMatchesGolden({kFaceSide, kFaceSide, actual},
            test_support::sourcePath("tests/golden/" + name + ".png"), name, {kChannelTolerance, kDifferingPixels});
    }

    // The pixels of a PNG file as RGBA, top row first; empty when it cannot
    // be read.
    static std::vector<uint8_t> rgbaOf(const fs::path& path)
    {
        const auto picture = test_support::readRgbaPng(path.string());
        return picture ? picture->pixels : std::vector<uint8_t>();
    }

    // The face square of a frame; empty for a frame of another size.
    static std::vector<uint8_t> faceOf(const std::vector<uint8_t>& frame)
    {
        if (frame.size() != size_t(kFrameSide * kFrameSide * 4))
            return {};
        std::vector<uint8_t> face;
        for (int y = kFaceTop; y < kFaceTop + kFaceSide; ++y) {
            const auto row = frame.begin() + (ptrdiff_t(y) * kFrameSide + kFaceLeft) * 4;
            face.insert(face.end(), row, row + kFaceSide * 4);
        }
        return face;
    }
};

TEST_F(FaceGoldenTest, AtRest)
{
    expectMatchesGolden({}, "astronaut_rest");
}

TEST_F(FaceGoldenTest, ScreamAtWeightOne)
{
    facedraw::Options options;
    options.weights = {{runtime::test::kScreamExpression, 1.0f}};
    expectMatchesGolden(options, "astronaut_scream");
}

TEST_F(FaceGoldenTest, MidBlink)
{
    facedraw::Options options;
    options.blink = 0.5f;
    expectMatchesGolden(options, "astronaut_blink");
}

} // namespace
