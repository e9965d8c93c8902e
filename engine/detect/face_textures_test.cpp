/*
 * These tests check the path from a face rectangle to its upright texture, its eye lists and back
 * to image coordinates, using small pictures whose results can be worked out by hand. The texture
 * tests fill an input picture, run prepareFaceBuffers and then makeRotTexture, and read the
 * per-face values left in r.crops and r.referenceFaces. The eye tests either continue from such a
 * texture or write the lists and per-face arrays directly, so that one step can be tested alone.
 * That order matters, because each step reads arrays sized or filled by the one before it.
 */
#include "engine/detect/face_textures.h"

#include "engine/detect/cascade_test_fixtures.h"
#include "engine/detect/face_recognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using engine::CandidateList;
using engine::FaceRecognizer;

// Owns a heap-allocated recogniser for one test. The member initialiser creates r before the
// constructor body sets the flag, and the destructor releases it even when an ASSERT leaves the
// test early.
struct Recognizer {
    Recognizer() { r->initialised = 1; }
    ~Recognizer() { engine::releaseRecognizer(*r); }
    std::unique_ptr<FaceRecognizer> r = std::make_unique<FaceRecognizer>();
};

// A face list with one face of rectangle (x, y, w, w) and tilt angle.
std::unique_ptr<CandidateList> oneFace(int32_t x, int32_t y, int32_t w, int32_t angle)
{
    // The centre is kept as a float, so an odd width gives a half pixel; (150, 150, 100) gives
    // centre (200, 200), the point A of the texture frame.
    auto list = std::make_unique<CandidateList>();
    list->candidateCount = 1;
    list->rects[0][0] = x;
    list->rects[0][1] = y;
    list->rects[0][2] = w;
    list->rects[0][3] = w;
    list->centres[0][0] = x + w * 0.5f;
    list->centres[0][1] = y + w * 0.5f;
    list->auxValues[0] = angle;
    return list;
}

TEST(FaceTexture, IsTheFaceWithItsMarginScaledToTheTextureSide)
{
    Recognizer rec;
    FaceRecognizer& r = *rec.r;
    fixtures::GrayPicture picture(400, 400, 90);
    r.inputImage = &picture.image;
    // Orientation 0 adds no quarter or half turn, so the texture tilt is exactly the angle stored
    // in the face list.
    r.foundOrientation = 0;
    auto faces = oneFace(150, 150, 100, 0);
    engine::prepareFaceBuffers(r, *faces);
    engine::makeRotTexture(r, *faces, 0);

    // Crop 220 x 240 with B = (110, 240 / 2 - 240 / 12), texture 288 x 314.
    EXPECT_EQ(r.crops.textureCentres[0], 110.0f);
    EXPECT_EQ(r.crops.textureCentres[1], 100.0f);
    EXPECT_EQ(r.crops.faceTextures[0].width, 288);
    EXPECT_EQ(r.crops.faceTextures[0].height, 314);
    EXPECT_FLOAT_EQ(r.crops.faceScales[0], 288.0f / 220.0f);
    EXPECT_FLOAT_EQ(r.crops.faceUnscales[0], 220.0f / 288.0f);
    EXPECT_EQ(r.crops.faceCentres[0], 200.0f);
    EXPECT_EQ(r.crops.faceAngles[0], 0);
    EXPECT_EQ(r.crops.faceGrays[0][0], 90);
    // In texture coordinates the face sits at B - (50, 50), scaled.
    EXPECT_EQ(std::vector<int32_t>(r.referenceFaces.rects[0], r.referenceFaces.rects[0] + 4),
        (std::vector<int32_t>{78, 65, 130, 130}));
    // The rectangle above is truncated (60 * 288 / 220 = 78.5 becomes 78), while the centre stays
    // a float, here 110 * 288 / 220 = 144.
    EXPECT_FLOAT_EQ(r.referenceFaces.centres[0][0], 110.0f * 288.0f / 220.0f);
    engine::freeFaceTextures(r, *faces);
    EXPECT_EQ(r.crops.faceTextures[0].pixels, nullptr);
}

// Centroid of the pixels brighter than 128 in columns [x0, x1) of a texture.
void brightCentroid(const FaceRecognizer& r, int32_t x0, int32_t x1, float& cx, float& cy)
{
    // Only pixels above 128 count, which leaves out the black background and the darker blended
    // rims of the dots. With no bright pixel in the columns the result is 0 / 0, a NaN, and the
    // EXPECT_NEAR checks on it fail.
    const std::vector<int32_t>& gray = r.crops.faceGrays[0];
    const int32_t width = r.crops.faceTextures[0].width;
    double sx = 0, sy = 0, n = 0;
    for (size_t k = 0; k < gray.size(); ++k) {
        const int32_t x = static_cast<int32_t>(k % width), y = static_cast<int32_t>(k / width);
        if (gray[k] > 128 && x >= x0 && x < x1) {
            sx += x;
            sy += y;
            ++n;
        }
    }
    cx = static_cast<float>(sx / n);
    cy = static_cast<float>(sy / n);
}

TEST(FaceTexture, ATiltedFaceIsCutUprightAndItsPointsTurnBack)
{
    // Two dots on the line through the face centre tilted by 20 degrees, 35
    // pixels from it (at (+-33, +-12), 19.98 degrees, on whole pixels).
    constexpr double kRadians = 20.0 * 3.14159265358979 / 180.0;
    // The offsets are about (32.9, 12.0), so the two 3 x 3 dots are centred on the whole pixels
    // (233, 212) and (167, 188).
    const float ax = 200.0f, ay = 200.0f;
    const float dx = static_cast<float>(35.0 * std::cos(kRadians)), dy = static_cast<float>(35.0 * std::sin(kRadians));
    fixtures::GrayPicture picture(400, 400, 0);
    for (int32_t side : {-1, 1})
        picture.fill(static_cast<int32_t>(std::lround(ax + side * dx)) - 1,
            static_cast<int32_t>(std::lround(ay + side * dy)) - 1, 3, 3, 255);

    Recognizer rec;
    FaceRecognizer& r = *rec.r;
    r.inputImage = &picture.image;
    r.foundOrientation = 0;
    auto faces = oneFace(150, 150, 100, 20);
    engine::prepareFaceBuffers(r, *faces);
    engine::makeRotTexture(r, *faces, 0);
    EXPECT_EQ(r.crops.faceAngles[0], 20);

    // Upright in the texture: both dots on one row, 70 crop pixels apart.
    float lx, ly, rx, ry;
    // The face centre lands on texture column 144, so splitting there leaves one dot in each half,
    // about 46 pixels from the split.
    brightCentroid(r, 0, 144, lx, ly);
    brightCentroid(r, 144, 288, rx, ry);
    EXPECT_NEAR(ly, ry, 0.5f);
    EXPECT_NEAR(rx - lx, 70.0f * r.crops.faceScales[0], 1.0f);

    // Mapped back, the texture points land on the dots again.
    auto results = std::make_unique<CandidateList[]>(2);
    // One face with two lists, as listsPerFace says below; each list carries one dot as its only
    // candidate.
    results[0].candidateCount = results[1].candidateCount = 1;
    results[0].centres[0][0] = rx;
    results[0].centres[0][1] = ry;
    results[1].centres[0][0] = lx;
    results[1].centres[0][1] = ly;
    engine::mapResultsToImage(r, *faces, results.get(), 2);
    // The comparison is with the rounded positions where the dots were drawn, not with the exact
    // 20 degree offsets.
    EXPECT_NEAR(results[0].centres[0][0], std::lround(ax + dx), 0.75f);
    EXPECT_NEAR(results[0].centres[0][1], std::lround(ay + dy), 0.75f);
    EXPECT_NEAR(results[1].centres[0][0], std::lround(ax - dx), 0.75f);
    EXPECT_NEAR(results[1].centres[0][1], std::lround(ay - dy), 0.75f);
    engine::freeFaceTextures(r, *faces);
}

TEST(EyeSearch, WindowSizesFollowTheFaceWidthInTheTexture)
{
    Recognizer rec;
    FaceRecognizer& r = *rec.r;
    const fixtures::Classifier eye = fixtures::darkerThan(engine::kMachineStump, {{10, 10, 10, 4}}, {1}, -128);
    ASSERT_TRUE(fixtures::loadClassifier(r.classifiers[engine::kFaceUprightSlot], eye));
    ASSERT_TRUE(fixtures::loadClassifier(r.classifiers[engine::kEyeSlot], eye));
    fixtures::GrayPicture picture(400, 400, 90);
    r.inputImage = &picture.image;
    r.foundOrientation = 0;
    // detectEyes takes the face count from this list, while the face geometry comes from
    // r.referenceFaces, so the count alone is enough here.
    r.faceLists[0].candidateCount = 1;
    auto faces = oneFace(150, 150, 100, 0);
    engine::prepareFaceBuffers(r, *faces);
    engine::makeRotTexture(r, *faces, 0);
    // Replaces the computed width of 130, which would give exactly 117; 131 gives 117.9 and so
    // also shows that e is truncated.
    r.referenceFaces.rects[0][2] = 131; // e = (int)(131 * 18 / 20) = 117
    engine::detectEyes(r, r.faceLists, 0);
    const int32_t expected[4] = {70, 58, 46, 35};
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(r.eyeScanScales[k].scanWidth, expected[k]) << k;
    // Two lists per face, empty on a plain texture.
    ASSERT_EQ(r.partResults[engine::kEyeGroup][0].size(), 2u);
    EXPECT_EQ(r.partResults[engine::kEyeGroup][0][1].candidateCount, 0);
    EXPECT_EQ(r.partResults[engine::kEyeGroup][0][1].mirror, 1);
    engine::freeFaceTextures(r, *faces);
}

TEST(EyeSearch, FacesWithoutBothEyesAreDroppedWithTheirValues)
{
    Recognizer rec;
    FaceRecognizer& r = *rec.r;
    CandidateList& faces = r.faceLists[0];
    faces.candidateCount = 2;
    faces.scores[0] = 5.0f;
    faces.scores[1] = 3.0f;
    engine::prepareFaceBuffers(r, faces);
    // These values overwrite the arrays just sized for two faces. faceCentres holds an x, y pair
    // per face, so face 1 owns entries 2 and 3.
    r.crops.faceScales = {1.0f, 2.0f};
    r.crops.faceCentres = {10, 11, 20, 21};
    std::vector<CandidateList>& eyes = r.partResults[engine::kEyeGroup][0];
    // Two lists per face: 0 and 1 belong to face 0, 2 and 3 to face 1.
    eyes.assign(4, CandidateList{});
    eyes[0].candidateCount = 1; // face 0: eye 0 only
    eyes[2].candidateCount = eyes[3].candidateCount = 1;
    eyes[2].centres[0][0] = 30.0f; // face 1: eye line (30, -40)
    eyes[2].centres[0][1] = 10.0f;
    eyes[3].centres[0][0] = 0.0f;
    eyes[3].centres[0][1] = 50.0f;

    // keepFacesWithEyes prints to standard output, so capturing has to start before the call; the
    // text is then compared byte for byte.
    testing::internal::CaptureStdout();
    engine::keepFacesWithEyes(r, r.faceLists, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "eyes are \x81\x7E\x81\x9B\neyes are \x81\x9B\n");
    ASSERT_EQ(faces.candidateCount, 1);
    EXPECT_EQ(faces.scores[0], 3.0f);
    // Face 1 has moved into slot 0, so its lists 2 and 3 are now lists 0 and 1.
    EXPECT_EQ(eyes[0].centres[0][0], 30.0f);
    EXPECT_EQ(eyes[1].centres[0][1], 50.0f);
    EXPECT_EQ(r.crops.faceCentres[0], 20.0f);
    // The line runs from eye 1 to eye 0: (30 - 0, 10 - 50) has length 50, giving 30 / 50 and -40 /
    // 50.
    EXPECT_FLOAT_EQ(r.crops.faceCos[0], 0.6f);
    EXPECT_FLOAT_EQ(r.crops.faceSin[0], -0.8f);
    // The eye distance in the kept face's own texture scale.
    EXPECT_FLOAT_EQ(r.crops.eyeDistances[0], 100.0f);
}

TEST(EyeSearch, AreaClipsToTheTexture)
{
    Recognizer rec;
    FaceRecognizer& r = *rec.r;
    r.classifiers[engine::kFaceUprightSlot].windowWidth = 20;
    r.classifiers[engine::kFaceUprightSlot].referenceX = 10;
    r.classifiers[engine::kFaceUprightSlot].referenceY = 10;
    // Only the size matters for clipping, so the texture has no pixels.
    engine::RgbaImage texture{288, 314, nullptr};
    r.currentImage = &texture;
    // The offsets are half the sizes, which centres the area on the anchor. For width 130 the size
    // is 33.8 by 56.16, truncated to 33 by 56.
    const float area[4] = {0.13f, 0.216f, 0.26f, 0.432f};
    const struct {
        int32_t x, y, w;
        float anchorX;
        int32_t expected[4];
    } cases[] = {
        // x = 78 + 14.5 * 130 / 19 - 16.9, y = 15 * 130 / 19 + 65 - 28.08.
        {78, 65, 130, 14.5f, {160, 139, 33, 56}},
        {78, 65, 130, 4.5f, {91, 139, 33, 56}},
        // Off the left edge: x becomes 0 and the width shrinks.
        {-30, 65, 130, 4.5f, {0, 139, 17, 56}},
        // Past the bottom-right corner: cut to the last column and row.
        {200, 200, 130, 14.5f, {282, 274, 5, 39}},
    };
    // In the third case x = -30 + 30.8 - 16.9 = -16.1, so 16 columns are lost and 33 - 16 = 17
    // remain. In the fourth the area starts at (282, 274) and is cut to 287 - 282 = 5 by 313 - 274
    // = 39.
    for (const auto& c : cases) {
        auto faces = oneFace(c.x, c.y, c.w, 0);
        CandidateList list;
        const float anchor[2] = {c.anchorX, 15.0f};
        engine::setPartSearchArea(r, list, *faces, area, 0, anchor);
        EXPECT_EQ(
            std::vector<int32_t>(list.listArea, list.listArea + 4), std::vector<int32_t>(c.expected, c.expected + 4))
            << c.x << ", " << c.y;
    }
}

} // namespace
