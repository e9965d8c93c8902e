#include "clients/ads/AdkBrowserController.h"

#include "clients/ads/AdkBrowserWebViewDelegate.h"
#include "clients/ads/AdkIntrinsicImages.h"
#include "clients/ads/AdkOpener.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkWebView.h"

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/Toolbar.h"
#include "os/ui/Window.h"

AdkBrowserController::AdkBrowserController() = default;

AdkBrowserController::~AdkBrowserController()
{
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
    os::UrlRequest request(url);
    // The referring page's host alone: the rest of its address stays here.
    if (referringURL && !referringURL->host().empty())
        request.setValue(referringURL->host(), "Referer");
    return request;
}

void AdkBrowserController::load(const os::Url& url, const std::optional<os::Url>& referringURL)
{
    if (!m_webView) {
        m_urlToLoad = url;
        m_referringURLToLoad = referringURL;
        return;
    }
    m_webView->loadRequest(requestFor(url, referringURL));
}

void AdkBrowserController::viewWillAppear(bool animated)
{
    AdkViewController::viewWillAppear(animated);
    if (m_webView)
        return;
    const auto& root = view();
    double width = root->bounds().width();
    double height = root->bounds().height();
    m_webView = std::make_shared<AdkWebView>(os::Rect{0, 0, width, height - ToolbarHeight + 1});
    m_webView->setShowDebug(false);
    root->addSubview(m_webView);
    m_webViewDelegate = std::make_unique<AdkBrowserWebViewDelegate>(*this);
    m_webViewDelegate->setViewController(this);
    m_webView->setDelegate(m_webViewDelegate.get());
    if (m_urlToLoad)
        load(*std::exchange(m_urlToLoad, std::nullopt), std::exchange(m_referringURLToLoad, std::nullopt));

    m_toolbar = std::make_shared<os::Toolbar>(os::Rect{0, height - ToolbarHeight + 1, width, ToolbarHeight});
    m_toolbar->setTintColor(os::Color{0, 0, 0, 1});
    root->addSubview(m_toolbar);
    createToolbarButtons();
    refreshToolbar();
}

std::shared_ptr<os::Button> AdkBrowserController::arrowButton(
    const std::shared_ptr<os::Image>& image, void (AdkBrowserController::*action)())
{
    auto button = std::make_shared<os::Button>(os::Rect{0, 0, ArrowWidth, ArrowWidth}, os::ButtonType::Custom);
    button->setImage(image);
    button->setEnabled(false);
    button->addAction([this, action] { (this->*action)(); });
    return button;
}

void AdkBrowserController::createToolbarButtons()
{
    for (auto& space : m_flexibleSpace)
        space = std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::FlexibleSpace);
    auto& images = AdkIntrinsicImages::sharedInstance();
    m_backButton = arrowButton(images.browserBackButton(), &AdkBrowserController::back);
    m_backItem = std::make_shared<os::BarButtonItem>(m_backButton);
    m_forwardButton = arrowButton(images.browserForwardButton(), &AdkBrowserController::forward);
    m_forwardItem = std::make_shared<os::BarButtonItem>(m_forwardButton);

    m_spinner = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::White);
    m_spinner->setFrame({0, 0, SpinnerSize, SpinnerSize});
    m_spinnerItem = std::make_shared<os::BarButtonItem>(m_spinner);
    m_spinnerItem->setWidth(SpinnerSize);

    m_reloadItem = std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::Refresh, [this] { reload(); });
    m_safariItem = std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::Action, [this] { openInSafari(); });
    m_safariItem->setEnabled(false);
    m_doneItem = std::make_shared<os::BarButtonItem>(os::BarButtonSystemItem::Done, [this] { relinquishScreen(); });
    m_doneItem->setStyle(os::BarButtonItemStyle::Done);
}

void AdkBrowserController::refreshToolbar()
{
    if (!m_toolbar)
        return;
    m_backButton->setEnabled(m_webView->canGoBack());
    m_forwardButton->setEnabled(m_webView->canGoForward());
    bool loading = m_webView->isLoading();
    if (loading)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
    m_safariItem->setEnabled(!loading);
    m_toolbar->setItems({m_backItem, m_flexibleSpace[0], m_forwardItem, m_flexibleSpace[1],
        loading ? m_spinnerItem : m_reloadItem, m_flexibleSpace[2], m_safariItem, m_flexibleSpace[3], m_doneItem});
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
    std::optional<os::UrlRequest> request = m_webView ? m_webView->request() : std::nullopt;
    if (!request)
        return;
    m_safariOpener = std::make_unique<AdkOpener>();
    m_safariOpener->setDelegateManager(delegateManager());
    m_safariOpener->openApp(request->url());
    AdkStatistics::sharedStatistics().setBreakOutToSafari();
}
