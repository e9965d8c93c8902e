#pragma once

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <functional>
#include <memory>
#include <string>

namespace app {

// One pack for sale on a store screen: its picture, the store's title and
// the buy button showing the price, on a patterned base.
struct StorePack {
    std::shared_ptr<os::View> base;
    std::shared_ptr<os::Label> title;
    std::shared_ptr<os::Button> buyButton;

    // The pack's row at `y` of the screen's layout; `buy` is what the buy
    // button does.
    os::LayoutItem row(double y, const std::string& picture, std::function<void()> buy);
};

}
