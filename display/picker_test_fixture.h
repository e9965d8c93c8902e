#pragma once

// Tests of the display screen's bars, picker and shuffles: the display
// fixture with the bundle's item catalog, the coins of a first launch, and
// helpers that press the screen's buttons and turn the picker's wheels with
// the driver, as a person would.

#include "display/display_state.h"
#include "display/display_test_fixture.h"
#include "display/tap_points_test.h"

#include "os/ui/AlertView.h"
#include "os/ui/ModalPanel.h"
#include "os/ui/PickerView.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace display_test {

// Where the screen's buttons are (display/tap_points_test.h).
using tap::display::kAddCoinButton;
using tap::display::kAddMenuButton;
using tap::display::kBackButton;
using tap::display::kEditButton;
using tap::display::kHideBarsButton;
using tap::display::kShuffleButton;
using tap::picker::kConfirmButton;
using tap::picker::kCustomShuffleButton;
using tap::picker::kPickerBackButton;

class DisplayItemsTest : public DisplayTest {
protected:
    DisplayItemsTest()
    {
        app::ItemCatalog::initFacePartsItems();
        app::Wallet::checkPurchasedItems();
    }

    // Opens Documents/<name> (the sample package) and waits for the bars.
    void openFace(const std::string& name)
    {
        writeFace(name);
        open(name);
        ASSERT_TRUE(loadedFace());
        driver.advance(0.6);
    }

    // Presses the customize button and waits until the wheels show; the
    // first time, the coin instruction is answered.
    void openPicker()
    {
        driver.tap(kAddMenuButton);
        ASSERT_TRUE(driver.waitForPendingWork());
        ASSERT_TRUE(screen->picker().itemsPickerView());
        driver.advance(0.4);
        if (alertTag() == DisplayAlerts::kAlertCoinInstruction) {
            ASSERT_TRUE(driver.pressAlertButton(0));
        }
        driver.advance(0.3);
    }

    // Turns wheel `component` by up to three rows (positive: to later rows)
    // with a slow drag, and lets it come to rest.
    void turnWheel(int component, int rows)
    {
        const auto& picker = screen->picker().itemsPickerView();
        ASSERT_TRUE(picker);
        const os::Rect wheel = picker->frameOfComponent(component);
        // Within the wheel, which spans y 220 to 420 of the screen.
        const os::Point from{picker->frame().x() + wheel.x() + wheel.width() / 2, rows > 0 ? 410.0 : 230.0};
        const double distance = rows * 57.0;
        driver.drag(from, {from.x, from.y - distance}, std::abs(distance) / 150 + 0.2, 24);
        driver.advance(0.4);
    }

    // Turns wheel `component` to `row`, a few rows per drag.
    void turnWheelTo(int component, int row)
    {
        const auto& picker = screen->picker().itemsPickerView();
        ASSERT_TRUE(picker);
        for (int left = row - picker->selectedRowInComponent(component); left != 0;
             left = row - picker->selectedRowInComponent(component)) {
            const int before = picker->selectedRowInComponent(component);
            turnWheel(component, std::clamp(left, -3, 3));
            ASSERT_NE(picker->selectedRowInComponent(component), before);
        }
    }

    // The alert or action sheet on top, or null when none shows.
    os::ModalPanel* topPanel() const { return topPanelIn(application.window()); }
    // The tag of the alert on top, or -1 when none shows.
    int alertTag() const
    {
        auto* alert = dynamic_cast<os::AlertView*>(topPanel());
        return alert ? alert->tag() : -1;
    }
    std::string alertMessage() const
    {
        auto* alert = dynamic_cast<os::AlertView*>(topPanel());
        return alert ? alert->message() : std::string();
    }

    // A face's selection file as the next opening reads it.
    static FacePartsSelection storedSelection(const std::filesystem::path& facePath)
    {
        FacePartsSelection selection{};
        app::ItemCatalog::checkItemsForFaceNamePath(facePath.string(), selection);
        return selection;
    }

private:
    static os::ModalPanel* topPanelIn(os::View& root)
    {
        const auto& subviews = root.subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
            if ((*it)->isHidden())
                continue;
            if (auto* panel = dynamic_cast<os::ModalPanel*>(it->get()); panel && panel->isVisible())
                return panel;
            if (os::ModalPanel* inner = topPanelIn(**it))
                return inner;
        }
        return nullptr;
    }
};

} // namespace display_test
