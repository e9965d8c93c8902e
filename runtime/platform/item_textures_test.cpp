/*
 * Checks the item slots and layer slots against a sample face, mostly by comparing recorded GL
 * calls with the names the slots hold. The fixture makes its face the currentFace, offers small
 * beard and hair items to attach, and filters the call log down to texture uploads and deletions,
 * in order. The tests cover replacement, bulk deletion, both resets, failed attachments and what a
 * drawn frame contains. The last one compares a whole rendered face with a stored picture.
 */
#include "runtime/platform/item_textures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "os/graphics/png_test_util.h"
#include "runtime/lib/face_draw_test_fixture.h"
#include "runtime/lib/glasses.h"
#include "runtime/platform/face_player.h"
#include "runtime/platform/item_file_test_util.h"
#include "runtime/platform/item_files.h"
#include "tests/support/faces/item_pictures.h"

namespace runtime {
namespace {

using test::Bytes;

using test::generatedBeardPicture;
using test::generatedHairPlanes;
using test::kBeardText;
using test::kHairText;

// Fixture that lends the sample face to the glue as currentFace and empties the global slots
// afterwards. The names, tables and holders are globals that outlive a test, so anything left in
// them would leak into the next one.
class ItemTextureTest : public test::SampleFaceTest {
protected:
    void SetUp() override
    {
        test::SampleFaceTest::SetUp();
        currentFace = face;
    }

    void TearDown() override
    {
        // The detach calls assert currentFace, so the layers have to go while it is still set and
        // before the base class tears down.
        if (currentFace) {
            for (int32_t i = 0; i < kBeardSlots; ++i) {
                detachBeardItem(i);
                detachHairItem(i);
            }
        }
        currentFace = nullptr;
        setGLCallLog(nullptr);
        deleteEyeItemTextures();
        // Goes slot by slot because the bulk teeth deletions stop after slot 1, while some tests
        // also fill slots 2 and 3.
        for (int32_t i = 0; i < kItemSlots; ++i) {
            deleteLowerTeethTexture(i);
            deleteUpperTeethTexture(i);
        }
        test::SampleFaceTest::TearDown();
    }

    // The GL texture calls of the log: (call, name).
    std::vector<std::pair<GLCall, int32_t>> textureCalls() const
    {
        // The order of the log is kept, which lets a test prove that an old texture was deleted
        // before its replacement was uploaded.
        std::vector<std::pair<GLCall, int32_t>> calls;
        for (const GLCallRecord& entry : log.calls) {
            if (entry.call == GLCall::uploadTexture || entry.call == GLCall::deleteTexture)
                calls.emplace_back(entry.call, entry.texture);
        }
        return calls;
    }

    void attachBeard(int32_t slot, const char* text = kBeardText)
    {
        // 16 x 16 RGBA pixels take 1024 bytes; the depth map is 2 x 2 with one byte per cell,
        // hence 4 bytes.
        const Bytes pixels(16 * 16 * 4, 200);
        const Bytes depth(4, 128);
        attachBeardItem(slot, 16, 16, 0, pixels.data(), depth.data(), 2, 2, text, 0);
    }

    void attachHair(int32_t slot, const char* text = kHairText)
    {
        // Hair takes colour and alpha as separate planes: for a side of 8 that is 192 bytes of RGB
        // and 64 of alpha. The follow map size is 0, matching the null pointer passed for it.
        const Bytes rgb(8 * 8 * 3, 90);
        const Bytes alpha(8 * 8, 255);
        const Bytes depth(4, 128);
        attachHairItem(slot, 8, 2, 0, 0, rgb.data(), alpha.data(), depth.data(), nullptr, text);
    }
};

// One row per kind of item, so that a single test body can run the same steps on eye, lower teeth
// and upper teeth through function pointers.
struct ItemKindCase {
    const char* name;
    void (*set)(int32_t, int32_t, int32_t, const uint8_t*);
    void (*remove)(int32_t);
    TextureId* names;
    ItemTextureTable* table;
};

const ItemKindCase kItemKinds[] = {
    {"eye", setEyeItemTexture, deleteEyeItemTexture, itemTextureNames.eye, &itemTextureTables.eye},
    {"lower teeth", setLowerTeethTexture, deleteLowerTeethTexture, itemTextureNames.lowerTeeth,
        &itemTextureTables.lowerTeeth},
    {"upper teeth", setUpperTeethTexture, deleteUpperTeethTexture, itemTextureNames.upperTeeth,
        &itemTextureTables.upperTeeth},
};

// A second set deletes the slot's first texture; the holder stays where it
// was; deleting leaves kNoTexture, and deleting again does nothing.
TEST_F(ItemTextureTest, SettingATextureTwiceDeletesTheFirst)
{
    // 2 x 2 RGBA pixels, 16 bytes.
    const Bytes pixels(2 * 2 * 4, 99);
    for (const ItemKindCase& kind : kItemKinds) {
        startLog();
        kind.set(1, 2, 2, pixels.data());
        const TextureId first = kind.names[1];
        EXPECT_NE(first, kNoTexture) << kind.name;
        EXPECT_EQ(kind.table->holders[1], &kind.names[1]) << kind.name;
        kind.set(1, 2, 2, pixels.data());
        const TextureId second = kind.names[1];
        EXPECT_EQ(kind.table->holders[1], &kind.names[1]) << kind.name;
        kind.remove(1);
        // The second removal finds kNoTexture and must add no call to the log; the exact list
        // below would show an extra one.
        kind.remove(1);
        EXPECT_EQ(kind.names[1], kNoTexture) << kind.name;
        EXPECT_EQ(kind.table->holders[1], &kind.names[1]) << kind.name;
        // Four calls in strict order: upload, delete, upload, delete. The two names are not
        // required to differ, since GL may hand out a deleted name again.
        EXPECT_THAT(textureCalls(),
            ::testing::ElementsAre(std::pair{GLCall::uploadTexture, first}, std::pair{GLCall::deleteTexture, first},
                std::pair{GLCall::uploadTexture, second}, std::pair{GLCall::deleteTexture, second}))
            << kind.name;
        // A slot that never had a texture: nothing to delete.
        startLog();
        kind.remove(2);
        EXPECT_TRUE(textureCalls().empty()) << kind.name;
    }
}

// Fills all four slots of each kind, then expects the eye slots all empty but only teeth slots 0
// and 1. The teeth textures left in slots 2 and 3 are deleted by TearDown.
TEST_F(ItemTextureTest, DeletingAllTouchesTheSlotsInUse)
{
    const Bytes pixels(4, 1);
    for (int32_t i = 0; i < kItemSlots; ++i) {
        setEyeItemTexture(i, 1, 1, pixels.data());
        setLowerTeethTexture(i, 1, 1, pixels.data());
        setUpperTeethTexture(i, 1, 1, pixels.data());
    }
    deleteEyeItemTextures();
    deleteLowerTeethTextures();
    deleteUpperTeethTextures();
    for (int32_t i = 0; i < kItemSlots; ++i) {
        EXPECT_EQ(itemTextureNames.eye[i], kNoTexture) << i;
        // The teeth of slots 2 and 3 are not the loader's and stay.
        EXPECT_EQ(itemTextureNames.lowerTeeth[i] == kNoTexture, i < 2) << i;
        EXPECT_EQ(itemTextureNames.upperTeeth[i] == kNoTexture, i < 2) << i;
    }
}

// Forgetting the eye names deletes nothing: they belong to a context that
// is gone when a new face is opened.
TEST_F(ItemTextureTest, ResettingEyeItemsForgetsWithoutDeleting)
{
    const Bytes pixels(4, 1);
    setEyeItemTexture(0, 1, 1, pixels.data());
    setEyeItemTexture(3, 1, 1, pixels.data());
    // The names are copied before the reset, because afterwards the glue no longer knows them and
    // the test has to delete the textures itself.
    const TextureId names[2] = {itemTextureNames.eye[0], itemTextureNames.eye[3]};
    // Set to 0 so that finding 1 later proves the reset wrote the alpha.
    setEyeItemAlpha(3, 0.0f);
    startLog();
    resetEyeItems();
    EXPECT_TRUE(textureCalls().empty());
    EXPECT_EQ(eyeItemSlotCount, kItemSlots);
    for (int32_t i = 0; i < kItemSlots; ++i) {
        EXPECT_EQ(itemTextureNames.eye[i], kNoTexture);
        EXPECT_EQ(itemTextureTables.eye.alpha[i], 1.0f);
    }
    // Only the name is forgotten; the holder still points at its entry.
    EXPECT_EQ(itemTextureTables.eye.holders[3], &itemTextureNames.eye[3]);
    setGLCallLog(nullptr);
    // The loop variable is a copy because deleteTextureIn writes through the pointer it gets, and
    // the array is const.
    for (TextureId name : names)
        deleteTextureIn(&name);
}

// The teeth drawing reads the glue's table: the item set in lower slot 0 is
// what the frame draws in the teeth mesh, with its alpha, over the mouth's
// hollow.
TEST_F(ItemTextureTest, TheFrameDrawsTheTeethItemsOfTheTable)
{
    const Bytes pixels(4 * 4 * 4, 250);
    setLowerTeethTexture(0, 4, 4, pixels.data());
    setLowerTeethAlpha(0, 0.5f);
    startLog();
    ASSERT_EQ(zuDraw(face, 0, 0, kViewSide, kViewSide), 1);
    const std::vector<GLCallRecord> draws = log.draws();
    // Stops the test here if there are fewer than two draws, since the checks below index the
    // first two.
    ASSERT_GE(draws.size(), 2u);
    // The order matters: the hollow is drawn first with the socket texture, then the teeth over
    // it.
    EXPECT_EQ(draws[0].mesh, face->mouthMesh);
    EXPECT_EQ(draws[0].texture, face->socketTexture);
    EXPECT_EQ(draws[1].mesh, face->teethMesh);
    EXPECT_EQ(draws[1].texture, itemTextureNames.lowerTeeth[0]);
    // 0.5 is exact in binary floating point, so a plain comparison of the alpha works.
    EXPECT_EQ(draws[1].color[3], 0.5f);
}

TEST_F(ItemTextureTest, AttachingALayerItemReplacesTheSlotsLayerAndTexture)
{
    startLog();
    attachBeard(1);
    BeardLayer* first = face->layers.beard[1];
    ASSERT_NE(first, nullptr);
    const TextureId firstName = beardTextureHolders[1];
    // The layer refers to the holder's address instead of keeping its own copy of the name, so the
    // holder array has to outlive the layer.
    EXPECT_EQ(first->texture, &beardTextureHolders[1]);
    attachBeard(1);
    ASSERT_NE(face->layers.beard[1], nullptr);
    const TextureId secondName = beardTextureHolders[1];
    setBeardItemAlpha(1, 0.3f);
    EXPECT_EQ(face->layers.beard[1]->alpha, 0.3f);
    detachBeardItem(1);
    EXPECT_EQ(face->layers.beard[1], nullptr);
    EXPECT_EQ(beardTextureHolders[1], kNoTexture);
    // The first texture is deleted before the second is uploaded, which shows that the old layer
    // is detached before the new one is created.
    EXPECT_THAT(textureCalls(),
        ::testing::ElementsAre(std::pair{GLCall::uploadTexture, firstName}, std::pair{GLCall::deleteTexture, firstName},
            std::pair{GLCall::uploadTexture, secondName}, std::pair{GLCall::deleteTexture, secondName}));

    startLog();
    attachHair(3);
    HairLayer* hair = face->layers.hair[3];
    ASSERT_NE(hair, nullptr);
    EXPECT_EQ(hair->texture, &hairTextureHolders[3]);
    setHairItemAlpha(3, 0.6f);
    EXPECT_EQ(hair->alpha, 0.6f);
    const TextureId hairName = hairTextureHolders[3];
    detachHairItem(3);
    // Detaching an empty slot must do nothing, so the list below still holds a single deletion.
    detachHairItem(3);
    EXPECT_EQ(face->layers.hair[3], nullptr);
    EXPECT_THAT(textureCalls(),
        ::testing::ElementsAre(std::pair{GLCall::uploadTexture, hairName}, std::pair{GLCall::deleteTexture, hairName}));
    // Alphas of empty slots go nowhere.
    setBeardItemAlpha(1, 0.1f);
    // Both slots were emptied above, so these calls pass when they return without following a null
    // layer.
    setHairItemAlpha(3, 0.1f);
}

// A layer that cannot be made, or that the face cannot take, leaves its
// slot empty and no texture behind.
TEST_F(ItemTextureTest, ALayerItemThatCannotBeAttachedLeavesTheSlotEmpty)
{
    // The first line says 40, but only one pair of numbers follows.
    const char* tooMany = "40\n0.5 0.5\n";
    // Here the count of 6 matches the six pairs, but four of them share the second value 0.4.
    const char* flatHair = "6\n0.5 0.98\n0.92 0.4\n0.88 0.4\n0.5 0.02\n0.12 0.4\n0.08 0.4\n";
    attachBeard(0);
    // Slot 0 already holds a good beard, so the null check below also shows that a failed
    // replacement does not bring the old layer back.
    attachBeard(0, tooMany);
    EXPECT_EQ(face->layers.beard[0], nullptr);
    attachHair(0, tooMany);
    attachHair(1, flatHair);
    EXPECT_EQ(face->layers.hair[0], nullptr);
    EXPECT_EQ(face->layers.hair[1], nullptr);
    // A face whose jaw line cannot carry a beard.
    face->chara.segment[CHARA_FACE_OUTLINE].num = 5;
    // The log starts after the earlier failures, so it records this attempt alone.
    startLog();
    attachBeard(2);
    EXPECT_EQ(face->layers.beard[2], nullptr);
    const auto calls = textureCalls();
    // One upload and one deletion mean that the layer was created with its texture and then
    // refused by the face. The size is asserted before the entries are indexed.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, GLCall::uploadTexture);
    EXPECT_EQ(calls[1], (std::pair{GLCall::deleteTexture, calls[0].second}));
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(beardTextureHolders[i], kNoTexture) << i;
        EXPECT_EQ(hairTextureHolders[i], kNoTexture) << i;
    }
}

TEST_F(ItemTextureTest, ResettingTheFaceItemsHidesAndDeletesThemAll)
{
    const Bytes pixels(4, 1);
    for (int32_t i = 0; i < kItemSlots; ++i) {
        setEyeItemTexture(i, 1, 1, pixels.data());
        setEyeItemAlpha(i, 1.0f);
        setUpperTeethTexture(i, 1, 1, pixels.data());
        setUpperTeethAlpha(i, 1.0f);
    }
    // Any value other than kItemSlots would do; it makes the check after the reset meaningful.
    eyeItemSlotCount = 1;
    // Slots 0 and 3 are the two ends of the range the reset detaches, and 4 is the first slot past
    // it.
    for (int32_t slot : {0, 3, 4}) {
        attachBeard(slot);
        attachHair(slot);
    }
    resetFaceItems();
    EXPECT_EQ(eyeItemSlotCount, kItemSlots);
    for (int32_t i = 0; i < kItemSlots; ++i) {
        EXPECT_EQ(itemTextureTables.eye.alpha[i], 0.0f);
        EXPECT_EQ(itemTextureTables.upperTeeth.alpha[i], 0.0f);
        EXPECT_EQ(itemTextureNames.eye[i], kNoTexture);
        EXPECT_EQ(itemTextureNames.upperTeeth[i], kNoTexture);
    }
    for (int32_t slot : {0, 3}) {
        EXPECT_EQ(face->layers.beard[slot], nullptr);
        EXPECT_EQ(face->layers.hair[slot], nullptr);
        EXPECT_EQ(beardTextureHolders[slot], kNoTexture);
    }
    // Slots beyond those of the parts sets are not the loader's.
    EXPECT_NE(face->layers.beard[4], nullptr);
    // These layers are still attached when the test ends, and TearDown detaches them.
    EXPECT_NE(face->layers.hair[4], nullptr);
}

// The sample face with a generated beard item (read from a scrambled PNG
// item file) and a generated hair item, the head turned a little.
TEST_F(ItemTextureTest, FaceWithBeardAndHairItemsMatchesItsGolden)
{
    constexpr int kBeardSide = 128;
    const Bytes png = os::test::writePng(
        {"beard", PNG_COLOR_TYPE_RGBA, 8}, generatedBeardPicture(kBeardSide), kBeardSide, kBeardSide);
    const std::string beardFile = directory + "/beard.dll";
    // The picture goes through a written item file and loadItemPngAsRgba, so the golden also
    // depends on the file reading and PNG decoding, not just on the drawing.
    ASSERT_TRUE(test::writeItemFile(beardFile, png));
    int32_t width = 0, height = 0;
    uint8_t* beard = nullptr;
    ASSERT_EQ(loadItemPngAsRgba(beardFile.c_str(), &width, &height, &beard), 1);
    // A smooth bump: 150 far from the centre, rising to 150 + 80 = 230 at u = 0.5, v = 0.3. At u =
    // 0.8, v = 0.3 the exponent is -1, which gives about 150 + 80 * 0.368 = 179.
    const Bytes beardDepth = test::grayPixels(16, true, [](double u, double v) {
        return 150 + 80 * std::exp(-(std::pow((u - 0.5) / 0.3, 2) + std::pow((v - 0.3) / 0.3, 2)));
    });
    const Bytes follow(8 * 8, 255);
    attachBeardItemWithMap(1, width, height, 0, beard, beardDepth.data(), 16, 16, follow.data(), 8, 8, kBeardText, 0);
    // Freed before the frame is drawn, so the layer must not need the caller's pixels once it is
    // attached.
    zuFree(beard);
    ASSERT_NE(face->layers.beard[1], nullptr);

    constexpr int kHairSide = 128;
    Bytes rgb, alpha;
    generatedHairPlanes(kHairSide, rgb, alpha);
    // A plain ramp along v, from 160 at v = 0 to 220 at v = 1.
    const Bytes hairDepth = test::grayPixels(16, true, [](double, double v) { return 160 + 60 * v; });
    attachHairItem(1, kHairSide, 16, 0, 0, rgb.data(), alpha.data(), hairDepth.data(), nullptr, kHairText);
    ASSERT_NE(face->layers.hair[1], nullptr);

    // Every eyelid gets the same fixed curve, with second values that each are 0.7 times the one
    // before: 1, 0.7, 0.49, 0.343. A change here or to the head rotation changes the picture and
    // calls for a new golden.
    for (EyelidCurve& curve : face->motion.eyelidCurves)
        curve = {{0, 0, 0, 0}, {1.0f, 0.7f, 0.49f, 0.343f}};
    face->motion.headRotation[1] = 12.0f;
    test::expectMatchesGolden(drawAndPresent(0, 0, kViewSide, kViewSide), "face_beard_hair");
}

} // namespace
} // namespace runtime
