/*
 * Opens what an ad's notification asks for: a page in an in-app browser, a web screen, the ad's
 * own web view expanded, or another application. openNotification reads the parameters and picks
 * the way. The in-app ways ask checkState first, then present their screen and report the click
 * through didOpen; openApp reports the click first, may wait for trackings, and then gives the URL
 * to the system. Delayed work holds only a weak reference to m_alive, so it does nothing once the
 * opener is gone.
 */
#include "clients/ads/AdkOpener.h"

#include "clients/ads/AdkAdObject.h"
#include "clients/ads/AdkBrowserController.h"
#include "clients/ads/AdkClickTracker.h"
#include "clients/ads/AdkClickTrackerCollection.h"
#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkWebAppViewController.h"
#include "clients/ads/AdkWebView.h"
#include "clients/ads/adk_message_urls.h"
#include "clients/ads/adk_orientation.h"

#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/services/url_opening.h"

namespace {

// Times leaving the application has waited for trackings so far.
int s_openRetryCount = 0;

// Leaving the application waits this long, at most MaximumOpenRetries
// times, while trackings run without background time.
constexpr double OpenRetryDelay = 0.3;
constexpr int MaximumOpenRetries = 3;
// A composer waits this long while the screen it goes over has not yet
// appeared.
constexpr double ComposerRetryDelay = 0.25;

}

// A notification without an "a" parameter counts as leaving too, since an empty optional differs
// from each of these strings. The list has to match the in-app branches of openNotification, whose
// last branch sends everything else to openApp.
bool AdkOpener::leavesApplication(const AdkNotification& notification)
{
    std::optional<std::string> action = notification.parameter("a");
    return action != "browser" && action != "webapp" && action != "expand" && action != "video";
}

// m_alive is released with the opener, so a delayed block whose lock() succeeds on the main run
// loop can use the pointer inside.
AdkOpener::AdkOpener()
    : m_alive(std::make_shared<AdkOpener*>(this))
{
}

AdkOpener::~AdkOpener()
{
    // A composer may outlive the opener and would otherwise call back into a destroyed delegate.
    for (const auto& composer : m_composers)
        composer->setMailComposeDelegate(nullptr);
}

void AdkOpener::openNotification(const AdkNotification& notification)
{
    std::optional<std::string> action = notification.parameter("a");
    std::optional<std::string> urlText = notification.parameter("u");
    std::optional<os::Url> url = urlText ? os::Url::parse(*urlText) : std::nullopt;
    std::optional<std::string> html = notification.parameter("html");
    // A "u" that is missing or does not parse ends here, with two exceptions: "webapp" can show
    // the "html" text instead, and "expand" uses the web view already there. So a=browser without
    // a URL does nothing, while a=webapp with only html goes on.
    if (!url && !(html && action == "webapp") && action != "expand")
        return;
    int orientations = adk::orientationFromParameter(notification.parameter("o"));
    if (action == "browser" || action == "video") {
        if (url)
            openBrowserToURL(*url, orientations);
    } else if (action == "webapp") {
        // The URL wins when both are given. Without one, the check above has made sure that html
        // is set, so it can be dereferenced.
        if (url)
            openWebApp(*url, orientations);
        else
            openWebAppWithHTML(*html, orientations);
    } else if (action == "expand") {
        expandToWebAppWithSupportedOrientations(orientations);
    } else if (url) {
        openApp(*url);
    }
}

void AdkOpener::openBrowserToURL(const os::Url& url, int supportedOrientations)
{
    if (!checkState(true))
        return;
    auto browser = std::make_shared<AdkBrowserController>();
    browser->setSupportedOrientations(supportedOrientations);
    browser->setOpeningWebView(m_openingWebView);
    browser->load(url, m_referringURL);
    browser->setDelegateManager(m_delegateManager);
    browser->presentFromViewController(m_viewController);
    didOpen();
}

void AdkOpener::openWebApp(const os::Url& url, int supportedOrientations)
{
    if (!checkState(true))
        return;
    auto screen = overlayWithWebView(nullptr, supportedOrientations);
    screen->load(url);
    presentScreen(screen);
}

void AdkOpener::openWebAppWithHTML(const std::string& html, int supportedOrientations)
{
    if (!checkState(true))
        return;
    auto screen = overlayWithWebView(nullptr, supportedOrientations);
    screen->loadHTML(html, std::nullopt);
    presentScreen(screen);
}

void AdkOpener::expandToWebAppWithSupportedOrientations(int supportedOrientations)
{
    // An opener whose view controller is already an AdkViewController does not expand again.
    if (!checkState(m_webView != nullptr) || dynamic_cast<AdkViewController*>(m_viewController))
        return;
    // Joins the web view's existing ownership rather than starting a second one, so a shared_ptr
    // must already hold it.
    auto webView = std::static_pointer_cast<AdkWebView>(m_webView->shared_from_this());
    presentScreen(overlayWithWebView(std::move(webView), supportedOrientations));
}

void AdkOpener::presentScreen(const std::shared_ptr<AdkWebAppViewController>& screen)
{
    screen->presentFromViewController(m_viewController);
    didOpen();
}

std::shared_ptr<AdkWebAppViewController> AdkOpener::overlayWithWebView(
    std::shared_ptr<AdkWebView> webView, int supportedOrientations)
{
    auto screen = std::make_shared<AdkWebAppViewController>(std::move(webView));
    screen->setSupportedOrientations(supportedOrientations);
    screen->setOpeningWebView(m_openingWebView);
    screen->setDelegateManager(m_delegateManager);
    screen->setAdController(m_adController);
    return screen;
}

void AdkOpener::didOpen()
{
    if (m_adController)
        AdkClickTrackerCollection::sharedInstance().trackURLs(m_adController->pendingClickURLs());
}

void AdkOpener::openApp(const os::Url& url)
{
    // Comes before the check for active trackings, so that the click just reported can be among
    // those waited for.
    didOpen();
    // The count goes up only while trackings are active. If they stay active, the calls see 0, 1
    // and 2 and wait 0.3 s each; the fourth sees 3 and leaves after about 0.9 s. All openers share
    // the count.
    if (AdkClickTracker::activeTrackings() && s_openRetryCount++ < MaximumOpenRetries) {
        std::weak_ptr<AdkOpener*> alive = m_alive;
        os::RunLoop::main()->performAfterDelay(OpenRetryDelay, [alive, url] {
            if (auto opener = alive.lock())
                (*opener)->openApp(url);
        });
        return;
    }
    s_openRetryCount = 0;
    if (m_delegateManager)
        m_delegateManager->willLeaveApplication();
    // Set before the system is asked; handURLToSystem only logs a failure and leaves this set.
    m_didOpenAnotherApplication = true;
    std::weak_ptr<AdkOpener*> alive = m_alive;
    os::RunLoop::main()->perform([alive, url] {
        if (auto opener = alive.lock())
            (*opener)->handURLToSystem(url);
    });
}

void AdkOpener::handURLToSystem(const os::Url& url)
{
    if (!os::openURL(url.string()))
        os::log("Ad: no application opened %s", url.string().c_str());
}

void AdkOpener::openEmailComposer(const os::Url& url)
{
    if (!checkState(true))
        return;
    adk::MailFields fields = adk::mailFields(url.string());
    auto composer = os::MailComposer::create();
    composer->setMailComposeDelegate(this);
    composer->setToRecipients({fields.to});
    composer->setCcRecipients(std::move(fields.cc));
    composer->setBccRecipients(std::move(fields.bcc));
    composer->setSubject(std::move(fields.subject));
    composer->setMessageBody(std::move(fields.body), false);
    presentComposerController(std::move(composer));
    didOpen();
}

void AdkOpener::openSmsComposer(const os::Url& url)
{
    // No text messages can be written on this platform.
    (void)url;
}

void AdkOpener::presentComposerController(std::shared_ptr<os::MailComposer> composer)
{
    if (!composer)
        return;
    auto* screen = dynamic_cast<AdkViewController*>(m_viewController);
    // Checked again every 0.25 s, without a limit, until the screen has appeared. The waiting
    // block keeps the composer alive meanwhile.
    if (screen && !screen->hasAppeared()) {
        std::weak_ptr<AdkOpener*> alive = m_alive;
        os::RunLoop::main()->performAfterDelay(ComposerRetryDelay, [alive, composer] {
            if (auto opener = alive.lock())
                (*opener)->presentComposerController(composer);
        });
        return;
    }
    // Keeps the composer owned after the caller's reference ends, until
    // mailComposeControllerDidFinish removes it.
    m_composers.push_back(composer);
    composer->present();
}

void AdkOpener::mailComposeControllerDidFinish(
    os::MailComposer& composer, os::MailComposeResult result, const os::Error* error)
{
    (void)result;
    (void)error;
    // This may drop the last reference, so composer must not be used afterwards.
    std::erase_if(m_composers, [&](const auto& shown) { return shown.get() == &composer; });
}
