#include "engine/detect/face_parts.h"

#include "engine/detect/candidate_grouping.h"
#include "engine/detect/face_attributes.h"
#include "engine/detect/face_recognizer.h"
#include "engine/detect/face_textures.h"
#include "engine/detect/painted_face_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::CandidateList;
using engine::FaceRecognizer;
using fixtures::Classifier;

// Classifiers of the level-1 fixture. Every part classifier is 20 x 20 with
// one feature; "accepting" ones pass every window (a feature value is never
// above 255), "rejecting" ones none (it is never at most -256).
Classifier accepting(int32_t type)
{
    return fixtures::darkerThan(type, {{10, 10, 10, 4}}, {1}, 255);
}

Classifier rejecting()
{
    return fixtures::darkerThan(engine::kMachineCarry, {{10, 10, 10, 4}}, {1}, -256);
}

// A look-up branch that passes every window with score 0.5 + extra.
Classifier acceptingBranch(float extra)
{
    Classifier c = accepting(engine::kMachineLookup);
    c.stageThresholds[0] -= extra;
    return c;
}

// A sample classifier that accepts every vector: one stump learner whose
// threshold no feature exceeds, stage sum 1 against a threshold of -0.5.
Classifier acceptingSamples()
{
    Classifier c = fixtures::darkerThan(engine::kMachineCarry, {{3, 4, 5, 6}}, {1}, 1000);
    c.stageThresholds = {-0.5f};
    return c;
}

// A recogniser at level 1 over the painted face, with the part classifiers
// of `parts` (name -> classifier) and rejecting ones for every other slot.
class LevelOneFace : public testing::Test {
protected:
    void SetUp() override { engine::constructRecognizer(*m_recognizer); }
    void TearDown() override { engine::destroyRecognizer(*m_recognizer); }

    void install(const std::vector<std::pair<std::string, Classifier>>& parts)
    {
        fixtures::installFaceClassifiers(m_dir, engine::kMachineLookup);
        for (const engine::PartClassifierFile& file : engine::kPartClassifierFiles) {
            Classifier c = rejecting();
            for (const auto& [name, given] : parts)
                if (name == file.name)
                    c = given;
            m_dir.write(std::string("paramBoostInherit/") + file.name + "/machineParam.data", fixtures::fileBytes(c));
        }
    }

    // Initialises at `level` and detects the painted face; returns what the
    // detection printed.
    std::string detect(int32_t level)
    {
        testing::internal::CaptureStderr();
        const int32_t code = engine::initRecognizer(r(), engine::kModeUprightOnly, level, (m_dir.path() + "/").c_str());
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 0) << errors;
        testing::internal::CaptureStdout();
        engine::detectFaces(r(), m_picture.image);
        return testing::internal::GetCapturedStdout();
    }

    FaceRecognizer& r() { return *m_recognizer; }
    const CandidateList& part(int32_t group, size_t index) { return r().partResults[group][0].at(index); }

    fixtures::ScratchDirectory m_dir;
    fixtures::GrayPicture m_picture = fixtures::paintFace(2, false);
    std::unique_ptr<FaceRecognizer> m_recognizer = std::make_unique<FaceRecognizer>();
};

// Lips found by two different windows (lip1's is 16 x 8), no mouth: the
// mouth is estimated midway between them; the closed branch scores three
// times the open one, so the lips are a quarter open. The gender classifier
// accepts, the beard classifier rejects.
TEST_F(LevelOneFace, EstimatesTheMouthFromTheLips)
{
    Classifier lip1Trunk = accepting(engine::kMachineLookup);
    lip1Trunk.windowWidth = 16;
    lip1Trunk.windowHeight = 8;
    lip1Trunk.referenceX = 8;
    lip1Trunk.referenceY = 4;
    lip1Trunk.features = {{8, 4, 8, 2}};
    Classifier lip1Branch = lip1Trunk;
    install({
        {"lip/close_open", accepting(engine::kMachineLookup)},
        {"lip/close", acceptingBranch(1.0f)},
        {"lip/open", acceptingBranch(0.0f)},
        {"lip1/close_open", lip1Trunk},
        {"lip1/close", lip1Branch},
        {"lip1/open", lip1Branch},
        {"gender", acceptingSamples()},
    });
    const std::string printed = detect(1);
    ASSERT_EQ(engine::getFaceNum(r(), 0), 1) << printed;

    EXPECT_NE(printed.find(" mouth points estimated from lip points"), std::string::npos) << printed;
    EXPECT_NE(printed.find(" lip 1 lip1 1\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(" upper lip 0 score "), std::string::npos);
    EXPECT_NE(printed.find(" open 25\n"), std::string::npos);
    EXPECT_NE(printed.find("time forehead per 90deg 0 end "), std::string::npos);

    const CandidateList& lip = part(engine::kLipGroup, 0);
    const CandidateList& lip1 = part(engine::kLip1Group, 0);
    const CandidateList& mouth = part(engine::kMouthGroup, 0);
    ASSERT_EQ(lip.candidateCount, 1);
    ASSERT_EQ(lip1.candidateCount, 1);
    ASSERT_EQ(mouth.candidateCount, 1);
    EXPECT_NE(lip.rects[0][3], lip1.rects[0][3]); // lip1's windows are half as high
    EXPECT_FLOAT_EQ(mouth.centres[0][0], (lip.centres[0][0] + lip1.centres[0][0]) * 0.5f);
    EXPECT_FLOAT_EQ(mouth.centres[0][1], (lip.centres[0][1] + lip1.centres[0][1]) * 0.5f);
    for (int32_t q = 0; q < 4; ++q)
        EXPECT_EQ(mouth.rects[0][q], static_cast<int32_t>((lip.rects[0][q] + lip1.rects[0][q]) * 0.5f)) << q;
    EXPECT_EQ(lip.auxValues[0], 25);
    EXPECT_FLOAT_EQ(r().attributes.lipOpenness.at(0), 0.25f);

    // The mouth lies below the eyes (smaller rows in the work image).
    float eyes[4];
    ASSERT_EQ(engine::getEyePoints(r(), eyes, 0, 0), 0);
    EXPECT_LT(mouth.centres[0][1], eyes[1]);

    // Gender: last stage sum 1 minus the first stage threshold -0.5. Beard
    // (at the estimated mouth) is rejected; the hair classifiers too.
    EXPECT_FLOAT_EQ(r().attributes.genderScore.at(0), 1.5f);
    for (const std::vector<float>* score : {&r().attributes.beardScore, &r().attributes.hairMaleShortScore,
             &r().attributes.hairMaleLongScore, &r().attributes.hairFemaleFlatScore})
        EXPECT_EQ(score->at(0), engine::kAttributeUndetermined);
    // The textures are freed at the end of the stage.
    EXPECT_EQ(r().crops.faceTextures.at(0).pixels, nullptr);
}

// The paired parts are searched beside the eye of their own side: eyebrows
// above each eye, in an area 0.2 units wide starting 0.05 units above it.
TEST_F(LevelOneFace, PairedPartsSitBesideTheirOwnEye)
{
    install({{"eyebrow", accepting(engine::kMachineCarry)}});
    const std::string printed = detect(1);
    ASSERT_EQ(engine::getFaceNum(r(), 0), 1) << printed;
    // Nothing found the mouth or the nose: no mouth is estimated and the
    // refinements that need them find nothing.
    EXPECT_EQ(printed.find("estimated"), std::string::npos);
    EXPECT_EQ(printed.find("time nosescale"), std::string::npos);
    EXPECT_EQ(part(engine::kMouthGroup, 0).candidateCount, 0);
    EXPECT_FLOAT_EQ(r().attributes.lipOpenness.at(0), 0.0f);
    EXPECT_EQ(r().attributes.beardScore.at(0), engine::kAttributeUndetermined);

    // Compare in the texture frame, which the stage leaves in place.
    const float u = static_cast<float>(engine::partUnit(r(), 0));
    ASSERT_GT(u, 10.0f);
    for (int32_t side = 0; side < 2; ++side) {
        float eye[2], brow[2];
        ASSERT_TRUE(engine::partResultPoint(r(), engine::kEyeGroup, 0, side, 0, eye));
        ASSERT_TRUE(engine::partResultPoint(r(), engine::kEyebrowGroup, 0, side, 0, brow)) << side;
        EXPECT_NEAR(brow[0], eye[0], 0.1f * u + 1.0f) << side;
        EXPECT_GT(brow[1], eye[1] + 0.05f * u - 1.0f) << side;
        EXPECT_LT(brow[1], eye[1] + 0.35f * u + 1.0f) << side;
    }
    // Eyebrow widths anchor on the eyebrows and find nothing here.
    EXPECT_EQ(r().partResults[engine::kEyebrowWidthFirstGroup][0].size(), 2u);
}

TEST_F(LevelOneFace, LevelZeroRunsNoPartStage)
{
    install({{"eyebrow", accepting(engine::kMachineCarry)}});
    const std::string printed = detect(0);
    ASSERT_EQ(engine::getFaceNum(r(), 0), 1);
    EXPECT_EQ(printed.find(" lip "), std::string::npos);
    for (int32_t group = engine::kMouthGroup; group < engine::kPartGroupCount; ++group)
        EXPECT_TRUE(r().partResults[group][0].empty()) << group;
    EXPECT_TRUE(r().attributes.lipOpenness.empty());
    EXPECT_FALSE(engine::machineLoaded(r().classifiers[engine::kEyebrowSlot]));

    // A level-1 detection followed by one without a face keeps no scores.
    engine::releaseRecognizer(r());
    detect(1);
    EXPECT_EQ(r().attributes.lipOpenness.size(), 1u);
    fixtures::GrayPicture blank(400, 400, 128);
    testing::internal::CaptureStdout();
    engine::detectFaces(r(), blank.image);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r().attributes.lipOpenness.empty());
    EXPECT_TRUE(r().partResults[engine::kEyebrowGroup][0].empty());
}

// Grouping a lip list: the branch angles 0 (closed) and 100 (open) become
// the group's score-weighted angle, read as the openness in percent.
TEST(LipOpenness, IsTheScoreWeightedBranchAngle)
{
    const struct {
        float closed, open;
        float openness;
    } cases[] = {{3, 1, 0.25f}, {1, 1, 0.5f}, {0.5f, 0, 0.0f}, {0, 2, 1.0f}};
    for (const auto& c : cases) {
        auto list = std::make_unique<CandidateList>();
        list->branchCount = 2;
        list->branchAngles[0] = engine::kLipClosedAngle;
        list->branchAngles[1] = engine::kLipOpenAngle;
        for (int32_t k = 0; k < 2; ++k) {
            const float score = k == 0 ? c.closed : c.open;
            if (score <= 0)
                continue;
            const int32_t n = list->candidateCount++;
            list->scores[n] = score;
            list->auxValues[n] = list->branchAngles[k];
            const int32_t rect[4] = {40, 40, 20, 20};
            std::copy(rect, rect + 4, list->rects[n]);
            list->centres[n][0] = 50;
            list->centres[n][1] = 50;
        }
        engine::keepBestGroup(*list);
        ASSERT_EQ(list->candidateCount, 1);
        EXPECT_FLOAT_EQ(engine::lipOpennessOf(*list), c.openness) << c.closed << "/" << c.open;
    }
    CandidateList empty;
    EXPECT_EQ(engine::lipOpennessOf(empty), 0.0f);
}

TEST(MouthFromLips, NeedsBothLipsAndNoMouth)
{
    auto lip = std::make_unique<CandidateList>();
    auto lip1 = std::make_unique<CandidateList>();
    auto mouth = std::make_unique<CandidateList>();
    lip->candidateCount = 1;
    lip->centres[0][0] = 10;
    lip->centres[0][1] = 20;
    const int32_t a[4] = {5, 15, 11, 7}, b[4] = {6, 10, 12, 8};
    std::copy(a, a + 4, lip->rects[0]);
    EXPECT_FALSE(engine::estimateMouthFromLips(*mouth, *lip, *lip1));
    lip1->candidateCount = 1;
    lip1->centres[0][0] = 13;
    lip1->centres[0][1] = 30;
    std::copy(b, b + 4, lip1->rects[0]);
    ASSERT_TRUE(engine::estimateMouthFromLips(*mouth, *lip, *lip1));
    EXPECT_EQ(mouth->candidateCount, 1);
    EXPECT_FLOAT_EQ(mouth->centres[0][0], 11.5f);
    EXPECT_FLOAT_EQ(mouth->centres[0][1], 25.0f);
    EXPECT_EQ(std::vector<int32_t>(mouth->rects[0], mouth->rects[0] + 4), (std::vector<int32_t>{5, 12, 11, 7}));
    // A mouth of its own stays.
    EXPECT_FALSE(engine::estimateMouthFromLips(*mouth, *lip, *lip1));
}

TEST(FaceWidth, PairBecomesParallelToTheEyeLine)
{
    const struct {
        float e0[2], e1[2], s0[2], s1[2];
        float y0, y1;
    } cases[] = {
        // Level eyes: the pair meets at its mean height.
        {{60, 100}, {20, 100}, {80, 50}, {0, 40}, 45, 45},
        // Eyes rising by 1 in 2: the pair keeps its mean and takes the slope.
        {{40, 120}, {20, 110}, {100, 60}, {0, 60}, 85, 35},
        // A vertical eye line has no slope: the pair stays.
        {{20, 120}, {20, 110}, {100, 60}, {0, 50}, 60, 50},
    };
    for (const auto& c : cases) {
        float s0[2] = {c.s0[0], c.s0[1]}, s1[2] = {c.s1[0], c.s1[1]};
        engine::alignToEyeLine(c.e0, c.e1, s0, s1);
        EXPECT_FLOAT_EQ(s0[1], c.y0);
        EXPECT_FLOAT_EQ(s1[1], c.y1);
        EXPECT_EQ(s0[0], c.s0[0]);
    }
}

TEST(PartAreas, UnitAreasAreCutAtTheTextureAndLimitedFromBelow)
{
    auto r = std::make_unique<FaceRecognizer>();
    fixtures::GrayPicture texture(100, 80, 0);
    r->currentImage = &texture.image;
    r->crops.eyeDistances = {50.0f}; // unit trunc(50 * 2.1 * 0.9) = 94
    EXPECT_EQ(engine::partUnit(*r, 0), 94);
    auto list = std::make_unique<CandidateList>();
    const struct {
        float area[4], anchor[2];
        int32_t expected[4];
    } cases[] = {
        {{0.1f, 0.0f, 0.2f, 0.3f}, {50, 20}, {40, 20, 18, 28}},
        // Starts before the texture: cut to 0 with the extent.
        {{0.5f, 0.5f, 0.2f, 0.3f}, {30, 20}, {0, 0, 1, 1}},
        // Ends past it: cut at width - 1.
        {{0.0f, 0.0f, 1.0f, 1.0f}, {50, 20}, {50, 20, 49, 59}},
    };
    for (const auto& c : cases) {
        engine::setUnitPartArea(*r, *list, c.area, 0, c.anchor);
        EXPECT_EQ(
            std::vector<int32_t>(list->listArea, list->listArea + 4), std::vector<int32_t>(c.expected, c.expected + 4));
    }
    const int32_t area[4] = {10, 20, 30, 40};
    std::copy(area, area + 4, list->listArea);
    engine::raiseAreaStart(*list, 15);
    EXPECT_EQ(list->listArea[1], 20);
    engine::raiseAreaStart(*list, 32);
    EXPECT_EQ(list->listArea[1], 32);
    EXPECT_EQ(list->listArea[3], 28);
}

TEST(PartAreas, TexturePointsInvertTheMappingToTheImage)
{
    auto r = std::make_unique<FaceRecognizer>();
    const double angle = 0.3;
    r->crops.faceCentres = {210.0f, 180.0f};
    r->crops.textureCentres = {110.0f, 100.0f};
    r->crops.faceCos = {static_cast<float>(std::cos(angle))};
    r->crops.faceSin = {static_cast<float>(std::sin(angle))};
    r->crops.faceScales = {1.3f};
    r->crops.faceUnscales = {1.0f / 1.3f};
    auto faces = std::make_unique<CandidateList>();
    faces->candidateCount = 1;
    auto results = std::make_unique<CandidateList>();
    results->candidateCount = 1;
    results->centres[0][0] = 140.0f;
    results->centres[0][1] = 170.0f;
    engine::mapResultsToImage(*r, *faces, results.get(), 1);
    float p[2] = {results->centres[0][0], results->centres[0][1]};
    engine::toTexturePoint(*r, p, 0);
    EXPECT_NEAR(p[0], 140.0f, 1e-3f);
    EXPECT_NEAR(p[1], 170.0f, 1e-3f);
}

} // namespace
