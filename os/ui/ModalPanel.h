#pragma once

#include "os/ui/View.h"

namespace os {

// A panel that takes over the screen until one of its buttons is pressed:
// alerts and action sheets. The driver presses their buttons by index.
class ModalPanel : public View {
public:
    using View::View;

    virtual int numberOfButtons() const = 0;
    // What a tap on button `index` does. Requires: 0 <= index < numberOfButtons().
    virtual void pressButton(int index) = 0;
    // Shown and not yet dismissed.
    virtual bool isVisible() const = 0;
};

} // namespace os
