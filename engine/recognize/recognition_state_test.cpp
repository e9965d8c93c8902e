/*
 * Exercises the record's operations on the shared record that testRecord() returns: crop mapping,
 * loading the work image, the releases, the rotations and the point mapping. The release test
 * fills every releasable buffer, runs one release, and compares a summary of what is still held
 * with a table of what should be. The rotation tests place known pixels and look for them at the
 * position worked out by hand. Expected numbers are chosen so that a swapped axis or a wrong
 * source field gives a different result.
 */
#include "engine/recognize/recognition_state.h"

#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_test_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace {

using stage1_testing::gradientWorkImage;
using StateTest = stage1_testing::RecognitionStateTest;

// The window is square, so one side length sets both far corners. A crop coordinate u then stands
// for x0 + u * side in the work image.
void setCropWindow(float x0, float y0, float side)
{
    testRecord().crop.x0 = x0;
    testRecord().crop.y0 = y0;
    testRecord().crop.x1 = x0 + side;
    testRecord().crop.y1 = y0 + side;
}

TEST_F(StateTest, UncroppingMapsCropPointsIntoTheWorkImage)
{
    setCropWindow(0.2f, 0.1f, 0.5f);
    struct Case {
        float u, v, x, y;
    };
    // For the first row, 0.2 + 0.5 * 0.5 = 0.45 and 0.1 + 0.5 * 0.5 = 0.35. The corners differ in
    // x and y, so mixing up the axes would show.
    const Case cases[] = {
        {0.5f, 0.5f, 0.45f, 0.35f}, // the window's centre
        {0.0f, 0.0f, 0.2f, 0.1f},   // its corner (cropX0, cropY0)
        {1.0f, 1.0f, 0.7f, 0.6f},
    };
    for (const Case& c : cases) {
        const WorkPoint out = toWork(testRecord().crop, CropPoint{c.u, c.v});
        EXPECT_FLOAT_EQ(out.x, c.x) << c.u;
        EXPECT_FLOAT_EQ(out.y, c.y) << c.v;
        // And back.
        const CropPoint back = toCrop(testRecord().crop, out);
        // The way back starts from an already rounded value, so it is compared within a tolerance.
        EXPECT_NEAR(back.x, c.u, kTolerance);
        EXPECT_NEAR(back.y, c.v, kTolerance);
    }

    // The pair overload must map each eye on its own; the two points repeat the first two rows of
    // the table.
    const EyePair<WorkPoint> out = toWork(testRecord().crop, EyePair<CropPoint>{{0.5f, 0.5f}, {0.0f, 0.0f}});
    EXPECT_FLOAT_EQ(out.eye0.x, 0.45f);
    EXPECT_FLOAT_EQ(out.eye0.y, 0.35f);
    EXPECT_FLOAT_EQ(out.eye1.x, 0.2f);
    EXPECT_FLOAT_EQ(out.eye1.y, 0.1f);
}

TEST_F(StateTest, CropCenterComesFromThePixelCentre)
{
    WorkPoint out = cropCenterOf(testRecord().face);
    EXPECT_EQ(out.x, 0.0f) << "(0, 0) before any face";
    EXPECT_EQ(out.y, 0.0f);
    testRecord().face.cropCenterPx.x = 256.0f;
    testRecord().face.cropCenterPx.y = 128.0f;
    // A different value goes into cropCenter on purpose. The y result must be 128 / 512 = 0.25;
    // reading cropCenter instead would give 0.5.
    testRecord().face.cropCenter.x = testRecord().face.cropCenter.y = 0.5f; // a run without a face
    out = cropCenterOf(testRecord().face);
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    EXPECT_FLOAT_EQ(out.y, 0.25f);
}

TEST_F(StateTest, LoadWorkImageCopiesAndRefusesOtherSizes)
{
    const std::vector<uint32_t> first = gradientWorkImage();
    EXPECT_EQ(getWorkImage(testRecord()), nullptr);
    ASSERT_EQ(loadWorkImage(testRecord(), first.data(), 512, 512), kRecogOk);
    ASSERT_NE(getWorkImage(testRecord()), nullptr);
    // A different address with equal content shows that the record holds its own copy. Index 513
    // is row 1, column 1, so the check reaches past the first row.
    EXPECT_NE(getWorkImage(testRecord()), first.data());
    EXPECT_EQ(getWorkImage(testRecord())[513], first[513]);

    // A second load replaces (and releases) the first copy; the leak check
    // of the sanitizer build sees it.
    std::vector<uint32_t> second(first.size(), 7u);
    ASSERT_EQ(loadWorkImage(testRecord(), second.data(), 512, 512), kRecogOk);
    EXPECT_EQ(getWorkImage(testRecord())[513], 7u);

    // Comparing the pointer, not just pixels, shows that a refusal neither replaces nor
    // reallocates the image.
    const uint32_t* kept = getWorkImage(testRecord());
    // Both refusals print a message, so the capture spans the two calls; the text searched for
    // below comes from the first, which has the wrong width.
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadWorkImage(testRecord(), second.data(), 256, 512), kRecogNoImage);
    EXPECT_EQ(loadWorkImage(testRecord(), nullptr, 512, 512), kRecogNoImage);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("256 x 512"), std::string::npos) << err;
    EXPECT_EQ(getWorkImage(testRecord()), kept) << "a refused image leaves the current one";
}

// Gives every releasable buffer of the state a fresh allocation.
void allocateEverything()
{
    // The checks only ask whether a buffer is present, so the contents stay zero. The counts and
    // the ready flag are set to non-empty values so that clearing them can be seen.
    RecognitionState& s = testRecord();
    s.work.pixels = std::make_unique<uint32_t[]>(kWorkPixelCount);
    s.crop.packed512 = std::make_unique<uint32_t[]>(512 * 512);
    s.crop.packed256 = std::make_unique<uint32_t[]>(256 * 256);
    s.crop.packed128 = std::make_unique<uint32_t[]>(128 * 128);
    s.crop.gray512 = std::make_unique<uint8_t[]>(512 * 512);
    s.crop.gray256 = std::make_unique<uint8_t[]>(256 * 256);
    s.crop.gray128 = std::make_unique<uint8_t[]>(128 * 128);
    s.crop.grayInverted512 = std::make_unique<uint8_t[]>(512 * 512);
    s.sides.table = std::make_unique<float[][3]>(10);
    s.sides.count = 10;
    s.sides.listCount = 10;
    s.sides.ready = true;
    s.stage2.image = std::make_unique<uint32_t[]>(128 * 128);
    s.eyeFit.eyePatch = std::make_unique<uint8_t[]>(kEyePatchSide * kEyePatchSide);
    s.head.points = std::make_unique<float[]>(8);
    s.head.count = 4;
    s.head.aux = std::make_unique<float[]>(8);
    s.head.auxCount = 4;
}

// What the record still holds after a release. The table and the lists are separate because
// freeStage2Buffers clears the lists and keeps the table.
struct Held {
    bool work, pyramid, table, lists, stage2;
};

// Sums up the shared record. The pyramid is tested once for any image and once for all seven, and
// the two must agree, so a release that forgets one image fails here. The stage2 value is true
// while even one of its four buffers remains, which likewise exposes a forgotten one.
Held held()
{
    const RecognitionState& s = testRecord();
    const bool pyramid = s.crop.packed512 || s.crop.packed256 || s.crop.packed128 || s.crop.gray512 || s.crop.gray256 ||
        s.crop.gray128 || s.crop.grayInverted512;
    const bool allPyramid = s.crop.packed512 && s.crop.packed256 && s.crop.packed128 && s.crop.gray512 &&
        s.crop.gray256 && s.crop.gray128 && s.crop.grayInverted512;
    EXPECT_EQ(pyramid, allPyramid) << "the pyramid goes as a whole";
    const bool stage2 = s.stage2.image || s.eyeFit.eyePatch || s.head.points || s.head.aux;
    return {s.work.pixels != nullptr, pyramid, s.sides.table != nullptr, s.sides.ready, stage2};
}

TEST_F(StateTest, ReleasesFreeTheirSetOnceAndClearIt)
{
    struct Case {
        const char* name;
        std::function<void(RecognitionState&)> release;
        Held left; // what each release keeps
    };
    // Each row lists work, pyramid, table, lists and stage2 in the order of Held. For
    // freeStage2Buffers only the table is true.
    const Case cases[] = {
        {"freeWorkImage", freeWorkImage, {false, true, true, true, true}},
        {"freeStage1Buffers", freeStage1Buffers, {false, false, false, false, true}},
        {"freeStage1BuffersKeepImage", freeStage1BuffersKeepImage, {true, false, false, false, true}},
        {"freeStage2Buffers", freeStage2Buffers, {false, false, true, false, false}},
        {"freeRecognitionBuffers", [](RecognitionState& state) { EXPECT_EQ(freeRecognitionBuffers(state), 0); },
            {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        allocateEverything();
        c.release(testRecord());
        const Held after = held();
        EXPECT_EQ(after.work, c.left.work);
        EXPECT_EQ(after.pyramid, c.left.pyramid);
        EXPECT_EQ(after.table, c.left.table);
        EXPECT_EQ(after.lists, c.left.lists);
        EXPECT_EQ(after.stage2, c.left.stage2);
        // held() reads just the ready flag, so the list count is checked here.
        if (!c.left.lists) {
            EXPECT_EQ(testRecord().sides.listCount, 0);
        }
        // Released pointers are cleared, so a second call frees nothing twice
        // (the sanitizer build would stop here otherwise).
        c.release(testRecord());
        // Drops whatever this release was meant to keep, which also leaves the record empty for
        // the check after the loop.
        freeRecognitionBuffers(testRecord());
    }
    EXPECT_EQ(freeRecognitionBuffers(testRecord()), 0) << "an empty state frees nothing";
}

TEST_F(StateTest, RotatingByZeroKeepsColoursAndClearsTheTopByte)
{
    const std::vector<uint32_t> image = gradientWorkImage(); // opaque
    ASSERT_EQ(loadWorkImage(testRecord(), image.data(), 512, 512), kRecogOk);
    RecognitionState& s = testRecord();
    s.crop.packed128 = std::make_unique<uint32_t[]>(128 * 128);
    s.crop.gray128 = std::make_unique<uint8_t[]>(128 * 128);
    // The small images take the first 16384 values, not a scaled-down picture; a zero rotation
    // only needs known pixels. The gray value wraps at 256: k = 129 gives 903, stored as 135.
    for (int32_t k = 0; k < 128 * 128; ++k) {
        s.crop.packed128[k] = image[static_cast<size_t>(k)];
        s.crop.gray128[k] = static_cast<uint8_t>(k * 7);
    }
    rotateWorkImage(s.work, 0.0f);
    rotatePyramid(s.crop, 0.0f); // the absent pyramid images are skipped
    // Covers the first and the last pixel (262143 = 512 * 512 - 1) and some between; the mask
    // removes the opaque top byte that rotation clears.
    for (int32_t k : {0, 1, 513, 70000, 262143})
        EXPECT_EQ(s.work.pixels[k], image[static_cast<size_t>(k)] & 0x00FFFFFFu) << k;
    for (int32_t k : {0, 129, 16383}) {
        EXPECT_EQ(s.crop.packed128[k], image[static_cast<size_t>(k)] & 0x00FFFFFFu) << k;
        EXPECT_EQ(s.crop.gray128[k], static_cast<uint8_t>(k * 7)) << "gray images stay as they are";
    }
}

TEST_F(StateTest, WorkImageTurnsAboutItsCentreOrTheCropCentre)
{
    constexpr float kQuarter = 1.5707964f;
    std::vector<uint32_t> image(kWorkPixelCount, 0u);
    image[266 * 512 + 256] = 0xFF0000C8u; // red 200 ten rows above the centre
    image[290 * 512 + 100] = 0xFF00C800u; // green 200 ten rows below (100, 300)
    ASSERT_EQ(loadWorkImage(testRecord(), image.data(), 512, 512), kRecogOk);
    // Destination (x, y) reads the source at
    // (cx - (y - cy), cy + (x - cx)) for a quarter turn.
    rotateWorkImage(testRecord().work, kQuarter);
    // Destination (266, 256) reads x = 256 - 0 and y = 256 + 10, the red pixel at (256, 266). The
    // red pixel's old place now reads (246, 256), which is empty.
    EXPECT_EQ(testRecord().work.pixels[256 * 512 + 266], 0x000000C8u);
    EXPECT_EQ(testRecord().work.pixels[266 * 512 + 256], 0u);

    // The first turn changed the image in place, so it is loaded afresh.
    ASSERT_EQ(loadWorkImage(testRecord(), image.data(), 512, 512), kRecogOk);
    rotateWorkImageAboutCrop(testRecord().work, {100.0f, 300.0f}, kQuarter);
    // About (100, 300), destination (90, 300) reads x = 100 - 0 and y = 300 - 10, the green pixel
    // at (100, 290).
    EXPECT_EQ(testRecord().work.pixels[300 * 512 + 90], 0x0000C800u);

    freeWorkImage(testRecord());
    rotateWorkImage(testRecord().work, kQuarter); // nothing to turn
    EXPECT_EQ(getWorkImage(testRecord()), nullptr);
}

TEST_F(StateTest, MapPointsToFrameAddsTheScaledAxes)
{
    // With sx 2 and sy 0.5, the first point scales to (2, 0) and lands on (0.5, 0.25 + 2). The
    // second scales to (1, 1) and lands on (0.5 - 1, 0.25 + 1). The third lies beyond the count of
    // 2, so its place in dst must keep the -1 marks.
    const float src[6] = {1.0f, 0.0f, 0.5f, 2.0f, 9.0f, 9.0f};
    float dst[6] = {0, 0, 0, 0, -1.0f, -1.0f};
    const float origin[2] = {0.5f, 0.25f};
    const float axisX[2] = {0.0f, 1.0f};
    const float axisY[2] = {-1.0f, 0.0f};
    mapPointsToFrame(src, 2, dst, origin, axisX, 2.0f, 0.5f, axisY);
    EXPECT_FLOAT_EQ(dst[0], 0.5f);
    EXPECT_FLOAT_EQ(dst[1], 2.25f);
    EXPECT_FLOAT_EQ(dst[2], -0.5f);
    EXPECT_FLOAT_EQ(dst[3], 1.25f);
    EXPECT_EQ(dst[4], -1.0f) << "only agoPointCount points";
}

} // namespace
} // namespace engine
