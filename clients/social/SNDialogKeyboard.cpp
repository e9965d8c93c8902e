/*
 * Between start and stop, turns the keyboard's will-show and will-hide notices into one onShowing
 * call with a bool, and keeps the KeyboardRoom for the page over the same span.
 */
#include "clients/social/SNDialogKeyboard.h"

#include "os/ui/Keyboard.h"
#include "os/ui/KeyboardRoom.h"
#include "os/web/WebView.h"

SNDialogKeyboard::SNDialogKeyboard() = default;

SNDialogKeyboard::~SNDialogKeyboard() = default;

void SNDialogKeyboard::start(
    std::shared_ptr<os::WebView> page, std::function<os::Rect()> pageFrame, std::function<void()> redraw)
{
    auto& center = os::NotificationCenter::defaultCenter();
    // onShowing is called without a check, so it has to be set before a notice arrives.
    m_shows = center.addObserver(
        std::string(os::Keyboard::WillShowNotification), nullptr, [this](const os::Notification&) { onShowing(true); });
    m_hides = center.addObserver(std::string(os::Keyboard::WillHideNotification), nullptr,
        [this](const os::Notification&) { onShowing(false); });
    m_room = std::make_unique<os::KeyboardRoom>(std::move(page), std::move(pageFrame), std::move(redraw));
}

void SNDialogKeyboard::stop()
{
    m_shows.reset();
    m_hides.reset();
    m_room.reset();
}
