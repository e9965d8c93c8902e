/*
 * Tests that build a face model record from recognisable values, write it to disk and read the raw
 * bytes or the resulting fields back. markedState makes a synthesis state whose numbers tell where
 * they came from, recordWithExpressions turns it into a record, and the fixture's written() saves
 * that record and checks the file against the in-memory encoding. The tests then cover the padded
 * layout, the filling and checking of the chara block, refused writes, and expression texts that
 * are accepted, refused or cut short. Byte offsets are written out as plain numbers, so a change
 * to the layout must be made here too.
 */
#include "engine/synthesis/face_model_record.h"

#include "engine/synthesis/expression_text.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/faces/face_record_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace engine {
namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector rather than an error, so a missing record
// shows up as a wrong size in the caller's comparison.
Bytes readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // reader opens it. Opening truncates, which lets the cases of a loop reuse one file name.
    std::ofstream(path, std::ios::binary) << text;
}

// Reads in the host's byte order through memcpy, so the offset needs no alignment. The range is
// not checked: the caller must know that offset + 4 lies within the bytes.
int32_t readI32(const Bytes& bytes, size_t offset)
{
    int32_t v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// The range is not checked either; a count of 0 gives true.
bool zeroBytes(const Bytes& bytes, size_t from, size_t count)
{
    for (size_t i = from; i < from + count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// A synthesis state whose slots hold recognisable points: slot k point i is
// (k / 100 + i / 1000, 0.25); the eye slots, the 24-point outlines and the
// part values are set too.
SynthState markedState()
{
    SynthState state;
    // Slots 6 to 9 are full at 32 points, while the others leave room for the filler: slot 3 with
    // 5 points leaves 27 places, slot 15 with 6 leaves 26.
    const int32_t counts[16] = {12, 6, 6, 5, 12, 12, 32, 32, 32, 32, 10, 5, 7, 12, 12, 6};
    for (int32_t k = 0; k < 16; ++k) {
        PointSlot& slot = state.pointTable[k];
        slot.count = counts[k];
        for (int32_t i = 0; i < counts[k]; ++i) {
            slot.points.push_back(static_cast<float>(k) / 100.0f + static_cast<float>(i) / 1000.0f);
            slot.points.push_back(0.25f);
        }
    }
    // The y value carries the point's own index, plus 100 for the left eye, so the order in which
    // points are copied can be read back exactly; small whole numbers have exact float values.
    for (int32_t i = 0; i < kOutline24Points; ++i) {
        state.rEyeOutline24[2 * i] = 0.6f + static_cast<float>(i) / 1000.0f;
        state.rEyeOutline24[2 * i + 1] = static_cast<float>(i);
        state.lEyeOutline24[2 * i] = 0.4f + static_cast<float>(i) / 1000.0f;
        state.lEyeOutline24[2 * i + 1] = static_cast<float>(100 + i);
    }
    // The chara test expects the first two values as the eye's centre and the third as its size.
    // The right eye has the larger x, 0.6 against 0.4, which the centre check requires.
    const float rEye[4] = {0.6f, 0.55f, 0.012f, 128.0f}, lEye[4] = {0.4f, 0.55f, 0.013f, 128.0f};
    std::memcpy(state.rEyeInfo, rEye, sizeof rEye);
    std::memcpy(state.lEyeInfo, lEye, sizeof lEye);
    state.mouthCentre[0] = 0.5f;
    state.mouthCentre[1] = 0.3f;
    const float bounds[4] = {0.41f, 0.59f, 0.2f, 0.36f}; // left, right, bottom, top
    std::memcpy(state.maps.mouthAreaBounds, bounds, sizeof bounds);
    return state;
}

// Makes a record that passes the count check, with n expressions in both the count and the vector.
// n must not be negative, since it is cast to size_t; 0 gives the smallest record.
FaceModelRecord recordWithExpressions(int32_t n)
{
    FaceModelRecord record;
    fillFaceChara(markedState(), record.chara);
    record.expressionCount = n;
    record.expressions.assign(static_cast<size_t>(n), runtime::ExpressionRecord{});
    // Distinct gains, 1 for the first expression and 16 for the sixteenth, show in the bytes
    // whether the expressions keep their order and spacing.
    for (int32_t i = 0; i < n; ++i)
        record.expressions[static_cast<size_t>(i)].gainScale = 1.0f + static_cast<float>(i);
    for (int32_t i = 0; i < kAnimRectValues; ++i)
        record.animRect[i] = static_cast<float>(i);
    return record;
}

// GoogleTest builds a new fixture object for each test, so a file left by one test cannot satisfy
// another's expectations.
class FaceModelRecordTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return (m_home.path() / name).string(); }

    // The record's file; its bytes made in memory must be the same.
    Bytes written(const FaceModelRecord& record)
    {
        std::string error;
        EXPECT_TRUE(writeFaceModelRecord(path("face.zub").c_str(), record, error)) << error;
        // The file is read back before encoding, so the comparison sets what reached the disk
        // against a separate run of the encoder.
        const Bytes file = readAll(path("face.zub"));
        std::string bytes;
        EXPECT_TRUE(encodeFaceModelRecord(record, bytes, error)) << error;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), file);
        return file;
    }

    os::TemporaryHome m_home;
};

TEST_F(FaceModelRecordTest, FieldsArePaddedToTheNextMultipleOfSixteen)
{
    const FaceModelRecord record = recordWithExpressions(16);
    const Bytes bytes = written(record);
    // An assertion that stops the test, because the offsets below index without range checks. The
    // sum is 48 for three words, 4752 for chara, 16 for the count, 48 for the anim rect, 16 * 528
    // = 8448 for the expressions and 16 for the layer count: 13328.
    ASSERT_EQ(bytes.size(), 13328u);
    EXPECT_EQ(faceModelRecordSize(16), 13328u);
    // The magic is stored as a little-endian word, so its least significant byte, 'E', comes first
    // in the file.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'E', 'V', 'U', 'Z'}));
    // The three leading words, each followed by 12 zero bytes.
    const int32_t words[3] = {static_cast<int32_t>(kFaceModelMagic), 2, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(readI32(bytes, 16 * i), words[i]) << i;
        EXPECT_TRUE(zeroBytes(bytes, 16 * i + 4, 12)) << i;
    }
    // chara (4736 bytes, a multiple of 16) is followed by 16 zero bytes.
    EXPECT_EQ(std::memcmp(bytes.data() + 48, &record.chara, 4736), 0);
    EXPECT_TRUE(zeroBytes(bytes, 48 + 4736, 16));
    EXPECT_EQ(readI32(bytes, 4800), 16);
    EXPECT_TRUE(zeroBytes(bytes, 4804, 12));
    // Eight floats take 32 bytes, already a multiple of 16, so like chara they are followed by a
    // full 16 zero bytes and the expressions begin at 4816 + 48 = 4864.
    float rect[8];
    std::memcpy(rect, bytes.data() + 4816, sizeof rect);
    EXPECT_EQ(rect[7], 7.0f);
    EXPECT_TRUE(zeroBytes(bytes, 4848, 16));
    // Expression i at 4864 + 528 i, followed by 8 zero bytes.
    for (size_t i = 0; i < 16; ++i) {
        float gain;
        // The gain is read from the very start of the expression, so this also fixes gainScale as
        // the first member of ExpressionRecord.
        std::memcpy(&gain, bytes.data() + 4864 + 528 * i, sizeof gain);
        EXPECT_EQ(gain, 1.0f + static_cast<float>(i)) << i;
        EXPECT_TRUE(zeroBytes(bytes, 4864 + 528 * i + 520, 8)) << i;
    }
    EXPECT_EQ(readI32(bytes, 13312), 0); // no layers
    EXPECT_TRUE(zeroBytes(bytes, 13316, 12));

    // Without expressions the layer count moves up to 4864, directly behind the anim rect, and its
    // 16 bytes end the record at 4880.
    EXPECT_EQ(written(recordWithExpressions(0)).size(), 4880u);
}

TEST_F(FaceModelRecordTest, CharaTakesTheSlotsOutlinesAndPartValues)
{
    runtime::FaceChara chara;
    fillFaceChara(markedState(), chara);

    // The mouth: 5 points, then (0.5, 0.5) up to 32.
    const runtime::CharaSegment& mouth = chara.segment[3];
    EXPECT_EQ(mouth.num, 5);
    // Slot 3, point 4 was marked 3 / 100 + 4 / 1000 = 0.034. Slot 15, point 5 gives 0.155 below in
    // the same way.
    EXPECT_FLOAT_EQ(mouth.points[4].x, 0.034f);
    for (int32_t i = 5; i < 32; ++i) {
        EXPECT_EQ(mouth.points[i].x, 0.5f) << i;
        EXPECT_EQ(mouth.points[i].y, 0.5f) << i;
    }
    EXPECT_EQ(chara.segment[15].num, 6);
    EXPECT_FLOAT_EQ(chara.segment[15].points[5].x, 0.155f);

    // Fine outlines: outline point index in y (right eye) and 100 + index (left).
    const float rightOrder[22] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12};
    const float leftOrder[22] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    EXPECT_EQ(chara.rEyeFine.num, 22);
    EXPECT_EQ(chara.lEyeFine.num, 22);
    for (int32_t j = 0; j < 22; ++j) {
        EXPECT_EQ(chara.rEyeFine.points[j].y, rightOrder[j]) << j;
        EXPECT_EQ(chara.lEyeFine.points[j].y, 100.0f + leftOrder[j]) << j;
    }
    // The 32 places of a fine outline are shared: 22 points, two zero places, six parameters
    // packed two to a point in places 24 to 26, then zeros. The count stays 22, so the parameters
    // are not counted as outline points.
    for (const runtime::CharaSegment* fine : {&chara.rEyeFine, &chara.lEyeFine}) {
        EXPECT_EQ(fine->points[22].x, 0.0f);
        EXPECT_EQ(fine->points[23].y, 0.0f);
        // The last four are 40, 80, 40 and 10 divided by 255. They are compared exactly, so these
        // literals must round to the same floats as the quotients in kFineEyeParameters.
        const float parameters[6] = {0.12f, 0.3f, 0.15686275f, 0.3137255f, 0.15686275f, 0.039215688f};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(runtime::eyeParameter(*fine, k), parameters[k]) << k;
        for (int32_t p = 27; p < 32; ++p)
            EXPECT_EQ(fine->points[p].x, 0.0f) << p;
    }

    EXPECT_EQ(chara.rEyeCentre.x, 0.6f);
    EXPECT_EQ(chara.lEyeCentre.y, 0.55f);
    EXPECT_EQ(chara.mouthCentre.y, 0.3f);
    // The state keeps left, right, bottom, top, so the block takes its values 0, 3, 1 and 2 in
    // that order.
    const float rect[4] = {0.41f, 0.36f, 0.59f, 0.2f}; // left, top, right, bottom
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chara.mouthRect[i], rect[i]) << i;
    EXPECT_EQ(chara.reserved[0], 128.0f);
    EXPECT_EQ(chara.reserved[1], 128.0f);
    EXPECT_EQ(chara.rEyeSize, 0.012f);
    EXPECT_EQ(chara.lEyeSize, 0.013f);
}

TEST_F(FaceModelRecordTest, CheckReportsEachFaultAndTheRecordIsStillWritten)
{
    // The spoiled values sit at or past the limits: size 0 and -1 where more than 0 is needed, a
    // right edge equal to the left, and 3 outline points where more than 3 are needed. Swapped
    // centres put the right eye at 0.4 and the left at 0.6.
    const struct {
        const char* name;
        void (*spoil)(runtime::FaceChara&);
        const char* message;
    } cases[] = {
        {"sound", [](runtime::FaceChara&) {}, ""},
        {"right eye corners coincide", [](runtime::FaceChara& c) { c.rEyeSize = 0.0f; }, "error at checkFaceChara 0¥n"},
        {"left eye size", [](runtime::FaceChara& c) { c.lEyeSize = -1.0f; }, "error at checkFaceChara 1¥n"},
        {"mouth area", [](runtime::FaceChara& c) { c.mouthRect[2] = c.mouthRect[0]; }, "error at checkFaceChara 2¥n"},
        {"eyes swapped", [](runtime::FaceChara& c) { std::swap(c.rEyeCentre, c.lEyeCentre); },
            "error at checkFaceChara 3¥n"},
        {"fine outlines", [](runtime::FaceChara& c) { c.rEyeFine.num = c.lEyeFine.num = 3; },
            "error at checkFaceChara 4¥nerror at checkFaceChara 5¥n"},
    };
    for (const auto& c : cases) {
        // A fresh record for each case keeps one fault from carrying over. The whole output is
        // compared, so a check that reports something extra fails as well.
        FaceModelRecord record = recordWithExpressions(0);
        c.spoil(record.chara);
        ::testing::internal::CaptureStdout();
        checkFaceChara(record.chara);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.name;
        EXPECT_EQ(written(record).size(), 4880u) << c.name;
    }
}

TEST_F(FaceModelRecordTest, FailedWritesNameTheFieldAndLeaveNoFile)
{
    // A stream open for reading refuses every write.
    writeText(path("read-only"), "x");
    FILE* file = std::fopen(path("read-only").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const uint8_t data[4] = {};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(writePaddedField(file, data, sizeof data, "chara data"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "failed to write chara data.¥n");
    std::fclose(file);

    std::string error;
    // The directory "missing" is not created, so opening the file for writing fails.
    const std::string unwritable = path("missing/face.zub");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeFaceModelRecord(unwritable.c_str(), recordWithExpressions(1), error));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "failed to open \"" + unwritable + "\"\n");
    EXPECT_FALSE(error.empty());

    // The count claims 3 expressions while the vector holds 2. The writer must refuse this instead
    // of reading past the vector's end.
    FaceModelRecord short_ = recordWithExpressions(2);
    short_.expressionCount = 3;
    EXPECT_FALSE(writeFaceModelRecord(path("face.zub").c_str(), short_, error));
    EXPECT_FALSE(std::filesystem::exists(path("face.zub")));
    std::string bytes;
    EXPECT_FALSE(encodeFaceModelRecord(short_, bytes, error));
    EXPECT_TRUE(bytes.empty());
}

// Expression texts, read through the runtime's reader into the record.
TEST_F(FaceModelRecordTest, ExpressionTextsByHeader)
{
    // The kind depends only on the key's place, so the first four keys of an expression have kinds
    // 0, 1, 2 and 3 and show the whole remapping at once.
    const auto kindOf = [](int, int k) { return k % 4; }; // 0, 1, 2, 3 repeating
    // Texts without a header or with version 0 carry no count, yet must give 16 and 32 expressions
    // and have their key kinds renumbered; version 4 keeps the kinds as written. For 115
    // expressions the record would need 4880 + 528 * 115 = 65600 bytes.
    const struct {
        const char* name;
        std::string text;
        bool readWhole;
        int32_t count;
        bool remapped;
    } cases[] = {
        {"no header", runtime::test::faceanimText("", 16, false, kindOf), true, 16, true},
        {"version 2, 15 expressions", runtime::test::faceanimText("faceanim:2\n15\n", 15, true, kindOf), false, 0,
            false},
        {"version 0", runtime::test::faceanimText("faceanim:0\n", 32, false, kindOf), true, 32, true},
        {"version 4, named", runtime::test::faceanimText("faceanim:4\n20\n", 20, true, kindOf), true, 20, false},
        {"version 5", runtime::test::faceanimText("faceanim:5\n16\n", 16, true, kindOf), false, 0, false},
        {"more than a record holds", runtime::test::faceanimText("faceanim:4\n115\n", 115, true, kindOf), false, 0,
            false},
    };
    for (const auto& c : cases) {
        writeText(path("faceanim.txt"), c.text);
        FaceModelRecord record;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(readExpressionText(path("faceanim.txt").c_str(), record), c.readWhole) << c.name;
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        // These assertions end the test on a mismatch, because the checks below use back() and
        // expressions 4 and 5, which a shorter vector would not have.
        ASSERT_EQ(record.expressionCount, c.count) << c.name;
        ASSERT_EQ(record.expressions.size(), static_cast<size_t>(c.count)) << c.name;
        if (c.count == 0) {
            EXPECT_EQ(record.animRect[0], 0.0f) << c.name;
            continue;
        }
        // The anim rect as the text stores it: y values first.
        EXPECT_FLOAT_EQ(record.animRect[7], 0.31f) << c.name;
        EXPECT_FLOAT_EQ(record.animRect[0], 0.6f) << c.name;
        const runtime::ExpressionRecord& last = record.expressions.back();
        // The gain grows by 0.1 per expression, so the last of 16 has 1.5 and the last of 32 has
        // 3.1; a skipped or repeated expression would shift it.
        EXPECT_FLOAT_EQ(last.gainScale, 0.1f * static_cast<float>(c.count - 1)) << c.name;
        EXPECT_EQ(record.expressions[4].interpolation, runtime::INTERPOLATE_OFF) << c.name;
        EXPECT_EQ(record.expressions[5].interpolation, runtime::INTERPOLATE_NORMAL) << c.name;
        // In the older texts kind 1 becomes 3, 2 becomes 1 and 3 becomes 2, while 0 stays.
        const int32_t written[4] = {0, 1, 2, 3}, remapped[4] = {0, 3, 1, 2};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(last.keys[k].kind, c.remapped ? remapped[k] : written[k]) << c.name << " key " << k;
    }

    // No text at all: no expressions, and a record that still writes.
    FaceModelRecord record = recordWithExpressions(3);
    ::testing::internal::CaptureStderr();
    // The record starts with 3 expressions, so a count of 0 afterwards shows that the reader
    // clears old contents even when it finds no file.
    EXPECT_FALSE(readExpressionText(path("missing.txt").c_str(), record));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("missing.txt"), std::string::npos);
    EXPECT_EQ(record.expressionCount, 0);
    EXPECT_EQ(written(record).size(), 4880u);
}

TEST_F(FaceModelRecordTest, TextThatBreaksOffGivesNoExpressions)
{
    const std::string text = runtime::test::faceanimText("", 16, false, [](int, int) { return 1; });
    for (const size_t length : {text.size() * 3 / 4, size_t{20}}) { // inside the expressions, the anim rect
        writeText(path("faceanim.txt"), text.substr(0, length));
        // Starting with 2 expressions and animRect[7] at 7 proves that a failed read resets the
        // record, rather than merely leaving an empty one alone.
        FaceModelRecord record = recordWithExpressions(2);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(readExpressionText(path("faceanim.txt").c_str(), record)) << length;
        ::testing::internal::GetCapturedStdout();
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("breaks off"), std::string::npos) << length;
        EXPECT_EQ(record.expressionCount, 0) << length;
        EXPECT_TRUE(record.expressions.empty()) << length;
        EXPECT_EQ(record.animRect[7], 0.0f) << length;
    }
}

} // namespace
} // namespace engine
