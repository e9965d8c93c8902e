/*
 * Runs whole syntheses of a standard face on a small smooth photo and checks the packages they
 * leave on disk, byte by byte where it can. The Synthesis helper owns the inputs and captures the
 * printed log, while packagedImages walks the one-file form so that tests can find each texture in
 * it. The work file paths are global buffers filled by setUpSynthesisData, so a fixture must call
 * it before a run and again after a test has overwritten one. The last fixture hands a written
 * package to the face runtime, which needs a GL context.
 */
#include "engine/synthesis/face_package.h"

#include "engine/detect/random.h"
#include "engine/synthesis/data_paths.h"
#include "engine/synthesis/synth_entry.h"
#include "engine/synthesis/synth_test_fixtures.h"
#include "engine/synthesis/zip_extract.h"
#include "os/gl/gl_test_support.h"
#include "os/graphics/Image.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/face_package.h"
#include "tests/support/faces/face_record_builder.h"
#include "tests/support/faces/zip_archives.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchDirectory;
using testing::Bytes;
using testing::readBytes;

// A square photo, so the whole-image window, a centred square as high as the photo, covers exactly
// all of it.
constexpr int32_t kPhotoSide = 512;

// Sets the engine up as the controller does: the work files in `directory`,
// the depth templates of the generated bundle.
void setUpSynthesisData(const std::string& directory)
{
    // The assertions return only from this helper, not from its caller. Called from SetUp, a
    // failure still keeps the test body from running.
    const std::string bundle = test_support::bundleDirectory();
    ASSERT_FALSE(bundle.empty());
    std::string error;
    // Fills the global work path buffers, which is why calling this again undoes a path changed by
    // a test.
    ASSERT_EQ(makeSynthOnlyPath(bundle, directory, error), 0) << error;
}

// A synthesis of the standard face on a smooth photo, as the application
// runs it (whole-image window), writing its package to `outputPath`.
struct Synthesis {
    std::vector<uint8_t> photo = testing::smoothPhoto(kPhotoSide);
    std::string prm = testing::faceDataPrmText(testing::standardFace());
    // Holds raw pointers to the strings of this object, so a copy of a Synthesis would still point
    // into the original.
    SynthArguments arguments;
    SynthState state;

    Synthesis(const std::string& outputPath, int32_t modelSize, int32_t textureSize)
        : m_outputPath(outputPath)
    {
        // Assigned in the body because m_outputPath is declared after arguments and is not yet
        // built when arguments is. By now every member exists, including m_expressionText below.
        arguments = testing::applicationArguments(photo, kPhotoSide, prm, modelSize, textureSize, m_outputPath.c_str());
        arguments.expressionText = m_expressionText.c_str();
    }

    int32_t run(std::string& error)
    {
        ::testing::internal::CaptureStdout();
        // A failing status is returned rather than asserted, so the capture is ended on both
        // outcomes and tests can expect failures.
        const int32_t status = synthOnlyMain(state, arguments, error);
        m_output = ::testing::internal::GetCapturedStdout();
        return status;
    }

    const std::string& output() const { return m_output; }

private:
    std::string m_outputPath;
    // The log of the latest run only; each run replaces it.
    std::string m_output;
    const std::string m_expressionText = test_support::bundlePath("RIZuz/Synthesis/faceanim.txt");
};

// Copies the bytes because the offset may be unaligned. The value is in host byte order, and the
// caller makes sure that four bytes are there.
uint32_t readU32(const Bytes& bytes, size_t offset)
{
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// The TGA images of a one-file package after its record, as (offset, type,
// side, bits per pixel).
struct PackagedImage {
    size_t offset;
    uint8_t type;
    uint32_t side;
    uint32_t bits;
};

// Steps from header to header, starting after the length word and the record it counts. With a
// 13328-byte record the first image is at 13332.
std::vector<PackagedImage> packagedImages(const Bytes& package)
{
    std::vector<PackagedImage> images;
    size_t offset = 4 + readU32(package, 0);
    while (offset + 18 <= package.size()) {
        const uint8_t* h = package.data() + offset;
        // TGA header fields: byte 2 is the image type, bytes 12 and 13 the width with the low byte
        // first, byte 16 the bits per pixel.
        const PackagedImage image{offset, h[2], static_cast<uint32_t>(h[12] | h[13] << 8), h[16]};
        images.push_back(image);
        // Adds header and pixels: 512 x 512 at 32 bits gives 18 + 1048576 = 1048594. The height
        // comes from its own field, so a wrong one would derail the walk and show up below.
        offset += 18 + static_cast<size_t>(image.side) * (h[14] | h[15] << 8) * image.bits / 8;
    }
    // The walk must end exactly at the end of the package; spare or lacking bytes fail here.
    EXPECT_EQ(offset, package.size());
    return images;
}

// Work files and packages go to separate directories, so checks on the output directory are not
// disturbed by work files. The clock seed is global and is released after each test, or it would
// carry over into later ones.
class FacePackageWriter : public ::testing::Test {
protected:
    void SetUp() override { setUpSynthesisData(m_work.path()); }
    void TearDown() override { engineFixClockSeed(std::nullopt); }

    std::string packagePath() const { return m_out / "face.data"; }

    ScratchDirectory m_work;
    ScratchDirectory m_out;
};

TEST_F(FacePackageWriter, OneFilePackageIsTheRecordFollowedByTheFiveTextures)
{
    // The zip form leaves the record and the texture files as work files; the
    // one-file form, which writes none, must hold the same bytes.
    engineFixClockSeed(5);
    // Both runs below share one seed, since the eyelid texture changes with it and the files of
    // the first run are compared with the package of the second.
    Synthesis synthesis(packagePath(), 512, 512);
    synthesis.arguments.ouputDataType = kPackageZip;
    std::string error;
    ASSERT_EQ(synthesis.run(error), kSynthDone) << error;
    synthesis.arguments.ouputDataType = 0;
    ASSERT_EQ(synthesis.run(error), kSynthDone) << error;
    // The log is that of the second run, the one-file form.
    EXPECT_NE(synthesis.output().find("tmp face.zub file length = 13328\n"), std::string::npos);
    // 262162 is the size of a one-byte-per-pixel texture: 18 + 512 * 512.
    EXPECT_NE(synthesis.output().find("torso_factor 262162\n"), std::string::npos);
    EXPECT_NE(synthesis.output().find("synthOnlyMain finished \n"), std::string::npos);

    const Bytes package = readBytes(packagePath());
    // 4 + 13328 for the length and record, 3 * 1048594 for the colour textures and 2 * 262162 for
    // the gray ones.
    ASSERT_EQ(package.size(), 3683438u);
    // 0x3410 is 13328, stored low byte first, and the record's own first bytes follow it.
    EXPECT_EQ(Bytes(package.begin(), package.begin() + 8), (Bytes{0x10, 0x34, 0, 0, 'E', 'V', 'U', 'Z'}));
    EXPECT_EQ(Bytes(package.begin() + 4, package.begin() + 4 + 13328), readBytes(faceZubPath));
    const std::vector<PackagedImage> images = packagedImages(package);
    ASSERT_EQ(images.size(), 5u);
    // In package order. TGA type 2 is uncompressed true colour and type 3 uncompressed gray.
    const struct {
        const char* path;
        uint8_t type;
        uint32_t bits;
    } expected[] = {{faceTgaPath1, 2, 32}, {lipEyelashPath, 2, 32}, {eyelidBlurPath, 2, 32}, {facezPath, 3, 8},
        {torsoFactorPath, 3, 8}};
    EXPECT_EQ(images[0].offset, 13332u);
    for (size_t k = 0; k < images.size(); ++k) {
        EXPECT_EQ(images[k].type, expected[k].type) << k;
        EXPECT_EQ(images[k].side, 512u) << k;
        EXPECT_EQ(images[k].bits, expected[k].bits) << k;
        const Bytes file = readBytes(expected[k].path);
        // Compares header and pixels together, over the length of the work file.
        EXPECT_EQ(std::memcmp(package.data() + images[k].offset, file.data(), file.size()), 0) << k;
    }
    EXPECT_FALSE(fs::exists(packagePath() + kPartialPackageSuffix));
    // The run's buffers are given back.
    EXPECT_TRUE(synthesis.state.modelImage.empty());
    EXPECT_TRUE(synthesis.state.maps.depthMap.empty());
    EXPECT_EQ(synthesis.state.pointTable[0].count, 0);
}

TEST_F(FacePackageWriter, FixedClockSeedMakesThePackageReproducible)
{
    const auto packageWithSeed = [&](uint32_t seed) {
        engineFixClockSeed(seed);
        // A new object for each call, so nothing but the seed can make two packages differ.
        Synthesis synthesis(packagePath(), 128, 128);
        std::string error;
        EXPECT_EQ(synthesis.run(error), kSynthDone) << error;
        return readBytes(packagePath());
    };
    const Bytes first = packageWithSeed(11);
    EXPECT_EQ(packageWithSeed(11), first);
    const Bytes other = packageWithSeed(12);
    // Equal sizes keep other[i] in range in the loop below.
    ASSERT_EQ(other.size(), first.size());
    // Only the eyelid texture (the third image) differs.
    const std::vector<PackagedImage> images = packagedImages(first);
    ASSERT_EQ(images.size(), 5u);
    // Stops at the first differing byte: everything before the third image is then equal, and the
    // difference starts inside that image.
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i] != other[i]) {
            EXPECT_GE(i, images[2].offset);
            EXPECT_LT(i, images[3].offset);
            break;
        }
    // Needed because the loop passes silently when no byte differs.
    EXPECT_NE(other, first);
}

TEST_F(FacePackageWriter, FailedTextureWriteFailsTheSynthesisAndLeavesNoPackage)
{
    // Each work file of the zip form in turn cannot be created.
    char* const buffers[] = {faceTgaPath1, lipEyelashPath, eyelidBlurPath, facezPath, torsoFactorPath, faceZubPath};
    for (char* buffer : buffers) {
        // Restores the path spoiled in the previous pass, so just one file is unwritable at a
        // time.
        setUpSynthesisData(m_work.path());
        // The directory "missing" is never made, so creating a file in it fails.
        const std::string unwritable = m_work / "missing/file";
        std::strcpy(buffer, unwritable.c_str());
        Synthesis synthesis(packagePath(), 128, 128);
        // The one-file form writes no work files and would not notice the bad path.
        synthesis.arguments.ouputDataType = kPackageZip;
        std::string error;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(synthesis.run(error), kSynthPackageFailed) << unwritable;
        ::testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find(unwritable), std::string::npos) << error;
        EXPECT_EQ(synthesis.output().find("synthOnlyMain finished"), std::string::npos);
        EXPECT_FALSE(fs::exists(packagePath()));
        EXPECT_FALSE(fs::exists(packagePath() + kPartialPackageSuffix));
        // A failed run must release its maps as a successful one does.
        EXPECT_TRUE(synthesis.state.maps.faceColour.empty());
        EXPECT_TRUE(synthesis.state.maps.torsoMap.empty());
    }
}

TEST_F(FacePackageWriter, PackageThatCannotBeCreatedFailsTheSynthesis)
{
    const std::string unwritable = m_out / "missing/face.data";
    // Both forms have to fail alike when the package itself cannot be opened.
    for (const int32_t form : {0, kPackageZip}) {
        Synthesis synthesis(unwritable, 128, 128);
        synthesis.arguments.ouputDataType = form;
        std::string error;
        EXPECT_EQ(synthesis.run(error), kSynthPackageFailed) << form;
        EXPECT_NE(error.find(unwritable), std::string::npos) << error;
        EXPECT_EQ(synthesis.output().find("synthOnlyMain finished"), std::string::npos) << form;
        EXPECT_TRUE(synthesis.state.maps.faceColour.empty()) << form;
        // The writer must not create the absent directory on its own.
        EXPECT_FALSE(fs::exists(m_out / "missing")) << form;
    }
}

TEST_F(FacePackageWriter, MissingWorkFileFailsThePackage)
{
    Synthesis synthesis(packagePath(), 128, 128);
    synthesis.arguments.ouputDataType = kPackageZip;
    std::string error;
    ASSERT_EQ(synthesis.run(error), kSynthDone) << error;
    // The paths of the work files just written, which lets the zip writer be called again without
    // another synthesis.
    const SynthWorkFiles files = engineWorkFiles(synthesis.arguments.expressionText);
    for (const char* missing : {files.faceZub, files.faceTga, files.torsoFactor}) {
        const std::string saved = m_work / "saved";
        // Moves one file aside and back at the end of the pass, so each pass lacks a single file.
        fs::rename(missing, saved);
        // A name not used before, so its existence would prove that the failed call left
        // something.
        const std::string target = m_out / "other.data";
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(writeZipPackageFile(target.c_str(), files, error)) << missing;
        ::testing::internal::GetCapturedStdout();
        EXPECT_NE(error.find(missing), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(target)) << missing;
        EXPECT_FALSE(fs::exists(target + kPartialPackageSuffix)) << missing;
        fs::rename(saved, missing);
    }
    // The package that failed to be replaced stays as it was.
    const Bytes before = readBytes(packagePath());
    // Not put back, as nothing after this needs the file.
    fs::remove(files.facez);
    EXPECT_FALSE(writeZipPackageFile(packagePath().c_str(), files, error));
    EXPECT_EQ(readBytes(packagePath()), before);
}

TEST_F(FacePackageWriter, OutputDataTypeChoosesTheForm)
{
    Synthesis synthesis(packagePath(), 128, 128);
    synthesis.arguments.ouputDataType = 2; // anything but 1 writes one file
    std::string error;
    ASSERT_EQ(synthesis.run(error), kSynthDone) << error;
    const Bytes oneFile = readBytes(packagePath());
    // At side 128 this is 13332 + 3 * 65554 + 2 * 16402 = 242798 bytes.
    EXPECT_EQ(oneFile.size(), 4 + 13328 + 3 * (18 + 128 * 128 * 4) + 2 * (18 + 128 * 128));

    synthesis.arguments.ouputDataType = kPackageZip;
    ASSERT_EQ(synthesis.run(error), kSynthDone) << error;
    unzFile archive = unzOpen(packagePath().c_str());
    ASSERT_NE(archive, nullptr);
    std::vector<std::string> names;
    for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
        // Ample for the expected names, the longest of which has 16 characters; minizip adds the
        // terminator only when there is room.
        char name[64];
        unz_file_info info;
        unzGetCurrentFileInfo(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names.push_back(name);
    }
    // Comparing vectors checks the order of the entries as well as their names.
    EXPECT_EQ(names,
        (std::vector<std::string>{
            "faceRGB.jpg", "faceA.tga", "lip_eyelashA.tga", "face.zub", "facez.tga", "torso_factor.tga"}));
    ScratchDirectory unpacked;
    // The listing ran past the last entry, so the archive is put back to its first one before
    // extracting.
    ASSERT_EQ(unzGoToFirstFile(archive), UNZ_OK);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(extract_all_entries(archive, unpacked.path().c_str(), 1, 1, kPackagePassword), 0);
    ::testing::internal::GetCapturedStdout();
    unzClose(archive);
    EXPECT_EQ(readBytes(unpacked / "face.zub"), readBytes(faceZubPath));
    EXPECT_EQ(readBytes(unpacked / "facez.tga"), readBytes(facezPath));
    // faceA.tga is face.tga saved again by the runtime's writer (descriptor 8).
    const Bytes faceA = readBytes(unpacked / "faceA.tga"), face = readBytes(faceTgaPath1);
    ASSERT_EQ(faceA.size(), face.size());
    // Byte 17 is the TGA descriptor. The headers may differ, so only the pixels from byte 18 on
    // are compared.
    EXPECT_EQ(faceA[17], 8);
    EXPECT_TRUE(std::equal(faceA.begin() + 18, faceA.end(), face.begin() + 18));

    // The JPEG is upright: its top rows show the photo's blue band.
    const auto jpeg = os::Image::fromFile(unpacked / "faceRGB.jpg");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->pixelWidth(), 128);
    // The offset skips 64 four-byte pixels, reaching the middle of the 128-pixel top row.
    const auto* top = cairo_image_surface_get_data(jpeg->surface()) + 4 * 64; // BGRA, row 0, column 16
    EXPECT_GT(top[0], 150);                                                   // blue
    EXPECT_LT(top[2], 80);                                                    // red
    EXPECT_FALSE(fs::exists(packagePath() + kPartialPackageSuffix));
}

// The package loads through the face runtime.
class FacePackageLoad : public os::test::GLViewTest {
protected:
    void SetUp() override
    {
        GLViewTest::SetUp();
        // A fatal failure in the base class returns only from its own SetUp, so it has to be
        // tested before going on without a GL context.
        if (HasFatalFailure())
            return;
        setUpSynthesisData(m_work.path());
        ASSERT_EQ(runtime::zuInit(&m_context, nullptr), 1);
    }
    void TearDown() override
    {
        // Runs before the base TearDown, while the GL context that holds the textures still
        // exists.
        runtime::zuReleaseFacePackage(m_face, m_holders, m_images);
        // A global pointer, cleared so that it cannot refer to m_context once the fixture is gone.
        runtime::runtimeRenderContext = nullptr;
        GLViewTest::TearDown();
    }

    ScratchDirectory m_work;
    runtime::RenderContext m_context{};
    runtime::TextureId* m_holders[runtime::kFaceTextureSlots] = {};
    uint8_t* m_images[runtime::kGrayImageSlots] = {};
    runtime::FaceModel* m_face = nullptr;
};

TEST_F(FacePackageLoad, WrittenPackageLoadsThroughTheRuntime)
{
    const std::string path = m_work / "face.data";
    Synthesis synthesis(path, 512, 512);
    std::string error;
    ASSERT_EQ(synthesis.run(error), kSynthDone) << error;
    const Bytes package = readBytes(path);
    const auto table = runtime::test::sampleExpressionTable(16);
    ::testing::internal::CaptureStdout();
    // Kept in the fixture's members, so TearDown releases the face even when a later assertion
    // fails.
    m_face = runtime::zuLoadFacePackage(
        m_work.path().c_str(), package.data(), package.size(), m_holders, m_images, table.get(), &m_context);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(m_face, nullptr) << log << " error " << runtime::runtimeErrorCode;
    EXPECT_EQ(m_face->modelFlags, 1);
    EXPECT_EQ(m_face->imageWidth, 512);
    EXPECT_EQ(m_face->chara.segment[3].num, 5);
    // The right eye is the one at the larger x, as in an unmirrored photo of a person facing the
    // camera.
    EXPECT_GT(m_face->chara.rEyeCentre.x, m_face->chara.lEyeCentre.x);
    EXPECT_NE(m_holders[0], nullptr);
    EXPECT_NE(m_images[1], nullptr);
}

} // namespace
} // namespace engine
