/*
 * Tests the draws behind the shuffle buttons in two layers. The bare draw functions run first,
 * reseeded for each draw, so the set of results seen can be compared with the exact set allowed.
 * The screen tests then set item prices and the stored selection before a face is opened, tap the
 * shuffle button, and compare the new selection with the prices, the stored record, the coins and
 * the director's state.
 */
#include "display/picker_test_fixture.h"
#include "display/shuffle_draws.h"

#include "engine/detect/random.h"
#include "runtime/platform/animation_director.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace display_test {
namespace {

using runtime::animationDirector;

TEST(ShuffleDraws, EveryDrawEndsWithAnotherCandidateOrKeepsAGroupWithoutOne)
{
    // The draw is wrapped with its arguments bound, so functions of different signatures share one
    // loop. The last bound argument is the current item, with -1 for none.
    struct Case {
        const char* name;
        std::function<int32_t()> draw;
        std::set<int32_t> results; // over many seeds: exactly these
    };
    const std::vector<int> none;
    const std::vector<int> five{5};
    const std::vector<int> four{4};
    const std::vector<int> oneTwoThree{1, 2, 3};
    const std::vector<int> zero{0};
    const std::vector<int> one{1};
    // In the special draws the third argument shifts the second list behind the first: item 1 of
    // the second list comes out as 6 + 1 = 7. Starting from -1, the draw may give -1 again, while
    // starting from 0 it may not give 0.
    const Case cases[] = {
        // Main shuffle, free items only.
        {"other free items", [&] { return display::drawFreeItem(oneTwoThree, 2); }, {1, 3}},
        {"one free item, not the current", [&] { return display::drawFreeItem(five, 2); }, {5}},
        {"one free item, the current", [&] { return display::drawFreeItem(five, 5); }, {5}},
        {"no free item", [&] { return display::drawFreeItem(none, 3); }, {3}},
        {"skin: none or the free one", [&] { return display::drawFreeSkin(four, 4); }, {-1}},
        {"skin: from none", [&] { return display::drawFreeSkin(four, -1); }, {4}},
        {"skin: nothing free, none", [&] { return display::drawFreeSkin(none, -1); }, {-1}},
        {"special: none repeats", [&] { return display::drawFreeSpecial(zero, one, 6, -1); }, {-1, 0, 7}},
        {"special: never the current", [&] { return display::drawFreeSpecial(zero, none, 6, 0); }, {-1}},
        {"special: nothing free", [&] { return display::drawFreeSpecial(none, none, 6, 3); }, {-1}},
        // Picker shuffle, every item of a wheel.
        {"wheel of three", [] { return display::drawWheelItem(3, false, 1); }, {0, 2}},
        {"wheel of one", [] { return display::drawWheelItem(1, false, 0); }, {0}},
        {"empty wheel", [] { return display::drawWheelItem(0, false, 0); }, {0}},
        {"none and one item", [] { return display::drawWheelItem(1, true, 0); }, {-1}},
        {"only none", [] { return display::drawWheelItem(0, true, -1); }, {-1}},
        {"none and two items", [] { return display::drawWheelItem(2, true, -1); }, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int32_t> seen;
        // Reseeding before each draw makes the results the same on each run. The current item
        // stays the one bound in the case, so the draws don't build on one another.
        for (uint32_t seed = 1; seed <= 300; ++seed) {
            engine::animationSeed(seed);
            seen.insert(c.draw());
        }
        // Comparing whole sets fails both on a result that must not occur and on an allowed one
        // that never turned up.
        EXPECT_EQ(seen, c.results);
    }
}

TEST(ShuffleDraws, AnIndexCoversZeroToNMinusOne)
{
    // With n = 1 both ends are 0. For 1049, an even draw would hit each end about 19 times in
    // 20000, so a missing end points to the range and not to chance.
    for (const int32_t n : {1, 2, 7, 1049}) {
        engine::animationSeed(7);
        // Both start outside the valid range, so the first valid draw replaces them.
        int32_t lowest = n, highest = -1;
        for (int i = 0; i < 20000; ++i) {
            const int32_t t = display::drawIndex(n);
            lowest = std::min(lowest, t);
            highest = std::max(highest, t);
        }
        EXPECT_EQ(lowest, 0) << n;
        EXPECT_EQ(highest, n - 1) << n;
    }
}

using MainShuffle = DisplayItemsTest;

bool isFree(int kind, int index)
{
    // A negative index means no item and has no price, so it is sorted out before the catalog is
    // asked.
    return index < 0 || app::ItemCatalog::getFacePartsItemPrice(kind, index) == 0;
}

// Runs the director until the face rests, idle or changed, with the
// shuffle button enabled.
void waitForShuffleButton(os::Driver& driver, ZuTDisplayViewController& screen)
{
    // The button alone is not enough: the test derives the expected next state from idle or
    // changed, so the director must be in one of them.
    const auto resting = [&] {
        return screen.stage().bars().resultShuffleButton->isEnabled() &&
            (animationDirector.state == runtime::ANIMATION_IDLE ||
                animationDirector.state == runtime::ANIMATION_CHANGED);
    };
    // Gives up after 100 steps of 0.1, ten seconds, so a face that never rests fails instead of
    // hanging.
    for (int i = 0; i < 100 && !resting(); ++i)
        driver.advance(0.1);
    ASSERT_TRUE(resting());
}

TEST_F(MainShuffle, ChangesEveryGroupToOwnedItemsOnlyAndMakesTheFaceChange)
{
    // An owned priced item is as good as a free one.
    app::ItemCatalog::updateFacePartsItem(kItemKindEyes, 4, 0);
    // Stored before the face opens, because opening is what brings the selection in. Each group
    // then starts at item 1.
    app::ItemCatalog::updateItemsForFaceNamePath((documents() / "face_one").string(), {1, 1, 1, 1, 1});
    openFace("face_one");
    ASSERT_EQ(currentPartsSelection, (FacePartsSelection{1, 1, 1, 1, 1}));
    ASSERT_TRUE(screen->stage().bars().resultShuffleButton->isEnabled());
    std::set<int> eyesSeen;

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        waitForShuffleButton(driver, *screen);
        const FacePartsSelection before = currentPartsSelection;
        // Read before the tap, since the tap moves the director on and the expected state depends
        // on where it started.
        const int32_t stateBefore = animationDirector.state;
        driver.tap(kShuffleButton);
        const FacePartsSelection after = currentPartsSelection;
        for (int kind = 0; kind < kPickerWheels; ++kind) {
            // The special group may go from none to none, as in the draw test above; from an item
            // it has to change like the other groups.
            if (!(kind == kItemKindSpecial && before[size_t(kind)] < 0)) {
                EXPECT_NE(after[size_t(kind)], before[size_t(kind)]) << kind;
            }
            EXPECT_TRUE(isFree(kind, after[size_t(kind)])) << kind;
        }
        eyesSeen.insert(after[kItemKindEyes]);
        EXPECT_EQ(storedSelection(documents() / "face_one"), after);
        EXPECT_EQ(coinBalance, 500);
        EXPECT_EQ(screen->stage().coins().coinView().amountLabel()->text(), "500");

        // Idle, the face changes into the new items; changed, it switches.
        driver.advance(0.1);
        const int32_t expected =
            stateBefore == runtime::ANIMATION_IDLE ? runtime::ANIMATION_CHANGING_IN : runtime::ANIMATION_SWITCHING;
        EXPECT_EQ(animationDirector.state, expected);
    }
    // The price check alone would also pass if item 4 were never offered, so it has to turn up
    // within the three rounds.
    EXPECT_TRUE(eyesSeen.contains(4));
}

TEST_F(MainShuffle, AGroupWithoutAnotherOwnedItemKeepsItsItem)
{
    // Teeth: only the face's own is free; expressions: none at all.
    for (int index = 1; index < faceItemCounts.teeth; ++index)
        app::ItemCatalog::updateFacePartsItem(kItemKindTeeth, index, 100);
    // Starts at 0, unlike the teeth loop, so the face's own expression 2 is priced too and the
    // free list ends up empty.
    for (int index = 0; index < faceItemCounts.expression; ++index)
        app::ItemCatalog::updateFacePartsItem(kItemKindExpression, index, 100);
    app::ItemCatalog::updateItemsForFaceNamePath((documents() / "face_one").string(), {0, 2, 0, 0, 0});
    openFace("face_one");
    ASSERT_TRUE(freeItemIndices[kFreeItemsExpression].empty());

    driver.tap(kShuffleButton);
    // With nothing free the current item stays, even though it is priced itself.
    EXPECT_EQ(currentPartsSelection[kItemKindExpression], 2);
    EXPECT_EQ(currentPartsSelection[kItemKindTeeth], 0);
    EXPECT_NE(currentPartsSelection[kItemKindEyes], 0);
    EXPECT_NE(currentPartsSelection[kItemKindSkin], 0);
    EXPECT_EQ(storedSelection(documents() / "face_one"), currentPartsSelection);
}

} // namespace
} // namespace display_test
