/*
 * Checks the face-side shape search from reading bitmaps to the final ranked lists, using Google
 * Test. The tests point the global bitmap paths at scratch files or at the bundle's bitmaps, build
 * a simple two-tone crop or a synthetic boundary map, and compare the results with values worked
 * out by hand. They share the one record from testRecord(), so each test sets up the paths, crop
 * or table it depends on before calling the code.
 */
#include "engine/recognize/side_shapes.h"

#include "engine/recognize/recognition_state.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_test_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

using stage1_testing::copyPath;
using stage1_testing::writeShapeBitmap;

// Adds the inputs of a search to the shared fixture. A test that runs search() calls useSplitCrop
// first, for the crop, eyes and mouth, and chooses its bitmaps with useBitmaps or from the bundle.
class SideShapesTest : public stage1_testing::RecognitionStateTest {
protected:
    // Bitmap k gets the marked pixels given for it; the others are missing.
    void useBitmaps(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& files)
    {
        // Repoints every path, including those that get no file, so a bitmap left out of the
        // argument is looked for in the scratch directory and not in the real data.
        for (int32_t k = 0; k < kAgoDataBmpCount; ++k)
            copyPath(agoDataBmpPaths[k], m_scratch / ("yoko" + std::to_string(k) + ".bmp"));
        for (const auto& [k, marked] : files)
            writeShapeBitmap(agoDataBmpPaths[k], marked);
    }

    // A crop whose left half (x < 256) is dark and right half bright, level
    // eyes and the mouth below their midpoint.
    void useSplitCrop()
    {
        RecognitionState& s = testRecord();
        s.crop.packed512 = std::make_unique<uint32_t[]>(512 * 512);
        for (int32_t y = 0; y < 512; ++y)
            for (int32_t x = 0; x < 512; ++x)
                s.crop.packed512[y * 512 + x] = x < 256 ? 0xFF201010u : 0xFFE0F0F0u;
        // The eyes are 0.18 apart with their midpoint at (0.5, 0.5), and the mouth lies 0.2 from
        // it on the dark-bright edge x = 256. The frame is therefore upright, with eye distance
        // 0.18 and length 0.2.
        const float eyes[4] = {0.59f, 0.5f, 0.41f, 0.5f};
        const float mouth[2] = {0.5f, 0.3f};
        testRecord().face.cropEyes = eyePairFrom<CropPoint>(eyes);
        testRecord().face.mouth = {mouth[0], mouth[1]};
    }

    // Computes the frame from the record's eyes and mouth, then runs the whole search. Both output
    // streams are captured into one log, standard output first, so tests can look for missing-file
    // reports and the error message alike.
    int32_t search(std::string* out = nullptr)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        RecognitionState& s = testRecord();
        computeFaceFrame(s.face.cropEyes, s.face.mouth, s.face.frame);
        const int32_t result = searchSideShapes(s.crop, s.face.frame, s.sides);
        const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        if (out)
            *out = log;
        return result;
    }
};

// Runs the counting and the reading pass on the same files and checks that they agree, that rows
// come in file and pixel order, and that missing and short files are reported but add nothing.
TEST_F(SideShapesTest, BitmapsGiveOneShapePerMarkedPixel)
{
    useBitmaps({{0, {0, 33}}, {31, {1023}}});
    // The file has its header and only 100 pixel bytes. Its three marks would raise the count to 6
    // if a short file were counted.
    writeShapeBitmap(agoDataBmpPaths[5], {1, 2, 3}, 54 + 100); // ends early: counts nothing
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int32_t count = countSideShapes(agoDataBmpPaths, kAgoDataBmpCount);
    float table[4][3] = {};
    const int32_t rows = readSideShapes(agoDataBmpPaths, kAgoDataBmpCount, table, 4);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count, 3);
    ASSERT_EQ(rows, 3);
    EXPECT_NE(out.find("1 " + std::string(agoDataBmpPaths[1]) + " not exists.\n"), std::string::npos) << out;
    // The leading newline demands a line that starts with the path, which is the reading pass's
    // form; the counting pass puts the index before it.
    EXPECT_NE(out.find("\n" + std::string(agoDataBmpPaths[1]) + " not exists.\n"), std::string::npos) << out;
    EXPECT_NE(err.find(agoDataBmpPaths[5]), std::string::npos) << err;

    // Distances from the mouth in eye distances, normalised across 3.6.
    auto norm = [](float v) { return (v + 1.8f) / 3.6f; };
    // Pixel 33 is row 1, column 1, and pixel 1023 = 31 * 32 + 31 is the last of its bitmap.
    const float expected[3][3] = {
        {norm(0.8f), norm(0.8f), norm(0.6f)},                         // file 0, row 0, column 0
        {norm(0.8f), norm(0.8f + 0.8f / 32), norm(0.6f + 0.8f / 32)}, // file 0, row 1, column 1
        {norm(0.8f + 0.8f * 31 / 32), norm(0.8f + 0.8f * 31 / 32), norm(0.6f + 0.8f * 31 / 32)},
    };
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(table[r][k], expected[r][k], 1e-6f) << r << "," << k;

    // The reading pass stops at the capacity it was given.
    testing::internal::CaptureStdout();
    // Three pixels are marked, so a capacity of 2 has to cut the reading short.
    EXPECT_EQ(readSideShapes(agoDataBmpPaths, kAgoDataBmpCount, table, 2), 2);
    testing::internal::GetCapturedStdout();
}

// Follows the kept table through its life: not kept while a bitmap is missing, kept once all are
// read, dropped on request, and ignored when the paths change.
TEST_F(SideShapesTest, OnlyATableReadFromEveryBitmapIsKept)
{
    const auto load = [](std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        loadSideShapeTable(testRecord().sides);
        const std::string log = testing::internal::GetCapturedStdout();
        if (out)
            *out = log;
        return testRecord().sides.count;
    };
    // Bitmap 7 missing: reported at every load, and read once it is there.
    std::vector<std::pair<int32_t, std::vector<int32_t>>> files;
    // 31 files with two marks each give the 62 shapes expected below; the one mark later written
    // to bitmap 7 makes 63.
    for (int32_t k = 0; k < kAgoDataBmpCount; ++k)
        if (k != 7)
            files.push_back({k, {k, 100 + k}});
    useBitmaps(files);
    std::string log;
    // The second pass must report bitmap 7 again, which shows that the incomplete first reading
    // was not reused.
    for (int32_t pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(load(&log), 62) << pass;
        EXPECT_NE(log.find("7 " + std::string(agoDataBmpPaths[7]) + " not exists."), std::string::npos) << log;
    }
    writeShapeBitmap(agoDataBmpPaths[7], {1});
    EXPECT_EQ(load(), 63);

    // Read from every bitmap: kept for these paths, though the files are
    // gone, until it is forgotten.
    const std::vector<float> table(&testRecord().sides.table[0][0], &testRecord().sides.table[63][0]);
    // With the files gone, the same 63 rows and an empty log can come only from the kept table.
    for (int32_t k = 0; k < kAgoDataBmpCount; ++k)
        std::filesystem::remove(agoDataBmpPaths[k]);
    ASSERT_EQ(load(&log), 63);
    EXPECT_EQ(log, "");
    EXPECT_EQ(std::vector<float>(&testRecord().sides.table[0][0], &testRecord().sides.table[63][0]), table);
    forgetSideShapeTable();
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(testRecord().sides.table, nullptr);

    // A table kept for other paths is not used.
    stage1_testing::useBundleShapeBitmaps();
    // This load replaces the kept table with one for the bundle's paths, so the scratch paths set
    // next must not match it.
    ASSERT_GT(load(), 63);
    useBitmaps({});
    EXPECT_EQ(load(), 0);
}

// With a = b = c the spline's x is constant, so all 12 samples share one column and the totals are
// exact: 12 * 5 = 60 for hits, 12 * -1 = -12 for one inner boundary.
TEST_F(SideShapesTest, ScoresRewardBoundaryHitsAndPenaliseInnerBoundaries)
{
    // A vertical shape (a = b = c) follows one column of the boundary map
    // from eye level to halfway: 12 samples.
    struct Case {
        int32_t boundaryColumn;
        float x;
        float right, left;
    };
    // For x = 50.5 / 64 the outermost probe, f = 0.86, reaches column 47, so the boundary in
    // column 50 costs no penalty. Mirrored, the same x is 13.5 / 64, column 13. For x = 0.95 the
    // next probe after column 46 falls in column 48, so only one hits.
    const Case cases[] = {
        {50, 50.5f / 64, 60.0f, 0.0f}, // right curve on the boundary
        {13, 50.5f / 64, 0.0f, 60.0f}, // the mirrored left curve on it
        {30, 0.55f, 0.0f, 0.0f},       // nothing crossed
        // f = 0.5 probes x' = 0.25 + x / 2 = 0.725, column 46: one penalty
        // per sample.
        {46, 0.95f, -12.0f, 0.0f},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> boundary(64 * 64, 0);
        for (int32_t r = 0; r < 64; ++r)
            boundary[static_cast<size_t>(r) * 64 + c.boundaryColumn] = 255;
        const float shape[3] = {c.x, c.x, c.x};
        EXPECT_FLOAT_EQ(scoreRightSideShape(shape, boundary.data()), c.right) << c.boundaryColumn;
        EXPECT_FLOAT_EQ(scoreLeftSideShape(shape, boundary.data()), c.left) << c.boundaryColumn;
    }
}

// Checks the tie order on lists made up almost entirely of equal scores, where an unstable sort
// would show.
TEST_F(SideShapesTest, RankingKeepsTheBestScoresWithEqualScoresInTableOrder)
{
    // 600 vertical shapes in turn on the boundary for the right side (60),
    // for the mirrored left side (60), and on neither (0): each list holds
    // its 200 hits in table order, then the first 56 of the others.
    std::vector<uint8_t> boundary(64 * 64, 0);
    for (int32_t r = 0; r < 64; ++r)
        boundary[static_cast<size_t>(r) * 64 + 50] = 255;
    const float xs[3] = {50.5f / 64, 13.5f / 64, 0.55f};
    RecognitionState& s = testRecord();
    s.sides.count = 600;
    s.sides.table = std::make_unique<float[][kSideShapeValues]>(600);
    for (int32_t t = 0; t < s.sides.count; ++t)
        std::fill(s.sides.table[t], s.sides.table[t] + kSideShapeValues, xs[t % 3]);
    rankSideShapes(s.sides, boundary.data());

    ASSERT_EQ(s.sides.listCount, kSideShapeListSize);
    const auto expectedIds = [](int32_t hit) {
        std::vector<int32_t> ids;
        for (int32_t t = hit; t < 600; t += 3)
            ids.push_back(t);
        // Fills up with rows that score 0, in table order. For the right side these are 1, 2, 4, 5
        // and so on up to 83, the 56th.
        for (int32_t t = 0; static_cast<int32_t>(ids.size()) < kSideShapeListSize; ++t)
            if (t % 3 != hit)
                ids.push_back(t);
        return ids;
    };
    EXPECT_EQ(std::vector<int32_t>(s.sides.rightIds, s.sides.rightIds + kSideShapeListSize), expectedIds(0));
    EXPECT_EQ(std::vector<int32_t>(s.sides.leftIds, s.sides.leftIds + kSideShapeListSize), expectedIds(1));
}

// Checks the frame's numbers first, then the sampled colours and the boundary map made from them.
TEST_F(SideShapesTest, FaceAlignedImageIsCentredOnTheMouth)
{
    useSplitCrop();
    const FaceLocation& face = testRecord().face;
    computeFaceFrame(face.cropEyes, face.mouth, testRecord().face.frame);
    const float* f = face.frame;
    EXPECT_FLOAT_EQ(f[0], 0.5f);
    EXPECT_FLOAT_EQ(f[2], 1.0f);
    EXPECT_NEAR(f[4], 0.18f, 1e-6f);
    EXPECT_NEAR(f[6], 1.0f, 1e-6f) << "up axis toward the eyes";
    EXPECT_NEAR(f[7], 0.2f, 1e-6f);

    GridImage image;
    initRgbGridImage(&image, 64, 64, 1);
    buildFaceAlignedImage(testRecord().crop, f, &image);
    for (int32_t r : {0, 16, 48, 63}) {
        // Column 20 samples around crop x = 193 and column 44 around x = 318, both further than
        // the filter radius from the edge at 256, so their colours come out unmixed.
        EXPECT_EQ(rgbPixel(&image, 20, r)[0], 0x10) << r;
        EXPECT_EQ(rgbPixel(&image, 20, r)[2], 0x20) << "blue from the third byte";
        EXPECT_EQ(rgbPixel(&image, 44, r)[0], 0xF0) << r;
        const uint8_t mid = rgbPixel(&image, 32, r)[0];
        EXPECT_GT(mid, 0x10) << "column 32 lies on the mouth, across the edge";
        EXPECT_LT(mid, 0xF0);
    }
    std::vector<uint8_t> boundary(64 * 64);
    buildSideBoundaryMap(&image, boundary.data());
    freeRgbGridImage(&image);
    for (int32_t r = 0; r < 64; ++r) {
        int32_t marks = 0;
        for (int32_t c = 0; c < 64; ++c)
            marks += boundary[static_cast<size_t>(r) * 64 + c] != 0;
        // Only column 32 blends the two halves. It may join one side's region, giving one mark, or
        // form its own, giving two.
        EXPECT_GE(marks, 1) << r;
        EXPECT_LE(marks, 2) << r;
        EXPECT_EQ(boundary[static_cast<size_t>(r) * 64], 0);
    }
}

// Three marked pixels give table rows 0 to 2. The ids are compared as sets, since this test does
// not fix their ranking.
TEST_F(SideShapesTest, FewShapesFillOnlyTheirOwnListEntries)
{
    useSplitCrop();
    useBitmaps({{3, {0, 100}}, {20, {500}}});
    std::string log;
    ASSERT_EQ(search(&log), kRecogOk);
    const RecognitionState& s = testRecord();
    EXPECT_EQ(s.sides.count, 3);
    EXPECT_EQ(s.sides.listCount, 3);
    EXPECT_TRUE(s.sides.ready);
    EXPECT_NE(log.find("0 " + std::string(agoDataBmpPaths[0]) + " not exists."), std::string::npos);

    std::set<int32_t> right(s.sides.rightIds, s.sides.rightIds + 3), left(s.sides.leftIds, s.sides.leftIds + 3);
    EXPECT_EQ(right, (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(left, (std::set<int32_t>{0, 1, 2}));
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(s.sides.rightShapes[i][k], s.sides.table[s.sides.rightIds[i]][k] * 3.6f - 1.8f);
            EXPECT_FLOAT_EQ(s.sides.leftShapes[i][k], (1.0f - s.sides.table[s.sides.leftIds[i]][k]) * 3.6f - 1.8f);
        }
    // Entries past the three ranked shapes must hold the id -1 and zero offsets.
    for (int32_t i = 3; i < kSideShapeListSize; ++i) {
        ASSERT_EQ(s.sides.rightIds[i], -1) << i;
        ASSERT_EQ(s.sides.leftIds[i], -1) << i;
        ASSERT_EQ(s.sides.rightShapes[i][0], 0.0f) << i;
        ASSERT_EQ(s.sides.leftShapes[i][2], 0.0f) << i;
    }
}

// An empty table must still leave defined results: no table, a list count of 0, ids of -1 and
// ready false.
TEST_F(SideShapesTest, NoReadableBitmapIsAnError)
{
    useSplitCrop();
    useBitmaps({});
    std::string log;
    EXPECT_EQ(search(&log), kRecogNoSideShapes);
    EXPECT_NE(log.find("no face-side shape"), std::string::npos) << log;
    EXPECT_FALSE(testRecord().sides.ready);
    EXPECT_EQ(testRecord().sides.listCount, 0);
    EXPECT_EQ(testRecord().sides.table, nullptr);
    EXPECT_EQ(testRecord().sides.rightIds[0], -1);
}

// Runs the search on the bundle's bitmaps, with more shapes than a list holds, and checks
// properties of the result rather than exact ids.
TEST_F(SideShapesTest, BundleShapesRankTheSplitFace)
{
    useSplitCrop();
    stage1_testing::useBundleShapeBitmaps();
    ASSERT_EQ(search(), kRecogOk);
    const RecognitionState& s = testRecord();
    ASSERT_EQ(s.sides.listCount, kSideShapeListSize);
    // Every list entry is a distinct table row, ranked by its score.
    const std::set<int32_t> ids(s.sides.rightIds, s.sides.rightIds + kSideShapeListSize);
    // A row listed twice would make the set smaller than the list.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kSideShapeListSize));
    for (int32_t i = 0; i < kSideShapeListSize; ++i) {
        ASSERT_GE(s.sides.rightIds[i], 0);
        ASSERT_LT(s.sides.rightIds[i], s.sides.count);
        // Right-side offsets are distances from the mouth in eye distances.
        EXPECT_GE(s.sides.rightShapes[i][0], 0.8f - 1e-5f);
        EXPECT_LE(s.sides.rightShapes[i][0], 1.6f + 1e-5f);
        // Left offsets are negative because the normalised x is mirrored before the conversion: a
        // shape 0.8 out becomes -0.8.
        EXPECT_LE(s.sides.leftShapes[i][0], -0.8f + 1e-5f) << "the left side lies on the other side";
    }
}

} // namespace
} // namespace engine
