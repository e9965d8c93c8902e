/*
 * Shrinks a view while the keyboard is up and restores it afterwards, driven by two notifications.
 * Both handlers start from the frame layout() answers, not the view's current one, so repeated
 * notices do not shrink it further.
 */
#include "os/ui/KeyboardRoom.h"

#include "os/ui/Keyboard.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <algorithm>

namespace os {

KeyboardRoom::KeyboardRoom(std::shared_ptr<View> view, std::function<Rect()> layout, std::function<void()> changed)
    : m_view(view)
    , m_layout(std::move(layout))
    , m_changed(std::move(changed))
{
    auto& center = NotificationCenter::defaultCenter();
    m_shows = center.addObserver(
        std::string(Keyboard::WillShowNotification), nullptr, [this](const Notification&) { keyboardWillShow(); });
    m_hides = center.addObserver(
        std::string(Keyboard::WillHideNotification), nullptr, [this](const Notification&) { keyboardWillHide(); });
}

void KeyboardRoom::keyboardWillShow()
{
    auto view = m_view.lock();
    if (!view || !view->superview())
        return;
    const Rect frame = m_layout();
    const double keyboardTop = kScreenSize.height - Keyboard::Height;
    // The frame is in the superview's coordinates, so its bottom is converted before it meets a
    // screen height.
    const double bottom = view->superview()->convertPointToView({0, frame.maxY()}, nullptr).y;
    if (bottom <= keyboardTop)
        return;
    // With keyboardTop 264, bottom 460 and height 400, the overlap is 196 and 204 remain.
    view->setFrame({frame.x(), frame.y(), frame.width(), std::max(0.0, frame.height() - (bottom - keyboardTop))});
    if (m_changed)
        m_changed();
}

void KeyboardRoom::keyboardWillHide()
{
    auto view = m_view.lock();
    if (!view)
        return;
    view->setFrame(m_layout());
    if (m_changed)
        m_changed();
}

} // namespace os
