#pragma once

#include "clients/ads/AdkBrowserToolbar.h"
#include "clients/ads/AdkViewController.h"

#include "os/core/Url.h"
#include "os/net/UrlRequest.h"

#include <memory>
#include <optional>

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
    AdkBrowserController();
    ~AdkBrowserController() override;

    // Loads `url` with "Referer" set to the referrer's host alone; before the
    // screen is built, the page waits for it.
    void load(const os::Url& url, const std::optional<os::Url>& referringURL = std::nullopt);
    // The request load() makes.
    static os::UrlRequest requestFor(const os::Url& url, const std::optional<os::Url>& referringURL);

    const std::shared_ptr<AdkWebView>& webView() const { return m_webView; }
    // The toolbar, once the screen is built.
    const AdkBrowserToolbar* toolbar() const { return m_toolbar.get(); }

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
    std::optional<os::Url> m_urlToLoad;
    std::optional<os::Url> m_referringURLToLoad;
    std::unique_ptr<AdkBrowserWebViewDelegate> m_webViewDelegate;
    std::shared_ptr<AdkWebView> m_webView;
    std::unique_ptr<AdkBrowserToolbar> m_toolbar;
    // Leaves for the desktop's browser; kept for its delayed hand-over.
    std::unique_ptr<AdkOpener> m_safariOpener;
};
