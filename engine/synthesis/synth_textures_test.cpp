#include "engine/synthesis/synth_textures.h"

#include "engine/detect/image_filter.h"
#include "engine/detect/random.h"
#include "engine/synthesis/synth_entry.h"
#include "engine/synthesis/synth_test_fixtures.h"
#include "os/data/TemporaryHome.h"
#include "runtime/platform/image_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing::faceDataPrmText;
using testing::standardFace;

uint8_t at(const std::vector<uint8_t>& mask, int32_t m, float u, float v)
{
    return mask[static_cast<size_t>(v * static_cast<float>(m)) * static_cast<size_t>(m) +
        static_cast<size_t>(u * static_cast<float>(m))];
}

// A state prepared by the synthesis entry for the standard face on a smooth
// photo, whole-image window, at model size m and texture size t.
class SynthTextures : public ::testing::Test {
protected:
    void SetUp() override { testing::installFixtureTemplates(); }

    void prepare(int32_t m, int32_t t, bool filter = false)
    {
        SynthArguments a = testing::applicationArguments(m_photo, kPhotoSide, m_prm, m, t, "unused.data");
        a.isDrillEyes = false;
        a.isFilterUsed = filter;
        std::string error;
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(prepareSynthesis(m_state, a, error), kSynthDone) << error;
        ::testing::internal::GetCapturedStdout();
    }

    static constexpr int32_t kPhotoSide = 256;
    std::vector<uint8_t> m_photo = testing::smoothPhoto(kPhotoSide);
    std::string m_prm = faceDataPrmText(standardFace());
    SynthState m_state;
};

TEST(SynthAlphas, SquaringHalvesMiddleAlphas)
{
    const struct {
        uint8_t in;
        uint8_t out;
    } cases[] = {{0, 0}, {1, 0}, {16, 1}, {128, 64}, {200, 156}, {254, 253}, {255, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(squareAlpha(c.in), c.out) << int(c.in);
}

TEST(SynthAlphas, FaceAlphaKeepsTheEyesUnlessTheyAreDrilled)
{
    const struct {
        uint8_t eye, mouth, head;
        bool drill;
        uint8_t face, eyelid;
    } cases[] = {
        {255, 0, 255, false, 255, 0}, // an eye: opaque face, no eyelid
        {255, 0, 255, true, 0, 0},    // a drilled eye
        {0, 255, 255, false, 0, 0},   // the mouth is cut out of both
        {0, 0, 128, false, 64, 64},   // the head's soft edge, squared
        {100, 0, 255, true, 94, 94},  // a soft eye edge: min(155, 255) squared
        {0, 0, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        uint8_t face = 1, eyelid = 1;
        combineAlphas(&c.eye, &c.mouth, &c.head, c.drill, &face, &eyelid, 1);
        EXPECT_EQ(face, c.face) << int(c.eye) << " " << int(c.mouth) << " " << int(c.head) << " " << c.drill;
        EXPECT_EQ(eyelid, c.eyelid) << int(c.eye) << " " << int(c.mouth) << " " << int(c.head) << " " << c.drill;
    }
}

TEST(SynthAlphas, UpsampledAlphaWeighsTheFourNeighboursInSixteenths)
{
    // 2 x 2 model alphas (row 0 first): 0 160 / 32 255, spread over 4 x 4.
    const uint32_t model[4] = {0xAABBCC00u, 0xAABBCCA0u, 0xAABBCC20u, 0xAABBCCFFu};
    std::vector<uint32_t> texture(16, 0x11223344u);
    upsampleAlpha(model, 2, texture.data(), 4);
    const auto alpha = [&](int x, int y) { return texture[static_cast<size_t>(y * 4 + x)] & 0xFF; };
    EXPECT_EQ(alpha(0, 0), 0u);
    EXPECT_EQ(alpha(1, 0), (16u * (8 * 0 + 8 * 160)) >> 8);    // halfway to 160
    EXPECT_EQ(alpha(0, 1), (8u * 16 * 0 + 8u * 16 * 32) >> 8); // halfway to 32
    EXPECT_EQ(alpha(1, 1), (8u * (8 * 0 + 8 * 160) + 8u * (8 * 32 + 8 * 255)) >> 8);
    // The last model pixel's neighbours are itself.
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            EXPECT_EQ(alpha(x, y), 255u) << x << " " << y;
    EXPECT_EQ(texture[5] & 0xFFFFFF00u, 0x11223300u); // colour untouched
}

TEST(SynthAlphas, EdgeBlurAveragesOnlyTranslucentPixelsNearAndAboveTheMouth)
{
    constexpr int32_t n = 32;
    // Checkerboard colours; alpha by column: 0, 255, 85 (largest window), 200.
    std::vector<uint32_t> image(n * n);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const uint32_t colour = (x + y) % 2 == 0 ? 0xF0F0F000u : 0x10203000u;
            const uint32_t alphas[4] = {0, 255, 85, 200};
            image[static_cast<size_t>(y * n + x)] = colour | alphas[x % 4];
        }
    const std::vector<uint32_t> before = image;
    std::vector<uint32_t> scratch(n * n);
    // Mouth at row 16 of 32, one eye distance = 8 rows: rows 8 and below are
    // more than an eye distance under the mouth.
    alphaEdgeBlur(image.data(), n, 0.25f, 0.5f, scratch.data());
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const size_t i = static_cast<size_t>(y * n + x);
            EXPECT_EQ(image[i] & 0xFF, before[i] & 0xFF);
            const uint32_t a = before[i] & 0xFF;
            if (a == 0 || a == 255 || y <= 8) {
                EXPECT_EQ(image[i], before[i]) << x << " " << y;
            }
        }
    // Alpha 85 at or above the mouth: r = 6, the 7 x 7 window's mean colour.
    const auto mean = [&](int32_t x, int32_t y, int32_t h) {
        uint32_t red = 0, count = 0;
        for (int32_t yy = std::max(0, y - h); yy <= std::min(n - 1, y + h); ++yy)
            for (int32_t xx = std::max(0, x - h); xx <= std::min(n - 1, x + h); ++xx, ++count)
                red += before[static_cast<size_t>(yy * n + xx)] >> 24;
        return red / count;
    };
    EXPECT_EQ(image[20 * n + 6] >> 24, mean(6, 20, 3));
    EXPECT_EQ(image[31 * n + 30] >> 24, mean(30, 31, 3)); // clipped at the corner
    // No eye distance: every row at full strength.
    image = before;
    alphaEdgeBlur(image.data(), n, 0.0f, 0.5f, scratch.data());
    EXPECT_EQ(image[2 * n + 6] >> 24, mean(6, 2, 3));
}

TEST(SynthAlphas, EyelidNoiseFollowsTheFixedClockSeed)
{
    const size_t n = 4096;
    std::vector<uint8_t> alpha(n);
    for (size_t i = 0; i < n; ++i)
        alpha[i] = static_cast<uint8_t>(i % 2 == 0 ? 0 : 200);
    const auto noisy = [&](uint32_t seed) {
        engineFixClockSeed(seed);
        std::vector<uint32_t> colour(n, 0x80808080u);
        applyEyelidNoise(colour.data(), alpha.data(), n);
        engineFixClockSeed(std::nullopt);
        return colour;
    };
    const std::vector<uint32_t> first = noisy(7), again = noisy(7), other = noisy(8);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    int kept = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = first[i] & 0xFF;
        EXPECT_EQ(first[i] & 0xFFFFFF00u, 0x80808000u);
        EXPECT_LE(a, alpha[i]);
        if (alpha[i] == 0) {
            EXPECT_EQ(a, 0u);
        }
        kept += alpha[i] != 0 && a == alpha[i];
    }
    // The factor 0.9 + 3 (s / 4 - 0.5) reaches 1 for a third or so of the pixels.
    EXPECT_GT(kept, 200);
    EXPECT_LT(kept, 1200);
}

TEST_F(SynthTextures, HeadContourMakesTheBackgroundMask)
{
    prepare(128, 128);
    std::vector<uint8_t> mask(128 * 128);
    std::string error;
    ASSERT_TRUE(buildBackgroundMask(m_state, mask.data(), error)) << error;
    EXPECT_EQ(at(mask, 128, 0.5f, 0.6f), 0);    // inside the head
    EXPECT_EQ(at(mask, 128, 0.5f, 0.9f), 0);    // under the crown (0.92)
    EXPECT_EQ(at(mask, 128, 0.02f, 0.9f), 255); // beside the head
    EXPECT_EQ(at(mask, 128, 0.5f, 0.97f), 255); // above it

    // A contour that is one point encloses nothing.
    SynthState state = m_state;
    for (size_t i = 0; i < state.contourPoints.size(); ++i)
        state.contourPoints[i] = 0.5f;
    EXPECT_FALSE(buildBackgroundMask(state, mask.data(), error));
    EXPECT_NE(error.find("encloses no area"), std::string::npos) << error;
}

TEST_F(SynthTextures, HeadAlphaBlursAtLeastWithRadiusFour)
{
    prepare(128, 128);
    std::vector<uint8_t> background(128 * 128, 255);
    for (int32_t y = 30; y < 90; ++y)
        std::fill_n(background.begin() + y * 128 + 40, 50, 0);
    std::vector<uint8_t> inverse(background.size()), expected(background.size());
    for (size_t i = 0; i < background.size(); ++i)
        inverse[i] = static_cast<uint8_t>(255 - background[i]);

    std::vector<uint8_t> head(background.size()), scratch(background.size());
    m_state.expandRadius = 0;
    m_state.blurRadius = 2;
    buildHeadAlpha(m_state, background.data(), head.data(), scratch.data());
    EXPECT_EQ(m_state.blurRadius, 4);
    boxBlurGray(inverse.data(), expected.data(), 4, 128, 128);
    EXPECT_EQ(head, expected);

    // Widened by 3 first: the head grows by 3 pixels on every side.
    m_state.expandRadius = 3;
    m_state.blurRadius = 6;
    buildHeadAlpha(m_state, background.data(), head.data(), scratch.data());
    EXPECT_EQ(m_state.blurRadius, 6);
    std::vector<uint8_t> widened(background.size(), 0);
    for (int32_t y = 27; y < 93; ++y)
        std::fill_n(widened.begin() + y * 128 + 37, 56, 255);
    boxBlurGray(widened.data(), expected.data(), 6, 128, 128);
    EXPECT_EQ(head, expected);
}

TEST_F(SynthTextures, EyeAndMouthMasksAndTheirOutlines)
{
    prepare(128, 128);
    const int32_t m = 128;
    std::vector<uint8_t> eyes(m * m), mouth(m * m), lips(m * m);
    buildEyeMask(m_state, eyes.data());
    EXPECT_GT(at(eyes, m, 0.6f, 0.552f), 240); // right eye centre
    EXPECT_GT(at(eyes, m, 0.4f, 0.552f), 240); // left eye centre
    EXPECT_EQ(at(eyes, m, 0.5f, 0.552f), 0);   // between them
    EXPECT_GT(at(eyes, m, 0.64f, 0.55f), 0);   // the outer corner, softened

    buildMouthMask(m_state, mouth.data());
    const PointSlot& points = m_state.pointTable[kMouthSlot];
    const PointSlot& line = m_state.pointTable[kMouthLineSlot];
    const PointSlot& arc = m_state.pointTable[kMouthArcSlot];
    ASSERT_EQ(line.count, 5);
    ASSERT_EQ(arc.count, 7);
    EXPECT_FLOAT_EQ(line.y(2), points.y(2) - 0.002f);
    EXPECT_NEAR(arc.x(0), points.x(4), 1e-6);  // from corner 4 ...
    EXPECT_NEAR(arc.x(6), points.x(0), 1e-6);  // ... to corner 0
    EXPECT_NEAR(arc.y(3), 0.4f - 0.05f, 1e-6); // through the bottom of the circle
    EXPECT_EQ(at(mouth, m, 0.5f, 0.37f), 255); // below the mouth line
    EXPECT_EQ(at(mouth, m, 0.5f, 0.45f), 0);   // above it

    buildMouthArea(m_state, lips.data());
    const PointSlot& area = m_state.pointTable[kMouthAreaSlot];
    ASSERT_EQ(area.count, 12);
    EXPECT_FLOAT_EQ(area.y(0), points.y(0) + 0.001f);
    EXPECT_EQ(at(lips, m, 0.5f, 0.37f), 255);
    const float* bounds = m_state.maps.mouthAreaBounds; // left, right, bottom, top
    EXPECT_LT(bounds[0], points.x(0));
    EXPECT_GT(bounds[1], points.x(4));
    EXPECT_LT(bounds[2], 0.4f - 1.5f * 0.05f + 0.01f);
    EXPECT_GT(bounds[3], points.y(1));
    EXPECT_LT(bounds[3], 0.45f);
}

// The opening is cut below the photo's own teeth, so that a smile's upper
// teeth stay with the face as the mouth opens. Made-up mouths, painted
// below each inner mouth point's row (rows downwards from it) between the
// mouth's corners, under plain skin or a moustache: the lip's shadow, then
// teeth or not, then the lower lip.
TEST_F(SynthTextures, TheMouthOpensBelowThePhotosTeeth)
{
    prepare(512, 512);
    const int32_t m = 512;
    const PointSlot mouth = m_state.pointTable[kMouthSlot];
    constexpr uint32_t kSkin = 0xDCAA96FF, kShadow = 0x7A4038FF, kTeeth = 0xECE2D0FF, kLip = 0xC8706EFF,
                       kPale = 0xE0E0E0FF, kPinkLip = 0xF0A0A0FF, kMoustache = 0xC88C6EFF, kLitSkin = 0xE8BEAAFF,
                       kPaper = 0xF4F0ECFF, kGreyLip = 0x606060FF;
    struct Column {
        int32_t shadow;         // rows of shadow below the point
        int32_t teeth;          // rows of teeth after it
        uint32_t below;         // what follows
        uint32_t band = kTeeth; // what the teeth rows hold
    };
    const struct {
        const char* what;
        Column columns[3];      // below inner points 1, 2 and 3
        int32_t drops[3];       // rows the points move down
        uint32_t above = kSkin; // what lies above the mouth
        uint32_t skin = kSkin;  // the face beside the mouth
    } cases[] = {
        {"a smile's upper teeth", {{2, 7, kLip}, {2, 7, kLip}, {2, 7, kLip}}, {9, 9, 9}},
        {"teeth reaching lower towards one side", {{2, 9, kLip}, {2, 7, kLip}, {2, 3, kLip}}, {11, 9, 5}},
        {"closed lips", {{2, 0, kLip}, {2, 0, kLip}, {2, 0, kLip}}, {0, 0, 0}},
        {"teeth under the middle only", {{2, 0, kLip}, {2, 7, kLip}, {2, 0, kLip}}, {0, 0, 0}},
        {"teeth under one side only", {{2, 0, kLip}, {2, 0, kLip}, {2, 7, kLip}}, {0, 0, 0}},
        {"teeth far below the line", {{12, 7, kLip}, {12, 7, kLip}, {12, 7, kLip}}, {0, 0, 0}},
        {"pale skin down to the chin", {{2, 0, kPale}, {2, 0, kPale}, {2, 0, kPale}}, {0, 0, 0}},
        {"a glint on the lower lip", {{2, 1, kLip}, {2, 1, kLip}, {2, 1, kLip}}, {0, 0, 0}},
        {"a lower lip as bright as the skin",
            {{2, 5, kShadow, kPinkLip}, {2, 5, kShadow, kPinkLip}, {2, 5, kShadow, kPinkLip}}, {0, 0, 0}},
        // Against the moustache, darker than the cheeks, the lit skin
        // between the lower lip and a goatee passed for teeth.
        {"lit skin between the lower lip and a goatee",
            {{6, 7, kMoustache, kLitSkin}, {6, 7, kMoustache, kLitSkin}, {6, 7, kMoustache, kLitSkin}}, {0, 0, 0},
            kMoustache},
        {"a smile's upper teeth under a moustache", {{2, 7, kLip}, {2, 7, kLip}, {2, 7, kLip}}, {9, 9, 9}, kMoustache},
        // A grey picture shows no colour to tell teeth from skin by (here a
        // drawing's paper, below its lip as beside its mouth).
        {"a drawing's paper under the upper lip",
            {{2, 7, kGreyLip, kPaper}, {2, 7, kGreyLip, kPaper}, {2, 7, kGreyLip, kPaper}}, {0, 0, 0}, kPaper, kPaper},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t x = 0; x < m; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(m);
            int32_t nearest = 1;
            for (int32_t i = 2; i <= 3; ++i)
                if (std::abs(mouth.x(i) - u) < std::abs(mouth.x(nearest) - u))
                    nearest = i;
            const Column& column = c.columns[nearest - 1];
            const auto top = static_cast<int32_t>(mouth.y(nearest) * static_cast<float>(m));
            const bool inMouth = u >= mouth.x(0) && u <= mouth.x(4);
            for (int32_t y = 0; y < m; ++y) {
                const int32_t k = top - y;
                uint32_t colour = k < 0 ? c.above : c.skin;
                if (k >= 0 && inMouth)
                    colour = k < column.shadow             ? kShadow
                        : k < column.shadow + column.teeth ? column.band
                                                           : column.below;
                m_state.modelImage[static_cast<size_t>(y) * m + static_cast<size_t>(x)] = colour;
            }
        }
        measureTeethBelowMouth(m_state);
        for (int32_t i = 0; i < 5; ++i) {
            const int32_t expected = i == 0 || i == 4 ? 0 : c.drops[i - 1];
            EXPECT_NEAR(m_state.mouthTeethDrop[i] * static_cast<float>(m), static_cast<float>(expected), 1e-3)
                << "point " << i;
        }
    }
}

TEST_F(SynthTextures, LidBandOfTheLeftEyeEndsInSlotFifteen)
{
    prepare(128, 128);
    lidBandFromEye(m_state, kRightEyeSlot, -kLidCornerOffset);
    lidBandFromEye(m_state, kLeftEyeSlot, kLidCornerOffset);
    const PointSlot& band = m_state.pointTable[kLidBandSlot];
    const PointSlot& eye = m_state.pointTable[kLeftEyeSlot];
    ASSERT_EQ(band.count, 6);
    const float expected[12] = {eye.x(0) + 0.005f, eye.y(0), eye.x(1), eye.y(1) + 0.001f, eye.x(2), eye.y(2) + 0.001f,
        eye.x(3) - 0.005f, eye.y(3), eye.x(2), static_cast<float>(eye.y(2) - 0.4 * (eye.y(2) - eye.y(4))), eye.x(1),
        static_cast<float>(eye.y(1) - 0.4 * (eye.y(1) - eye.y(5)))};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(band.points[static_cast<size_t>(i)], expected[i]) << i;
}

TEST_F(SynthTextures, TextureFilesAtTheTextureSize)
{
    os::TemporaryHome home;
    const auto file = [&](const char* name) { return (home.path() / name).string(); };
    const std::string paths[6] = {file("face.zub"), file("face.tga"), file("lip_eyelash.tga"), file("eyelid_blur.tga"),
        file("facez.tga"), file("torso_factor.tga")};
    const SynthWorkFiles files{
        paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), paths[3].c_str(), paths[4].c_str(), paths[5].c_str(), ""};
    const struct {
        int32_t m, t;
        bool filter;
    } cases[] = {{128, 512, true}, {128, 128, false}, {256, 128, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m << " " << c.t);
        prepare(c.m, c.t, c.filter);
        std::string error;
        ASSERT_TRUE(generateFaceTextures(m_state, error)) << error;
        EXPECT_TRUE(m_state.modelImage.empty());
        EXPECT_TRUE(m_state.maps.faceAlpha.empty());
        for (int32_t slot = 10; slot <= 15; ++slot)
            EXPECT_GT(m_state.pointTable[slot].count, 0) << slot;
        const std::vector<uint32_t> faceColour = m_state.maps.faceColour;
        ASSERT_TRUE(writeTextureFiles(m_state, files, error)) << error;
        EXPECT_TRUE(m_state.maps.faceColour.empty());
        EXPECT_TRUE(m_state.maps.torsoMap.empty());

        const int32_t sides[5] = {c.t, c.m, c.m, c.m, c.m};
        const uint32_t bits[5] = {32, 32, 32, 8, 8};
        for (int k = 0; k < 5; ++k) {
            const uint64_t pixels = static_cast<uint64_t>(sides[k]) * static_cast<uint64_t>(sides[k]);
            EXPECT_EQ(std::filesystem::file_size(paths[k + 1]), 18 + pixels * bits[k] / 8) << paths[k + 1];
        }
        runtime::DecodedImage face{};
        ASSERT_EQ(runtime::loadTextureFile(&face, paths[1].c_str()), 1);
        if (c.t > c.m) {
            // Each model alpha is the first pixel of its k x k block.
            const int32_t k = c.t / c.m;
            int mismatches = 0;
            for (int32_t y = 0; y < c.m; ++y)
                for (int32_t x = 0; x < c.m; ++x)
                    mismatches += face.pixels[4 * (static_cast<size_t>(k * y) * c.t + k * x) + 3] !=
                        (faceColour[static_cast<size_t>(y * c.m + x)] & 0xFF);
            EXPECT_EQ(mismatches, 0);
        } else if (c.t == c.m) {
            for (size_t i = 0; i < faceColour.size(); i += 97) {
                const uint32_t w = faceColour[i];
                const uint8_t* p = face.pixels + 4 * i;
                ASSERT_EQ(p[0], w >> 24) << i;
                ASSERT_EQ(p[1], (w >> 16) & 0xFF) << i;
                ASSERT_EQ(p[2], (w >> 8) & 0xFF) << i;
                ASSERT_EQ(p[3], w & 0xFF) << i;
            }
        }
        runtime::releaseDecodedImage(&face);
    }
}

} // namespace
} // namespace engine
