/*
 * Checks the expression text reader against small texts held in temporary files. The tests run the
 * header, anim-rect and expression steps in sequence, or one step alone, and compare the stored
 * values. Reading one more token afterwards shows where the reader left the text position, which
 * the next step relies on. The remapping of key kinds is checked both through whole texts and
 * directly.
 */
#include "runtime/lib/faceanim_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/faces/face_record_builder.h"

namespace runtime {
namespace {

// A text in an anonymous temporary file, positioned at its start.
class MemoryText {
public:
    // The rewind is needed between writing and reading the same stream, and puts the position at
    // the first character.
    explicit MemoryText(const std::string& text)
        : m_file(std::tmpfile())
    {
        std::fwrite(text.data(), 1, text.size(), m_file);
        std::rewind(m_file);
    }
    ~MemoryText() { std::fclose(m_file); }
    FILE* file() const { return m_file; }
    // The next token, or "" at the end.
    std::string nextToken() const
    {
        char token[64] = "";
        return std::fscanf(m_file, "%63s", token) == 1 ? token : "";
    }

private:
    FILE* m_file;
};

TEST(FaceanimHeaderTest, VersionLineAndCountDecideWhatFollows)
{
    struct Case {
        std::string text;
        int result;
        FaceanimHeader header; // hasVersionLine, version, count, namesCarried
        std::string printed;
        std::string next; // the token the anim rect would start with
    };
    // The rows set limits beside their neighbours: version 2 refuses a count of 15 and accepts 16,
    // while version 3 refuses 0 and accepts 1. "faceanim 2" lacks the colon, so the line is handed
    // back as data. Version 5 is refused only after its count was read, hence the second printed
    // line and 0.31 as the next token.
    const std::vector<Case> cases = {
        {"0.31 0.31", 1, {0, 0, 16, 0}, "", "0.31"},
        {"faceanim 2\n16\n", 1, {0, 0, 16, 0}, "", "faceanim"},
        {"", 1, {0, 0, 16, 0}, "", ""},
        {"faceanim:0\n0.31", 1, {1, 0, 32, 0}, "faceanim version = 0\n", "0.31"},
        {"faceanim:-3\n0.31", 1, {1, -3, 32, 0}, "faceanim version = -3\n", "0.31"},
        {"faceanim:1\n16\n0.31", 1, {1, 1, 16, 0}, "faceanim version = 1\nnum expr = 16\n", "0.31"},
        {"faceanim:1\n15\n0.31", 0, {1, 1, 15, 0}, "faceanim version = 1\nnum expr = 15\n", "0.31"},
        {"faceanim:2\n15\n0.31", 0, {1, 2, 15, 0}, "faceanim version = 2\nnum expr = 15\n", "0.31"},
        {"faceanim:2\n16\n0.31", 1, {1, 2, 16, 1}, "faceanim version = 2\nnum expr = 16\n", "0.31"},
        {"faceanim:3\n1\n0.31", 1, {1, 3, 1, 1}, "faceanim version = 3\nnum expr = 1\n", "0.31"},
        {"faceanim:3\n0\n0.31", 0, {1, 3, 0, 0}, "faceanim version = 3\nnum expr = 0\n", "0.31"},
        {"faceanim:3\nmany\n", 0, {1, 3, 0, 0}, "faceanim version = 3\nnum expr = 0\n", "many"},
        {"faceanim:4\n20\n0.31", 1, {1, 4, 20, 1}, "faceanim version = 4\nnum expr = 20\n", "0.31"},
        {"faceanim:5\n20\n0.31", 0, {1, 5, 20, 0}, "faceanim version = 5\nnum expr = 20\n", "0.31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryText text(c.text);
        FaceanimHeader header;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(readFaceanimHeader(text.file(), &header), c.result);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(header.hasVersionLine, c.header.hasVersionLine);
        EXPECT_EQ(header.version, c.header.version);
        EXPECT_EQ(header.count, c.header.count);
        EXPECT_EQ(header.namesCarried, c.header.namesCarried);
        // The position is checked for refused headers too: "many" is still there because the
        // failed number scan did not consume it.
        EXPECT_EQ(text.nextToken(), c.next);
    }
}

TEST(FaceanimTextTest, TextWithoutVersionLineHoldsSixteenExpressionsWithOldKinds)
{
    const int rawKinds[5] = {0, 1, 2, 3, 7};
    const int32_t remapped[5] = {0, 3, 1, 2, 0};
    // The kinds shift by one key per expression: expression 0 starts with raw kind 0, expression 1
    // with raw kind 1, which is stored as 3.
    MemoryText text(test::faceanimText("", 16, false, [&](int i, int k) { return rawKinds[(i + k) % 5]; }));
    FaceanimHeader header;
    ASSERT_EQ(readFaceanimHeader(text.file(), &header), 1);
    float rect[kAnimRectValues] = {};
    ASSERT_EQ(readFaceanimAnimRect(text.file(), rect), 1);
    // Read in the order 7, 5, 3, 1, 6, 4, 2, 0: the eighth value lands in element 0.
    const float expectedRect[kAnimRectValues] = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};
    for (int k = 0; k < kAnimRectValues; ++k)
        EXPECT_EQ(rect[k], expectedRect[k]) << k;

    std::vector<ExpressionRecord> records(16);
    // 7 is neither interpolation type, so the check below passes only if the reader wrote the
    // field.
    for (ExpressionRecord& record : records)
        record.interpolation = 7;
    ASSERT_EQ(readFaceanimExpressions(text.file(), &header, records.data()), 1);
    // An empty token means that the 16 expressions used up the whole text.
    EXPECT_EQ(text.nextToken(), "");
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(records[i].gainScale, 0.1f * static_cast<float>(i));
        EXPECT_EQ(records[i].interpolation, i == 4 ? INTERPOLATE_OFF : INTERPOLATE_NORMAL);
        for (int k = 0; k < 16; ++k) {
            const ExpressionKey& key = records[i].keys[k];
            EXPECT_EQ(key.kind, remapped[(i + k) % 5]) << k;
            EXPECT_FLOAT_EQ(key.x, 0.4f + 0.01f * static_cast<float>(k));
            EXPECT_EQ(key.y, 0.3f);
            EXPECT_EQ(key.dy, -0.01f);
            EXPECT_EQ(key.fy, 0.05f);
            EXPECT_EQ(key.angle, static_cast<float>(i));
        }
    }
}

TEST(FaceanimTextTest, NamesAndKindsByVersion)
{
    struct Case {
        int version;
        int32_t kind3As;
    };
    // Raw kind 3 tells the numberings apart: versions 2 and 3 store it as 2, version 4 keeps it.
    for (Case c : {Case{2, 2}, Case{3, 2}, Case{4, 3}}) {
        SCOPED_TRACE(c.version);
        const std::string firstLines = "faceanim:" + std::to_string(c.version) + "\n20\n";
        MemoryText text(test::faceanimText(firstLines, 20, true, [](int, int k) { return k % 4; }));
        FaceanimHeader header;
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(readFaceanimHeader(text.file(), &header), 1);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(header.namesCarried, 1);
        float rect[kAnimRectValues];
        ASSERT_EQ(readFaceanimAnimRect(text.file(), rect), 1);
        std::vector<ExpressionRecord> records(20);
        ASSERT_EQ(readFaceanimExpressions(text.file(), &header, records.data()), 1);
        // The last of the 20 expressions is checked because a name or field misread earlier would
        // shift the tokens after it. Its gain is 19 times 0.1.
        EXPECT_FLOAT_EQ(records[19].gainScale, 1.9f);
        EXPECT_EQ(records[19].keys[3].kind, c.kind3As);
        EXPECT_EQ(records[19].keys[15].angle, 19.0f);
        EXPECT_EQ(text.nextToken(), "");
    }
}

TEST(FaceanimTextTest, ShortAnimRectIsReportedAndTheRestKept)
{
    MemoryText text("0.31 0.32 0.53 oops");
    float rect[kAnimRectValues] = {9, 9, 9, 9, 9, 9, 9, 9};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(readFaceanimAnimRect(text.file(), rect), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error animRect");
    // Three values reach elements 7, 5 and 3 before "oops" stops the loop; the 9s show that the
    // other five were not written.
    const float expected[kAnimRectValues] = {9, 9, 9, 0.53f, 9, 0.32f, 9, 0.31f};
    for (int k = 0; k < kAnimRectValues; ++k)
        EXPECT_EQ(rect[k], expected[k]) << k;
}

TEST(FaceanimTextTest, MalformedKeysStopWhereTheyFail)
{
    // Expression 0: key 0 whole, key 1 without its angle, key 2 without a kind.
    MemoryText text("0.5\n"
                    "2 0.1 0.2 0.3 0.4 0.5 0.6 0.7\n"
                    "3 0.1 0.2 0.3 0.4 0.5 0.6 bad\n");
    // Filled by hand: version 3 selects the old kinds, and without names the text starts at the
    // gain.
    const FaceanimHeader header = {1, 3, 1, 0};
    std::vector<ExpressionRecord> records(1);
    // Starting values that do not occur in the text, so an untouched field can be told from one
    // that was read.
    for (ExpressionKey& key : records[0].keys)
        key = {-1, 8, 8, 8, 8, 8, 8, 8};
    EXPECT_EQ(readFaceanimExpressions(text.file(), &header, records.data()), 0);
    const ExpressionKey* keys = records[0].keys;
    EXPECT_EQ(keys[0].kind, 1); // 2 in the old numbering
    EXPECT_EQ(keys[0].angle, 0.7f);
    // Raw 3 is stored as 2 although the key is incomplete.
    EXPECT_EQ(keys[1].kind, 2);
    EXPECT_EQ(keys[1].fy, 0.6f);
    EXPECT_EQ(keys[1].angle, 8.0f); // not read
    EXPECT_EQ(keys[2].kind, 2);     // the kind read last, again
    EXPECT_EQ(keys[2].x, 8.0f);
    // The unread "bad" blocks every later scan, so keys 2 to 15 all repeat raw kind 3 and keep
    // their other fields.
    EXPECT_EQ(keys[15].kind, 2);
    EXPECT_EQ(text.nextToken(), "bad");
}

TEST(FaceanimTextTest, OldKindNumbering)
{
    // Pairs of old kind and expected mask; numbers outside 1 to 3, negative ones included, give 0.
    const int32_t cases[][2] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}, {4, 0}, {7, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(remapOldKeyKind(c[0]), c[1]) << c[0];
}

} // namespace
} // namespace runtime
