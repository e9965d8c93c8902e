/*
 * Checks how a photo becomes the 512 x 512 work image and how a detected face is read back from
 * the recogniser. The patterned photos encode each pixel's column and row in its colour, so a test
 * can compute which source pixel a work pixel must show. The fixture's tests share one global
 * recognition record, which is reset around each test. Some put a work image in it and resample
 * into it, one writes candidate lists straight into a recogniser, and the last runs a whole
 * detection with the bundle's classifiers.
 */
#include "engine/recognize/stage1_work_image.h"

#include "engine/recognize/recognition_state.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_test_fixtures.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

using StateTest = stage1_testing::RecognitionStateTest;

// RGBA bytes: R = (column >> columnShift) & 255, G = row & 255, B = 200,
// A = 255.
std::vector<uint8_t> photo(int32_t w, int32_t h, int32_t columnShift = 0)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &bytes[(static_cast<size_t>(y) * w + x) * 4];
            // The cast keeps the low byte, so unshifted columns 0 and 256 look the same. A shift
            // of 2 gives every column of a 1024 wide photo a red that rises without wrapping, up
            // to 1023 >> 2 = 255.
            p[0] = static_cast<uint8_t>(x >> columnShift);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 200;
            p[3] = 255;
        }
    return bytes;
}

// The 8.8 sampler weighs a pixel hit exactly by 255 x 255 / 65536.
int32_t exactHit(int32_t v)
{
    // The product is truncated, not rounded: 255 gives 253 and 200 gives 198. This is why opaque
    // pixels are expected with alpha 253 rather than 255.
    return (v * 65025) >> 16;
}

class WorkImageTest : public StateTest {
protected:
    // Puts a fresh zeroed work image into the record first, because resampleWorkImage only fills
    // an existing one. A failed ASSERT here leaves this helper only; the calling test goes on.
    void resample(std::vector<uint8_t>& bytes, int32_t w, int32_t h)
    {
        testRecord().work.pixels = std::make_unique<uint32_t[]>(kWorkPixelCount);
        ASSERT_EQ(resampleWorkImage(testRecord().work, RgbaPhoto::copyOf(bytes.data(), w, h)), kRecogOk);
    }

    // Row 0 is the bottom of the photo, so input row y of a 512 x 512 photo is found at row 511 -
    // y. The image must exist and both indices must lie in 0 to 511.
    uint32_t work(int32_t column, int32_t row) const
    {
        return testRecord().work.pixels[static_cast<size_t>(row) * kWorkSide + column];
    }
};

// At 512 x 512 the scale is 1 and the origin 0, so each work pixel hits one input pixel exactly
// and the expected bytes need no interpolation.
TEST_F(WorkImageTest, SquareInputTurnsUpsideDownWithRedInTheLowByte)
{
    std::vector<uint8_t> input = photo(512, 512);
    resample(input, 512, 512);
    struct Case {
        int32_t x, y;   // input pixel
        uint32_t alpha; // the edge fade halves the last column and row
    };
    // Full alpha is 253; the last column or the last row alone halves it to 126, and the corner,
    // where both fades meet, quarters it to 63.
    const Case cases[] = {
        {0, 0, 253}, {100, 37, 253}, {300, 255, 253}, {510, 510, 253}, {511, 200, 126}, {20, 511, 126}, {511, 511, 63}};
    for (const Case& c : cases) {
        const uint32_t p = work(c.x, 511 - c.y);
        // The sampler's cell stops at the last two columns and rows, so the
        // last column and row read their neighbours.
        const int32_t x = std::min(c.x, 510), y = std::min(c.y, 510);
        EXPECT_EQ(p & 0xFF, static_cast<uint32_t>(exactHit(x & 255))) << c.x << "," << c.y;
        EXPECT_EQ(p >> 8 & 0xFF, static_cast<uint32_t>(exactHit(y & 255))) << c.x << "," << c.y;
        EXPECT_EQ(p >> 16 & 0xFF, static_cast<uint32_t>(exactHit(200))) << c.x << "," << c.y;
        EXPECT_EQ(p >> 24, c.alpha) << c.x << "," << c.y;
    }
}

TEST_F(WorkImageTest, LandscapeKeepsTheMiddleAndPortraitFadesAtTheSides)
{
    // The centred square starts at column 1024 / 2 - 256 = 256. Unshifted reds would repeat every
    // 256 columns and hide that offset; with the shift, work column 200 must show 456 >> 2 = 114
    // before weighting.
    std::vector<uint8_t> landscape = photo(1024, 512, 2);
    resample(landscape, 1024, 512);
    for (int32_t j : {0, 1, 200, 510})
        EXPECT_EQ(work(j, 300) & 0xFF, static_cast<uint32_t>(exactHit((j + 256) >> 2))) << j;

    StateTest::resetState();
    std::vector<uint8_t> portrait = photo(512, 1024);
    resample(portrait, 512, 1024);
    // s = 2: x = 2 j - 256, inside the photo for 128 <= j <= 383.
    for (int32_t j : {0, 60, 127, 384, 450, 511})
        EXPECT_EQ(work(j, 256) >> 24, 0u) << j;
    // The columns tested stay one short of the square's limits 128 and 383, so that the fade at
    // the photo's edge plays no part.
    for (int32_t j : {129, 256, 382})
        EXPECT_EQ(work(j, 256) >> 24, 253u) << j;
}

// Each call lacks one thing only: first the work image, which the reset record does not have, then
// the photo. The last check shows that the refused call left the zeroed pixels alone.
TEST_F(WorkImageTest, NothingToResampleIsReported)
{
    testing::internal::CaptureStderr();
    std::vector<uint8_t> input = photo(4, 4);
    EXPECT_EQ(resampleWorkImage(testRecord().work, RgbaPhoto::copyOf(input.data(), 4, 4)), kRecogNoImage)
        << "no work image";
    testRecord().work.pixels = std::make_unique<uint32_t[]>(kWorkPixelCount);
    EXPECT_EQ(resampleWorkImage(testRecord().work, RgbaPhoto()), kRecogNoImage) << "no input photo";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no input photo"), std::string::npos) << err;
    EXPECT_EQ(testRecord().work.pixels[0], 0u);
}

// The source alpha 9 must give way to 255, and blue stays 7 throughout. Pixel (2, 1) therefore
// packs to 0xFF070102 and lands in work row 0.
TEST(EditedPhoto, PacksAsTheDetectionWithRowsBottomFirstAndOpaque)
{
    // 3 x 2: pixel (x, y) holds (x, y, 7, 9).
    RgbaPhoto edited(3, 2);
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 3; ++x) {
            uint8_t* p = edited.data() + (y * 3 + x) * 4;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            p[3] = 9;
        }
    }
    const std::vector<uint32_t> work = packEditedPhoto(edited);
    ASSERT_EQ(work.size(), 6u);
    // Work row 0 is the photo's bottom row (y = 1).
    const uint32_t expected[6] = {0xFF070100u, 0xFF070101u, 0xFF070102u, 0xFF070000u, 0xFF070001u, 0xFF070002u};
    for (size_t i = 0; i < work.size(); ++i)
        EXPECT_EQ(work[i], expected[i]) << i;
    EXPECT_TRUE(packEditedPhoto(RgbaPhoto()).empty());
}

// Fills the candidate lists by hand, so no classifier is needed. The coordinates divided by 512
// are exact in binary, such as 240 / 512 = 0.46875, which allows comparing floats with EXPECT_EQ.
TEST_F(WorkImageTest, FirstFaceAndEyesAreReadInWorkUnits)
{
    auto r = std::make_unique<FaceRecognizer>();
    constructRecognizer(*r);
    float out[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    EXPECT_EQ(readDetectedFace(*r, out), 1) << "no face kept";
    EXPECT_EQ(readDetectedEyes(*r, out), 1);
    // The -1 put in beforehand shows that neither failed read wrote to the first output value.
    EXPECT_EQ(out[0], -1.0f);

    CandidateList& faces = r->faceLists[0];
    faces.candidateCount = 1;
    const int32_t rect[4] = {128, 64, 256, 256};
    std::copy(rect, rect + 4, faces.rects[0]);
    ASSERT_EQ(readDetectedFace(*r, out), 0);
    const float expected[4] = {0.25f, 0.125f, 0.5f, 0.5f};
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(out[k], expected[k]) << k;

    // The part results hold one candidate list per eye, and the centre of candidate 0 in each is
    // what readDetectedEyes returns, eye 0 first.
    std::vector<CandidateList>& eyes = r->partResults[kEyeGroup][0];
    eyes.resize(2);
    eyes[0].candidateCount = eyes[1].candidateCount = 1;
    eyes[0].centres[0][0] = 320.0f;
    eyes[0].centres[0][1] = 256.0f;
    eyes[1].centres[0][0] = 192.0f;
    eyes[1].centres[0][1] = 240.0f;
    ASSERT_EQ(readDetectedEyes(*r, out), 0);
    const float expectedEyes[4] = {0.625f, 0.5f, 0.375f, 0.46875f};
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(out[k], expectedEyes[k]) << k;
}

// A photo of a pattern without a face: the bundle's classifiers find none.
TEST_F(WorkImageTest, PhotoWithoutAFaceGivesFiveAndTheCentre)
{
    const std::string bundle = test_support::bundleDirectory();
    ASSERT_FALSE(bundle.empty());
    char saved[4][kDataPathSize];
    // The fixture restores the mouth, brow and bitmap paths but not these, so the test saves them
    // itself and puts them back at its end.
    std::memcpy(saved, boostParamPaths, sizeof saved);
    const char* folders[4] = {"face/0_20", "face/0", "face/20", "eye"};
    for (int32_t i = 0; i < 4; ++i)
        std::snprintf(boostParamPaths[i], kDataPathSize, "%s/%s/%s/machineParam.data", bundle.c_str(),
            kParamBoostDirectory, folders[i]);
    EXPECT_EQ(initRecognition(*testRecord().recognizer), 0);
    // initRecognition returns 0 even when loading fails, so this flag is what tells a missing
    // classifier from a photo without a face.
    EXPECT_EQ(testRecord().recognizer->initialised, 1) << "the bundle's classifiers load";

    std::vector<uint8_t> pixels = photo(640, 480);
    const RgbaPhoto input = RgbaPhoto::copyOf(pixels.data(), 640, 480);
    const float rect[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // A recognisable rectangle set before the attempt, so that keepDetectedFace can be seen to
    // move only the crop centre when nothing was found.
    testRecord().face.rect = {rect[0], rect[1], rect[2], rect[3]};
    const std::optional<FoundFace> none = detectFaceRect(*testRecord().recognizer, testRecord().work, input);
    EXPECT_FALSE(none.has_value());
    keepDetectedFace(testRecord().face, none);
    EXPECT_EQ(testRecord().face.cropCenter.x, 0.5f);
    EXPECT_EQ(testRecord().face.cropCenter.y, 0.5f);
    EXPECT_EQ(testRecord().face.rect.x, 0.1f) << "faceRect stays";
    ASSERT_NE(testRecord().work.pixels, nullptr) << "the caller frees the work image";
    // Work pixel (0, 511) samples the photo's top row at column 640 / 2 - 240 = 80, well inside
    // it, hence the full alpha.
    EXPECT_EQ(work(0, 511) >> 24, 253u) << "filled from the photo";

    const uint32_t* first = testRecord().work.pixels.get();
    EXPECT_FALSE(detectFaceRect(*testRecord().recognizer, testRecord().work, input).has_value());
    EXPECT_EQ(testRecord().work.pixels.get(), first) << "a second attempt reuses the work image";

    releaseRecognizer(*testRecord().recognizer);
    std::memcpy(boostParamPaths, saved, sizeof saved);
}

} // namespace
} // namespace engine
