/*
 * Declares the object that owns the toolbar's items and passes their taps to five callbacks. Its
 * owner adds bar() to a view and calls refresh() whenever the web view's state changes; before the
 * first call the bar shows no items. The items are made in the constructor and kept for the
 * object's life, so a refresh swaps them without building new ones.
 */
#pragma once

#include "os/graphics/Geometry.h"

#include <functional>
#include <memory>

namespace os {
// Forward declarations are enough here, as these types appear only behind shared pointers.
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class Image;
class Toolbar;
}

// The in-app browser's toolbar: Back, Forward, Reload (a spinner while a
// page loads), "View in Safari" (disabled while loading) and Done, each
// acting through the callback given where the toolbar is made. Main thread.
class AdkBrowserToolbar {
public:
    // In points. The browser also subtracts it from the screen's height to size its web view.
    static constexpr double Height = 44;
    static constexpr double ArrowWidth = 27;
    static constexpr double SpinnerSize = 20;

    // Called without a test for emptiness, and calling an empty std::function throws, so fill in
    // all five.
    struct Actions {
        std::function<void()> back;
        std::function<void()> forward;
        std::function<void()> reload;
        std::function<void()> openInSafari;
        std::function<void()> done;
    };

    AdkBrowserToolbar(os::Rect frame, Actions actions);
    // A copy's buttons would still call into the first object, as their lambdas capture `this`.
    // Deleting the copies rules out moves too, for the same reason.
    AdkBrowserToolbar(const AdkBrowserToolbar&) = delete;
    AdkBrowserToolbar& operator=(const AdkBrowserToolbar&) = delete;

    // The objects behind these accessors stay the same across refresh(); their enabled state, the
    // spinner's animation and their place on the bar change.
    const std::shared_ptr<os::Toolbar>& bar() const { return m_bar; }
    const std::shared_ptr<os::Button>& backButton() const { return m_backButton; }
    const std::shared_ptr<os::Button>& forwardButton() const { return m_forwardButton; }
    const std::shared_ptr<os::BarButtonItem>& reloadItem() const { return m_reloadItem; }
    const std::shared_ptr<os::BarButtonItem>& spinnerItem() const { return m_spinnerItem; }
    const std::shared_ptr<os::BarButtonItem>& safariItem() const { return m_safariItem; }
    const std::shared_ptr<os::BarButtonItem>& doneItem() const { return m_doneItem; }
    const std::shared_ptr<os::ActivityIndicatorView>& spinner() const { return m_spinner; }

    // The items for the page's state.
    void refresh(bool canGoBack, bool canGoForward, bool loading);

private:
    static std::shared_ptr<os::Button> arrowButton(
        const std::shared_ptr<os::Image>& image, std::function<void()> action);

    // Read through `this` at the moment of a tap; the items hold no copies of the callbacks.
    Actions m_actions;
    std::shared_ptr<os::Toolbar> m_bar;
    std::shared_ptr<os::BarButtonItem> m_flexibleSpace[4];
    std::shared_ptr<os::Button> m_backButton;
    std::shared_ptr<os::Button> m_forwardButton;
    std::shared_ptr<os::BarButtonItem> m_backItem;
    std::shared_ptr<os::BarButtonItem> m_forwardItem;
    std::shared_ptr<os::BarButtonItem> m_reloadItem;
    std::shared_ptr<os::BarButtonItem> m_safariItem;
    std::shared_ptr<os::BarButtonItem> m_doneItem;
    // Shares one place on the bar with m_reloadItem, so one of the two is off the bar at any time.
    std::shared_ptr<os::BarButtonItem> m_spinnerItem;
    std::shared_ptr<os::ActivityIndicatorView> m_spinner;
};
