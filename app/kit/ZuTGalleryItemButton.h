#pragma once

#include "os/ui/Button.h"

// A saved face's thumbnail button (the gallery's grid, the home screen's
// newest face). A touch that moves on it never presses it: the button gives
// up the touch and stays disabled until the finger lifts, so a drag over
// the grid opens no face. A button disabled by its owner stays disabled.
class ZuTGalleryItemButton : public os::Button {
public:
    using os::Button::Button;

    void touchesMoved(const os::TouchSet& touches, const os::Event& event) override;
    void touchesEnded(const os::TouchSet& touches, const os::Event& event) override;
    void touchesCancelled(const os::TouchSet& touches, const os::Event& event) override;

private:
    void endOfTouch();

    // Disabled by a moving touch (not by the owner).
    bool m_disabledByMove = false;
};
