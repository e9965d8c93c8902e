/*
 * Drives the face-part picker through taps, wheel turns and simulated time, then checks the views,
 * the wallet, the stored files and the log against each other. The tests open a face first and the
 * picker second, since the picker works on the face that is showing. Two global selections matter
 * throughout: pickerPartsSelection follows the wheels, while currentPartsSelection changes when a
 * confirm goes through. Animations move on through driver.advance, so a check placed before that
 * call sees the state in mid-change. Coin balance, item prices and installed siblings are also
 * global state, which some tests set up before acting.
 */
#include "display/picker_test_fixture.h"

#include "display/display_geometry.h"
#include "display/item_rows.h"

#include "os/core/log.h"
#include "os/data/atomic_file.h"
#include "os/ui/Label.h"
#include "runtime/platform/animation_director.h"

#include <gtest/gtest.h>

namespace display_test {
namespace {

using FacePartPicker = DisplayItemsTest;

// The small face's area on the screen while the picker is open.
std::shared_ptr<os::Image> smallFace(os::Driver& driver)
{
    // The crop uses the fixed small-face area, so it is meaningful while the picker is open, not
    // after the face has grown back.
    return driver.screenshot()->subImage(display::geometry::smallFaceFrame());
}

// Compares pixel by pixel with a tolerance, so slight rendering differences still count as the
// same picture. The bounds come from the first image alone; the second must be at least as large,
// which holds for two crops of the same frame.
bool samePicture(const os::Image& a, const os::Image& b)
{
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (!os::test::near(os::test::pixelAt(a, x, y), os::test::pixelAt(b, x, y), 6))
                return false;
    return true;
}

// The items the face-part loader put on the face last, from its log.
std::optional<FacePartsSelection> lastLoadedParts(const os::LogCapture& log)
{
    // Stays empty when no line matches, which lets a test tell "nothing was loaded" apart from a
    // load of default items.
    std::optional<FacePartsSelection> parts;
    // Later matches overwrite earlier ones, so the result is the last load. A line counts only
    // when all five numbers were read; a partly matching line leaves the result alone.
    for (const std::string& line : log.lines()) {
        FacePartsSelection p;
        if (std::sscanf(line.c_str(), "load faceparts %d %d %d %d %d", &p[0], &p[1], &p[2], &p[3], &p[4]) == 5)
            parts = p;
    }
    return parts;
}

// A missing tag and a view that is not a label both give an empty text, so a row without a badge
// can be compared with "" in the tables below.
std::string labelText(const std::shared_ptr<os::View>& row, int tag)
{
    auto* label = dynamic_cast<os::Label*>(row->viewWithTag(tag));
    return label ? label->text() : std::string();
}

// Checks the layout once the picker has opened, then the row counts and chosen rows, and last the
// look of single rows.
TEST_F(FacePartPicker, OpeningShrinksTheFaceAboveFiveWheelsOfPricedRows)
{
    openFace("face_one");
    openPicker();
    EXPECT_EQ(screen->stage().itemsState(), 1);
    EXPECT_EQ(screen->stage().glView()->frame(), display::geometry::smallFaceFrame());
    EXPECT_EQ(screen->picker().itemsPickerView()->frame(), display::geometry::pickerShownFrame());
    EXPECT_EQ(screen->picker().shuffleBase()->frame(), display::geometry::shuffleBaseShownFrame());
    // The main top bar is moved one screen width to the left, and the picker's own bar takes its
    // place at x 0.
    EXPECT_EQ(screen->stage().bars().topBar->frame().x(), -320);
    EXPECT_EQ(screen->stage().bars().topBar2->frame(), (os::Rect{0, 0, 320, 44}));
    EXPECT_EQ(screen->stage().bars().btmBar2->frame(), (os::Rect{0, 426, 320, 54}));
    EXPECT_EQ(screen->stage().bars().priceAmount->text(), "Price: 0");
    // The coins came along into the picker's bar.
    EXPECT_EQ(screen->stage().coins().coinView().base()->superview(), screen->stage().bars().topBar2.get());
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "display_picker_open.png", 8, kGoldenDirectory));

    // The special and the skin wheels begin with "none"; the face's items
    // are the rows turned to.
    const auto& picker = *screen->picker().itemsPickerView();
    // Wheels with a "none" row have one row more than they have items, so item i sits on row i + 1
    // there and on row i elsewhere.
    EXPECT_EQ(picker.numberOfRowsInComponent(kItemKindSpecial), faceItemCounts.special + 1);
    EXPECT_EQ(picker.numberOfRowsInComponent(kItemKindExpression), faceItemCounts.expression);
    EXPECT_EQ(picker.numberOfRowsInComponent(kItemKindEyes), faceItemCounts.eyes);
    EXPECT_EQ(picker.numberOfRowsInComponent(kItemKindTeeth), faceItemCounts.teeth);
    EXPECT_EQ(picker.numberOfRowsInComponent(kItemKindSkin), faceItemCounts.skin + 1);
    // These are rows, not items. The face wears {-1, 0, 0, 0, 0}: special -1 is the "none" row 0,
    // while skin item 0 is row 1 because row 0 of that wheel is "none".
    const int expected[] = {0, 0, 0, 0, 1};
    for (int wheel = 0; wheel < kPickerWheels; ++wheel)
        EXPECT_EQ(picker.selectedRowInComponent(wheel), expected[wheel]) << wheel;

    // Rows: a price badge for coin prices, a sibling's icon for a gate,
    // nothing for free items; the "new" mark on eyes 13 and teeth 13 only.
    struct Row {
        int kind;
        int row;
        const char* price; // the badge's text, "" without one
        // Set for coin-priced rows as well as for gated ones; the free rows in the table have no
        // view with the icon tag.
        bool icon;
        bool newMark;
    };
    // Special rows are shifted by the "none" row: row 3 is item 2, and row faceItemCounts.sp + 1
    // is item faceItemCounts.sp, the first gated one. Eyes and teeth rows equal their item
    // numbers.
    const Row rows[] = {
        {kItemKindSpecial, 0, "", false, false},
        {kItemKindSpecial, 1, "", false, false},
        {kItemKindSpecial, 3, "300", true, false},
        {kItemKindSpecial, faceItemCounts.sp + 1, "", true, false},
        {kItemKindEyes, 2, "100", true, false},
        {kItemKindEyes, 8, "", false, false},
        {kItemKindEyes, 13, "500", true, true},
        {kItemKindTeeth, 13, "500", true, true},
        {kItemKindTeeth, 12, "350", true, false},
        {kItemKindSkin, 0, "", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "wheel " << r.kind << " row " << r.row);
        // Asks for the row's view directly instead of turning the wheel, so the selection stays
        // untouched and no promotion comes up for the gated row.
        const auto view =
            screen->picker().wheels().pickerViewViewForRow(*screen->picker().itemsPickerView(), r.row, r.kind, nullptr);
        ASSERT_TRUE(view);
        EXPECT_NEAR(view->bounds().width(), kItemRowWidth, 1e-9);
        EXPECT_NEAR(view->bounds().height(), kItemRowHeight, 1e-9);
        EXPECT_EQ(labelText(view, kRowTagPriceText), r.price);
        EXPECT_EQ(view->viewWithTag(kRowTagIcon) != nullptr, r.icon);
        // Only row 0 of a wheel with a "none" row goes without a picture; row 0 of the other
        // wheels is a real item.
        const bool hasThumbnail = r.row > 0 || !wheelHasNoneRow(r.kind);
        auto* thumbnail = dynamic_cast<os::ImageView*>(view->viewWithTag(kRowTagThumbnail));
        EXPECT_EQ(thumbnail && thumbnail->image(), hasThumbnail);
        // The "new" mark is found by its place, not by a tag: an untagged direct subview lying
        // lower than y 30. Moving the mark, or adding another untagged view down there, changes
        // this count.
        const size_t newMarks = std::count_if(view->subviews().begin(), view->subviews().end(),
            [](auto& v) { return v->tag() == 0 && v->frame().y() > 30; });
        EXPECT_EQ(newMarks, r.newMark ? 1u : 0u);
    }
}

// The bytes of a Documents file, empty when there is none.
std::string fileBytes(const std::filesystem::path& path)
{
    // A missing file and an empty one look alike here; a file that appears with content during a
    // test still shows up as a difference.
    auto bytes = os::readFile(path.string());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Previewing must touch only the picker's selection. The test keeps the worn items, the picture
// and the bytes of three files from before the turn and compares them after the picker is left.
TEST_F(FacePartPicker, ATurnShowsTheItemAtOnceAndBackRestoresTheFaceWithoutWritingAnything)
{
    openFace("face_one");
    const FacePartsSelection before = currentPartsSelection;
    openPicker();
    const auto face = smallFace(driver);
    const std::filesystem::path files[] = {documents() / "ItemsStatusListPreferece.plist",
        documents() / "PurchasedItemsPreference.plist", documents() / "face_one_nv120917.plist"};
    std::vector<std::string> bytes;
    for (const auto& file : files)
        bytes.push_back(fileBytes(file));

    // Capturing starts after the picker has opened, so the loads found below come from the turn
    // and from going back, not from opening the face.
    os::LogCapture log;
    turnWheelTo(kItemKindEyes, 4);
    EXPECT_EQ(pickerPartsSelection[kItemKindEyes], 4);
    EXPECT_EQ(screen->stage().bars().priceAmount->text(), "Price: 200");
    // Only the eyes entry differs from the worn items; the other wheels keep their values in the
    // preview.
    EXPECT_EQ(lastLoadedParts(log), (FacePartsSelection{-1, 0, 4, 0, 0}));
    EXPECT_FALSE(samePicture(*face, *smallFace(driver)));

    driver.tap(kPickerBackButton);
    driver.advance(0.4);
    EXPECT_EQ(screen->stage().itemsState(), 0);
    EXPECT_FALSE(screen->picker().itemsPickerView());
    EXPECT_EQ(screen->stage().glView()->frame(), (os::Rect{0, 0, 320, 480}));
    EXPECT_TRUE(screen->stage().glView()->isAnimating());
    EXPECT_EQ(screen->stage().bars().topBar->frame(), (os::Rect{0, 0, 320, 44}));
    EXPECT_EQ(screen->stage().bars().topBar2->frame().x(), 320);
    EXPECT_EQ(screen->stage().coins().coinView().base()->superview(), screen->stage().bars().topBar.get());
    // The preview lived in pickerPartsSelection alone, so leaving has nothing to undo here; the
    // face itself must be loaded again, which the last check covers.
    EXPECT_EQ(currentPartsSelection, before);
    EXPECT_EQ(coinBalance, 500);
    for (size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(fileBytes(files[i]), bytes[i]) << files[i];

    // The face wears its own items again.
    EXPECT_EQ(lastLoadedParts(log), before);
}

// Follows the balance through three confirms: 500 - 120 = 380 for the eyes, 380 - 150 = 230 for
// the teeth, and no change for the owned expression.
TEST_F(FacePartPicker, BuyingA120CoinEyesItemAsksOnceSpendsTheCoinsAndStoresTheSelection)
{
    // Prices are set before the face and the picker open, so the rows and the sum are built from
    // them.
    app::ItemCatalog::updateFacePartsItem(kItemKindEyes, 3, 120);
    // A value below 0 in the status list is an owned item, not a refund.
    app::ItemCatalog::updateFacePartsItem(kItemKindExpression, 1, -50);
    openFace("face_one");
    EXPECT_EQ(screen->stage().coins().coinView().amountLabel()->text(), "500");
    openPicker();
    turnWheelTo(kItemKindEyes, 3);
    EXPECT_EQ(screen->stage().bars().priceAmount->text(), "Price: 120");

    driver.tap(kConfirmButton);
    EXPECT_EQ(alertTag(), DisplayAlerts::kAlertCoinConsume);
    EXPECT_EQ(alertMessage(), "Spend your coins on these parts?");
    ASSERT_TRUE(driver.pressAlertButton(1)); // YES
    driver.advance(0.4);
    EXPECT_EQ(screen->stage().itemsState(), 0);
    EXPECT_EQ(coinBalance, 380);
    EXPECT_EQ(app::Wallet::getCoinsAmount(), 380);
    EXPECT_EQ(screen->stage().coins().coinView().amountLabel()->text(), "380");
    // Owning an item is expressed as price 0, so the same eyes add nothing to later sums.
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindEyes, 3), 0);
    const FacePartsSelection bought = {-1, 0, 3, 0, 0};
    EXPECT_EQ(currentPartsSelection, bought);
    EXPECT_EQ(storedSelection(documents() / "face_one"), bought);
    // The bought eyes join the main shuffle's free items.
    EXPECT_NE(std::find(freeItemIndices[kFreeItemsEyes].begin(), freeItemIndices[kFreeItemsEyes].end(), 3),
        freeItemIndices[kFreeItemsEyes].end());

    // The question is never asked again; a sum of 0 never asks at all.
    openPicker();
    // The eyes bought above are still selected but now cost 0, so this confirm charges for the
    // teeth alone.
    turnWheelTo(kItemKindTeeth, 2);
    driver.tap(kConfirmButton);
    EXPECT_EQ(alertTag(), -1);
    driver.advance(0.4);
    EXPECT_EQ(coinBalance, 230);
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindTeeth, 2), 0);
    openPicker();
    turnWheelTo(kItemKindExpression, 1);
    // The stored -50 counts as 0 in the sum; subtracting it as it stands would raise the balance
    // from 230 to 280.
    EXPECT_EQ(screen->stage().bars().priceAmount->text(), "Price: 0");
    driver.tap(kConfirmButton);
    EXPECT_EQ(alertTag(), -1);
    driver.advance(0.4);
    EXPECT_EQ(coinBalance, 230);
    // The selection builds up over the three purchases: expression 1, eyes 3 and teeth 2 are all
    // kept.
    EXPECT_EQ(storedSelection(documents() / "face_one"), (FacePartsSelection{-1, 1, 3, 2, 0}));
}

// Coins and the bought part are kept together or not at all: a purchase
// the purchases file cannot take is refused with the cause and changes
// nothing; one it took stays owned even when the item list was not written.
TEST_F(FacePartPicker, APurchaseIsKeptWholeOrRefusedWithItsCause)
{
    struct Case {
        const char* what;
        const char* interrupted; // the file whose write fails
        bool bought;
    };
    const Case cases[] = {
        {"the purchases file cannot be written", "PurchasedItemsPreference.plist", false},
        {"the item list cannot be written", "ItemsStatusListPreferece.plist", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts like a first launch: shared state is dropped and the files are removed
        // before the catalog and the wallet are set up, so the first case leaves nothing for the
        // second.
        ZuTCommonParts::forgetSharedState();
        std::filesystem::remove(documents() / "PurchasedItemsPreference.plist");
        std::filesystem::remove(documents() / "ItemsStatusListPreferece.plist");
        std::filesystem::remove(documents() / "face_one_nv120917.plist");
        app::ItemCatalog::initFacePartsItems();
        app::Wallet::checkPurchasedItems();
        // With the spending question already marked as answered, the tap goes straight to the
        // purchase, and an alert seen afterwards can only concern its outcome.
        app::Wallet::markCoinConsumeConfirmed();
        const int price = app::ItemCatalog::getFacePartsItemPrice(kItemKindEyes, 3);
        // The bounds keep the case meaningful: a free item would spend nothing, and one above the
        // 500 coins would lead to the shortage alert instead of a write.
        ASSERT_GT(price, 0);
        ASSERT_LE(price, 500);
        openFace("face_one");
        openPicker();
        turnWheelTo(kItemKindEyes, 3);
        const std::string file = c.interrupted;
        // The callback returns false for the named file, which makes that one write fail, and true
        // for other targets. It holds its own copy of the name.
        os::setAtomicWriteInterruption(
            [file](const std::filesystem::path& target) { return target.filename() != file; });
        driver.tap(kConfirmButton);
        driver.advance(0.4);
        // Lifted before the checks and the teardown, so that later writes go through again.
        os::setAtomicWriteInterruption(nullptr);
        if (c.bought) {
            EXPECT_EQ(alertTag(), -1);
            EXPECT_EQ(screen->stage().itemsState(), 0);
        } else {
            EXPECT_EQ(alertTag(), DisplayAlerts::kAlertPartsNotBought);
            EXPECT_EQ(alertMessage(),
                "The parts were not bought and no coins were taken. Vesperine could not write in " +
                    documents().string() + " (Interrupted system call).");
            ASSERT_TRUE(driver.pressAlertButton(0));
            EXPECT_EQ(screen->stage().itemsState(), 1); // the picker stays as it was
            EXPECT_EQ(screen->stage().coins().coinView().amountLabel()->text(), "500");
            // A refused purchase leaves the worn items as they were, even though the wheel still
            // shows eyes 3.
            EXPECT_EQ(currentPartsSelection, kDefaultPartsSelection);
            driver.tap(kPickerBackButton);
            driver.advance(0.6);
        }
        // The screen is taken down completely, and pending work is settled, before the shared
        // state is dropped below; the next openFace then starts with a new screen.
        screen->stage().terminateGL();
        screen->view()->removeFromSuperview();
        screen.reset();
        driver.settle();
        delegate.messages.clear();

        // The next launch finds what was kept.
        ZuTCommonParts::forgetSharedState();
        app::ItemCatalog::initFacePartsItems();
        app::Wallet::checkPurchasedItems();
        // Both values are read back after a fresh start. In the second case the item list was
        // never written, so the price of 0 has to come from what the purchases file kept.
        EXPECT_EQ(app::Wallet::getCoinsAmount(), c.bought ? 500 - price : 500);
        EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindEyes, 3), c.bought ? 0 : price);
    }
}

// Eyes 4 cost 200 against a balance of 100. The test declines the store, then accepts it, and
// finally buys with the coins gained there.
TEST_F(FacePartPicker, ASumAboveTheBalanceSpendsNothingAndOffersTheCoinStore)
{
    coinBalance = 100;
    app::Wallet::updatePurchasedItems();
    openFace("face_one");
    openPicker();
    turnWheelTo(kItemKindEyes, 4);

    driver.tap(kConfirmButton);
    EXPECT_EQ(alertTag(), DisplayAlerts::kAlertCoinShortage);
    ASSERT_TRUE(driver.pressAlertButton(0)); // NO
    driver.advance(0.4);
    EXPECT_EQ(screen->stage().itemsState(), 1);
    // Declining leaves the balance, the price and the worn items alone, so the second confirm
    // below meets the same shortage.
    EXPECT_EQ(coinBalance, 100);
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindEyes, 4), 200);
    EXPECT_EQ(currentPartsSelection, kDefaultPartsSelection);

    // YES: the coin store slides in from the right and covers the screen.
    driver.tap(kConfirmButton);
    ASSERT_TRUE(driver.pressAlertButton(1));
    // The checks wait for the slide to end; before that, neither the screen nor the store stands
    // at x 0.
    driver.advance(0.4);
    ASSERT_TRUE(screen->stage().coins().getCoinsViewController());
    EXPECT_EQ(screen->view()->frame().x(), 0);
    EXPECT_EQ(screen->stage().coins().getCoinsViewController()->view()->frame(), (os::Rect{0, 0, 320, 480}));
    EXPECT_EQ(coinBalance, 100);

    // Coins bought in the store count when it closes; the picker is still up.
    coinBalance = 2500;
    app::Wallet::updatePurchasedItems();
    screen->stage().coins().getCoinsViewController()->closeButtonPressed();
    driver.advance(0.4);
    // The store controller is released when its slide out has ended, and the label is refreshed
    // with the new balance, so both are checked after the advance.
    EXPECT_FALSE(screen->stage().coins().getCoinsViewController());
    EXPECT_EQ(screen->stage().coins().coinView().amountLabel()->text(), "2500");
    EXPECT_EQ(screen->stage().itemsState(), 1);
    driver.tap(kConfirmButton);
    // The shortage alerts did not count as consent to spend, so the spending question still comes
    // up here. Button 1 accepts it, and 2500 - 200 leaves 2300.
    ASSERT_TRUE(driver.pressAlertButton(1));
    driver.advance(0.4);
    EXPECT_EQ(coinBalance, 2300);
}

TEST_F(FacePartPicker, AGatedSpecialShowsItsPromotionAndBlocksConfirmUntilItsSiblingIsInstalled)
{
    struct Gate {
        // Index within the gated specials. The same item has index sp + ssp among all specials and
        // sits one row further down because of "none": gate 1 is item sp + 1 on row sp + 2.
        int ssp;
        int tag;
        const char* suffix;
        const char* message;
        const char* secondButton;
        const char* page;
    };
    const Gate gates[] = {
        {0, DisplayAlerts::kAlertGetRuskwell, "Ruskwell", "This part is free with Ruskwell. Download Ruskwell now?",
            "Free Download", "https://vesperine.example/apps/ruskwell"},
        {1, DisplayAlerts::kAlertGetQuorvane, "Quorvane", "This part is free with Quorvane. Download Quorvane now?",
            "Yes", "https://vesperine.example/apps/quorvane"},
        {2, DisplayAlerts::kAlertGetTolvaric, "Tolvaric", "This part is free with Tolvaric. Download Tolvaric now?",
            "Free Download", "https://vesperine.example/apps/tolvaric"},
    };
    openFace("face_one");
    openPicker();
    for (const Gate& gate : gates) {
        SCOPED_TRACE(gate.suffix);
        turnWheelTo(kItemKindSpecial, faceItemCounts.sp + gate.ssp + 1);
        EXPECT_EQ(alertTag(), gate.tag);
        EXPECT_EQ(alertMessage(), gate.message);
        auto* alert = dynamic_cast<os::AlertView*>(topPanel());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "No");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), gate.secondButton);
        // A gate adds no coins to the sum; the sibling's name goes on a second line after the 0.
        EXPECT_EQ(screen->stage().bars().priceAmount->text(), std::string("Price: 0\n + ") + gate.suffix);
        ASSERT_TRUE(driver.pressAlertButton(0));

        // Confirming only repeats the promotion; its second button opens
        // the sibling's page.
        driver.tap(kConfirmButton);
        EXPECT_EQ(alertTag(), gate.tag);
        // Starts after the tap, so the page found in the log was opened by the button and not by
        // the confirm itself.
        os::LogCapture log;
        ASSERT_TRUE(driver.pressAlertButton(1));
        EXPECT_TRUE(log.contains(std::string("openURL: ") + gate.page));
        EXPECT_EQ(screen->stage().itemsState(), 1);
        EXPECT_EQ(currentPartsSelection[kItemKindSpecial], -1);
        // The item can be reached under two kinds, and both must report the same value; opening
        // the page must not have changed one of them alone.
        EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecial, faceItemCounts.sp + gate.ssp),
            app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecialSecond, gate.ssp));
    }

    // Ruskwell installed: its item loses the gate icon and is free to take.
    siblingAppInstalled[kSiblingRuskwell] = 1;
    // The installed flag is plain global state, so the picker is told of the change before the
    // row's view is built again.
    screen->picker().installationStateChanged(false, true);
    const int row = faceItemCounts.sp + 1;
    const auto view = screen->picker().wheels().pickerViewViewForRow(
        *screen->picker().itemsPickerView(), row, kItemKindSpecial, nullptr);
    EXPECT_FALSE(view->viewWithTag(kRowTagIcon));
    EXPECT_EQ(app::ItemCatalog::getFacePartsItemPrice(kItemKindSpecialSecond, 0), 0);
    // The loop left the wheel on the last gated row, so this is a real turn and would bring up the
    // promotion if the gate still held.
    turnWheelTo(kItemKindSpecial, row);
    EXPECT_EQ(alertTag(), -1);
    EXPECT_EQ(screen->stage().bars().priceAmount->text(), "Price: 0");
    driver.tap(kConfirmButton);
    driver.advance(0.4);
    EXPECT_EQ(screen->stage().itemsState(), 0);
    // Row sp + 1 becomes item sp once the "none" row is taken off.
    EXPECT_EQ(currentPartsSelection[kItemKindSpecial], faceItemCounts.sp);
    EXPECT_EQ(coinBalance, 500);
}

// Checks the order of a shuffle: the selection is drawn at once, the face is loaded after the
// wheels have turned, and the price matches what was drawn.
TEST_F(FacePartPicker, ThePickerShuffleTurnsEveryWheelAndTheFaceFollowsAfterTheWheels)
{
    openFace("face_one");
    openPicker();
    const FacePartsSelection before = pickerPartsSelection;
    const auto face = smallFace(driver);

    os::LogCapture log;
    driver.tap(kCustomShuffleButton);
    const FacePartsSelection drawn = pickerPartsSelection;
    // A wheel that drew its old item again would seem not to turn, so each draw must differ from
    // the item before it.
    for (int wheel = 0; wheel < kPickerWheels; ++wheel)
        EXPECT_NE(drawn[size_t(wheel)], before[size_t(wheel)]) << wheel;
    // Meanwhile the wheels turn, ignore fingers, and the face waits.
    const os::Rect teeth = screen->picker().itemsPickerView()->frameOfComponent(kItemKindTeeth);
    // The tap lands in the middle of the teeth column. The drawn selection must survive it, since
    // a wheel that took it could move away from the drawn item.
    driver.tap({teeth.x() + teeth.width() / 2, 320 + 57});
    EXPECT_EQ(pickerPartsSelection, drawn);
    EXPECT_FALSE(screen->picker().itemsPickerView()->isUserInteractionEnabled());
    EXPECT_TRUE(samePicture(*face, *smallFace(driver)));
    EXPECT_EQ(lastLoadedParts(log), std::nullopt);
    // Button 0 declines the promotion. If it cannot be pressed, the assertion leaves the test, so
    // the loop cannot run forever.
    while (alertTag() != -1) // a gated special drawn shows its promotion
        ASSERT_TRUE(driver.pressAlertButton(0));
    driver.advance(0.3);
    EXPECT_EQ(lastLoadedParts(log), drawn);
    EXPECT_TRUE(screen->picker().itemsPickerView()->isUserInteractionEnabled());
    driver.advance(0.3);
    EXPECT_FALSE(samePicture(*face, *smallFace(driver)));
    int64_t sum = 0;
    for (int kind = 0; kind < kPickerWheels; ++kind) {
        // Turns items back into rows: a drawn special of -1 belongs on row 0, and skin item 4 on
        // row 5.
        EXPECT_EQ(screen->picker().itemsPickerView()->selectedRowInComponent(kind),
            drawn[size_t(kind)] + (wheelHasNoneRow(kind) ? 1 : 0));
        // An entry of -1 means no item, so it costs 0 and is not looked up in the catalog.
        const int price =
            drawn[size_t(kind)] < 0 ? 0 : app::ItemCatalog::getFacePartsItemPrice(kind, drawn[size_t(kind)]);
        // Gated items carry their gate in the price value, which is not an amount of coins and
        // must stay out of the sum.
        if (!siblingGateOf(price))
            sum += price;
    }
    // Without this, a draw of free items would let the text check pass on a plain 0.
    EXPECT_GT(sum, 0);
    // Only the start of the text is compared, because a gated special adds a second line. "Price:
    // " has 7 characters, so a sum of 450 compares the first 10.
    EXPECT_EQ(screen->stage().bars().priceAmount->text().substr(0, 7 + std::to_string(sum).size()),
        "Price: " + std::to_string(sum));

    // Cancelling right after another shuffle still restores the face.
    log.clear();
    // The log was cleared first, so the load of the old items found at the end cannot stem from
    // the first shuffle.
    driver.tap(kCustomShuffleButton);
    while (alertTag() != -1)
        ASSERT_TRUE(driver.pressAlertButton(0));
    // Back is pressed while the wheels still turn and the drawn face is not yet loaded. The
    // advance runs past that moment, so a late load of the drawn items would be the last one in
    // the log and fail the check.
    driver.tap(kPickerBackButton);
    driver.advance(0.6);
    EXPECT_EQ(currentPartsSelection, before);
    EXPECT_EQ(lastLoadedParts(log), before);
    EXPECT_EQ(screen->stage().itemsState(), 0);
}

} // namespace
} // namespace display_test
