/*
 * Shows ad content in a web view that the screen either makes itself or borrows from elsewhere. A
 * borrowed view has its placement saved in the constructor, is lifted out of its place on the
 * first appearance and is put back when the screen is relinquished. The web view exists from
 * construction, so a page can be loaded before presenting, while its delegate and the close button
 * are made on the first appearance.
 */
#include "clients/ads/AdkWebAppViewController.h"

#include "clients/ads/AdkAdObject.h"
#include "clients/ads/AdkIntrinsicImages.h"
#include "clients/ads/AdkWebAppWebViewDelegate.h"
#include "clients/ads/AdkWebView.h"

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Window.h"

namespace {

// The orientation the screen tells its page: it always stands upright.
constexpr int UprightOrientation = 1;

}

AdkWebAppViewController::AdkWebAppViewController(std::shared_ptr<AdkWebView> webView)
    : m_webView(std::move(webView))
{
    if (m_webView) {
        m_isExpandable = true;
        // Saved before anything moves the web view; relinquishScreen() restores from this state.
        m_webView->saveState();
        return;
    }
    m_webView = std::make_shared<AdkWebView>(os::screenBounds());
}

AdkWebAppViewController::~AdkWebAppViewController()
{
    // The web view may outlive this screen, which owns the delegate. A delegate that
    // restoreState() has already put back is left alone.
    if (m_webViewDelegate && m_webView->delegate() == m_webViewDelegate.get())
        m_webView->setDelegate(nullptr);
    if (m_bannerScreenshot)
        m_bannerScreenshot->removeFromSuperview();
}

bool AdkWebAppViewController::allowFileAccess() const
{
    // The delegate does not exist until the first appearance; until then the stored value answers
    // and is handed over later.
    return m_webViewDelegate ? m_webViewDelegate->allowFileAccess() : m_allowFileAccess;
}

void AdkWebAppViewController::setAllowFileAccess(bool allow)
{
    m_allowFileAccess = allow;
    if (m_webViewDelegate)
        m_webViewDelegate->setAllowFileAccess(allow);
}

void AdkWebAppViewController::load(const os::Url& url)
{
    m_webView->loadRequest(os::UrlRequest(url));
}

void AdkWebAppViewController::loadHTML(const std::string& html, const std::optional<os::Url>& baseURL)
{
    m_webView->loadHTMLString(html, baseURL);
}

void AdkWebAppViewController::viewWillAppear(bool animated)
{
    AdkViewController::viewWillAppear(animated);
    // The view can appear again, for instance when a browser opened over it closes. Setting up
    // twice would replace the delegate and add a second button.
    if (m_viewHasAppeared)
        return;
    m_viewHasAppeared = true;
    // Must come before the frame changes, since the picture takes the web view's old frame and
    // superview.
    if (m_isExpandable)
        takeWebViewOver();
    const auto& root = view();
    m_webView->setFrame(root->bounds());
    m_webView->setHidden(false);
    root->addSubview(m_webView);

    // The ad object, delegate manager and file access are read here, so they should be set before
    // presenting; of these setters, only setAllowFileAccess() passes later changes on to the
    // delegate.
    m_webViewDelegate = std::make_unique<AdkWebAppWebViewDelegate>(*m_webView);
    m_webViewDelegate->setViewController(this);
    m_webViewDelegate->opener().setAdController(m_adController);
    m_webViewDelegate->opener().setDelegateManager(delegateManager());
    m_webViewDelegate->setAllowFileAccess(m_allowFileAccess);
    m_webView->setDelegate(m_webViewDelegate.get());

    // Added after the web view so that it lies on top and gets the taps.
    addCloseButton();
}

// Leaves a picture of the web view in its place and lifts it out.
void AdkWebAppViewController::takeWebViewOver()
{
    m_bannerScreenshot = std::make_shared<os::ImageView>(m_webView->frame());
    m_bannerScreenshot->setImage(AdkIntrinsicImages::screenshotOfView(*m_webView));
    if (os::View* place = m_webView->superview())
        place->addSubview(m_bannerScreenshot);
    m_webView->removeFromSuperview();
    m_webView->reset();
    m_webView->notifyOfSdkEvent("expanding");
}

void AdkWebAppViewController::addCloseButton()
{
    bool richMedia = m_adController && m_adController->isMRAID();
    double width = view()->bounds().width();
    // On a view 320 wide, a rich-media button starts at x = 320 - 50 = 270. Without an ad object
    // the small button is used.
    os::Rect frame = richMedia
        ? os::Rect{width - RichMediaCloseButtonSize, 0, RichMediaCloseButtonSize, RichMediaCloseButtonSize}
        : os::Rect{0, 0, SmallCloseButtonSize, SmallCloseButtonSize};
    m_closeButton = std::make_shared<os::Button>(frame, os::ButtonType::Custom);
    m_closeButton->setImage(AdkIntrinsicImages::sharedInstance().closeButton());
    m_closeButton->addAction([this] { relinquishScreen(); });
    view()->addSubview(m_closeButton);
}

void AdkWebAppViewController::viewDidAppear(bool animated)
{
    AdkViewController::viewDidAppear(animated);
    m_webView->forceRotateToOrientation(UprightOrientation);
    if (m_webViewDelegate)
        m_webViewDelegate->setPendingOnShow(true);
}

void AdkWebAppViewController::relinquishScreen()
{
    if (!isPresented())
        return;
    // Sent while the web view is still in this screen. The isPresented() check above keeps a
    // second call from repeating it or restoring twice.
    m_webView->notifyOfSdkEvent("onhide");
    if (m_isExpandable) {
        m_isCollapsing = true;
        m_webView->restoreState();
    }
    AdkViewController::relinquishScreen();
}

void AdkWebAppViewController::viewDidDisappear(bool animated)
{
    AdkViewController::viewDidDisappear(animated);
    // The flag is set only on closing, so a screen that is merely covered by another does not
    // report a collapse.
    if (m_isCollapsing)
        m_webView->notifyOfSdkEvent("collapsed");
}

bool AdkWebAppViewController::shouldDismissOnAppClose()
{
    // A borrowed web view counts as loaded, because its page came with it.
    if (!m_webViewDelegate || (!m_webViewDelegate->hasLoadedAtLeastOnce() && !m_isExpandable))
        return AdkViewController::shouldDismissOnAppClose();
    AdkOpener& opener = m_webViewDelegate->opener();
    if (opener.didOpenAnotherApplication()) {
        // Cleared once used, so asking changes the answer: the next return to the foreground
        // closes the screen unless the ad has opened another application again.
        opener.setDidOpenAnotherApplication(false);
        return false;
    }
    return AdkViewController::shouldDismissOnAppClose();
}
