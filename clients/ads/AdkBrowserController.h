#pragma once

#include "clients/ads/AdkViewController.h"

#include "os/core/Url.h"
#include "os/net/UrlRequest.h"

#include <memory>
#include <optional>

namespace os {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class Toolbar;
}

class AdkBrowserWebViewDelegate;
class AdkOpener;
class AdkWebView;

// The in-app browser: an ad's page in a web view above a toolbar of Back,
// Forward, Reload (a spinner while a page loads), "View in Safari" (the page
// in the desktop's browser; disabled while loading) and Done. Its delegate
// counts link and form navigations to web pages for the ad statistics and
// times the first page load. Main thread; make it with std::make_shared.
class AdkBrowserController : public AdkViewController {
public:
    static constexpr double ToolbarHeight = 44;
    static constexpr double ArrowWidth = 27;
    static constexpr double SpinnerSize = 20;

    AdkBrowserController();
    ~AdkBrowserController() override;

    // Loads `url` with "Referer" set to the referrer's host alone; before the
    // screen is built, the page waits for it.
    void load(const os::Url& url, const std::optional<os::Url>& referringURL = std::nullopt);
    // The request load() makes.
    static os::UrlRequest requestFor(const os::Url& url, const std::optional<os::Url>& referringURL);

    const std::shared_ptr<AdkWebView>& webView() const { return m_webView; }
    const std::shared_ptr<os::Toolbar>& toolbar() const { return m_toolbar; }
    const std::shared_ptr<os::Button>& backButton() const { return m_backButton; }
    const std::shared_ptr<os::Button>& forwardButton() const { return m_forwardButton; }
    const std::shared_ptr<os::BarButtonItem>& reloadItem() const { return m_reloadItem; }
    const std::shared_ptr<os::BarButtonItem>& spinnerItem() const { return m_spinnerItem; }
    const std::shared_ptr<os::BarButtonItem>& safariItem() const { return m_safariItem; }
    const std::shared_ptr<os::BarButtonItem>& doneItem() const { return m_doneItem; }
    const std::shared_ptr<os::ActivityIndicatorView>& spinner() const { return m_spinner; }

    // Builds the web view and the toolbar the first time.
    void viewWillAppear(bool animated) override;

    // Toolbar actions.
    void back();
    void forward();
    void reload();
    void stop();
    // The current page to the desktop's browser (the delegate manager hears
    // willLeaveApplication), noted as a break-out in the statistics.
    void openInSafari();
    // The items for the web view's state (after each load start, finish and
    // failure).
    void refreshToolbar();

protected:
    // A white view of the screen's size.
    void loadView() override;

private:
    void createToolbarButtons();
    std::shared_ptr<os::Button> arrowButton(
        const std::shared_ptr<os::Image>& image, void (AdkBrowserController::*action)());

    std::optional<os::Url> m_urlToLoad;
    std::optional<os::Url> m_referringURLToLoad;
    std::unique_ptr<AdkBrowserWebViewDelegate> m_webViewDelegate;
    std::shared_ptr<AdkWebView> m_webView;
    std::shared_ptr<os::Toolbar> m_toolbar;
    std::shared_ptr<os::BarButtonItem> m_flexibleSpace[4];
    std::shared_ptr<os::Button> m_backButton;
    std::shared_ptr<os::Button> m_forwardButton;
    std::shared_ptr<os::BarButtonItem> m_backItem;
    std::shared_ptr<os::BarButtonItem> m_forwardItem;
    std::shared_ptr<os::BarButtonItem> m_reloadItem;
    std::shared_ptr<os::BarButtonItem> m_safariItem;
    std::shared_ptr<os::BarButtonItem> m_doneItem;
    std::shared_ptr<os::BarButtonItem> m_spinnerItem;
    std::shared_ptr<os::ActivityIndicatorView> m_spinner;
    // Leaves for the desktop's browser; kept for its delayed hand-over.
    std::unique_ptr<AdkOpener> m_safariOpener;
};
