#pragma once

#include "clients/ads/AdkNotification.h"

#include "os/core/Url.h"

#include <memory>
#include <optional>

namespace os {
class ViewController;
}

class AdkAdObject;
class AdkDelegateManager;
class AdkWebView;

// Performs what an ad page asks to open: a page in the in-app browser,
// another application, a mail or text-message composer, the messages of
// kind "open". Every ad web view delegate owns one and keeps it told of the
// screen to present from, the ad object, the ad's web view and the delegate
// manager before each decision. Main thread.
class AdkOpener {
public:
    // Orientations a full-screen screen may take.
    static constexpr int AnyOrientation = 1;
    static constexpr int PortraitOrientation = 2;
    static constexpr int LandscapeOrientation = 3;

    virtual ~AdkOpener() = default;

    // The "open" message (its "a" parameter says what to open).
    virtual void openNotification(const AdkNotification& notification) = 0;
    virtual void openBrowserToURL(const os::Url& url, int supportedOrientations) = 0;
    // Hands the URL to the system (another application).
    virtual void openApp(const os::Url& url) = 0;
    virtual void openEmailComposer(const os::Url& url) = 0;
    virtual void openSmsComposer(const os::Url& url) = 0;

    // The controller to present from (not owned).
    os::ViewController* viewController() const { return m_viewController; }
    void setViewController(os::ViewController* controller) { m_viewController = controller; }
    // The ad web view that asked (not owned).
    AdkWebView* webView() const { return m_webView; }
    void setWebView(AdkWebView* webView) { m_webView = webView; }
    // The ad object served (not owned).
    AdkAdObject* adController() const { return m_adController; }
    void setAdController(AdkAdObject* adController) { m_adController = adController; }
    const std::shared_ptr<AdkDelegateManager>& delegateManager() const { return m_delegateManager; }
    void setDelegateManager(std::shared_ptr<AdkDelegateManager> manager) { m_delegateManager = std::move(manager); }
    // The page on which a banner was clicked; the browser's referrer.
    const std::optional<os::Url>& referringURL() const { return m_referringURL; }
    void setReferringURL(std::optional<os::Url> url) { m_referringURL = std::move(url); }

private:
    os::ViewController* m_viewController = nullptr;
    AdkWebView* m_webView = nullptr;
    AdkAdObject* m_adController = nullptr;
    std::shared_ptr<AdkDelegateManager> m_delegateManager;
    std::optional<os::Url> m_referringURL;
};
