#pragma once

// Layout pieces the application's screens share.

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

// Height of the bottom bar of the photo and face-part screens.
constexpr double kBottomBarHeight = 54;

// A button of the top bar: a dark bar button with a short title.
os::LayoutItem barButton(std::shared_ptr<os::Button>& button, os::Rect frame, std::function<void()> press);

// The 44-point top bar: the screen's title in the middle, the back button
// on the left and `more` (a button on the right) above them. The bar's
// background is set when the screen loads.
os::LayoutItem topBar(std::shared_ptr<os::View>& bar, std::shared_ptr<os::Label>& title,
    std::shared_ptr<os::Button>& backButton, std::function<void()> back, std::vector<os::LayoutItem> more = {});

// A store screen's row showing what the user owns: icon, caption and the
// amount.
os::LayoutItem balanceRow(double y, const std::string& icon, const std::string& caption,
    std::shared_ptr<os::Label>& amount, os::Color amountColor);

}
