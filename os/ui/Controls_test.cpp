/*
 * Checks the standard controls by placing them in the fixture's window, sending taps and drags or
 * moving time through the driver, and reading back their state and action counts. Driver calls
 * settle the run loop before they return, so an expectation can follow an input directly. The last
 * two tests share buildControlScreen, which lays out one screen in English or Japanese, and
 * compare a screenshot of it with a stored picture. Moving or restyling anything in that function
 * therefore changes both pictures.
 */
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/ProgressView.h"
#include "os/ui/SegmentedControl.h"
#include "os/ui/Switch.h"
#include "os/ui/TextView.h"
#include "os/ui/Toolbar.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

using ControlsTest = test::UiTest;

TEST_F(ControlsTest, ASwitchTurnsOverOnATapAndSettlesWhereADragLeavesIt)
{
    // The zero width and height are replaced by the switch's own default size, as the next line
    // checks.
    auto toggle = std::make_shared<Switch>(Rect{100, 100, 0, 0});
    EXPECT_EQ(toggle->frame().size, Switch::DefaultSize);
    window().addSubview(toggle);
    int changes = 0;
    toggle->addAction([&] { ++changes; }, ControlEvent::ValueChanged);
    driver.tap({147, 113});
    EXPECT_TRUE(toggle->isOn());
    // The drag is 70 points to the left in ten steps. It counts as the second change, after the
    // tap.
    driver.drag({180, 113}, {110, 113}); // dragged to the off side
    EXPECT_FALSE(toggle->isOn());
    // Ten points to the right leaves the switch off, and because its value ends where it began no
    // change is reported: the count below stays at 2.
    driver.drag({110, 113}, {120, 113}); // not far enough: stays off
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(changes, 2);
    toggle->setOn(true, true); // from code: no action
    EXPECT_EQ(changes, 2);
    // The switch was turned on from code just before, so if the disabled control still took the
    // tap it would turn off.
    toggle->setEnabled(false);
    driver.tap({147, 113});
    EXPECT_TRUE(toggle->isOn());
}

TEST_F(ControlsTest, ASegmentedControlSelectsTheTappedSegment)
{
    auto segments =
        std::make_shared<SegmentedControl>(Rect{20, 100, 280, 30}, std::vector<std::string>{"private", "public"});
    // Selected before the action is added, so the recorded list holds only what the taps cause.
    segments->setSelectedSegmentIndex(0);
    window().addSubview(segments);
    std::vector<int> changes;
    segments->addAction(
        [&](Control& c) { changes.push_back(static_cast<SegmentedControl&>(c).selectedSegmentIndex()); },
        ControlEvent::ValueChanged);
    driver.tap({250, 115});
    driver.tap({250, 115}); // already selected: no change
    driver.tap({60, 115});
    // Three taps give two entries: x 250 lies in the second segment (1), the repeat adds nothing,
    // and x 60 lies in the first (0).
    EXPECT_EQ(changes, (std::vector<int>{1, 0}));
    // With two segments the valid indices are 0 and 1; an index beyond them clears the selection,
    // which reads as -1.
    segments->setSelectedSegmentIndex(7);
    EXPECT_EQ(segments->selectedSegmentIndex(), -1);
}

TEST_F(ControlsTest, AToolbarLaysItsItemsOutAndRunsTheirActions)
{
    auto bar = std::make_shared<Toolbar>(Rect{0, 0, 320, 44});
    int backs = 0, edits = 0;
    auto back = std::make_shared<BarButtonItem>("Back", BarButtonItemStyle::Bordered, [&] { ++backs; });
    auto edit = std::make_shared<BarButtonItem>("Edit", BarButtonItemStyle::Bordered, [&] { ++edits; });
    // The flexible space between the buttons takes up the spare width and pushes the second one to
    // the right edge.
    bar->setItems({back, std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace), edit});
    window().addSubview(bar);
    // Item frames are set by layout, which settling runs; they are read only after it.
    driver.settle();
    EXPECT_NEAR(back->view()->frame().x(), 6, 1e-9);
    // The right margin equals the left one: 320 - 6 = 314.
    EXPECT_NEAR(edit->view()->frame().maxX(), 314, 1e-9);
    driver.tap({20, 22});
    driver.tap({300, 22});
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(edits, 1);
    edit->setTitle("Done, really");
    driver.settle();
    EXPECT_NEAR(edit->view()->frame().maxX(), 314, 1e-9); // still at the right edge, wider
    EXPECT_GT(edit->view()->frame().width(), 60);
    edit->setEnabled(false);
    // The button ends at 314 and is more than 60 wide, so x 300 is still inside it. The unchanged
    // count comes from the disabling, not from a missed tap.
    driver.tap({300, 22});
    EXPECT_EQ(edits, 1);
}

TEST_F(ControlsTest, TheSpinnerTurnsOnTheClockAndHidesWhenStopped)
{
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
    window().addSubview(spinner);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    // The extra 0.01 seconds puts the end safely past the fifth step, so rounding in the sum
    // cannot leave the phase at 4.
    driver.advance(5 * ActivityIndicatorView::StepInterval + 0.01);
    EXPECT_EQ(spinner->phase(), 5);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // A stopped spinner must not keep stepping: a further second leaves the phase at 5.
    driver.advance(1);
    EXPECT_EQ(spinner->phase(), 5);

    ProgressView progress({0, 0, 150, 9});
    // Progress is kept within 0 to 1: 1.5 becomes 1 and, below, -1 becomes 0.
    progress.setProgress(1.5);
    EXPECT_EQ(progress.progress(), 1);
    progress.setProgress(-1);
    EXPECT_EQ(progress.progress(), 0);
}

// A screen with each control, for looking at.
void buildControlScreen(Window& window, bool japanese)
{
    auto screen = std::make_shared<View>(screenBounds());
    screen->setBackgroundColor(Color{0.87, 0.88, 0.9, 1});
    window.addSubview(screen);
    auto bar = std::make_shared<Toolbar>(Rect{0, 0, 320, 44});
    bar->setItems({std::make_shared<BarButtonItem>(japanese ? "戻る" : "Back", BarButtonItemStyle::Bordered, nullptr),
        std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace),
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Done)});
    screen->addSubview(bar);
    auto title = std::make_shared<Label>(Rect{20, 56, 280, 50});
    title->setText(japanese ? "「Ruskwell」\nダウンロードで以下の特典をGET!" : "Get bonuses by downloading\nRuskwell!");
    title->setNumberOfLines(2);
    title->setFont(Font::boldSystemFont(16));
    title->setTextAlignment(TextAlignment::Center);
    screen->addSubview(title);
    auto button = std::make_shared<Button>(Rect{60, 116, 200, 40}, ButtonType::RoundedRect);
    button->setTitle(japanese ? "ダウンロード" : "Download");
    screen->addSubview(button);
    auto pressed = std::make_shared<Button>(Rect{60, 164, 200, 40}, ButtonType::RoundedRect);
    pressed->setTitle(japanese ? "時間ボーナス追加" : "Increase hourly bonus");
    // Set by hand to show the pressed look without a touch being held.
    pressed->setHighlighted(true);
    screen->addSubview(pressed);
    auto on = std::make_shared<Switch>(Rect{30, 220, 0, 0});
    on->setOn(true);
    screen->addSubview(on);
    screen->addSubview(std::make_shared<Switch>(Rect{196, 220, 0, 0}));
    auto segments = std::make_shared<SegmentedControl>(Rect{20, 264, 280, 32},
        japanese ? std::vector<std::string>{"非公開", "公開"} : std::vector<std::string>{"private", "public"});
    segments->setSelectedSegmentIndex(1);
    screen->addSubview(segments);
    auto progress = std::make_shared<ProgressView>(Rect{85, 312, 150, 9});
    progress->setProgress(0.6);
    screen->addSubview(progress);
    auto caption = std::make_shared<TextView>(Rect{20, 334, 200, 70});
    caption->setText(japanese ? "今夜の顔" : "Tonight's face");
    screen->addSubview(caption);
    // A dark backing for the white spinner. The 48-point spinner is centred in it: (68 - 48) / 2 =
    // 10 across and (70 - 48) / 2 = 11 down.
    auto curtain = std::make_shared<View>(Rect{232, 334, 68, 70});
    curtain->setBackgroundColor(Color{0.1, 0.1, 0.12, 1});
    auto spinner = std::make_shared<ActivityIndicatorView>(Rect{10, 11, 48, 48});
    spinner->setStyle(ActivityIndicatorStyle::WhiteLarge);
    spinner->startAnimating();
    curtain->addSubview(spinner);
    screen->addSubview(curtain);
    // Fifteen characters in 60 points leave about four points each, so this label shows text being
    // shrunk to fit, with 6 as the smallest size allowed.
    auto price = std::make_shared<Label>(Rect{20, 420, 60, 20});
    price->setText(japanese ? "価格: 12000000" : "price: 12000000");
    price->setAdjustsFontSizeToFitWidth(true);
    price->setMinimumFontSize(6);
    screen->addSubview(price);
    auto disabled = std::make_shared<Button>(Rect{100, 414, 200, 34}, ButtonType::RoundedRect);
    disabled->setTitle(japanese ? "無効" : "Disabled");
    disabled->setEnabled(false);
    screen->addSubview(disabled);
}

TEST_F(ControlsTest, EveryControlDrawsInOneLook)
{
    buildControlScreen(window(), false);
    EXPECT_TRUE(test::matchesGolden(*driver.screenshot(), "controls.png"));
}

TEST_F(ControlsTest, JapaneseTextShowsInEveryControl)
{
    buildControlScreen(window(), true);
    auto alert =
        std::make_shared<AlertView>("", "この顔を削除しますか？", nullptr, "いいえ", std::vector<std::string>{"はい"});
    alert->show();
    // Lets the alert's fade run its length before the picture is taken. The spinner's clock moves
    // too, so another duration may change the stored picture in both places.
    driver.advance(AlertView::FadeDuration);
    // Checks the fonts directly, so a missing glyph is reported as such and not just as a
    // differing picture.
    EXPECT_EQ(missingGlyphCount("この顔を削除しますか？ダウンロード", TextStyle{}), 0);
    EXPECT_TRUE(test::matchesGolden(*driver.screenshot(), "controls_japanese.png"));
}

} // namespace
} // namespace os
