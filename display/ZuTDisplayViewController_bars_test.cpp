/*
 * Drives the display screen by simulated taps and checks its bars, coin view and ways out: back,
 * delete and edit. The tests open a face through the fixture, step the driver's clock past each
 * slide, then compare view frames and the messages a recording delegate has gathered. Order within
 * those messages matters, since the delegate hears of the choice before the slide and of its end
 * after it. Where a test opens more than one screen, it ends the GL side, removes the view and
 * drops the pointer before the next one.
 */
#include "display/picker_test_fixture.h"

#include "os/core/log.h"
#include "os/ui/ActionSheet.h"
#include "runtime/platform/face_player.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace display_test {
namespace {

using DisplayBars = DisplayItemsTest;

// The x of 0 is part of the check, so bars slid aside by the picker fail it even at the right
// height. Shown is 0 and 426 (480 less the 54 of the bar); hidden is -44 and 480.
void expectBars(ZuTDisplayViewController& screen, double topY, double bottomY)
{
    EXPECT_EQ(screen.stage().bars().topBar->frame(), (os::Rect{0, topY, 320, 44}));
    EXPECT_EQ(screen.stage().bars().btmBar->frame(), (os::Rect{0, bottomY, 320, 54}));
}

// Sends the touch by its coordinates, since the bars' buttons are away when it is used; 0.35 s
// then outlasts the bars' 0.3 s move.
void touchEdge(os::Driver& driver, os::Point at)
{
    driver.sendTouches({{0, os::TouchPhase::Began, at}});
    driver.sendTouches({{0, os::TouchPhase::Ended, at}});
    driver.advance(0.35);
}

TEST_F(DisplayBars, HideWithTheirButtonAndComeBackFromTheEdgesUnlessThePickerOrAShareScreenIsUp)
{
    openFace("face_one");
    expectBars(*screen, 0, 426);
    EXPECT_TRUE(screen->stage().bars().editButton->isEnabled());
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "display_with_bars.png", 8, kGoldenDirectory));

    driver.tap(kHideBarsButton);
    driver.advance(0.35);
    expectBars(*screen, -44, 480);
    touchEdge(driver, {160, 10});
    expectBars(*screen, 0, 426);
    driver.tap(kHideBarsButton);
    driver.advance(0.35);
    // The bottom edge works like the top one: either brings back both bars.
    touchEdge(driver, {160, 470});
    expectBars(*screen, 0, 426);

    // The picker slides the bars out to the left; the edges leave them
    // there, and closing it brings them back.
    openPicker();
    // The picker moves the bar sideways by a screen width, so y stays 0, unlike a bar hidden by
    // its button.
    EXPECT_EQ(screen->stage().bars().topBar->frame(), (os::Rect{-320, 0, 320, 44}));
    touchEdge(driver, {160, 10});
    EXPECT_EQ(screen->stage().bars().topBar->frame(), (os::Rect{-320, 0, 320, 44}));
    driver.tap(kPickerBackButton);
    driver.advance(0.35);
    expectBars(*screen, 0, 426);

    // A share screen: the edges do nothing; its close shows the bars over
    // 0.4 s and restarts the face where its clock stands.
    driver.tap(kHideBarsButton);
    driver.advance(0.35);
    // Called directly because the camera button has gone off the screen with the bottom bar.
    screen->stage().capture().cameraProcessStart();
    driver.advance(0.1);
    ASSERT_EQ(screen->stage().share().shareState(), 1);
    touchEdge(driver, {160, 10});
    expectBars(*screen, -44, 480);
    const float clock = screen->stage().currentDuration();
    screen->stage().share().snapshotViewController()->preview().closeButtonPressed();
    driver.advance(0.2);
    // frame() already holds the end of a running slide; the presentation frame tells where the bar
    // is drawn, here halfway through the 0.4 s.
    const double midway = screen->stage().bars().topBar->presentationFrame().y();
    EXPECT_GT(midway, -44);
    EXPECT_LT(midway, 0);
    driver.advance(0.3);
    expectBars(*screen, 0, 426);
    EXPECT_EQ(screen->stage().share().shareState(), 0);
    EXPECT_TRUE(screen->stage().glView()->isAnimating());
    // 0.5 s have passed since the clock was read, so 0.45 leaves a small margin. A clock started
    // again from zero would fall short, as it had already counted the steps before.
    EXPECT_GT(screen->stage().currentDuration(), clock + 0.45);
}

// Calls the share callbacks by hand with no share screen up, so only the move of the GL view, one
// screen width to the right and back, is under test.
TEST_F(DisplayBars, AShareScreenMovesTheFaceAsideForItsPanelAndBack)
{
    openFace("face_one");
    screen->stage().share().ZuTSnapshotViewWillChangeToShare();
    EXPECT_EQ(screen->stage().glView()->frame(), (os::Rect{320, 0, 320, 480}));
    screen->stage().share().ZuTSnapshotViewDidChangedToPreview();
    EXPECT_EQ(screen->stage().glView()->frame(), (os::Rect{0, 0, 320, 480}));
    screen->stage().share().ZutMovieViewWillChangeToShare();
    EXPECT_EQ(screen->stage().glView()->frame(), (os::Rect{320, 0, 320, 480}));
    os::LogCapture log;
    screen->stage().share().ZutMovieViewDidChangedToPreview();
    EXPECT_EQ(screen->stage().glView()->frame(), (os::Rect{0, 0, 320, 480}));
    EXPECT_TRUE(log.contains("movie view did changed to preview"));
}

TEST_F(DisplayBars, TheCoinViewOffersTheStoreOnlyWhenItCanSell)
{
    struct Case {
        bool iap, answered, products;
    };
    // One case has all three conditions; each of the others lacks at least one, and none of those
    // may offer the store.
    const Case cases[] = {
        {true, true, true},
        {false, true, true},
        {true, false, false},
        {true, true, false},
    };
    writeFace("face_one");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iap << c.answered << c.products);
        iapEnabled = c.iap;
        productsResponseReceived = c.answered;
        productsAvailable = c.products;
        delegate.messages.clear();
        open("face_one");
        const bool sells = c.iap && c.answered && c.products;
        EXPECT_FALSE(screen->stage().coins().coinView().amountLabel()->isHidden());
        EXPECT_EQ(screen->stage().coins().coinView().amountLabel()->text(), "500");
        EXPECT_EQ(screen->stage().coins().coinView().addButton()->isHidden(), !sells);
        EXPECT_EQ(screen->stage().coins().coinView().addButton()->isEnabled(), sells);
        // Tapped in every case: where the button is hidden, the tap must not open the store
        // either.
        driver.tap(kAddCoinButton);
        driver.advance(0.4);
        EXPECT_EQ(screen->stage().coins().getCoinsViewController() != nullptr, sells);
        if (sells) {
            // The store slides in with the screen and covers it; coins
            // bought there show when it slides out.
            EXPECT_EQ(screen->view()->frame().x(), 0);
            EXPECT_EQ(screen->stage().coins().getCoinsViewController()->view()->frame().x(), 0);
            // 500 + 2400 gives the "2900" expected below, once the wallet has been told to update.
            coinBalance += 2400;
            app::Wallet::updatePurchasedItems();
            screen->stage().coins().getCoinsViewController()->closeButtonPressed();
            driver.advance(0.15);
            EXPECT_GT(screen->view()->presentationFrame().x(), -320);
            EXPECT_LT(screen->view()->presentationFrame().x(), 0);
            driver.advance(0.2);
            EXPECT_FALSE(screen->stage().coins().getCoinsViewController());
            EXPECT_EQ(screen->stage().coins().coinView().amountLabel()->text(), "2900");
            // The later cases expect "500" again, so the balance goes back before the next screen
            // opens.
            coinBalance = 500;
            app::Wallet::updatePurchasedItems();
        }
        screen->stage().terminateGL();
        screen->view()->removeFromSuperview();
        screen.reset();
    }
}

// The root controller's part of a delete: the face's files go.
struct DeletingDelegate : RecordingDelegate {
    void ZuTDisplayViewDeleteCurrentFace() override
    {
        RecordingDelegate::ZuTDisplayViewDeleteCurrentFace();
        // The index is the name's position in the table, so the face must be listed; for a missing
        // name it would be the table's size.
        const auto table = app::SavedFaces::savedFaceTable();
        const auto it = std::find(table.begin(), table.end(), "face_one");
        app::SavedFaces::deleteFaceAtIndex(int(it - table.begin()));
    }
};

// Takes the edit, noting whether the face still drew when it came.
struct EditingDelegate : RecordingDelegate {
    // Not owned; the test sets it before the edit button can be pressed.
    ZuTDisplayViewController* screen = nullptr;
    bool ZuTDisplayViewEditCurrentFace() override
    {
        messages.push_back(screen->stage().glView()->isAnimating() ? "edit while drawing" : "edit");
        return true;
    }
};

TEST_F(DisplayBars, BackGoesHomeAndTheScreenSlidesOutBeforeItIsRemoved)
{
    openFace("face_one");
    driver.tap(kBackButton);
    EXPECT_EQ(delegate.messages, (std::vector<std::string>{"did load", "home"}));
    EXPECT_TRUE(screen->picker().shuffleBase()->isHidden());
    // A second tap during the slide must not send "home" again, as the next check shows.
    driver.tap(kBackButton);
    driver.advance(0.35);
    EXPECT_EQ(delegate.messages, (std::vector<std::string>{"did load", "home", "fade out done"}));
    EXPECT_EQ(screen->view()->frame().x(), 320);
    EXPECT_FALSE(screen->stage().glView());
    EXPECT_EQ(runtime::currentFace, nullptr);
}

TEST_F(DisplayBars, AScreenRemovedWhileItSlidesHearsNothingMore)
{
    // The curtain is still sliding away when the screen goes.
    writeFace("face_one");
    // Built by hand to stop between the face being loaded and "did load", which the other tests
    // see as soon as the fixture has opened a face.
    screen =
        std::make_shared<ZuTDisplayViewController>((documents() / "face_one").string(), nullptr, nullptr, false, 0);
    screen->setDelegate(&delegate);
    application.window().addSubview(screen->view());
    ASSERT_TRUE(test_support::runLoopUntil([&] { return loadedFace(); }));
    ASSERT_TRUE(driver.waitForPendingWork()); // the loading thread lets go
    screen->stage().terminateGL();
    screen->view()->removeFromSuperview();
    screen.reset();
    // Long enough for steps still queued for the curtain to come due; with the screen gone, not
    // even "did load" may arrive.
    driver.advance(1.0);
    EXPECT_EQ(delegate.messages, std::vector<std::string>{});
}

TEST_F(DisplayBars, DeletingAFaceRemovesItsFilesAndTheSampleFaceIsRefused)
{
    app::SavedFaces::checkModelDataTable();
    // The deleting delegate looks the face up in this table, so it has to be entered before the
    // delete.
    app::SavedFaces::addToModelDataTable("face_one");
    writeFace("sample_face");
    open("sample_face");
    driver.advance(0.6);
    EXPECT_FALSE(screen->stage().bars().editButton->isEnabled());
    // Even reached, the menu's delete refuses the sample face.
    screen->stage().bars().editButton->setEnabled(true);
    driver.tap(kEditButton);
    auto* sheet = dynamic_cast<os::ActionSheet*>(topPanel());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Mark Again");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Delete");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Cancel");
    ASSERT_TRUE(driver.pressAlertButton(1));
    EXPECT_EQ(alertTag(), DisplayAlerts::kAlertCannotDeleteSample);
    EXPECT_EQ(alertMessage(), "You cannot delete sample");
    ASSERT_TRUE(driver.pressAlertButton(0));
    driver.advance(0.5);
    EXPECT_EQ(delegate.messages, (std::vector<std::string>{"did load"}));
    EXPECT_TRUE(screen->stage().glView()->isAnimating());
    EXPECT_TRUE(std::filesystem::exists(documents() / "sample_face.data"));
    screen->stage().terminateGL();
    screen->view()->removeFromSuperview();
    screen.reset();

    DeletingDelegate deleting;
    delegate.messages.clear();
    openFace("face_one");
    // Set after opening, so "did load" went to the fixture's delegate and this one starts with no
    // messages.
    screen->setDelegate(&deleting);
    const std::filesystem::path files[] = {documents() / "face_one.data", documents() / "face_one.jpg",
        documents() / "face_one_nv120917.plist", documents() / "face_one_nv120917bg2.data"};
    // The files must exist first, or their absence at the end would prove nothing.
    for (const auto& file : files)
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
    // Cancel in the question keeps the face.
    driver.tap(kEditButton);
    // Button 1 of the menu is "Delete" and leads to the question, where 0 cancels and 1 confirms.
    ASSERT_TRUE(driver.pressAlertButton(1));
    EXPECT_EQ(alertMessage(), "Delete this face?");
    ASSERT_TRUE(driver.pressAlertButton(0));
    EXPECT_TRUE(deleting.messages.empty());
    driver.tap(kEditButton);
    ASSERT_TRUE(driver.pressAlertButton(1));
    ASSERT_TRUE(driver.pressAlertButton(1));
    EXPECT_EQ(deleting.messages, (std::vector<std::string>{"delete"}));
    driver.advance(0.35);
    EXPECT_EQ(deleting.messages, (std::vector<std::string>{"delete", "fade out done"}));
    EXPECT_EQ(screen->returnMode(), 1);
    for (const auto& file : files)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(app::SavedFaces::savedFaceTable(), (std::vector<std::string>{"sample_face"}));
}

TEST_F(DisplayBars, EditHandsTheFaceToADelegateThatTakesItAndIsIgnoredOtherwise)
{
    openFace("face_one");
    driver.tap(kEditButton);
    ASSERT_TRUE(driver.pressAlertButton(0)); // "Mark Again"
    driver.advance(0.4);
    // The fixture's delegate does not take the edit, so nothing is reported and the face goes on
    // drawing in place.
    EXPECT_EQ(delegate.messages, (std::vector<std::string>{"did load"}));
    EXPECT_TRUE(screen->stage().glView()->isAnimating());
    EXPECT_EQ(screen->view()->frame().x(), 0);

    EditingDelegate editing;
    editing.screen = screen.get();
    screen->setDelegate(&editing);
    driver.tap(kEditButton);
    ASSERT_TRUE(driver.pressAlertButton(0));
    driver.advance(0.35);
    // Plain "edit" shows that drawing had stopped before the delegate was asked; "edit while
    // drawing" would fail here.
    EXPECT_EQ(editing.messages, (std::vector<std::string>{"edit", "fade out done"}));
    EXPECT_FALSE(screen->stage().glView());
    EXPECT_EQ(runtime::currentFace, nullptr);
    // Edit leaves to the left, while back leaves to the right at 320.
    EXPECT_EQ(screen->view()->frame().x(), -320);
}

} // namespace
} // namespace display_test
