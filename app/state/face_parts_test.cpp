/*
 * Runs the part loading against a sample face and item folders written into a temporary scene,
 * then reads the results back from the face's layers and the global texture tables. The fixture
 * prepares one folder for each kind of content, and the tests go through load, which supplies
 * fixtureFolder as the lookup. setAlphas gathers a set's five alphas into one vector so that a
 * whole set is compared at once. Each test ends with releaseFaceParts, since the texture tables
 * outlive the fixture.
 */
#include "app/state/face_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/lib/face_items.h"
#include "runtime/lib/glasses.h"
#include "runtime/platform/item_textures.h"
#include "tests/support/faces/face_player_setup.h"
#include "tests/support/faces/item_pictures.h"

namespace app {
namespace {

using runtime::currentFace;
using runtime::itemTextureNames;
using runtime::itemTextureTables;
using runtime::kNoTexture;
using runtime::test::ItemFolderKind;

// Items of the fixture bundle: special items 0 beard, 1 hair, 2 with both
// texts, 3 with no text; one skin, one pair of eyes, one set of teeth.
const char* const kWords[] = {"sp", "expression", "eyebase", "teeth", "skin"};

// Pads the index to five digits: kind ITEM_EYES with index 40 gives "hgitem_dll/eyebase00040". The
// upper limit on kind is the last index of kWords, and a name is returned whether or not the
// folder exists.
std::optional<std::string> fixtureFolder(int32_t kind, int32_t index)
{
    if (index < 0 || kind < 0 || kind > 4)
        return std::nullopt;
    char folder[64];
    std::snprintf(folder, sizeof folder, "hgitem_dll/%s%05d", kWords[kind], index);
    return std::string(folder);
}

// The first four are the indexes SetUp writes special folders under; kNone is negative, so
// fixtureFolder returns nullopt for it.
enum : int32_t { kBeard = 0, kHair = 1, kBothTexts = 2, kNoText = 3, kNone = -1 };

class FacePartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scene must be open before the folders are written, as their paths start from
        // scene.bundle.
        ASSERT_TRUE(scene.open());
        const auto write = [&](int32_t kind, int32_t index, ItemFolderKind folderKind) {
            return runtime::test::writeItemFolder(scene.bundle / *fixtureFolder(kind, index), folderKind);
        };
        ASSERT_TRUE(write(ITEM_SPECIAL, kBeard, ItemFolderKind::Beard));
        ASSERT_TRUE(write(ITEM_SPECIAL, kHair, ItemFolderKind::Hair));
        ASSERT_TRUE(write(ITEM_SPECIAL, kBothTexts, ItemFolderKind::BothTexts));
        ASSERT_TRUE(write(ITEM_SPECIAL, kNoText, ItemFolderKind::NoText));
        ASSERT_TRUE(write(ITEM_SKIN, 0, ItemFolderKind::Skin));
        ASSERT_TRUE(write(ITEM_EYES, 0, ItemFolderKind::Eyes));
        ASSERT_TRUE(write(ITEM_TEETH, 0, ItemFolderKind::Teeth));
        // A face has to exist before any load, because loadFaceParts skips the layers while
        // currentFace is null.
        ASSERT_EQ(scene.createSampleFace(), runtime::FACE_PLAYER_OK);
        runtime::resetFaceItems();
    }

    // Runs before the scene member is destroyed, so the face is still there for the layers to be
    // detached from.
    void TearDown() override { releaseFaceParts(); }

    void load(int32_t set, int32_t special, int32_t eyes, int32_t teeth, int32_t skin, bool visible = true)
    {
        loadFaceParts(set, special, 0, eyes, teeth, skin, visible, fixtureFolder);
    }

    // The alphas of the five parts of a set: special, skin, eyes, lower and
    // upper teeth (-1 where the part is missing).
    std::vector<float> setAlphas(int32_t s) const
    {
        // The special part may be in either layer array of the slot, so both are looked at; a test
        // that expects one kind checks the arrays itself.
        const int32_t special = 2 * s + 1;
        float specialAlpha = -1;
        if (currentFace->layers.beard[special])
            specialAlpha = currentFace->layers.beard[special]->alpha;
        if (currentFace->layers.hair[special])
            specialAlpha = currentFace->layers.hair[special]->alpha;
        const runtime::BeardLayer* skin = currentFace->layers.beard[2 * s];
        return {specialAlpha, skin ? skin->alpha : -1, itemTextureTables.eye.alpha[s],
            itemTextureTables.lowerTeeth.alpha[s], itemTextureTables.upperTeeth.alpha[s]};
    }

    runtime::test::PlayerScene scene;
};

TEST_F(FacePartsTest, TheSpecialItemsTextDecidesItsLayer)
{
    struct Case {
        int32_t special;
        bool beard;
        bool hair;
    };
    const Case cases[] = {
        {kBeard, true, false},
        {kHair, false, true},
        {kBothTexts, true, false},
        {kNoText, false, false},
        {kNone, false, false},
    };
    for (int32_t set : {0, 1}) {
        const int32_t slot = 2 * set + 1;
        for (const Case& c : cases) {
            // Start from a hair item in the slot: every load replaces it.
            load(set, kHair, kNone, kNone, kNone);
            // Coming after a hair item, the rows with no text and no item also show that the old
            // layer is taken away and not just left unreplaced.
            load(set, c.special, kNone, kNone, kNone);
            EXPECT_EQ(currentFace->layers.beard[slot] != nullptr, c.beard) << "set " << set << " special " << c.special;
            EXPECT_EQ(currentFace->layers.hair[slot] != nullptr, c.hair) << "set " << set << " special " << c.special;
            // The flag is compared only when a layer was attached, since a load that attaches
            // nothing leaves its earlier value.
            if (c.beard || c.hair) {
                EXPECT_EQ(specialSlotIsHair[slot], c.hair ? 1 : 0);
            }
        }
    }
}

TEST_F(FacePartsTest, ASetLoadedInvisibleAttachesEverythingAtAlphaZero)
{
    load(0, kBeard, 0, 0, 0, false);
    EXPECT_EQ(setAlphas(0), (std::vector<float>{0, 0, 0, 0, 0}));
    // An eye alpha of 0 is also what a set without eyes gets, so the texture names are checked to
    // show that the parts were really loaded.
    EXPECT_NE(itemTextureNames.eye[0], kNoTexture);
    EXPECT_NE(itemTextureNames.lowerTeeth[0], kNoTexture);
    EXPECT_NE(itemTextureNames.upperTeeth[0], kNoTexture);
    // Slot 0 holds the skin and slot 1 the beard; only the skin is depth-tested.
    EXPECT_EQ(currentFace->layers.beard[0]->depthTest, 1);
    EXPECT_EQ(currentFace->layers.beard[1]->depthTest, 0);

    load(1, kHair, 0, 0, 0, true);
    EXPECT_EQ(setAlphas(1), (std::vector<float>{1, 1, 1, 1, 1}));
}

TEST_F(FacePartsTest, NoEyesOrTeethDeleteTheSetsTextures)
{
    load(1, kNone, 0, 0, kNone);
    // Makes sure there is a texture to delete, or the checks after the second load would prove
    // nothing.
    ASSERT_NE(itemTextureNames.eye[1], kNoTexture);
    load(1, kNone, kNone, kNone, kNone);
    EXPECT_EQ(itemTextureNames.eye[1], kNoTexture);
    EXPECT_EQ(itemTextureNames.lowerTeeth[1], kNoTexture);
    EXPECT_EQ(itemTextureNames.upperTeeth[1], kNoTexture);
    EXPECT_EQ(currentFace->layers.beard[2], nullptr);
    // An item folder that is not there counts as none.
    load(1, 40, 40, 40, 40);
    EXPECT_EQ(itemTextureNames.eye[1], kNoTexture);
    EXPECT_EQ(currentFace->layers.beard[3], nullptr);
    EXPECT_EQ(currentFace->layers.hair[3], nullptr);
}

TEST_F(FacePartsTest, TheCrossFadeShowsOneSetAtEachEnd)
{
    load(0, kBeard, 0, 0, 0);
    load(1, kHair, 0, 0, 0);
    struct Case {
        float t;
        float given;
        float other;
    };
    // These values and 1 - t are exact in binary floating point, so the vectors can be compared
    // with plain equality.
    const Case cases[] = {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {0.25f, 0.75f, 0.25f}};
    // Passing each set in turn shows that the fade is relative to the set given and not fixed to
    // run from 0 to 1.
    for (int32_t set : {0, 1}) {
        for (const Case& c : cases) {
            setFacePartsChangingAlpha(set, c.t);
            EXPECT_EQ(setAlphas(set), std::vector<float>(5, c.given)) << "set " << set << " t " << c.t;
            EXPECT_EQ(setAlphas(set ^ 1), std::vector<float>(5, c.other)) << "set " << set << " t " << c.t;
        }
    }
    setFacePartsAlpha(3, 0.5f); // set 3 & 1 = 1
    EXPECT_EQ(setAlphas(1), std::vector<float>(5, 0.5f));
}

TEST_F(FacePartsTest, TheDirectorHidesTheLoadedPartsWhileIdle)
{
    load(0, kBeard, 0, 0, 0);
    // The load left the set at alpha 1, so zeros after these updates show that the alphas were
    // changed once loading was over.
    runtime::updateFaceAnimation(0.02f, 0.02f, &runtime::faceTouchState, nullptr);
    runtime::updateFaceAnimation(0.04f, 0.02f, &runtime::faceTouchState, nullptr);
    EXPECT_EQ(setAlphas(0), std::vector<float>(5, 0.0f));
}

TEST_F(FacePartsTest, ReleasingEmptiesBothSets)
{
    // One set has a beard and the other a hair item, so both kinds of detach have a layer to
    // remove.
    load(0, kBeard, 0, 0, 0);
    load(1, kHair, 0, 0, 0);
    releaseFaceParts();
    for (int32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(currentFace->layers.beard[slot], nullptr);
        EXPECT_EQ(currentFace->layers.hair[slot], nullptr);
    }
    for (int32_t s = 0; s < 2; ++s) {
        EXPECT_EQ(itemTextureNames.eye[s], kNoTexture);
        EXPECT_EQ(itemTextureNames.lowerTeeth[s], kNoTexture);
        EXPECT_EQ(itemTextureNames.upperTeeth[s], kNoTexture);
    }
}

} // namespace
} // namespace app
