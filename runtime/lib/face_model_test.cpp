/*
 * Drives face creation, release, the accessors and the mask step, and checks what they leave in
 * the FaceModel and in the runtime's globals. The fixture builds the grid and holds a record
 * description and an expression table; a test changes these first and then calls create(), which
 * reads both at that moment. Refused calls are checked through runtimeErrorCode, a global that the
 * tests reset beforehand, so that the code they read belongs to the call just made. The mask tests
 * also share the global alpha mask, which they set before the call and release afterwards.
 */
#include "runtime/lib/face_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "runtime/lib/face_grid.h"
#include "runtime/lib/failing_heap_test_util.h"
#include "runtime/lib/runtime_init.h"
#include "tests/support/faces/face_record_builder.h"

namespace runtime {
namespace {

using test::buildFaceModelRecord;
using test::FaceRecordSpec;
using test::makeLayer;

using test::FacePtr;

class FaceModelTest : public ::testing::Test {
protected:
    // The grid must exist before a face is created, because the face's buffers are sized by it.
    // ASSERT stops the test here if that fails, before anything reads the grid.
    void SetUp() override
    {
        ASSERT_EQ(zuInit(nullptr, nullptr), 1);
        spec.chara = test::samplePhotoChara();
        table = test::sampleExpressionTable(17);
    }

    // Passes the fixture's current table, so a test that wants another table has to change or swap
    // `table` before calling.
    FacePtr create(const FaceRecordSpec& recordSpec) { return test::createFace(recordSpec, *table); }
    // Takes finished record bytes, for tests that cut a record short after building it.
    FacePtr create(const std::vector<uint8_t>& record)
    {
        return FacePtr(zuCreateFace(record.data(), record.size(), table.get()));
    }
    FacePtr create() { return create(spec); }

    FaceRecordSpec spec;
    std::unique_ptr<ExpressionTable> table;
};

TEST_F(FaceModelTest, TakesTheTablesExpressionsAndFindsLayersBehindTheRecords)
{
    // The record announces 5 expressions and the table 17. The layers lie behind the record's 5,
    // so a loader that skipped by the table's count would read them from the wrong place, while
    // one that kept the record's count would fail the checks for 17.
    spec.recordExpressions = 5;
    // The last argument is the layer's head follow. The face layer (kind 0) gives 0.25 and must
    // come out as 1, while kind 3 keeps its 0.75. Neither layer's 0.3 or 0.5 may turn up as its
    // alpha, which is 1 for both.
    spec.layers = {makeLayer(0, 0, 0, 0.3f, 0.25f), makeLayer(3, 4, 2, 0.5f, 0.75f)};
    FacePtr face = create();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->expressions.count, 17);
    EXPECT_EQ(zuGetFaceInfo(face.get(), 1), 17);
    EXPECT_EQ(zuGetFaceInfo(face.get(), 0), 1);
    EXPECT_EQ(face->modelFlags, 1);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(std::memcmp(&face->expressions.records[i], &table->entries[i].record, sizeof(ExpressionRecord)), 0)
            << "expression " << i;
    EXPECT_EQ(std::memcmp(&face->animRect, &table->animRect, sizeof(EyeMouthRect)), 0);
    EXPECT_EQ(std::memcmp(&face->chara, &spec.chara, sizeof(FaceChara)), 0);

    // ASSERT rather than EXPECT, since the entries read below mean nothing if the count is wrong.
    ASSERT_EQ(face->layers.count, 2);
    EXPECT_EQ(face->layers.entries[0].kind, 0);
    EXPECT_EQ(face->layers.entries[0].alpha, 1.0f);
    EXPECT_EQ(face->layers.entries[0].headFollow, 1.0f); // forced for the face layer
    EXPECT_EQ(face->layers.entries[1].kind, 3);
    EXPECT_EQ(face->layers.entries[1].mapIndex, 4);
    EXPECT_EQ(face->layers.entries[1].drawMode, 2);
    EXPECT_EQ(face->layers.entries[1].alpha, 1.0f);
    EXPECT_EQ(face->layers.entries[1].headFollow, 0.75f);
}

TEST_F(FaceModelTest, CreationSetsDefaultsScaleAndLandmarks)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->motion.idleHeadBlend, 1.0f);
    EXPECT_EQ(face->expressions.blend, 1.0f);
    for (float gain : face->motion.headMovementGain)
        EXPECT_EQ(gain, 1.0f);
    // Repeats the loader's arithmetic step by step, the eye distance as a float and the rest in
    // double, because the comparisons below are exact. With the eyes at 0.4 and 0.6 this is 0.2 /
    // 0.19 * 0.7, about 0.737; the pivot depth is the same number negated.
    const float d = static_cast<float>(static_cast<double>(0.6f - 0.4f) / 0.19 * 0.7);
    EXPECT_EQ(face->faceScale, d);
    EXPECT_EQ(face->halfFaceScale, d * 0.5f);
    EXPECT_EQ(face->headPivot[2], -d);
    EXPECT_EQ(faceLandmarkCache.faceScale, d);
    EXPECT_NEAR(faceLandmarkCache.eyeDistance, 0.2f, 1e-6f);
    EXPECT_EQ(faceLandmarkCache.leftEye.x, 0.4f);
    EXPECT_EQ(faceLandmarkCache.rightEye.x, 0.6f);
    EXPECT_EQ(faceLandmarkCache.mouth.y, 0.3f);

    float left[2], right[2], mouth[2];
    zuGetEyePositions(face.get(), left, right);
    zuGetMouthPosition(face.get(), mouth);
    EXPECT_EQ(left[0], 0.4f);
    EXPECT_EQ(right[0], 0.6f);
    EXPECT_EQ(right[1], 0.55f);
    EXPECT_EQ(mouth[0], 0.5f);
    EXPECT_EQ(mouth[1], 0.3f);
}

TEST_F(FaceModelTest, WorkBuffersAreSizedByTheGrid)
{
    // Two layers share map 5, and the others name maps 2 and 1. Map 5 needs a buffer of its own,
    // map 2 is the face's second depth map, and map 1 stays null even though a layer names it.
    spec.layers = {
        makeLayer(3, 5, 0, 1, 1), makeLayer(4, 5, 1, 1, 1), makeLayer(5, 2, 3, 1, 1), makeLayer(6, 1, 0, 1, 1)};
    FacePtr face = create();
    ASSERT_TRUE(face);
    const int vertices = 49 * 49;
    // `current` and the map table are aliases of buffers held elsewhere in the struct. Releasing a
    // buffer through both names would free it twice.
    EXPECT_EQ(face->vertices.current, face->vertices.buffers[0]);
    EXPECT_EQ(face->vertices.maps[0], face->vertices.depthMap);
    EXPECT_EQ(face->vertices.maps[2], face->vertices.secondDepthMap);
    EXPECT_NE(face->vertices.maps[5], nullptr);
    EXPECT_EQ(face->vertices.maps[1], nullptr); // no buffer for map 1
    for (int k : {3, 4, 6, 7, 8, 9, 10})
        EXPECT_EQ(face->vertices.maps[k], nullptr) << k;
    // Touch the last element of every buffer (the sanitizer build checks sizes).
    for (float* buffer : face->vertices.buffers)
        buffer[3 * vertices - 1] = 1.0f;
    // Positions take three floats per vertex, so with 2401 vertices the last index is 7202.
    // Weights and maps take one float per vertex.
    face->vertices.scratch[3 * vertices - 1] = 1.0f;
    face->vertices.maskWeights[vertices - 1] = 1.0f;
    face->vertices.maps[5][vertices - 1] = 1.0f;
    for (int i = 0; i < 17; ++i) {
        // Deltas take eight floats per vertex and must start zeroed; the last element, index
        // 19207, stands for the rest.
        EXPECT_EQ(face->expressions.deltas[i][8 * vertices - 1], 0.0f);
        face->expressions.gains[i] = 1.0f;
    }
}

TEST_F(FaceModelTest, LogsTheExpressionCount)
{
    ::testing::internal::CaptureStdout();
    // Creation has to fall between the start and the end of the capture. The whole captured text
    // is compared, so any further print during creation would fail this test.
    FacePtr face = create();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "EXPR NUM = 17 at loadFaceModel\xB4n");
    EXPECT_TRUE(face);
}

TEST_F(FaceModelTest, VersionsBelowTwoGetEyeDefaultsAndRemappedKinds)
{
    // The table is not rebuilt between the two rounds. A loader that remapped kinds in the
    // caller's table instead of the face's copy would remap entry 1 a second time, turning its 3
    // into 2, and fail in round two.
    for (int32_t version : {0, 1}) {
        SCOPED_TRACE(version);
        spec.version = version;
        spec.layers = {makeLayer(3, 4, 0, 1, 1)}; // not read for old records
        for (int k = 0; k < 4; ++k)
            table->entries[0].record.keys[k] = {k, 0.5f, 0.4f, 0.0f, 0.01f, 0.05f, 0.05f, 0.0f};
        // Kind 7 stands for a value beyond the four listed kinds; it ends up as 2, the same as
        // kind 3.
        table->entries[0].record.keys[4] = {7, 0.5f, 0.4f, 0.0f, 0.01f, 0.05f, 0.05f, 0.0f};
        FacePtr face = create();
        ASSERT_TRUE(face);
        EXPECT_EQ(face->layers.count, 0);
        // New kinds by old kind: 0 stays 0, 1 becomes 3, 2 becomes 1, and both 3 and 7 become 2.
        const int32_t kinds[5] = {0, 3, 1, 2, 2};
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(face->expressions.records[0].keys[k].kind, kinds[k]) << "key " << k;
        EXPECT_EQ(face->expressions.records[1].keys[0].kind, 3);
        // Both eyes get the same defaults for every parameter but number 2, which keeps the
        // record's value.
        for (const CharaSegment* fine : {&face->chara.rEyeFine, &face->chara.lEyeFine}) {
            EXPECT_EQ(eyeParameter(*fine, 0), 0.2f);
            EXPECT_EQ(eyeParameter(*fine, 1), 0.4f);
            EXPECT_EQ(eyeParameter(*fine, 2), 40 / 255.0f); // kept
            EXPECT_EQ(eyeParameter(*fine, 3), 80 / 255.0f);
            EXPECT_EQ(eyeParameter(*fine, 4), 40 / 255.0f);
            EXPECT_EQ(eyeParameter(*fine, 5), 10 / 255.0f);
        }
    }
}

TEST_F(FaceModelTest, VersionTwoKeepsKindsAndEyeParameters)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->layers.count, 0);
    // Kind 2 would have become 1 in an older record, so this value shows that no remapping took
    // place.
    EXPECT_EQ(face->expressions.records[0].keys[1].kind, 2);
    EXPECT_EQ(eyeParameter(face->chara.rEyeFine, 0), 0.1f);
    EXPECT_EQ(eyeParameter(face->chara.lEyeFine, 1), 0.3f);
}

// Records and tables the face runtime must refuse with error 2 rather than
// load and later stop the drawing through one of its assertions.
TEST_F(FaceModelTest, RefusesUnusableModelsWithErrorTwo)
{
    // `change` spoils one aspect of an otherwise loadable record and table, so a refusal can be
    // traced to that aspect.
    struct Case {
        const char* name;
        std::function<void(FaceRecordSpec&, ExpressionTable&)> change;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"wrong magic", [](auto& s, auto&) { s.magic = 0x45565A55; }},
        {"version 3", [](auto& s, auto&) { s.version = 3; }},
        {"version 2000", [](auto& s, auto&) { s.version = 2000; }},
        {"33 expressions in the table", [](auto&, auto& t) { t.count = 33; }},
        {"negative table count", [](auto&, auto& t) { t.count = -1; }},
        {"empty table", [](auto&, auto& t) { t.count = 0; }},
        {"125 record expressions", [](auto& s, auto&) { s.recordExpressions = 125; }},
        {"12 layers", [](auto& s, auto&) { s.layers.assign(12, makeLayer(0, 0, 0, 1, 1)); }},
        {"map index 11", [](auto& s, auto&) { s.layers = {makeLayer(3, 11, 0, 1, 1)}; }},
        {"negative map index", [](auto& s, auto&) { s.layers = {makeLayer(3, -1, 0, 1, 1)}; }},
        {"draw mode 4", [](auto& s, auto&) { s.layers = {makeLayer(3, 3, 4, 1, 1)}; }},
        {"layer kind 11", [](auto& s, auto&) { s.layers = {makeLayer(11, 3, 0, 1, 1)}; }},
        {"negative layer kind", [](auto& s, auto&) { s.layers = {makeLayer(-2, 3, 0, 1, 1)}; }},
        {"empty right eye", [](auto& s, auto&) { s.chara.segment[CHARA_EYE_RIGHT].num = 0; }},
        {"empty mouth line", [](auto& s, auto&) { s.chara.segment[CHARA_MOUTH].num = 0; }},
        {"33 left eye points", [](auto& s, auto&) { s.chara.segment[CHARA_EYE_LEFT].num = 33; }},
        {"mouth corners swapped",
            [](auto& s, auto&) {
                // Points 0 and 4 are the corners of the mouth line; swapping them makes it run
                // from right to left.
                std::swap(s.chara.segment[CHARA_MOUTH].points[0], s.chara.segment[CHARA_MOUTH].points[4]);
            }},
        {"mouth above the eyes",
            [](auto& s, auto&) {
                // Heights grow upwards in the picture: the eyes stand at 0.55 and the mouth at
                // 0.3, so 0.7 puts both corners above the eyes.
                s.chara.segment[CHARA_MOUTH].points[0].y = 0.7f;
                s.chara.segment[CHARA_MOUTH].points[4].y = 0.7f;
            }},
        {"eyes swapped", [](auto& s, auto&) { std::swap(s.chara.rEyeCentre, s.chara.lEyeCentre); }},
        {"right eye size 0", [](auto& s, auto&) { s.chara.rEyeSize = 0.0f; }},
        {"left eye size negative", [](auto& s, auto&) { s.chara.lEyeSize = -0.01f; }},
        {"eye size NaN", [nan](auto& s, auto&) { s.chara.rEyeSize = nan; }},
        {"3 fine right eye points", [](auto& s, auto&) { s.chara.rEyeFine.num = 3; }},
        {"40 fine left eye points", [](auto& s, auto&) { s.chara.lEyeFine.num = 40; }},
        {"mouth rectangle outside the image", [](auto& s, auto&) { s.chara.mouthRect[2] = 1.2f; }},
        {"mouth point outside the image", [](auto& s, auto&) { s.chara.segment[CHARA_MOUTH].points[2].x = -0.1f; }},
        {"drawn eyes with a degenerate layout",
            [](auto& s, auto&) {
                // The layout is checked for drawn eyes, so the flag has to be cleared along with
                // the changed point.
                s.flags = 0;
                s.chara.segment[CHARA_DRAWN_EYE_LAYOUT].points[1].x = 0.3f;
            }},
        {"zero radius", [](auto&, auto& t) { t.entries[3].record.keys[0].fx = 0.0f; }},
        {"negative radius", [](auto&, auto& t) { t.entries[16].record.keys[1].fy = -0.1f; }},
        {"NaN radius", [nan](auto&, auto& t) { t.entries[2].record.keys[0].fy = nan; }},
        {"interpolation type 2", [](auto&, auto& t) { t.entries[5].record.interpolation = 2; }},
        {"degenerate anim rect", [](auto&, auto& t) { t.animRect.rTop.x = 0.3f; }},
        {"key where the sides of the anim rect cross",
            [](auto&, auto& t) {
                // The two tops end up 0.02 apart, so the sides lean together and cross further up.
                // The rectangle alone is not the point of this case; the key at height 0.9 is what
                // falls where they cross.
                t.animRect.rTop = {0.51f, 0.53f};
                t.animRect.lTop = {0.49f, 0.53f};
                t.entries[1].record.keys[0].y = 0.9f;
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceRecordSpec changed = spec;
        // Works on copies, so that one case's damage does not carry over into the next.
        auto changedTable = std::make_unique<ExpressionTable>(*table);
        c.change(changed, *changedTable);
        // create() reads the fixture's table, so the changed one is swapped in for the call and
        // swapped out afterwards. The checks between are EXPECTs, which do not leave the loop
        // early, so the second swap is reached even when a check fails.
        std::swap(table, changedTable);
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_FALSE(create(changed));
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_MODEL);
        std::swap(table, changedTable);
    }
}

TEST_F(FaceModelTest, DrawnEyeFaceAndUnusedKeysLoad)
{
    spec.flags = 0;
    // The same empty contour is refused for photo eyes. With flags 0 the drawing takes drawn eyes,
    // and the loader has to let it pass.
    spec.chara.segment[CHARA_EYE_RIGHT].num = 0; // photo eyes only
    // Key 5 lies beyond the keys this entry uses. Its radii would be refused in a used key, so
    // loading shows that the check stops at the entry's own key count.
    table->entries[0].record.keys[5] = {0, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f};
    FacePtr face = create();
    ASSERT_TRUE(face);
    EXPECT_EQ(zuGetFaceInfo(face.get(), 0), 0);
}

TEST_F(FaceModelTest, RefusesRecordsShorterThanTheyClaim)
{
    spec.recordExpressions = 5;
    spec.layers = {makeLayer(3, 4, 0, 1, 1), makeLayer(3, 5, 0, 1, 1)};
    const std::vector<uint8_t> record = buildFaceModelRecord(spec);
    // Shows that the uncut record loads, so the refusals below come from the cuts alone.
    ASSERT_TRUE(create(record));
    // Cut inside the last layer, inside the layer count, inside the header.
    for (size_t cut : {size_t{5}, size_t{60}, size_t{128 + 4}, size_t{4800 - 100}}) {
        SCOPED_TRACE(cut);
        // Copies the shortened bytes into a vector of their own, so a read past the announced size
        // leaves the vector's contents instead of finding the old bytes.
        const std::vector<uint8_t> shorter(record.begin(), record.end() - cut);
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_FALSE(create(shorter));
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_MODEL);
    }
    // The loader reads each layer's first 60 bytes only.
    const std::vector<uint8_t> withoutLastPadding(record.begin(), record.end() - 4);
    // A layer takes 64 bytes in the record. Cutting 4 leaves the last one exactly the 60 that are
    // read, while the cut of 5 above leaves 59 and is refused.
    EXPECT_TRUE(create(withoutLastPadding));
}

// Allocator that refuses the n-th request and keeps count of live blocks.
using test::FailingHeap;

TEST_F(FaceModelTest, EveryFailedAllocationGivesErrorThreeAndLeaksNothing)
{
    spec.layers = {makeLayer(3, 4, 0, 1, 1), makeLayer(3, 7, 0, 1, 1)};
    const std::vector<uint8_t> record = buildFaceModelRecord(spec);
    const AllocationHooks hooks = {FailingHeap::allocate, FailingHeap::allocateZeroed, FailingHeap::release};
    zuSetAllocationHooks(&hooks);
    int failures = 0;
    // Lets n requests through and refuses the next, so each round fails one allocation later than
    // the round before. The loop ends with the first n for which creation succeeds.
    for (int n = 0;; ++n) {
        FailingHeap::remaining = n;
        runtimeErrorCode = ZU_ERROR_NONE;
        FaceModel* face = zuCreateFace(record.data(), record.size(), table.get());
        if (face) {
            EXPECT_EQ(runtimeErrorCode, ZU_ERROR_NONE);
            // The face must be released while the test's hooks are still in place, because its
            // blocks came from them.
            zuFreeFaceData(face);
            EXPECT_TRUE(FailingHeap::live.empty());
            break;
        }
        ++failures;
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_NO_MEMORY) << "allocation " << n;
        EXPECT_TRUE(FailingHeap::live.empty()) << "allocation " << n;
    }
    // Puts the default allocator back for later tests. The loop uses EXPECT, not ASSERT, so this
    // line is reached after a failed check too.
    zuSetAllocationHooks(nullptr);
    // Record, expressions, scratch, 4 vertex buffers, 2 depth maps, 2 layer maps,
    // mask weights, delta table, 17 deltas, gains.
    EXPECT_EQ(failures, 1 + 1 + 1 + 4 + 2 + 2 + 1 + 1 + 17 + 1);
}

TEST_F(FaceModelTest, ExpressionWeightsAreClamped)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    std::vector<float> in(17, 0.5f);
    in[0] = 1.5f;
    in[1] = -0.2f;
    in[2] = 0.25f;
    in[3] = std::numeric_limits<float>::quiet_NaN();
    in[4] = 1.0f;
    zuSetExpressionWeights(face.get(), in.data());
    // Filled with -9, which no clamped weight can be, so an element that was not written shows up.
    std::vector<float> out(17, -9.0f);
    zuGetExpressionWeights(face.get(), out.data());
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.25f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[4], 1.0f);
    EXPECT_EQ(out[16], 0.5f);
    EXPECT_EQ(face->expressions.weights[17], 0.0f); // beyond the count: untouched
}

TEST_F(FaceModelTest, PoseBlendsAndInfoKeys)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    const float rotation[3] = {5.0f, -10.0f, 2.5f};
    const float position[3] = {0.1f, 0.2f, -0.3f};
    zuSetHeadRotation(face.get(), rotation);
    zuSetHeadPosition(face.get(), position);
    float back[3];
    zuGetHeadRotation(face.get(), back);
    EXPECT_EQ(back[1], -10.0f);
    EXPECT_EQ(face->motion.headPosition[2], -0.3f);
    zuSetIdleHeadBlend(face.get(), 0.0f);
    zuSetExpressionBlend(face.get(), 0.25f);
    EXPECT_EQ(face->motion.idleHeadBlend, 0.0f);
    EXPECT_EQ(face->expressions.blend, 0.25f);

    runtimeErrorCode = ZU_ERROR_NONE;
    EXPECT_EQ(zuGetFaceInfo(face.get(), 2), -1);
    EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
}

TEST_F(FaceModelTest, EyeLookPointMovesBothEyes)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    face->motion.eyeLook[ZU_SIDE_RIGHT] = {0.02f, -0.01f, 0.3f};
    const float point[2] = {0.08f, 0.03f};
    // With t 0 the right target stays where it is, yet the left one, not set before, takes over
    // the right one's values.
    zuSetEyeLookPoint(face.get(), 0.0f, point);
    EXPECT_EQ(face->motion.eyeLook[ZU_SIDE_RIGHT].x, 0.02f);
    EXPECT_EQ(face->motion.eyeLook[ZU_SIDE_LEFT].y, -0.01f);
    // Halfway from 0.02 to 0.08 is 0.05, and halfway from -0.01 to 0.03 is 0.01.
    zuSetEyeLookPoint(face.get(), 0.5f, point);
    EXPECT_FLOAT_EQ(face->motion.eyeLook[ZU_SIDE_RIGHT].x, 0.05f);
    EXPECT_FLOAT_EQ(face->motion.eyeLook[ZU_SIDE_LEFT].y, 0.01f);
    zuSetEyeLookPoint(face.get(), 1.0f, point);
    for (const EyeLookTarget& eye : face->motion.eyeLook) {
        EXPECT_EQ(eye.x, 0.08f);
        EXPECT_EQ(eye.y, 0.03f);
    }
    // The look point has two coordinates; the target's third one must survive all three calls.
    EXPECT_EQ(face->motion.eyeLook[ZU_SIDE_RIGHT].z, 0.3f);
}

TEST_F(FaceModelTest, EyeLookPointIsLimitedToTheLookRange)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float point[2];
        float x, y;
    } cases[] = {
        {{5.0f, 5.0f}, kEyeLookRange, kEyeLookRange},
        {{-0.2f, 0.1f}, -kEyeLookRange, 0.1f},
        {{kEyeLookRange, -kEyeLookRange}, kEyeLookRange, -kEyeLookRange},
        {{nan, -inf}, 0.0f, -kEyeLookRange},
    };
    for (const auto& c : cases) {
        // With t 1 the target lands on the limited point itself, wherever the case before left it.
        // NaN has to be caught before the blend, as it would otherwise stay in the target for all
        // later moves.
        zuSetEyeLookPoint(face.get(), 1.0f, c.point);
        for (const EyeLookTarget& eye : face->motion.eyeLook) {
            EXPECT_EQ(eye.x, c.x) << c.point[0];
            EXPECT_EQ(eye.y, c.y) << c.point[1];
        }
    }
}

TEST_F(FaceModelTest, TextureSlotsAndGrayImages)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    TextureId holder = 7;
    EXPECT_EQ(zuSetFaceTexture(face.get(), 17, &holder), 1);
    EXPECT_EQ(face->textures[17], &holder);
    for (int32_t slot : {18, -1}) {
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_EQ(zuSetFaceTexture(face.get(), slot, &holder), 0);
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
    }

    uint8_t depth[4] = {}, torso[4] = {};
    uint8_t* images[3] = {depth, torso, depth};
    const int32_t ids[3] = {0, 1, 2};
    // The count is 2, so the third id and image are left unread and grayImages[2] stays null.
    EXPECT_EQ(zuSetFaceImages(face.get(), 2, ids, 2, 2, images, 1.5f, -2.0f), 1);
    EXPECT_EQ(face->grayImages[0], depth);
    EXPECT_EQ(face->grayImages[1], torso);
    EXPECT_EQ(face->grayImages[2], nullptr);
    EXPECT_EQ(face->imageWidth, 2);
    EXPECT_EQ(face->faceScale, 1.5f);
    EXPECT_EQ(face->halfFaceScale, 0.75f);
    EXPECT_EQ(face->headPivot[2], -2.0f);

    // The first id is valid and the second is not. A setter that stored images as it went would
    // put `depth` into slot 1 before noticing; finding `torso` there shows that all ids are
    // checked first.
    const int32_t badIds[2] = {1, 3};
    struct Case {
        int32_t count;
        const int32_t* ids;
        int32_t width, height;
    };
    // The id and image arrays hold three entries at most, so a count of 4 has to be refused before
    // they are read.
    for (Case c :
        std::vector<Case>{{4, ids, 2, 2}, {-1, ids, 2, 2}, {2, ids, 0, 2}, {2, ids, 2, 0}, {2, badIds, 2, 2}}) {
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_EQ(zuSetFaceImages(face.get(), c.count, c.ids, c.width, c.height, images, 9.0f, 9.0f), 0);
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_ARGUMENT);
        // Nothing changed, not even the images before a bad id.
        EXPECT_EQ(face->grayImages[1], torso);
        EXPECT_EQ(face->imageWidth, 2);
        EXPECT_EQ(face->faceScale, 1.5f);
    }
}

class FaceMaskTest : public FaceModelTest {
protected:
    // The mask is a global, so one left behind would change the weights in a later test. Releasing
    // is harmless when the face has already taken the mask with it.
    void TearDown() override { releaseFaceAlphaMask(); }

    void setMask(int32_t side, const std::function<uint8_t(int, int)>& value)
    {
        // Releasing resets the side to 512, so it has to come before the new side is set. The
        // buffer comes from zuMalloc because the release gives it back to the runtime's heap.
        releaseFaceAlphaMask();
        faceAlphaMask = static_cast<uint8_t*>(zuMalloc(side * side));
        faceAlphaMaskSide = side;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                faceAlphaMask[y * side + x] = value(x, y);
    }
};

TEST_F(FaceMaskTest, WeightsFallToZeroAtTheBorderAndFollowTheMaskInside)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    const int vertices = 49 * 49;
    // Within three cells of the picture's edge the weights fall off to 0.
    const auto ramp = [](int i, int j) { return std::min(1.0f, std::min({i, 48 - i, j, 48 - j}) / 3.0f); };
    std::fill_n(face->vertices.maskWeights, vertices, 0.8f);
    // A mask of 255 everywhere takes nothing away, which leaves the fall-off at the edges as the
    // one effect: 0 on the border, 0.8 / 3 one cell in, and the full 0.8 from three cells in.
    setMask(64, [](int, int) { return 255; });
    zuApplyFaceMask(face.get());
    for (int i = 0; i <= 48; ++i)
        for (int j = 0; j <= 48; ++j)
            ASSERT_FLOAT_EQ(face->vertices.maskWeights[i * 49 + j], 0.8f * ramp(i, j)) << i << "," << j;

    // A mask rising from left to right: each vertex gets at least the
    // bilinear sample (its neighbours' larger weights reach it) and no more
    // than the weight it had.
    setMask(64, [](int x, int) { return static_cast<uint8_t>(x * 4); });
    // The call changes the weights in place, so they are filled again before the second mask.
    std::fill_n(face->vertices.maskWeights, vertices, 0.8f);
    zuApplyFaceMask(face.get());
    // These columns lie at least four cells from either side, clear of the fall-off at the edges.
    for (int j : {4, 10, 24, 40, 44}) {
        // Column positions run from 0 to 1 and the mask has 64 pixels, hence the 63. At position
        // 0.5 this gives 31.5, a mask value of 126 and a sample of about 0.49.
        const float fx = faceGrid.columnPositions[j] * 63.0f;
        const float sample = std::min(0.8f, 4.0f * fx / 255.0f);
        EXPECT_GE(face->vertices.maskWeights[20 * 49 + j], sample - 1e-5f) << j;
        EXPECT_LE(face->vertices.maskWeights[20 * 49 + j], 0.8f + 1e-5f) << j;
    }
}

TEST_F(FaceMaskTest, TheHeadCarriesWhatSurroundsItPartOfTheWay)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    // A head filling the middle of the picture, nothing around it.
    setMask(64, [](int x, int y) { return x >= 16 && x < 48 && y >= 16 && y < 48 ? 255 : 0; });
    std::fill_n(face->vertices.maskWeights, 49 * 49, 1.0f);
    zuApplyFaceMask(face.get());
    const auto column = [](float x) { return getXIndex(x); };
    const int row = getYIndex(0.5f);
    // Pixel 15 is the last empty one before the head's left side, so indices above `edge` lead
    // into the head and those below it lead away.
    const int edge = column(15.0f / 63.0f);
    // Beside the head the weights fall off over a few cells instead of
    // tearing from 1 to 0 in one, and far from it they stay 0.
    const float* w = face->vertices.maskWeights + row * 49 + edge;
    // Checks a strict rise over the four steps from w[-2] to w[1], so the change is spread over
    // several cells.
    for (int k = -1; k <= 1; ++k)
        EXPECT_GT(w[k], w[k - 1]) << k;
    EXPECT_GT(w[-2], 0.0f);
    EXPECT_LT(w[1], 1.0f);
    EXPECT_EQ(w[-5], 0.0f);
    EXPECT_FLOAT_EQ(face->vertices.maskWeights[row * 49 + column(0.5f)], 1.0f);
}

// A head whose depth stands well in front of the pivot, up to its outline:
// a turn moves each vertex sideways by its lever, weight x (depth - pivot
// depth), so the levers may not leap from the still picture to the cheek's
// within a cell (which folds the cheek over the picture beside it or tears
// it away into streaks). They rise at most 1.5 drawing units per unit of
// distance; the middle of the face and the eyes keep their weights.
TEST_F(FaceMaskTest, TheLeversRiseGentlyFromTheStillPictureAndTheEyesKeepTheirs)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    setMask(64, [](int x, int y) { return x >= 5 && x < 59 && y >= 5 && y < 59 ? 255 : 0; });
    const float pivot = face->headPivot[2];
    for (int i = 0; i <= 48; ++i) {
        for (int j = 0; j <= 48; ++j) {
            const float x = faceGrid.columnPositions[j];
            const float y = faceGrid.rowPositions[i];
            const bool head = x >= 5.0f / 63 && x < 58.0f / 63 && y >= 5.0f / 63 && y < 58.0f / 63;
            // Puts the head as far in front of depth 0 as the pivot lies behind it and everything
            // else at the pivot's own depth. With the pivot near -0.737 the head's lever is about
            // 1.47 at full weight and the surroundings' is 0, a leap within one cell unless the
            // weights are lowered.
            face->vertices.maps[0][i * 49 + j] = head ? -pivot : pivot;
            face->vertices.maskWeights[i * 49 + j] = 1.0f;
        }
    }
    zuApplyFaceMask(face.get());
    const auto lever = [&](int i, int j) {
        // A vertex behind the pivot counts as having no lever.
        return face->vertices.maskWeights[i * 49 + j] * std::max(face->vertices.maps[0][i * 49 + j] - pivot, 0.0f);
    };
    for (int i = 0; i <= 48; ++i) {
        for (int j = 0; j < 48; ++j) {
            // The picture is four drawing units wide, so a distance between grid positions is
            // multiplied by 4 before the slope is applied.
            const float across = 4 * (faceGrid.columnPositions[j + 1] - faceGrid.columnPositions[j]);
            ASSERT_LE(std::abs(lever(i, j + 1) - lever(i, j)), 1.5f * across + 1e-4f) << i << "," << j;
            // Here i and j change roles, so the same loops cover the neighbours within a column.
            // Row positions fall as the index grows, hence the reversed difference.
            const float down = 4 * (faceGrid.rowPositions[j] - faceGrid.rowPositions[j + 1]);
            ASSERT_LE(std::abs(lever(j + 1, i) - lever(j, i)), 1.5f * down + 1e-4f) << j << "," << i;
        }
    }
    const auto weightAt = [&](float x, float y) {
        return face->vertices.maskWeights[getYIndex(y) * 49 + getXIndex(x)];
    };
    // At a slope of 1.5 the lever of 1.47 needs about 0.98 drawing units, or 0.25 of the picture's
    // width. The middle lies 0.42 from the head's side and reaches full weight; the point at 0.1
    // lies about 0.02 inside and cannot.
    EXPECT_FLOAT_EQ(weightAt(0.5f, 0.45f), 1.0f);
    EXPECT_FLOAT_EQ(weightAt(0.4f, 0.55f), 1.0f);
    EXPECT_FLOAT_EQ(weightAt(0.6f, 0.55f), 1.0f);
    EXPECT_LT(weightAt(0.1f, 0.5f), 0.5f);
}

TEST_F(FaceMaskTest, NoMaskLeavesTheWeights)
{
    FacePtr face = create();
    ASSERT_TRUE(face);
    releaseFaceAlphaMask();
    // Vertex 0 is a corner of the grid, which any run with a mask would set to 0, so keeping 0.5
    // shows that nothing was done.
    face->vertices.maskWeights[0] = 0.5f;
    zuApplyFaceMask(face.get());
    EXPECT_EQ(face->vertices.maskWeights[0], 0.5f);
    EXPECT_EQ(faceAlphaMaskSide, 512);
}

TEST_F(FaceModelTest, ReleasingClearsTheLoadingFaceAndTheMask)
{
    const std::vector<uint8_t> record = buildFaceModelRecord(spec);
    // Held as a plain pointer, because the test releases the face itself and an owning pointer
    // would release it again.
    FaceModel* face = zuCreateFace(record.data(), record.size(), table.get());
    ASSERT_NE(face, nullptr);
    loadingFace = face;
    faceAlphaMask = static_cast<uint8_t*>(zuMalloc(16));
    faceAlphaMaskSide = 4;
    zuFreeFaceData(face);
    EXPECT_EQ(loadingFace, nullptr);
    EXPECT_EQ(faceAlphaMask, nullptr);
    EXPECT_EQ(faceAlphaMaskSide, 512);
    zuFreeFaceData(nullptr);
}

} // namespace
} // namespace runtime
