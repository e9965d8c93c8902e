#pragma once

#include "clients/ads/AdkNotification.h"

#include "os/core/Url.h"
#include "os/services/MailComposer.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {
class ViewController;
}

class AdkAdObject;
class AdkDelegateManager;
class AdkWebAppViewController;
class AdkWebView;

// Performs what an ad page asks to open: a page in the in-app browser, a
// full-screen web application (from a URL or HTML), the ad's own web view
// expanded to full screen, another application, a mail composer, and the
// messages of kind "open". Every ad web view delegate owns one and keeps it
// told of the screen to present from, the ad object, the ad's web view and
// the delegate manager before each decision. Opening anything tracks the ad
// object's pending click URLs. Leaving the application waits, at most three
// times 0.3 s, for trackings that run without background time, and tells
// the delegate manager willLeaveApplication first. Text messages cannot be
// written on this platform: an "sms" URL opens nothing. Main thread.
class AdkOpener : public os::MailComposeDelegate {
public:
    // An "open" message whose action hands its URL to the system (not
    // "browser", "webapp", "expand" or "video").
    static bool leavesApplication(const AdkNotification& notification);

    AdkOpener();
    ~AdkOpener() override;
    AdkOpener(const AdkOpener&) = delete;
    AdkOpener& operator=(const AdkOpener&) = delete;

    // The "open" message: "a" says what, "u" the URL, "html" a page's text
    // (for "webapp" without "u"), "o" the orientation. Without a URL only
    // "webapp" with HTML and "expand" do anything.
    virtual void openNotification(const AdkNotification& notification);
    virtual void openBrowserToURL(const os::Url& url, int supportedOrientations);
    virtual void openWebApp(const os::Url& url, int supportedOrientations);
    virtual void openWebAppWithHTML(const std::string& html, int supportedOrientations);
    // Lifts webView() into a full-screen web-app screen; nothing when the
    // controller to present from is itself a full-screen ad screen.
    virtual void expandToWebAppWithSupportedOrientations(int supportedOrientations);
    // Hands the URL to the system on the next run-loop turn.
    virtual void openApp(const os::Url& url);
    virtual void openEmailComposer(const os::Url& url);
    virtual void openSmsComposer(const os::Url& url);

    // A web-app screen for `webView` (a new web view when null) with this
    // opener's orientation code, opening web view, delegate manager and ad.
    std::shared_ptr<AdkWebAppViewController> overlayWithWebView(
        std::shared_ptr<AdkWebView> webView, int supportedOrientations);
    // Shows the composer (nothing for null).
    virtual void presentComposerController(std::shared_ptr<os::MailComposer> composer);
    // Tracks the ad object's pending click URLs.
    void didOpen();

    // The controller to present from (not owned).
    os::ViewController* viewController() const { return m_viewController; }
    void setViewController(os::ViewController* controller) { m_viewController = controller; }
    // The ad web view that asked (not owned).
    AdkWebView* webView() const { return m_webView; }
    void setWebView(AdkWebView* webView) { m_webView = webView; }
    // Handed on to the screens opened (not owned).
    AdkWebView* openingWebView() const { return m_openingWebView; }
    void setOpeningWebView(AdkWebView* webView) { m_openingWebView = webView; }
    // The ad object served (not owned).
    AdkAdObject* adController() const { return m_adController; }
    void setAdController(AdkAdObject* adController) { m_adController = adController; }
    const std::shared_ptr<AdkDelegateManager>& delegateManager() const { return m_delegateManager; }
    void setDelegateManager(std::shared_ptr<AdkDelegateManager> manager) { m_delegateManager = std::move(manager); }
    // The page on which a banner was clicked; the browser's referrer.
    const std::optional<os::Url>& referringURL() const { return m_referringURL; }
    void setReferringURL(std::optional<os::Url> url) { m_referringURL = std::move(url); }
    // A URL was handed to the system; the web-app screen reads and clears it.
    bool didOpenAnotherApplication() const { return m_didOpenAnotherApplication; }
    void setDidOpenAnotherApplication(bool opened) { m_didOpenAnotherApplication = opened; }

    void mailComposeControllerDidFinish(
        os::MailComposer& composer, os::MailComposeResult result, const os::Error* error) override;

protected:
    // Whether there is a controller to present from and something to open.
    bool checkState(bool haveSomething) const { return m_viewController && haveSomething; }
    // Hands `url` to the desktop (os::openURL).
    virtual void handURLToSystem(const os::Url& url);

private:
    void presentScreen(const std::shared_ptr<AdkWebAppViewController>& screen);

    std::shared_ptr<AdkDelegateManager> m_delegateManager;
    os::ViewController* m_viewController = nullptr;
    std::optional<os::Url> m_referringURL;
    AdkWebView* m_webView = nullptr;
    AdkWebView* m_openingWebView = nullptr;
    AdkAdObject* m_adController = nullptr;
    bool m_didOpenAnotherApplication = false;
    // Composers being shown.
    std::vector<std::shared_ptr<os::MailComposer>> m_composers;
    // Lets delayed work find out whether the opener still exists.
    std::shared_ptr<AdkOpener*> m_alive;
};
