#pragma once

#include "os/core/NotificationCenter.h"
#include "os/graphics/Geometry.h"

#include <functional>
#include <memory>

namespace os {
class KeyboardRoom;
class View;
class WebView;
}

// A dialog panel's watch on the on-screen keyboard while it shows: whether
// the keyboard shows, told through onShowing, and the page made to end
// where the keyboard begins, so that all of a form can be scrolled to.
class SNDialogKeyboard {
public:
    // True at the keyboard's will-show notice, false at its will-hide.
    std::function<void(bool showing)> onShowing;

    SNDialogKeyboard();
    ~SNDialogKeyboard();
    SNDialogKeyboard(const SNDialogKeyboard&) = delete;
    SNDialogKeyboard& operator=(const SNDialogKeyboard&) = delete;

    // Starts watching; `pageFrame` is the page's place without the
    // keyboard, `redraw` is called when the page's place changed.
    void start(std::shared_ptr<os::WebView> page, std::function<os::Rect()> pageFrame, std::function<void()> redraw);
    void stop();

private:
    os::ObserverToken m_shows;
    os::ObserverToken m_hides;
    std::unique_ptr<os::KeyboardRoom> m_room;
};
