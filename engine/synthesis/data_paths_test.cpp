/*
 * Exercises the engine's data set-up against a bundle built on the spot: empty recognition files,
 * small template archives and a separate temporary directory. The tests run the set-up, or one of
 * its steps, and then read the results from the global path buffers and template tables. Those
 * globals outlive a test, so each test that reads them runs its own set-up first. Failures are
 * provoked through overlong paths, damaged archives and refused writes, and are checked by return
 * value, message, cause and what remains in the tables and on disk.
 */
#include "engine/synthesis/data_paths.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "tests/support/environment.h"
#include "tests/support/faces/zip_archives.h"
#include "tests/support/test_data.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace engine {
namespace {

using test_support::ScratchDirectory;
using testing::Bytes;
using testing::writeBytes;
using testing::writeZip;

// These are appended straight to a directory path, so each starts and ends with a slash.
const std::string kChara = "/RIZuz/Recognition/CharaSegment/";
const std::string kBoost = "/RIZuz/Recognition/paramBoostInherit/";
const std::string kTemplates = "/RIZuz/Synthesis/Template/";

// An uncompressed 24-bit bitmap whose pixel bytes count up from `seed`.
Bytes makeBmp(int width, int height, uint8_t seed = 0)
{
    // No room is left for row padding, so the result is a regular bitmap file only when 3 * width
    // is a multiple of 4: widths 4, 8, 12 and 512 qualify, while 6 gives rows of 18 bytes.
    Bytes bmp(54 + 3 * static_cast<size_t>(width) * static_cast<size_t>(height));
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Header numbers are little-endian. A 4x4 bitmap has 54 + 48 = 102 bytes, stored at offset 2
    // as 66 00 00 00 in hexadecimal.
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bmp[26] = 1;
    bmp[28] = 24;
    // Neighbouring bytes differ by 7, so a decoder that takes the wrong channel or offset is
    // noticed. With seed 3 the first pixel is 125, 132, 139 (3 + 54 * 7 = 381, less 256) and the
    // second starts at 146.
    for (size_t i = 54; i < bmp.size(); ++i)
        bmp[i] = static_cast<uint8_t>(seed + i * 7);
    return bmp;
}

// 4 skipped bytes and 4096 big-endian values; the first two are the bytes
// FF FE and 01 00, the last one 7FFF.
Bytes makeZmap()
{
    Bytes zmap(4 + 2 * 4096);
    zmap[4] = 0xFF;
    zmap[5] = 0xFE;
    zmap[6] = 0x01;
    zmap[7] = 0x00;
    zmap[zmap.size() - 2] = 0x7F;
    zmap[zmap.size() - 1] = 0xFF;
    return zmap;
}

class EngineDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every recognition resource, empty: only their paths matter here.
        for (const char* dir : {"face/0_20", "face/0", "face/20", "eye"})
            writeBytes(m_bundle.path() + kBoost + dir + "/machineParam.data", {});
        for (const char* name : {"MouOrg/mmode32.bin", "MouOrg/mmode33.bin", "BowOrg/bmode20.bin", "BowOrg/bmode23.bin",
                 "BowOrg/bmode24.bin", "AgoOrg2/headtemplate.txt", "ago_map.bmp", "meancont.txt"})
            writeBytes(m_bundle.path() + kChara + name, {});
        // The number is padded to two digits: 7 gives yoko07.bmp and 31 gives yoko31.bmp.
        for (int i = 0; i < kAgoDataBmpCount; ++i)
            writeBytes(
                m_bundle.path() + kChara + "ago_data/yoko" + (i < 10 ? "0" : "") + std::to_string(i) + ".bmp", {});
        // The ids come from the engine's own tables, so these files follow a change there; the
        // tests spell out the expected names instead.
        for (int id : eyeOrgNetIds)
            writeBytes(m_bundle.path() + kChara + "EyeOrg/mode" + std::to_string(id) + ".bin", {});
        for (int id : agoOrg2NetIds)
            writeBytes(m_bundle.path() + kChara + "AgoOrg2/hmode" + std::to_string(id) + ".bin", {});
    }

    // Writes a complete set of archives, replacing those of an earlier call. Only the entry name
    // inside the zm archive can vary; the archive names are fixed.
    void writeTemplates(
        const Bytes& zm, const Bytes& zm2, const Bytes& zmap, const std::string& zmEntryName = "zm.data")
    {
        writeZip(m_bundle.path() + kTemplates + "zm.data.zip", {{zmEntryName, zm}});
        writeZip(m_bundle.path() + kTemplates + "zm2.data.zip", {{"zm2.data", zm2}});
        writeZip(m_bundle.path() + kTemplates + "zmap.data.zip", {{"zmap.data", zmap}});
    }

    // The added slash exercises the allowed trailing "/" of the temporary directory; the expected
    // paths are built without it.
    int32_t setUp(std::string& error) { return setUpEngineData(m_bundle.path(), m_tmp.path() + "/", error); }

    std::vector<std::string> tmpEntries() const
    {
        // Directory order is unspecified, which does no harm here because the callers compare the
        // list with an empty one.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_tmp.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    ScratchDirectory m_bundle;
    ScratchDirectory m_tmp;
};

TEST_F(EngineDataTest, FillsRecognitionPathsFromTheBundle)
{
    writeTemplates(makeBmp(4, 4), makeBmp(4, 4), makeZmap());
    std::string error;
    ASSERT_EQ(setUp(error), 0) << error;

    const std::string& res = m_bundle.path();
    // The samples include places where index and file number differ: eye buffer 19 holds mode51
    // and jaw buffer 6 holds hmode8. A list filled in numeric order would therefore fail.
    const std::pair<const char*, std::string> cases[] = {
        {boostParamPaths[0], res + kBoost + "face/0_20/machineParam.data"},
        {boostParamPaths[1], res + kBoost + "face/0/machineParam.data"},
        {boostParamPaths[2], res + kBoost + "face/20/machineParam.data"},
        {boostParamPaths[3], res + kBoost + "eye/machineParam.data"},
        {mouOrgNetPaths[1], res + kChara + "MouOrg/mmode33.bin"},
        {agoDataBmpPaths[0], res + kChara + "ago_data/yoko00.bmp"},
        {agoDataBmpPaths[7], res + kChara + "ago_data/yoko07.bmp"},
        {agoDataBmpPaths[31], res + kChara + "ago_data/yoko31.bmp"},
        {bowOrgNetPaths[2], res + kChara + "BowOrg/bmode24.bin"},
        {eyeOrgNetPaths[3], res + kChara + "EyeOrg/mode3.bin"},
        {eyeOrgNetPaths[19], res + kChara + "EyeOrg/mode51.bin"},
        {eyeOrgNetPaths[21], res + kChara + "EyeOrg/mode54.bin"},
        {agoOrg2NetPaths[1], res + kChara + "AgoOrg2/hmode10.bin"},
        {agoOrg2NetPaths[6], res + kChara + "AgoOrg2/hmode8.bin"},
        {headTemplatePath, res + kChara + "AgoOrg2/headtemplate.txt"},
        {agoMapPath, res + kChara + "ago_map.bmp"},
        {meanContPath, res + kChara + "meancont.txt"},
        {faceZubPath, m_tmp / "face.zub"},
        {faceTgaPath1, m_tmp / "face.tga"},
        {faceTgaPath2, m_tmp / "face.tga"},
        {faceTgaPath3, m_tmp / "face.tga"},
        {lipEyelashPath, m_tmp / "lip_eyelash.tga"},
        {eyelidBlurPath, m_tmp / "eyelid_blur.tga"},
        {facezPath, m_tmp / "facez.tga"},
        {torsoFactorPath, m_tmp / "torso_factor.tga"},
    };
    // The first member points into the engine's global buffer, but comparing it with a std::string
    // compares the text, not the address.
    for (const auto& [buffer, expected] : cases)
        EXPECT_EQ(buffer, expected);
}

TEST_F(EngineDataTest, PathsThatDoNotFitTheBufferFail)
{
    // This directory is never created. The 1000 added characters alone must cause the failure, and
    // the second call must report the length although no template archives were written.
    const std::string deep = m_bundle.path() + "/" + std::string(1000, 'd');
    std::string error;
    EXPECT_EQ(makeRkDataPath(deep, error), 1);
    EXPECT_NE(error.find("too long"), std::string::npos) << error;

    error.clear();
    EXPECT_EQ(makeSynthOnlyPath(m_bundle.path(), deep, error), 1);
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST_F(EngineDataTest, UnpacksTheTemplatesAndLeavesTheTemporaryDirectoryClean)
{
    // Sides and seeds differ between the two bitmaps, so swapped templates would show up in both
    // the sizes and the values.
    const Bytes zm = makeBmp(512, 512, 3);
    const Bytes zm2 = makeBmp(8, 8, 5);
    // The zm template is stored under a directory inside its archive.
    writeTemplates(zm, zm2, makeZmap(), "dir/zm.data");
    // Plays the stale file of an earlier run; the check for an empty directory at the end also
    // proves that it was removed.
    writeBytes(m_tmp / "FaceData.prm", {'p'});
    const auto workingDirectory = std::filesystem::current_path();

    std::string error;
    os::LogCapture log;
    ASSERT_EQ(setUp(error), 0) << error;

    // The whole log is compared, so this fixes the order, zm before zm2, and that nothing else is
    // logged.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"512 512", "8 8"}));
    ASSERT_EQ(zmTemplate.side, 512);
    ASSERT_EQ(zmTemplate.pixels.size(), 512u * 512u);
    // The decoder keeps the first of each pixel's three bytes, hence 54 + 3 * k. The assertion
    // stops at the first mismatch instead of reporting up to 262144 of them.
    for (size_t k = 0; k < zmTemplate.pixels.size(); ++k)
        ASSERT_EQ(zmTemplate.pixels[k], zm[54 + 3 * k]) << "pixel " << k;
    ASSERT_EQ(zm2Template.side, 8);
    EXPECT_EQ(zm2Template.pixels[63], zm2[54 + 3 * 63]);

    ASSERT_EQ(zmapValues.size(), 4096u);
    // FF FE read as a signed big-endian 16-bit value is -2; an unsigned reading would give 65534
    // and a swapped one -257.
    EXPECT_EQ(zmapValues[0], -2);
    EXPECT_EQ(zmapValues[1], 256);
    EXPECT_EQ(zmapValues[2], 0);
    EXPECT_EQ(zmapValues[4095], 32767);

    EXPECT_EQ(tmpEntries(), std::vector<std::string>{});
    EXPECT_EQ(std::filesystem::current_path(), workingDirectory);
}

TEST_F(EngineDataTest, BadTemplateArchivesFailTheSetUpAndKeepTheTables)
{
    // Loads known tables first: side 4 and a first depth value of -2. The failing runs below must
    // leave exactly these in place.
    writeTemplates(makeBmp(4, 4, 1), makeBmp(4, 4, 2), makeZmap());
    std::string error;
    ASSERT_EQ(setUp(error), 0) << error;

    Bytes shortZmap = makeZmap();
    // One byte less than the 4 + 2 * 4096 = 8196 that the table needs.
    shortZmap.resize(8195);
    Bytes truncatedBmp = makeBmp(8, 8);
    truncatedBmp.pop_back();
    Bytes bmp32 = makeBmp(8, 8);
    // Changes only the declared depth, so the depth check must reject the file before the pixel
    // length matters.
    bmp32[28] = 32;

    const std::string templates = m_bundle.path() + kTemplates;
    struct Case {
        const char* what;
        std::function<void()> breakBundle;
        const char* expected; // part of the error message
    };
    const Case cases[] = {
        {"missing archive", [&] { std::filesystem::remove(templates + "zm2.data.zip"); }, "zm2.data.zip"},
        {"not a zip file",
            [&] {
                writeBytes(templates + "zmap.data.zip", {'n', 'o', 't'});
            },
            "zmap.data.zip"},
        {"central directory damaged",
            [&] {
                // The good archive has just been written at this path, so the copy must be allowed
                // to replace it.
                std::filesystem::copy_file(test_support::testDataPath("badinput/damaged-central-directory.zip"),
                    templates + "zm.data.zip", std::filesystem::copy_options::overwrite_existing);
            },
            "zm.data.zip (error"},
        {"entry missing",
            [&] {
                writeZip(templates + "zm.data.zip", {{"other.data", {1, 2}}});
            },
            "no readable zm.data"},
        {"entry stored as a directory",
            [&] {
                writeZip(templates + "zm.data.zip", {{"zm.data/", {}}});
            },
            "no readable zm.data"},
        {"bitmap cut short",
            [&] {
                writeZip(templates + "zm.data.zip", {{"zm.data", truncatedBmp}});
            },
            "shorter than its pixels"},
        {"bitmap shorter than its header",
            [&] {
                writeZip(templates + "zm.data.zip", {{"zm.data", Bytes(30)}});
            },
            "shorter than its header"},
        {"bitmap not square",
            [&] {
                // Rows of 24 bytes need no padding, so only the unequal sides can be the reason
                // for refusal.
                writeZip(templates + "zm2.data.zip", {{"zm2.data", makeBmp(8, 4)}});
            },
            "8x4"},
        {"padded bitmap rows",
            [&] {
                // Square, but a row of 18 bytes would have to be padded to 20, which the format
                // excludes.
                writeZip(templates + "zm2.data.zip", {{"zm2.data", makeBmp(6, 6)}});
            },
            "6x6"},
        {"bitmap not 24-bit",
            [&] {
                writeZip(templates + "zm.data.zip", {{"zm.data", bmp32}});
            },
            "24-bit"},
        {"depth table cut short",
            [&] {
                writeZip(templates + "zmap.data.zip", {{"zmap.data", shortZmap}});
            },
            "zmap.data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores a good bundle after the previous case's damage. Its contents differ from the
        // loaded tables, side 12 and all-zero depths, so any table replaced before the failure is
        // noticed.
        writeTemplates(makeBmp(12, 12), makeBmp(12, 12), Bytes(8196));
        c.breakBundle();
        // Otherwise the previous case's message could satisfy the search below.
        error.clear();
        EXPECT_EQ(setUp(error), 1);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // When the zm2 or zmap archive is the broken one, zm itself is readable with side 12, so a
        // table stored before all three are decoded would fail here.
        EXPECT_EQ(zmTemplate.side, 4);
        EXPECT_EQ(zm2Template.side, 4);
        EXPECT_EQ(zmapValues[0], -2);
        EXPECT_EQ(tmpEntries(), std::vector<std::string>{});
    }
}

// The templates are unpacked in the temporary directory: when the disk
// refuses the writes (full, read-only), that is the failure reported, with
// its errno, not a damaged archive.
TEST_F(EngineDataTest, ATemporaryDirectoryThatCannotBeWrittenIsSaidSoWithItsCause)
{
    writeTemplates(makeBmp(4, 4, 1), makeBmp(4, 4, 2), makeZmap());
    // A regular file used as the temporary directory makes creating anything beneath it fail with
    // ENOTDIR, whatever the user's rights.
    writeBytes(m_tmp / "not-a-folder", {'x'});
    struct Case {
        const char* what;
        std::string tmp;
        std::function<bool(const std::filesystem::path&)> interruption;
        int cause;
        const char* expected;
    };
    const Case cases[] = {
        {"no work directory", m_tmp / "not-a-folder", nullptr, ENOTDIR, "cannot create a work directory in"},
        {"the unpacked template cannot be written", m_tmp.path(),
            [](const std::filesystem::path& target) { return target.filename() != "zm2.data"; }, EINTR,
            "cannot unpack zm2.data into"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hook refuses a write by returning false, here for zm2.data only, so zm.data is
        // unpacked before the failure. The first case passes an empty hook.
        os::setAtomicWriteInterruption(c.interruption);
        std::string error;
        int cause = 0;
        // Not an assertion that ends the test: the hook must still be removed on the next line
        // when the status is wrong.
        EXPECT_EQ(setUpEngineData(m_bundle.path(), c.tmp, error, &cause), 1);
        os::setAtomicWriteInterruption(nullptr);
        EXPECT_EQ(cause, c.cause);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(error.find(std::strerror(c.cause)), std::string::npos) << error;
        EXPECT_EQ(error.find("unreadable"), std::string::npos) << error;
    }
    // A damaged archive has no system cause.
    writeBytes(m_bundle.path() + kTemplates + "zmap.data.zip", {'n', 'o', 't'});
    std::string error;
    // Starts at a value other than 0, so the check proves that the call itself wrote the 0.
    int cause = -1;
    EXPECT_EQ(setUpEngineData(m_bundle.path(), m_tmp.path(), error, &cause), 1);
    EXPECT_EQ(cause, 0);
}

TEST_F(EngineDataTest, ApplicationSetUpReadsTheMainBundleIntoTheSandbox)
{
    writeTemplates(makeBmp(4, 4), makeBmp(4, 4), makeZmap());
    // Must exist before the temporary directory is asked for, so that the path lies in the sandbox
    // of this test.
    os::TemporaryHome home;
    const std::string tmp = os::temporaryDirectory().string();
    writeBytes(tmp + "/FaceData.prm", {'p'});

    std::string error;
    int32_t status = 0;
    {
        // Names the main bundle for this one call; the block ends the scope before the results are
        // checked.
        test_support::EnvironmentScope bundleVariable("VESPERINE_BUNDLE", m_bundle.path());
        status = setUpEngineData(error);
    }

    ASSERT_EQ(status, 0) << error;
    EXPECT_EQ(eyeOrgNetPaths[3], m_bundle.path() + kChara + "EyeOrg/mode3.bin");
    EXPECT_EQ(faceZubPath, tmp + "/face.zub");
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_F(EngineDataTest, MissingRecognitionDataKeepsItsPath)
{
    // The recognition loaders report a missing file by name; the set-up only
    // warns about it.
    writeTemplates(makeBmp(4, 4), makeBmp(4, 4), makeZmap());
    const std::string missing = m_bundle.path() + kChara + "meancont.txt";
    std::filesystem::remove(missing);
    std::string error;
    ::testing::internal::CaptureStderr();
    // Calls the single step, so no other step can add to the captured output.
    EXPECT_EQ(makeNeuDataPath(m_bundle.path(), error), 0) << error;
    // An exact match allows one warning only, which relies on the fixture having created every
    // other recognition file.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "missing engine resource: " + missing + "\n");
    EXPECT_EQ(meanContPath, missing);
}

} // namespace
} // namespace engine
