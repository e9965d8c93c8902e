#pragma once

// Colours and bars of the recipients page and the entry screen.

#include "os/ui/Toolbar.h"

#include <memory>

namespace share::style {

inline os::Color pageColor()
{
    return {0.5, 0.6, 0.65, 1};
}

// The page's 44-point toolbar at the top, default style on a dark
// blue-green ground.
inline std::shared_ptr<os::Toolbar> mailToolbar()
{
    auto bar = std::make_shared<os::Toolbar>(os::Rect{0, 0, 320, 44});
    bar->setBarStyle(os::BarStyle::Default);
    bar->setBackgroundColor(os::Color{0.3, 0.4, 0.4, 1});
    return bar;
}

}
