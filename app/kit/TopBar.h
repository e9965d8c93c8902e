#pragma once

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <functional>
#include <memory>
#include <string>

namespace app {

// A screen's 44-point top bar: the patterned bar, the screen's title in
// its middle and the back button on its left.
struct TopBar {
    std::shared_ptr<os::View> bar;
    std::shared_ptr<os::Label> title;
    std::shared_ptr<os::Button> backButton;

    // The bar's place in the screen's layout; `back` is what the back button
    // does.
    os::LayoutItem row(std::function<void()> back);
    // Once the screen has loaded: the header pattern, `titleText` and the
    // back button's title.
    void show(const std::string& titleText);
};

}
