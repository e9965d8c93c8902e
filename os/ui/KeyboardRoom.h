#pragma once

#include "os/core/NotificationCenter.h"
#include "os/graphics/Geometry.h"

#include <functional>
#include <memory>

namespace os {

class View;

// Keeps a view clear of the on-screen keyboard: while the keyboard shows,
// the view ends where the keyboard begins (its height shrinks, its top
// stays), so that what it holds can be scrolled into sight; when the
// keyboard goes, the view gets back the frame `layout()` answers. A screen
// with a tall form in a web or scroll view keeps one while it shows.
class KeyboardRoom {
public:
    // `changed` (may be null) runs after each change of the view's frame.
    KeyboardRoom(std::shared_ptr<View> view, std::function<Rect()> layout, std::function<void()> changed = {});
    KeyboardRoom(const KeyboardRoom&) = delete;
    KeyboardRoom& operator=(const KeyboardRoom&) = delete;

private:
    void keyboardWillShow();
    void keyboardWillHide();

    std::weak_ptr<View> m_view;
    std::function<Rect()> m_layout;
    std::function<void()> m_changed;
    ObserverToken m_shows;
    ObserverToken m_hides;
};

} // namespace os
