/*
 * Feeds texts to readHorrorFaceanim through a temporary file and checks the result, the printed
 * lines, the table it installs and whether a face can be created from that table. The fixture
 * starts the runtime, points horrorFaceanimPath at the test's own file and fills the table with
 * junk; a test then writes its text before it reads. The path, the table and runtimeErrorCode are
 * globals shared by the tests, so a check means something only if they were set afresh before the
 * call.
 */
#include "runtime/lib/horror_faceanim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/lib/face_grid.h"
#include "runtime/lib/runtime_init.h"
#include "tests/support/faces/face_record_builder.h"

namespace runtime {
namespace {

class HorrorFaceanimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(zuInit(nullptr, nullptr), 1);
        // The test's name is part of the file name, so tests running at the same time in separate
        // processes do not overwrite each other's text.
        path = ::testing::TempDir() + "faceanim_horror_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::snprintf(horrorFaceanimPath, sizeof horrorFaceanimPath, "%s", path.c_str());
        // Whatever the table held before must not survive a read.
        std::memset(&horrorExpressionTable, 0xAB, sizeof horrorExpressionTable);
        spec.chara = test::samplePhotoChara();
    }
    void TearDown() override { std::remove(path.c_str()); }

    void writeText(const std::string& text) const { std::ofstream(path) << text; }

    // Reads the text; returns the result and what was printed.
    int read(std::string* printed = nullptr)
    {
        ::testing::internal::CaptureStdout();
        const int result = readHorrorFaceanim();
        // Ends the capture before anything is compared, so failure messages still reach the
        // console.
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (printed)
            *printed = out;
        return result;
    }

    static bool tableIsEmpty()
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&horrorExpressionTable);
        // Goes byte by byte so that padding and unused entries count too: a single 0xAB left from
        // the fill fails the check.
        for (size_t i = 0; i < sizeof horrorExpressionTable; ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }

    std::string path;
    test::FaceRecordSpec spec;
};

// Key kinds for the texts: keys 0 and 1 get kind 3, the keys after them 0 for unused.
int usedKeys(int, int k)
{
    return k < 2 ? 3 : 0;
}

TEST_F(HorrorFaceanimTest, InstallsTheTextsExpressionsForFaceCreation)
{
    writeText(test::faceanimText("faceanim:2\n16\n", 16, true, usedKeys));
    std::string printed;
    ASSERT_EQ(read(&printed), 1);
    EXPECT_EQ(printed,
        "faceanim version = 2\nnum expr = 16\nEXPRESSION NUMBER = 16\n"
        "SYNTH ONLY REPLACE Faceanim : Expression number = 16\n");
    const ExpressionTable& table = horrorExpressionTable;
    EXPECT_EQ(table.count, 16);
    EXPECT_EQ(std::memcmp(&table.animRect, &kReferenceRect, sizeof kReferenceRect), 0);
    for (int i = 0; i < 16; ++i) {
        const ExpressionRecord& record = table.entries[i].record;
        EXPECT_EQ(record.interpolation, i == 4 ? INTERPOLATE_OFF : INTERPOLATE_NORMAL);
        EXPECT_EQ(record.keys[0].kind, 2); // 3 in the old numbering
        EXPECT_EQ(record.keys[2].kind, 0);
        for (uint8_t byte : table.entries[i].padding)
            EXPECT_EQ(byte, 0);
    }
    for (uint8_t byte : table.padding0)
        EXPECT_EQ(byte, 0);
    // Entry 16 is the first one past the count. Zero here shows that the read cleared the whole
    // table and did not just write its 16 records over the junk.
    EXPECT_EQ(table.entries[16].record.gainScale, 0.0f);
    EXPECT_EQ(table.entries[123].record.keys[15].kind, 0);

    test::FacePtr face = test::createFace(spec, horrorExpressionTable);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->expressions.count, 16);
}

TEST_F(HorrorFaceanimTest, TextWithoutVersionLineGivesSixteenExpressions)
{
    writeText(test::faceanimText("", 16, false, [](int, int k) { return k == 0 ? 1 : 0; }));
    std::string printed;
    ASSERT_EQ(read(&printed), 1);
    EXPECT_EQ(printed, "EXPRESSION NUMBER = 16\nSYNTH ONLY REPLACE Faceanim : Expression number = 16\n");
    EXPECT_EQ(horrorExpressionTable.count, 16);
    // The text gives key 0 the kind 1, which has to arrive as 3 when no version line is present.
    EXPECT_EQ(horrorExpressionTable.entries[15].record.keys[0].kind, 3);
}

// Whatever stops the reading leaves an empty table, and no face can be made
// from it.
TEST_F(HorrorFaceanimTest, UnreadableTextsLeaveAnEmptyTable)
{
    struct Case {
        const char* name;
        std::string text; // empty: no file
    };
    std::string truncated = test::faceanimText("faceanim:3\n16\n", 16, true, usedKeys);
    // Cuts into the last record, so the header still promises 16 expressions but a field near the
    // end fails to scan.
    truncated.resize(truncated.size() - 40);
    // The cases stop the reading at different points: opening the file, the header, the version
    // and count limits (125 is one more than the table holds), and the expression fields.
    const std::vector<Case> cases = {
        {"missing file", ""},
        {"version 2 with 15 expressions", test::faceanimText("faceanim:2\n15\n", 15, true, usedKeys)},
        {"version 5", test::faceanimText("faceanim:5\n16\n", 16, true, usedKeys)},
        {"version line 0", test::faceanimText("faceanim:0\n", 32, false, usedKeys)},
        {"no count", "faceanim:3\n"},
        {"125 expressions", test::faceanimText("faceanim:3\n125\n", 125, true, usedKeys)},
        {"truncated", truncated},
        {"name too long",
            test::faceanimText("faceanim:3\n16\n", 0, false, usedKeys) + std::string(300, 'n') + "\n0.5\n"},
        {"empty file", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the file of the case before would still be there for a case that writes
        // none.
        std::remove(path.c_str());
        if (!c.text.empty())
            writeText(c.text);
        // The case before left the table zeroed, so it needs junk again; otherwise a read that
        // never touched the table would pass.
        std::memset(&horrorExpressionTable, 0xAB, sizeof horrorExpressionTable);
        EXPECT_EQ(read(), 0);
        EXPECT_TRUE(tableIsEmpty());
        // Cleared so that the error checked below can only come from createFace.
        runtimeErrorCode = ZU_ERROR_NONE;
        EXPECT_FALSE(test::createFace(spec, horrorExpressionTable));
        EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_MODEL);
    }
}

TEST_F(HorrorFaceanimTest, FailedAllocationLeavesAnEmptyTable)
{
    writeText(test::faceanimText("faceanim:3\n16\n", 16, true, usedKeys));
    // Both allocating hooks return null, so the zuCalloc for the records in readBody fails.
    const AllocationHooks failing = {
        [](size_t) -> void* { return nullptr; }, [](size_t, size_t) -> void* { return nullptr; }, nullptr};
    zuSetAllocationHooks(&failing);
    runtimeErrorCode = ZU_ERROR_NONE;
    std::string printed;
    const int result = read(&printed);
    // Taken off before the expectations, so the failing hooks cover the read alone.
    zuSetAllocationHooks(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(runtimeErrorCode, ZU_ERROR_NO_MEMORY);
    // The count line is printed before the records are allocated, so its presence shows that the
    // header was accepted.
    EXPECT_EQ(printed, "faceanim version = 3\nnum expr = 16\nEXPRESSION NUMBER = 16\nout of memory error.\u00A5n");
    EXPECT_TRUE(tableIsEmpty());
}

TEST_F(HorrorFaceanimTest, FullTableIsReadButTooManyForAFace)
{
    // 124 equals kExpressionTableCapacity, and the reader refuses only counts above it. Face
    // creation has a lower limit and turns the same table down.
    writeText(test::faceanimText("faceanim:4\n124\n", 124, true, usedKeys));
    ASSERT_EQ(read(), 1);
    EXPECT_EQ(horrorExpressionTable.count, 124);
    EXPECT_EQ(horrorExpressionTable.entries[123].record.keys[1].kind, 3); // kept by version 4
    EXPECT_FLOAT_EQ(horrorExpressionTable.entries[123].record.gainScale, 12.3f);
    runtimeErrorCode = ZU_ERROR_NONE;
    EXPECT_FALSE(test::createFace(spec, horrorExpressionTable));
    EXPECT_EQ(runtimeErrorCode, ZU_ERROR_BAD_MODEL);
}

} // namespace
} // namespace runtime
