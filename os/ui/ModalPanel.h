#pragma once

#include "os/ui/View.h"

#include <functional>
#include <memory>

namespace os {

class Window;

// A panel that takes over the screen until one of its buttons is pressed:
// alerts and action sheets. Panels on the screen form a stack: the newest
// shows, older ones wait hidden until it goes. A panel on the screen keeps
// itself alive. The driver presses their buttons by index.
class ModalPanel : public View {
public:
    using View::View;

    virtual int numberOfButtons() const = 0;
    // What a tap on button `index` does: the delegate hears of the click,
    // then the panel is dismissed with that index. Out-of-range indexes and
    // presses while the panel goes away are ignored.
    void pressButton(int index);
    // Tells the delegate it will go, takes the panel away (animated or at
    // once) and tells the delegate it went.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    // On the screen and not yet dismissed.
    bool isVisible() const { return m_visible; }

    // Takes every panel off the screen at once, telling no delegate (the
    // application is going away).
    static void removeAll();

protected:
    // Puts the panel on top of `window`'s alert layer.
    void enterScreen(Window& window);
    bool isDismissing() const { return m_dismissing; }

    // The delegate messages of the subclass.
    virtual void notifyClicked(int buttonIndex) = 0;
    virtual void notifyWillDismiss(int buttonIndex) = 0;
    virtual void notifyDidDismiss(int buttonIndex) = 0;
    // Animates the panel away, then calls `done`.
    virtual void animateOut(std::function<void()> done) = 0;

private:
    // Takes the panel off the screen and shows the one below, if any.
    void leaveScreen();

    bool m_visible = false;
    bool m_dismissing = false;
};

} // namespace os
