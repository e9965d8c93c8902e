// Validates the bundle's sample face (VESPERINE_BUNDLE): the archive unpacks
// as the application unpacks it, its package loads and draws with the
// bundle's expression table and textures, and the thumbnail is the size the
// gallery cuts its picture from.

#include "engine/synthesis/zip_extract.h"
#include "os/graphics/Image.h"
#include "runtime/lib/horror_faceanim.h"
#include "runtime/lib/rendeng.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/face_package.h"
#include "tests/support/faces/face_drawing.h"
#include "tests/support/faces/zip_archives.h"
#include "tests/support/test_data.h"
#include "tools/mksample/sample_face.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace mksample {
namespace {

namespace fs = std::filesystem;
using engine::testing::Bytes;
using engine::testing::readBytes;
using test_support::ScratchDirectory;

// The package as the application gets it: the archive unpacked, its entry.
Bytes unpackedPackage(const ScratchDirectory& dir)
{
    unzFile archive = unzOpen((fs::path(test_support::bundleDirectory()) / "def_face.data.zip").c_str());
    EXPECT_NE(archive, nullptr);
    if (!archive)
        return {};
    EXPECT_EQ(engine::extract_all_entries(archive, dir.path().c_str(), 1, 1, nullptr), 0);
    unzClose(archive);
    EXPECT_TRUE(fs::exists(dir / "def_face.data"));
    return readBytes(dir / "def_face.data");
}

TEST(SampleFace, UnpacksToAPackageThatLoadsAndDraws)
{
    ScratchDirectory dir;
    const Bytes package = unpackedPackage(dir);
    ASSERT_GT(package.size(), 4u);

    runtime::test::OffscreenView view;
    ASSERT_TRUE(view.open(kThumbWidth, kThumbHeight));
    runtime::RenderContext context{};
    ASSERT_TRUE(runtime::zuInit(&context, nullptr));
    const std::string table = (fs::path(test_support::bundleDirectory()) / "faceanim_horror.txt").string();
    std::snprintf(runtime::horrorFaceanimPath, sizeof runtime::horrorFaceanimPath, "%s", table.c_str());
    ASSERT_EQ(runtime::readHorrorFaceanim(), 1);
    runtime::TextureId* holders[runtime::kFaceTextureSlots] = {};
    uint8_t* images[runtime::kGrayImageSlots] = {};
    runtime::FaceModel* face = runtime::zuLoadFacePackage(fs::path(test_support::bundleDirectory()).c_str(),
        package.data(), package.size(), holders, images, &runtime::horrorExpressionTable, &context);
    ASSERT_NE(face, nullptr) << "error " << runtime::runtimeErrorCode;
    // Every texture file beside the program was found.
    for (int slot : {2, 3, 4, 13, 14, 15, 16})
        EXPECT_NE(face->textures[slot], nullptr) << slot;

    // At rest and screaming (horror expression 16 at full weight): the face
    // is drawn, and the scream changes it.
    std::vector<float> weights(face->expressions.count, 0.0f);
    const auto frame = [&] {
        runtime::zuSetExpressionWeights(face, weights.data());
        view.clear();
        EXPECT_TRUE(runtime::zuDraw(face, (kThumbWidth - kThumbHeight) / 2, 0, kThumbHeight, kThumbHeight));
        const os::GLSurface* surface = view.present();
        return surface ? surface->pixels : std::vector<uint8_t>();
    };
    const std::vector<uint8_t> rest = frame();
    weights[16] = 1;
    const std::vector<uint8_t> scream = frame();
    ASSERT_EQ(rest.size(), size_t(kThumbWidth) * kThumbHeight * 4);
    size_t lit = 0, changed = 0;
    for (size_t i = 0; i < rest.size(); i += 4) {
        lit += rest[i] + rest[i + 1] + rest[i + 2] > 60;
        changed += std::abs(int(rest[i]) - int(scream[i])) > 24;
    }
    EXPECT_GT(lit, rest.size() / 4 * 7 / 10); // the photo: only its black clothes are dark
    EXPECT_GT(changed, 500u);
    runtime::zuReleaseFacePackage(face, holders, images);
}

TEST(SampleFace, ThumbnailIsTheDisplaysFirstFrame)
{
    const auto image = os::Image::fromFile((fs::path(test_support::bundleDirectory()) / "def_thumb.jpg").string());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), kThumbWidth);
    EXPECT_EQ(image->pixelHeight(), kThumbHeight);
}

} // namespace
} // namespace mksample
