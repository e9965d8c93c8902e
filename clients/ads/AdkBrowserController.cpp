/*
 * Runs the in-app browser screen, from a URL that waits for the screen to a web view steered by a
 * toolbar. A load() before the first viewWillAppear() is only stored; that first appearance builds
 * both views, sends the stored load and refreshes the toolbar. From then on taps come back to the
 * methods here through the toolbar's callbacks, and the buttons follow the web view only when
 * refreshToolbar() is called.
 */
#include "clients/ads/AdkBrowserController.h"

#include "clients/ads/AdkBrowserWebViewDelegate.h"
#include "clients/ads/AdkOpener.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkWebView.h"

#include "os/ui/Toolbar.h"
#include "os/ui/Window.h"

AdkBrowserController::AdkBrowserController() = default;

AdkBrowserController::~AdkBrowserController()
{
    // The web view is shared and may outlive this screen, while its delegate is owned here and
    // goes with it.
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

void AdkBrowserController::loadView()
{
    AdkViewController::loadView();
    view()->setBackgroundColor(os::Paint::white());
}

os::UrlRequest AdkBrowserController::requestFor(const os::Url& url, const std::optional<os::Url>& referringURL)
{
    // A referrer with an empty host leaves the request without the header, just as a missing one
    // does.
    os::UrlRequest request(url);
    // The referring page's host alone: the rest of its address stays here.
    if (referringURL && !referringURL->host().empty())
        request.setValue(referringURL->host(), "Referer");
    return request;
}

void AdkBrowserController::load(const os::Url& url, const std::optional<os::Url>& referringURL)
{
    if (!m_webView) {
        // A second call before the screen is built replaces the first; the latest URL and its
        // referrer win.
        m_urlToLoad = url;
        m_referringURLToLoad = referringURL;
        return;
    }
    m_webView->loadRequest(requestFor(url, referringURL));
}

void AdkBrowserController::viewWillAppear(bool animated)
{
    AdkViewController::viewWillAppear(animated);
    // Later appearances keep the page and the toolbar already there.
    if (m_webView)
        return;
    const auto& root = view();
    double width = root->bounds().width();
    double height = root->bounds().height();
    double toolbarHeight = AdkBrowserToolbar::Height;
    // On a screen 480 points high the web view takes 480 - 44 + 1 = 437. The toolbar starts at
    // 437, so its last point lies below the bottom edge.
    m_webView = std::make_shared<AdkWebView>(os::Rect{0, 0, width, height - toolbarHeight + 1});
    m_webView->setShowDebug(false);
    root->addSubview(m_webView);
    m_webViewDelegate = std::make_unique<AdkBrowserWebViewDelegate>(*this);
    m_webViewDelegate->setViewController(this);
    // Set before the stored load is sent, so the delegate hears the first page from its start.
    m_webView->setDelegate(m_webViewDelegate.get());
    if (m_urlToLoad)
        load(*std::exchange(m_urlToLoad, std::nullopt), std::exchange(m_referringURLToLoad, std::nullopt));

    m_toolbar = std::make_unique<AdkBrowserToolbar>(os::Rect{0, height - toolbarHeight + 1, width, toolbarHeight},
        AdkBrowserToolbar::Actions{
            .back = [this] { back(); },
            .forward = [this] { forward(); },
            .reload = [this] { reload(); },
            .openInSafari = [this] { openInSafari(); },
            .done = [this] { relinquishScreen(); },
        });
    root->addSubview(m_toolbar->bar());
    refreshToolbar();
}

void AdkBrowserController::refreshToolbar()
{
    // The stored load is sent before the toolbar exists, so a refresh during that time ends here.
    // A toolbar in turn implies a web view, which is built first, so m_webView needs no check
    // below.
    if (!m_toolbar)
        return;
    m_toolbar->refresh(m_webView->canGoBack(), m_webView->canGoForward(), m_webView->isLoading());
}

void AdkBrowserController::back()
{
    if (m_webView && m_webView->canGoBack())
        m_webView->goBack();
}

void AdkBrowserController::forward()
{
    if (m_webView && m_webView->canGoForward())
        m_webView->goForward();
}

void AdkBrowserController::reload()
{
    if (m_webView)
        m_webView->reload();
}

void AdkBrowserController::stop()
{
    if (m_webView)
        m_webView->stopLoading();
}

void AdkBrowserController::openInSafari()
{
    // Without a current request there is nothing to hand over, and no break-out is noted.
    std::optional<os::UrlRequest> request = m_webView ? m_webView->request() : std::nullopt;
    if (!request)
        return;
    m_safariOpener = std::make_unique<AdkOpener>();
    // Has to come before openApp(), or the manager would not hear that the application is being
    // left.
    m_safariOpener->setDelegateManager(delegateManager());
    m_safariOpener->openApp(request->url());
    AdkStatistics::sharedStatistics().setBreakOutToSafari();
}
