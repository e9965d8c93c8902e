#pragma once

#include "clients/ads/AdkOpener.h"

#include "os/core/Value.h"
#include "os/web/WebView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace os {
class ViewController;
}

// A screen that can give itself up (a full-screen ad screen): the "close"
// message calls it.
class AdkRelinquishingScreen {
public:
    virtual ~AdkRelinquishingScreen() = default;
    virtual void relinquishScreen() = 0;
};

// The delegate of the ad client's web views: decides every navigation of an
// ad page. Message URLs ("amsg", "adhub") are never loaded: they are posted
// as "didReceiveWebAction" and acted on by the message table; in-page jumps
// are refused quietly; mail, text messages and other applications (also by
// an "open" message) go to the opener, but only for navigations the user's
// gesture made, so a page cannot leave the application or open a composer
// on its own; "file" URLs load when
// allowed; web pages load. Load results are posted as "webViewDidFinishLoad"
// (the first page) and "webViewDidFailLoad" on AdkNotificationCenter. Main
// thread; the owner clears the web view's delegate before freeing this.
class AdkWebViewDelegate : public os::WebViewDelegate {
public:
    // Most URLs a "canOpenURLs" message is answered for.
    static constexpr size_t MaximumOpenableQuestions = 100;

    explicit AdkWebViewDelegate(std::unique_ptr<AdkOpener> opener);
    ~AdkWebViewDelegate() override;

    bool hasLoadedAtLeastOnce() const { return m_hasLoadedAtLeastOnce; }
    os::ViewController* viewController() const { return m_viewController; }
    void setViewController(os::ViewController* controller) { m_viewController = controller; }
    AdkOpener& opener() const { return *m_opener; }
    bool allowFileAccess() const { return m_allowFileAccess; }
    void setAllowFileAccess(bool allow) { m_allowFileAccess = allow; }

    // The web view's question, answered by shouldStartLoad with the view's
    // report of a user gesture.
    bool webViewShouldStartLoadWithRequest(
        os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType type) final;
    // The navigation policy.
    virtual bool shouldStartLoad(
        os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType type, bool userGesture);
    void webViewDidFinishLoad(os::WebView& webView) override;
    void webViewDidFailLoadWithError(os::WebView& webView, const os::Error& error) override;

    // Hooks of the message table.
    virtual void processTouchSignals(const os::Dictionary& parameters);
    // Answers the page "openableURLs" for the first MaximumOpenableQuestions.
    virtual void processCanOpenURLs(const std::vector<std::string>& urls, os::WebView& webView);
    virtual void processAppEvent(const os::Dictionary& parameters);
    virtual void loadedFirstPage(os::WebView& webView);

    // The entry as a 32-bit integer, or -1 when missing.
    static int32_t intForKey(std::string_view key, const os::Dictionary& dictionary);

private:
    bool handleMessage(os::WebView& webView, const os::Url& url, bool userGesture);
    void actOnMessage(os::WebView& webView, const os::Url& url, const AdkNotification& message, bool userGesture);
    bool handleOrdinaryURL(os::WebView& webView, const os::Url& url, const std::string& scheme, bool userGesture);

    bool m_hasLoadedAtLeastOnce = false;
    os::ViewController* m_viewController = nullptr;
    std::unique_ptr<AdkOpener> m_opener;
    bool m_allowFileAccess = false;
};
