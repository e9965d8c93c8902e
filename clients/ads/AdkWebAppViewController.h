#pragma once

#include "clients/ads/AdkViewController.h"

#include "os/core/Url.h"

#include <memory>
#include <optional>
#include <string>

namespace os {
class Button;
class ImageView;
}

class AdkAdObject;
class AdkWebAppWebViewDelegate;
class AdkWebView;

// The full-screen ad screen that shows ad content in a web view with a
// close button: a new web application (a page from a URL or HTML), an
// interstitial whose web view it takes over, or an expanded banner whose
// web view it lifts out of the banner, leaving a screenshot in its place
// until the screen is freed, and puts back on close. The page hears
// "expanding" (taken-over web views), "onshow" (once), "onhide" and
// "collapsed" (taken-over web views). The close button is 50 x 50 at the
// top right for a rich-media (MRAID) ad, 32 x 32 at the top left otherwise.
// Main thread; make it with std::make_shared.
class AdkWebAppViewController : public AdkViewController {
public:
    static constexpr double SmallCloseButtonSize = 32;
    static constexpr double RichMediaCloseButtonSize = 50;

    // `webView` null: a new web view of the screen's size. Otherwise the
    // screen takes that web view over, saving its placement.
    explicit AdkWebAppViewController(std::shared_ptr<AdkWebView> webView = nullptr);
    ~AdkWebAppViewController() override;

    const std::shared_ptr<AdkWebView>& webView() const { return m_webView; }
    AdkAdObject* adController() const { return m_adController; }
    void setAdController(AdkAdObject* adController) { m_adController = adController; }
    // The same, keeping the ad object alive as long as the screen (an
    // interstitial's load logic, whose interstitial may go first).
    void setAdController(std::shared_ptr<AdkAdObject> adController)
    {
        m_adController = adController.get();
        m_adControllerHold = std::move(adController);
    }
    bool allowFileAccess() const;
    void setAllowFileAccess(bool allow);
    // The web view came from elsewhere and goes back on close.
    bool isExpandable() const { return m_isExpandable; }
    // The picture left in the taken-over web view's place, or null.
    const std::shared_ptr<os::ImageView>& bannerScreenshot() const { return m_bannerScreenshot; }
    const std::shared_ptr<os::Button>& closeButton() const { return m_closeButton; }
    AdkWebAppWebViewDelegate* webViewDelegate() const { return m_webViewDelegate.get(); }

    // The page loads into the web view at once (it exists from the start).
    void load(const os::Url& url);
    void loadHTML(const std::string& html, const std::optional<os::Url>& baseURL);

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void relinquishScreen() override;
    // Stays after the ad opened another application; closes otherwise (and
    // always when a page of its own never finished loading).
    bool shouldDismissOnAppClose() override;

private:
    void takeWebViewOver();
    void addCloseButton();

    std::shared_ptr<AdkWebView> m_webView;
    std::unique_ptr<AdkWebAppWebViewDelegate> m_webViewDelegate;
    std::shared_ptr<os::ImageView> m_bannerScreenshot;
    std::shared_ptr<os::Button> m_closeButton;
    AdkAdObject* m_adController = nullptr;
    std::shared_ptr<AdkAdObject> m_adControllerHold;
    bool m_viewHasAppeared = false;
    bool m_isExpandable = false;
    bool m_isCollapsing = false;
    bool m_allowFileAccess = false;
};
