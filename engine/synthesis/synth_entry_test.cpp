#include "engine/synthesis/synth_entry.h"

#include "engine/recognize/image_rotation.h"
#include "engine/synthesis/face_data_prm_reader.h"
#include "engine/synthesis/synth_test_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing::faceDataPrmText;
using testing::standardFace;

// An RGBA photo, row 0 the top row.
struct Photo {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> bytes;

    const uint8_t* at(int32_t x, int32_t y) const
    {
        return bytes.data() + 4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    }
};

// Every byte from a fixed pseudo-random sequence.
Photo noisePhoto(int32_t width, int32_t height)
{
    Photo photo{width, height, std::vector<uint8_t>(4 * static_cast<size_t>(width) * static_cast<size_t>(height))};
    uint32_t state = 12345;
    for (uint8_t& b : photo.bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return photo;
}

// Red x / 2, green y / 2 (y counted from the top row), blue 0, opaque.
Photo gradientPhoto(int32_t side)
{
    Photo photo{side, side, std::vector<uint8_t>(4 * static_cast<size_t>(side) * static_cast<size_t>(side))};
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            uint8_t* p = photo.bytes.data() + 4 * (static_cast<size_t>(y) * side + x);
            p[0] = static_cast<uint8_t>(x / 2);
            p[1] = static_cast<uint8_t>(y / 2);
            p[3] = 255;
        }
    return photo;
}

class SynthEntry : public ::testing::Test {
protected:
    SynthArguments arguments(const Photo& photo, int32_t modelSize, int32_t textureSize, float y, float scale)
    {
        SynthArguments a;
        a.image = photo.bytes.data();
        a.width = photo.width;
        a.height = photo.height;
        a.prm = m_prm.data();
        a.prmLength = m_prm.size();
        a.outputPath = "/tmp/face.data";
        a.expandLevel = 12;
        a.bokashiLevel = 27;
        a.modelSize = modelSize;
        a.textureSize = textureSize;
        a.y = y;
        a.scale = scale;
        return a;
    }

    int32_t prepare(SynthState& state, const SynthArguments& a)
    {
        std::string error;
        const int32_t status = prepareSynthesis(state, a, error);
        EXPECT_EQ(status, kSynthDone) << error;
        return status;
    }

    std::string m_prm = faceDataPrmText(standardFace());
};

TEST(SynthSizes, RoundDownToTheFourModelSizes)
{
    const struct {
        int32_t size;
        int32_t rounded;
    } cases[] = {
        {-5, 128}, {0, 128}, {255, 128}, {256, 256}, {511, 256}, {512, 512}, {1023, 512}, {1024, 1024}, {5000, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(roundSynthSize(c.size), c.rounded) << c.size;
}

TEST(SynthWindow, WholeImageUnlessBothValuesLieInsideZeroToOne)
{
    const struct {
        float y;
        float scale;
        bool whole;
    } cases[] = {{0.5f, 0.33f, false}, {10.0f, 0.33f, true}, {0.5f, 10.0f, true}, {10.0f, 10.0f, true},
        {0.0f, 0.33f, true}, {1.0f, 0.33f, true}, {0.5f, 0.0f, true}, {0.5f, 1.0f, true}, {NAN, 0.33f, true}};
    for (const auto& c : cases)
        EXPECT_EQ(isWholeImageWindow(c.y, c.scale), c.whole) << c.y << " " << c.scale;
}

TEST_F(SynthEntry, WholeImageWindowKeepsThePointsAsRead)
{
    const Photo photo = noisePhoto(64, 48);
    SynthState state;
    ASSERT_EQ(prepare(state, arguments(photo, 128, 128, 10.0f, 10.0f)), kSynthDone);
    EXPECT_TRUE(state.wholeImageWindow);
    EXPECT_EQ(state.cropWindow.centreX, 0.5f);
    EXPECT_EQ(state.cropWindow.side, 1.0f);
    EXPECT_EQ(state.cropWindow.centreY, 0.5f);

    SynthState parsed;
    std::string error;
    ASSERT_TRUE(parseFaceDataPrm(m_prm.data(), m_prm.size(), parsed, error));
    for (int32_t k = 0; k < kPointSlotCount; ++k)
        EXPECT_EQ(state.pointTable[k].points, parsed.pointTable[k].points) << "slot " << k;
    EXPECT_EQ(state.modelSize, 128);
    EXPECT_EQ(state.textureSize, 128);
    EXPECT_TRUE(state.textureImage.empty());
    EXPECT_TRUE(state.pointsReady);
    EXPECT_STREQ(state.outputPath, "/tmp/face.data");
}

TEST_F(SynthEntry, WholeImageModelPixelIsThePhotoPixelTurnedUpsideDown)
{
    // Model row r, column c samples the photo at (c, 511 - r), a whole pixel.
    // The 8.8 sampler's weights sum to 65025 / 65536. Its 2x2 cell stays
    // inside the photo, so at the last column and last row it reads the cell
    // before them with fraction 0, that is pixel 510; there the footprint
    // leaves the photo and the alpha is halved.
    const Photo photo = noisePhoto(512, 512);
    SynthState state;
    ASSERT_EQ(prepare(state, arguments(photo, 512, 512, 10.0f, 10.0f)), kSynthDone);
    ASSERT_EQ(state.modelImage.size(), 512u * 512u);
    int mismatches = 0;
    for (int32_t r = 0; r < 512; ++r)
        for (int32_t c = 0; c < 512; ++c) {
            const uint8_t* p = photo.at(std::min(c, 510), std::min(511 - r, 510));
            const auto scaled = [&](int ch) { return static_cast<uint32_t>(p[ch] * 65025 >> 16); };
            const uint32_t coverage = (c == 511 ? 128u : 256u) * (r == 0 ? 128u : 256u) >> 8;
            const uint32_t expected = scaled(0) << 24 | scaled(1) << 16 | scaled(2) << 8 | (scaled(3) * coverage >> 8);
            mismatches += state.modelImage[static_cast<size_t>(r) * 512 + c] != expected;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(state.textureImage.empty()) << "no texture image when T = M";
}

TEST_F(SynthEntry, TextureImageIsTheWindowAtTheTextureSize)
{
    const Photo photo = noisePhoto(300, 200);
    SynthState small, large;
    ASSERT_EQ(prepare(small, arguments(photo, 256, 512, 0.5f, 0.33f)), kSynthDone);
    ASSERT_EQ(prepare(large, arguments(photo, 512, 512, 0.5f, 0.33f)), kSynthDone);
    EXPECT_EQ(small.modelImage.size(), 256u * 256u);
    EXPECT_EQ(small.textureImage, large.modelImage);
}

TEST_F(SynthEntry, FaceWindowPutsThePointsIntoWindowCoordinates)
{
    // Eye midpoint (0.5, 0.55), mouth point 2 (0.5, 0.405): face size 0.29,
    // side 0.29 / 0.33, centre x 0.5, centre y 0.4775 - 0.5 side + side / 2.
    const double side = 0.29 / 0.33;
    const double left = 0.5 - side / 2, bottom = 0.4775 - side / 2;
    testing::FacePoints face = standardFace();
    face.blocks[0][0] = static_cast<float>(left);
    face.blocks[0][1] = static_cast<float>(bottom);
    m_prm = faceDataPrmText(face);

    const Photo photo = noisePhoto(64, 64);
    SynthState state;
    ASSERT_EQ(prepare(state, arguments(photo, 128, 128, 0.5f, 0.33f)), kSynthDone);
    EXPECT_FALSE(state.wholeImageWindow);
    EXPECT_NEAR(state.cropWindow.centreX, 0.5, 1e-6);
    EXPECT_NEAR(state.cropWindow.side, side, 1e-5);
    EXPECT_NEAR(state.cropWindow.centreY, 0.4775, 1e-5);
    EXPECT_NEAR(state.pointTable[0].x(0), 0.0, 1e-5);
    EXPECT_NEAR(state.pointTable[0].y(0), 0.0, 1e-5);
    // Mouth point 2 sits at the window's centre line, (0.405 - bottom) / side up.
    EXPECT_NEAR(state.pointTable[3].x(2), 0.5, 1e-5);
    EXPECT_NEAR(state.pointTable[3].y(2), (0.405 - bottom) / side, 1e-5);
    EXPECT_NEAR(state.pointTable[31].x(0), (face.contour[0] - left) / side, 1e-5);
    EXPECT_EQ(state.contourPoints, state.pointTable[31].points);
    for (int32_t k = kFirstFillerSlot; k < kHeadContourSlot; ++k)
        EXPECT_EQ(state.pointTable[k].points, std::vector<float>(64, 0.5f)) << "slot " << k;
}

TEST_F(SynthEntry, FaceWindowImageShowsThatWindowOfThePhoto)
{
    // Photo pixel (x, y) holds red x / 2 and green y / 2. The window's
    // normalised point (u, v) (v up) lies at work position
    // (0.5 + (u - 0.5) side, 0.4775 + (v - 0.5) side), which is photo pixel
    // (512 X, 511 - 512 Y) of this square photo.
    const Photo photo = gradientPhoto(512);
    SynthState state;
    ASSERT_EQ(prepare(state, arguments(photo, 128, 128, 0.5f, 0.33f)), kSynthDone);
    const double side = 0.29 / 0.33;
    // Both passes scale by 65025 / 65536 and truncate; the photo's values
    // are truncated halves. Three levels are one and a half model pixels.
    const double gain = (65025.0 / 65536.0) * (65025.0 / 65536.0);
    for (const int32_t i : {20, 64, 100})
        for (const int32_t j : {10, 64, 120}) {
            const double X = 0.5 + (i / 128.0 - 0.5) * side, Y = 0.4775 + (j / 128.0 - 0.5) * side;
            const uint32_t word = state.modelImage[static_cast<size_t>(j) * 128 + i];
            EXPECT_NEAR(word >> 24, gain * 512 * X / 2, 3.0) << i << ", " << j;
            EXPECT_NEAR(word >> 16 & 255, gain * (511 - 512 * Y) / 2, 3.0) << i << ", " << j;
        }
}

TEST_F(SynthEntry, FaceWindowOfAPortraitPhotoUsesTheWorkImageSquare)
{
    // The points are given in the work image: the square of side `height`
    // centred on the photo, which reaches past both sides of a portrait
    // photo. The window's centre must show the photo's pixel under the
    // window centre (0.5, 0.4775) of that square.
    const Photo photo = gradientPhoto(512);
    Photo portrait{256, 512, std::vector<uint8_t>(4 * 256 * 512)};
    for (int32_t y = 0; y < 512; ++y)
        std::memcpy(portrait.bytes.data() + 4 * y * 256, photo.at(128, y), 4 * 256);
    SynthState state;
    ASSERT_EQ(prepare(state, arguments(portrait, 128, 128, 0.5f, 0.33f)), kSynthDone);
    const uint32_t centre = state.modelImage[64 * 128 + 64];
    const double gain = (65025.0 / 65536.0) * (65025.0 / 65536.0);
    EXPECT_NEAR(centre >> 24, gain * 256 / 2, 3.0) << "photo column 128 of 256, the middle";
    EXPECT_NEAR(centre >> 16 & 255, gain * (511 - 512 * 0.4775) / 2, 3.0);
    EXPECT_EQ(centre & 255, 251u) << "inside the photo: 255 scaled by both passes";
    EXPECT_EQ(state.modelImage[64 * 128 + 0] & 255, 0u) << "left of the photo";
}

TEST_F(SynthEntry, RotationTurnsTheModelImageAboutTheGivenCentre)
{
    const Photo photo = noisePhoto(512, 512);
    SynthState plain, turned;
    SynthArguments a = arguments(photo, 512, 512, 10.0f, 10.0f);
    ASSERT_EQ(prepare(plain, a), kSynthDone);
    a.rotation = 0.1f;
    a.centreX = 0.5f;
    a.centreY = 0.5f;
    ASSERT_EQ(prepare(turned, a), kSynthDone);
    EXPECT_NE(turned.modelImage, plain.modelImage);
    rotateRgbaImage(256.0f, 256.0f, reinterpret_cast<uint8_t*>(plain.modelImage.data()), 512, 0.1f);
    EXPECT_EQ(turned.modelImage, plain.modelImage);
}

TEST_F(SynthEntry, PartCentresSizesAndRadii)
{
    const Photo photo = noisePhoto(32, 32);
    SynthState state;
    ASSERT_EQ(prepare(state, arguments(photo, 128, 128, 10.0f, 10.0f)), kSynthDone);
    // Lid points 1, 2, 4, 5: means (0.6, 0.5525) and (0.4, 0.5525).
    EXPECT_NEAR(state.eyeDistance, 0.2, 1e-6);
    EXPECT_FLOAT_EQ(state.mouthPointY, 0.405f);
    // Centres: the means of all six points; sizes 0.3 x the corner distance.
    const float right[4] = {0.6f, 3.31f / 6, 0.3f * 0.08f, 128.0f};
    const float left[4] = {0.4f, 3.31f / 6, 0.3f * 0.08f, 128.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(state.rEyeInfo[i], right[i], 1e-6) << i;
        EXPECT_NEAR(state.lEyeInfo[i], left[i], 1e-6) << i;
    }
    // Corners 0 and 4 give x, points 1 and 3 give y.
    EXPECT_NEAR(state.mouthCentre[0], 0.5, 1e-6);
    EXPECT_NEAR(state.mouthCentre[1], 0.41, 1e-6);
    EXPECT_EQ(state.expandRadius, 2) << "12 x 0.2";
    EXPECT_EQ(state.blurRadius, 5) << "27 x 0.2";
}

TEST(SynthOutline24, CatmullRomAtHalfStepsWithClampedEnds)
{
    // Points (k, k^2 / 8): the even outputs are the points themselves; the
    // odd ones mix four neighbours, indices clamped into 0 .. 11.
    float points[24];
    for (int k = 0; k < 12; ++k) {
        points[2 * k] = static_cast<float>(k);
        points[2 * k + 1] = static_cast<float>(k * k) / 8.0f;
    }
    float out[48];
    resampleOutline24(points, out);
    const auto y = [](int k) { return std::clamp(k, 0, 11) * std::clamp(k, 0, 11) / 8.0; };
    const struct {
        int i;
        double x;
        double y;
    } cases[] = {
        {0, 0.0, 0.0},
        // 0.5 P0 + 0.5 P1 + 0.125 (P1 - P0) / 2 - 0.125 (P2 - P0) / 2
        {1, 0.4375, 0.0625 + 0.0625 * y(1) - 0.0625 * y(2)},
        {6, 3.0, y(3)},
        {7, 3.5, 0.5 * y(3) + 0.5 * y(4) + 0.0625 * (y(4) - y(2)) - 0.0625 * (y(5) - y(3))},
        {22, 11.0, y(11)},
        // Past the last point: P11 + 0.0625 (P11 - P10).
        {23, 11.0625, y(11) + 0.0625 * (y(11) - y(10))},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(out[2 * c.i], c.x, 1e-5) << c.i;
        EXPECT_NEAR(out[2 * c.i + 1], c.y, 1e-5) << c.i;
    }
}

TEST_F(SynthEntry, RefusesBadArgumentsWithoutChangingTheState)
{
    const Photo photo = noisePhoto(32, 32);
    const std::string longPath(1024, 'p');
    struct Case {
        const char* name;
        void (*change)(SynthArguments&, const std::string&);
        int32_t status;
    } cases[] = {
        {"no photo", [](SynthArguments& a, const std::string&) { a.image = nullptr; }, kSynthBadArguments},
        {"no width", [](SynthArguments& a, const std::string&) { a.width = 0; }, kSynthBadArguments},
        {"no path", [](SynthArguments& a, const std::string&) { a.outputPath = nullptr; }, kSynthBadArguments},
        {"path of 1024 bytes", [](SynthArguments& a, const std::string& p) { a.outputPath = p.c_str(); },
            kSynthBadArguments},
        {"no FaceData.prm", [](SynthArguments& a, const std::string&) { a.prm = nullptr; }, kSynthBadFaceData},
    };
    for (const Case& c : cases) {
        SynthState state;
        SynthArguments a = arguments(photo, 512, 512, 0.5f, 0.33f);
        c.change(a, longPath);
        std::string error;
        EXPECT_EQ(prepareSynthesis(state, a, error), c.status) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(state.modelImage.empty()) << c.name;
        EXPECT_EQ(state.pointTable[0].count, 0) << c.name;
    }

    // A path of 1023 bytes fits.
    SynthState state;
    SynthArguments a = arguments(photo, 128, 128, 10.0f, 10.0f);
    const std::string fits(1023, 'p');
    a.outputPath = fits.c_str();
    EXPECT_EQ(prepare(state, a), kSynthDone);
    EXPECT_EQ(std::strlen(state.outputPath), 1023u);
}

TEST_F(SynthEntry, FaceWindowOfNoSizeIsRefused)
{
    // Mouth point 2 on the eye midpoint.
    testing::FacePoints face = standardFace();
    face.blocks[3][4] = 0.5f;
    face.blocks[3][5] = 0.55f;
    m_prm = faceDataPrmText(face);
    const Photo photo = noisePhoto(32, 32);
    SynthState state;
    std::string error;
    EXPECT_EQ(prepareSynthesis(state, arguments(photo, 128, 128, 0.5f, 0.33f), error), kSynthBadFaceData);
    EXPECT_NE(error.find("no size"), std::string::npos) << error;
    // The whole-image window needs no face size.
    EXPECT_EQ(prepare(state, arguments(photo, 128, 128, 10.0f, 10.0f)), kSynthDone);
}

TEST_F(SynthEntry, FailedRunReleasesItsBuffers)
{
    const Photo photo = noisePhoto(32, 32);
    SynthState synthState;
    synthState.modelImage.assign(16, 1);
    synthState.pointTable[3].count = 5;
    synthState.pointTable[3].points.assign(10, 0.5f);
    m_prm.resize(m_prm.size() / 2);
    std::string error;
    EXPECT_EQ(synthOnlyMain(synthState, arguments(photo, 128, 128, 10.0f, 10.0f), error), kSynthBadFaceData);
    EXPECT_EQ(error.rfind("FaceData.prm", 0), 0u) << error;
    EXPECT_TRUE(synthState.modelImage.empty());
    EXPECT_EQ(synthState.pointTable[3].count, 0);
    EXPECT_TRUE(synthState.pointTable[3].points.empty());
}

} // namespace
} // namespace engine
