/*
 * Writes small classifier files byte by byte into a scratch directory and checks what the loader
 * makes of them. Files go through readMachine into a slot, whose fields and arrays are compared
 * with the values written; encodeMachine must then give the same bytes back. The later tests load
 * a whole recogniser through initMachine, which takes its face and eye paths from the process-wide
 * boostParamPaths and its part files from the base directory. Since each of those files carries
 * its own reference size, a file that lands in the wrong slot shows up as a wrong number. Failures
 * are checked by return code, by the text on stderr and by what the slots hold afterwards.
 */
#include "engine/detect/machine_param.h"

#include "engine/detect/cascade_test_fixtures.h"
#include "engine/detect/engine_paths.h"
#include "engine/detect/face_recognizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::MachineParam;
using ParamBytes = fixtures::Bytes;
using fixtures::ScratchDirectory;

template<typename T>
std::vector<T> values(const T* p, size_t n)
{
    // Copies n elements so that a raw array can be compared as a whole; p must point to at least n
    // of them, so fields expected to be null are checked separately.
    return std::vector<T>(p, p + n);
}

// Returns readMachine's code, 0 for success or 1 for failure, and leaves in message whatever the
// call wrote to stderr.
int32_t readWithMessage(MachineParam& m, const std::string& path, std::string& message)
{
    // GoogleTest allows one stderr capture at a time, so each capture is closed by
    // GetCapturedStderr before another begins.
    testing::internal::CaptureStderr();
    const int32_t code = engine::readMachine(m, path.c_str());
    message = testing::internal::GetCapturedStderr();
    return code;
}

// A type 1 file with b = 16 and f = 3 over two stages, written field by field.
std::vector<uint8_t> lookupFile()
{
    // The counts depend on each other: 2 + 1 learners make the 3 features, 3 features of 16 bins
    // make the 48 table values, and 3 features of stride 5 make the 15 geometry integers. That is
    // 82 words of 4 bytes, and the damage test below addresses them by word index, so a field
    // added or moved here shifts those indices.
    ParamBytes b;
    b.i(1).i(16).i(128).i(4);    // type, bins, range, shift
    b.i(20).i(24);               // window
    b.i(10).i(12).i(18);         // reference x, y, size
    b.i(2).i(2).i(1);            // stages and learners per stage
    b.f(0.5f).f(1.5f);           // stage thresholds
    b.f(0.25f).f(0.75f);         // carry thresholds
    b.f(3.5f);                   // parent threshold
    b.i(3);                      // feature count
    for (int k = 0; k < 48; ++k) // table
        b.f(k * 0.5f);
    b.i(5);                      // geometry stride
    b.i(0).i(1).i(2).i(3).i(40); // feature 0 and one carried integer
    b.i(4).i(5).i(6).i(7).i(41);
    // The last feature's first point (19, 23) is the far corner of the 20 x 24 window, so the
    // largest coordinates still allowed are read as well.
    b.i(19).i(23).i(0).i(0).i(42);
    return b.data;
}

TEST(ReadMachine, LookupFileReadsFieldForFieldAndEndsAfterTheGeometry)
{
    ScratchDirectory dir;
    const std::string path = dir.write("lookup.data", lookupFile());
    fixtures::Slot loaded;
    MachineParam& m = loaded.m;
    ASSERT_EQ(engine::readMachine(m, path.c_str()), 0);

    EXPECT_EQ(m.type, 1);
    EXPECT_EQ(m.tableBins, 16);
    EXPECT_EQ(m.tableRange, 128);
    EXPECT_EQ(m.tableShift, 4);
    EXPECT_EQ(m.windowWidth, 20);
    EXPECT_EQ(m.windowHeight, 24);
    // Not stored in the file: the reader derives it as 20 * 24.
    EXPECT_EQ(m.windowArea, 480);
    EXPECT_EQ(m.referenceX, 10);
    EXPECT_EQ(m.referenceY, 12);
    EXPECT_EQ(m.referenceSize, 18);
    EXPECT_EQ(m.stageCount, 2);
    EXPECT_EQ(values(m.stageLearnerCounts, 2), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(values(m.stageThresholds, 2), (std::vector<float>{0.5f, 1.5f}));
    EXPECT_EQ(values(m.carryThresholds, 2), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(m.parentThreshold, 3.5f);
    EXPECT_EQ(m.featureCount, 3);
    const std::vector<float> table = values(m.table, 48);
    EXPECT_EQ(table.front(), 0.0f);
    // The last of the 48 entries, 47 * 0.5, which shows that the table was read to its end.
    EXPECT_EQ(table.back(), 23.5f);
    EXPECT_EQ(m.geometryStride, 5);
    EXPECT_EQ(values(m.geometry, 15), (std::vector<int32_t>{0, 1, 2, 3, 40, 4, 5, 6, 7, 41, 19, 23, 0, 0, 42}));
    // The file has no such array; the reader provides it beside the geometry.
    EXPECT_NE(m.scaledGeometry, nullptr);
    EXPECT_EQ(m.parentClassifier, nullptr);
    // Stump and carry fields belong to the other types.
    EXPECT_EQ(m.carryWeights, nullptr);
    EXPECT_EQ(m.learnerWeights, nullptr);
    EXPECT_EQ(m.stumpThresholds, nullptr);
    EXPECT_EQ(m.polarities, nullptr);
}

TEST(ReadMachine, StumpFilesCarryTheirLearnersBeforeTheGeometry)
{
    // Type 0: carry weights and parent weight follow the parent threshold;
    // type -1: the same order without them.
    for (int32_t type : {0, -1}) {
        ParamBytes b;
        // Stump files go from the type straight to the window and reference values, without the
        // bins, range and shift of type 1.
        b.i(type).i(20).i(20).i(9).i(10).i(20);
        b.i(2).i(1).i(1);    // stages
        b.f(-1.0f).f(-2.0f); // stage thresholds
        b.f(0.5f).f(0.25f);  // carry thresholds
        b.f(7.0f);           // parent threshold
        if (type == 0)
            b.f(1.5f).f(2.5f).f(3.0f); // carry weights, parent weight
        b.i(2);                        // feature count
        b.f(0.75f).f(1.25f);           // learner weights
        b.f(-30.0f).f(40.0f);          // stump thresholds
        b.i(1).i(0);                   // polarities
        // The first 4 is the stride: two points per feature and no carried integer. The eight
        // values after it are the geometry of the two features.
        b.i(4).i(1).i(2).i(3).i(4).i(5).i(6).i(7).i(8);

        ScratchDirectory dir;
        fixtures::Slot loaded;
        MachineParam& m = loaded.m;
        ASSERT_EQ(engine::readMachine(m, dir.write("stump.data", b.data).c_str()), 0) << type;
        EXPECT_EQ(m.type, type);
        EXPECT_EQ(m.parentThreshold, 7.0f);
        if (type == 0) {
            EXPECT_EQ(values(m.carryWeights, 2), (std::vector<float>{1.5f, 2.5f}));
            EXPECT_EQ(m.parentWeight, 3.0f);
        } else {
            EXPECT_EQ(m.carryWeights, nullptr);
        }
        EXPECT_EQ(values(m.learnerWeights, 2), (std::vector<float>{0.75f, 1.25f}));
        EXPECT_EQ(values(m.stumpThresholds, 2), (std::vector<float>{-30.0f, 40.0f}));
        EXPECT_EQ(values(m.polarities, 2), (std::vector<int32_t>{1, 0}));
        EXPECT_EQ(values(m.geometry, 8), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        // The table belongs to type 1, so here it stays null, just as the stump arrays do for a
        // lookup file.
        EXPECT_EQ(m.table, nullptr);
    }
}

TEST(ReadMachine, RefusesDamagedFilesAndKeepsTheSlot)
{
    const std::vector<uint8_t> good = lookupFile();
    // Returns a copy of the good file with one 32-bit word replaced. Words count from 0 at the
    // type: 4 and 5 are the window, 9 the stage count, 10 the first stage's learners, 17 the
    // feature count, 18 to 65 the table, 66 the stride and 67 onwards the geometry.
    auto patched = [&](size_t word, int32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + 4 * word, &value, 4);
        return bytes;
    };
    std::vector<uint8_t> longer = good;
    longer.insert(longer.end(), {0, 0, 0, 0});
    // Each case damages one thing and names a piece of the message it must cause, so a file
    // refused for another reason fails the test. A billion stages must be reported as a file that
    // is too short, which means the count is held against the bytes present. Three learners in
    // stage 0 give 3 + 1 = 4 against 3 features. Columns run from 0 to 19 and rows from 0 to 23,
    // so 20 and 24 are the first values outside.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* fault;
    } cases[] = {
        {"empty", {}, "shorter"},
        {"cut in the table", std::vector<uint8_t>(good.begin(), good.begin() + 100), "shorter"},
        {"cut in the geometry", std::vector<uint8_t>(good.begin(), good.end() - 4), "shorter"},
        {"a word after the geometry", longer, "follow the geometry"},
        {"type 2", patched(0, 2), "type"},
        {"window width 0", patched(4, 0), "window"},
        {"window height -3", patched(5, -3), "window"},
        {"stage count 0", patched(9, 0), "stage count"},
        {"a billion stages", patched(9, 1000000000), "shorter"},
        {"learners not adding up", patched(10, 3), "add up"},
        {"feature count -1", patched(17, -1), "negative"},
        {"range beyond the bins", patched(2, 512), "bins"},
        {"geometry stride 3", patched(66, 3), "stride"},
        {"a point right of the window", patched(67, 20), "outside"},
        {"a point below the window", patched(70, 24), "outside"},
    };
    ScratchDirectory dir;
    const std::string goodPath = dir.write("good.data", good);
    for (const auto& c : cases) {
        fixtures::Slot loaded;
        // The slot is filled from the good file first, so that the checks after the refused read
        // have contents to compare.
        ASSERT_EQ(engine::readMachine(loaded.m, goodPath.c_str()), 0);
        // Kept for the comparison below: the same address afterwards means that the refused read
        // neither freed nor replaced the array.
        const float* table = loaded.m.table;
        const std::string path = dir.write("bad.data", c.bytes);
        std::string message;
        EXPECT_EQ(readWithMessage(loaded.m, path, message), 1) << c.name;
        EXPECT_NE(message.find(path), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << c.name << ": " << message;
        // The slot still holds the good file, arrays and all.
        EXPECT_EQ(loaded.m.windowWidth, 20) << c.name;
        EXPECT_EQ(loaded.m.featureCount, 3) << c.name;
        EXPECT_EQ(static_cast<const void*>(loaded.m.table), static_cast<const void*>(table)) << c.name;
    }
}

TEST(ReadMachine, MissingFileSaysCannotOpen)
{
    fixtures::Slot loaded;
    std::string message;
    EXPECT_EQ(readWithMessage(loaded.m, "/nonexistent/machineParam.data", message), 1);
    // Compared in full, unlike the damaged files' messages: the path appears once and the line
    // ends with a newline.
    EXPECT_EQ(message, "cannot open /nonexistent/machineParam.data\n");
    EXPECT_FALSE(engine::machineLoaded(loaded.m));
}

TEST(EncodeMachine, WritesBackTheBytesItWasReadFrom)
{
    // Two stages of one learner each, with extra integers per feature, so that the round trip also
    // covers geometry wider than the two points.
    fixtures::Classifier stump = fixtures::darkerThan(engine::kMachineCarry, {{0, 0, 1, 1}, {2, 2, 3, 3}}, {1, 1}, -10);
    stump.extraGeometry = 2;
    for (const std::vector<uint8_t>& bytes : {lookupFile(), fixtures::fileBytes(stump),
             fixtures::fileBytes(fixtures::darkerThan(engine::kMachineStump, {{5, 5, 6, 6}}, {1}, 0))}) {
        ScratchDirectory dir;
        fixtures::Slot loaded;
        ASSERT_EQ(engine::readMachine(loaded.m, dir.write("m.data", bytes).c_str()), 0);
        // Comparing whole files also covers what the field checks leave out, such as field order,
        // float bit patterns and stray bytes at the end.
        EXPECT_EQ(engine::encodeMachine(loaded.m), bytes);
    }
}

// Classifier files named by boostParamPaths, each with its own reference
// size so that the slot it lands in can be told.
class InitMachine : public testing::Test {
protected:
    // Reference sizes 100 to 103 follow the path index. The global paths are overwritten for each
    // test, because each test has a scratch directory of its own.
    void SetUp() override
    {
        m_recognizer = std::make_unique<engine::FaceRecognizer>();
        m_recognizer->initialised = 1; // so that TearDown releases the slots
        const char* names[4] = {"face/0_20", "face/0", "face/20", "eye"};
        for (int32_t i = 0; i < 4; ++i) {
            fixtures::Classifier c = fixtures::darkerThan(engine::kMachineLookup, {{0, 0, 1, 1}}, {1}, 0);
            c.referenceSize = 100 + i;
            const std::string path =
                m_dir.write(std::string("bundle/") + names[i] + "/machineParam.data", fixtures::fileBytes(c));
            std::snprintf(engine::boostParamPaths[i], engine::kDataPathSize, "%s", path.c_str());
        }
    }
    // Runs after a failed ASSERT too, so slots filled by a load that stopped halfway are released
    // as well.
    void TearDown() override { engine::releaseRecognizer(*m_recognizer); }

    ScratchDirectory m_dir;
    std::unique_ptr<engine::FaceRecognizer> m_recognizer;
};

TEST_F(InitMachine, LoadsTheFaceAndEyeSlotsAtLevelZero)
{
    engine::FaceRecognizer& r = *m_recognizer;
    ASSERT_EQ(engine::initMachine(r), 0);
    // Slots and paths are numbered differently: slot 0 takes path 1 (face/0), slot 1 path 0
    // (face/0_20), slots 2 and 3 both path 2 (face/20), and slot 4 path 3 (the eye).
    const int32_t expected[5] = {101, 100, 102, 102, 103}; // slot: path index + 100
    for (int32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(r.classifiers[slot].referenceSize, expected[slot]) << slot;
    // The tilted face is loaded twice, into arrays of its own.
    EXPECT_NE(r.classifiers[2].geometry, r.classifiers[3].geometry);
    EXPECT_NE(r.classifiers[2].scaledGeometry, r.classifiers[3].scaledGeometry);
    EXPECT_FALSE(engine::machineLoaded(r.classifiers[5]));
}

TEST_F(InitMachine, MissingEyeFileFailsAfterTheFourFaceSlots)
{
    engine::FaceRecognizer& r = *m_recognizer;
    ASSERT_EQ(engine::initMachine(r), 0);
    // Loading again without the eye file does not leave the old eye behind.
    std::filesystem::remove(engine::boostParamPaths[3]);
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine::initMachine(r), 1);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find(std::string("readMachine error ") + engine::boostParamPaths[3]), std::string::npos)
        << message;
    for (int32_t slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(engine::machineLoaded(r.classifiers[slot])) << slot;
    // A direct readMachine call keeps the old contents when it refuses a file; after a failed
    // initMachine the slot must be empty instead.
    EXPECT_FALSE(engine::machineLoaded(r.classifiers[4]));
}

TEST_F(InitMachine, LevelOneLoadsThePartClassifiersFromTheBaseDirectory)
{
    // Directory and slot of each part classifier. The slots are 5 and 8 to 39, each named once; 6
    // and 7 have no file and are expected to stay empty.
    const struct {
        const char* name;
        int32_t slot;
    } parts[] = {
        {"mouthrect", 5},
        {"noserect", 14},
        {"eyebrow", 15},
        {"eyeballsize0", 16},
        {"eyeballsize1", 17},
        {"eyescale0", 18},
        {"eyescale1", 19},
        {"eyescale2", 20},
        {"eyescale3", 21},
        {"nosescale", 22},
        {"mouthscale0", 26},
        {"mouthscale1", 27},
        {"mouthscale2", 28},
        {"chin", 29},
        {"fw0", 30},
        {"fw1", 31},
        {"fw2", 32},
        {"eyebrowwid0", 33},
        {"eyebrowwid1", 34},
        {"gender", 35},
        {"hige", 36},
        {"hair_male_short0", 37},
        {"hair_male_long0", 38},
        {"hair_female_flat0", 39},
        {"lip/close_open", 9},
        {"lip/close", 8},
        {"lip/open", 10},
        {"lip1/close_open", 12},
        {"lip1/close", 11},
        {"lip1/open", 13},
        {"nostril", 23},
        {"nostrilcave", 25},
        {"forehead", 24},
    };
    for (const auto& part : parts) {
        fixtures::Classifier c = fixtures::darkerThan(engine::kMachineStump, {{0, 0, 1, 1}}, {1}, 0);
        // Sizes from 1005 to 1039 cannot be confused with the 100 to 103 of the face and eye
        // files.
        c.referenceSize = 1000 + part.slot;
        m_dir.write(std::string("base/paramBoostInherit/") + part.name + "/machineParam.data", fixtures::fileBytes(c));
    }
    engine::FaceRecognizer& r = *m_recognizer;
    r.level = 1;
    // The directory ends in a slash, and the path expected in the error message below has exactly
    // one slash at that place.
    std::snprintf(r.baseDirectory, sizeof r.baseDirectory, "%s/base/", m_dir.path().c_str());
    ASSERT_EQ(engine::initMachine(r), 0);
    for (const auto& part : parts)
        EXPECT_EQ(r.classifiers[part.slot].referenceSize, 1000 + part.slot) << part.name;
    EXPECT_FALSE(engine::machineLoaded(r.classifiers[6]));
    EXPECT_FALSE(engine::machineLoaded(r.classifiers[7]));

    // A missing part file stops the loading there and is named.
    engine::releaseRecognizer(r);
    // Set again as in SetUp, because the next load fills slots that TearDown has to release.
    r.initialised = 1;
    std::filesystem::remove(m_dir.path() + "/base/paramBoostInherit/lip/open/machineParam.data");
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine::initMachine(r), 1);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("readMachine error " + m_dir.path() + "/base/paramBoostInherit/lip/open/machineParam.data"),
        std::string::npos)
        << message;
    EXPECT_TRUE(engine::machineLoaded(r.classifiers[8]));   // lip/close, loaded before
    // This holds only because the slots were released before the second load; otherwise the
    // classifier from the first load would still be here.
    EXPECT_FALSE(engine::machineLoaded(r.classifiers[12])); // lip1/close_open, after
}

} // namespace
