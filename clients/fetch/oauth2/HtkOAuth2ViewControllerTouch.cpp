/*
 * Shows the provider's authorization pages in a web view, passes what happens there to an
 * HtkOAuth2SignIn and stores the resulting tokens in the keychain. The first appearance starts the
 * flow, which calls back with a request to display; navigations and page titles go back to it, and
 * its end arrives in signInFinished. Success and the user's refusal reach the owner at once, while
 * a failure shown on the screen waits in m_heldFailure for the back button. m_hasCalledFinished
 * and the emptied callbacks keep the report to one. The owner may release the screen from inside a
 * callback, so several methods hold a shared pointer to it while they run.
 */
#include "clients/fetch/oauth2/HtkOAuth2ViewControllerTouch.h"

#include "clients/fetch/oauth2/HtkOAuth2Keychain.h"
#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/core/string_format.h"
#include "os/data/Localization.h"
#include "os/net/HttpCookieStorage.h"
#include "os/net/url_error.h"
#include "os/services/settings.h"
#include "os/ui/Paint.h"

namespace {

// The account of every item the screen keeps.
constexpr std::string_view KeychainAccount = "OAuth";
// Before this date (2011-01-01 UTC, seconds since 1970) the device clock
// is taken to be wrong: the provider would refuse its certificates.
constexpr double EarliestPlausibleClock = 1293840000.0;
// The %@ is a placeholder that signInDisplayRequest replaces with the device's current date.
constexpr std::string_view ClockWarningHTML =
    "<html><body><div align=center><font size='7'>&#x231A; ?<br><i>System Clock Incorrect</i><br>%@"
    "</font></div></body></html>";
// Where the page shows: under the top bar.
const os::Rect PageFrame{0, 44, 320, 436};

// Deletes the cookies the browser keeps for `url`.
void deleteCookies(const os::Url& url)
{
    auto& storage = os::HttpCookieStorage::shared();
    for (const auto& cookie : storage.cookiesForUrl(url))
        storage.deleteCookie(cookie);
}

// The top bar's colours and font, as the application's other bars have them.
constexpr os::Color kBarTitleColor{0.902, 0.863, 0.796, 1};
const os::Font kBarButtonFont = os::Font::boldSystemFont(13);
const os::Font kBarTitleFont = os::Font::boldSystemFont(16);

// Starts disabled, since there is no history yet; updateUI enables the button when the web view
// can move that way.
os::LayoutItem webHistoryButton(
    std::shared_ptr<os::Button>& button, double x, const char* image, std::function<void()> press)
{
    return os::layoutItem(button, {x, 0, 38, 30})
        .backgroundImage("bt_normal.png")
        .image(image)
        .enabled(false)
        .action(std::move(press));
}

}

// --- Making ---------------------------------------------------------------------------------

HtkOAuth2ViewControllerTouch::HtkOAuth2ViewControllerTouch()
{
    // Loads the request that signInDisplayRequest stored in m_request when the initial page held
    // it back.
    m_initialPage.onReady = [this] { loadRequestInWebView(); };
}

HtkOAuth2ViewControllerTouch::~HtkOAuth2ViewControllerTouch()
{
    // The web view is shared and may outlive the screen, so it must not keep a pointer to a
    // destroyed delegate.
    if (m_webView)
        m_webView->setDelegate(nullptr);
    // The pending tasks capture this, so none may be left waiting in the run loop.
    for (auto& timer : m_timers)
        timer->invalidate();
}

// All the controllerWith... operations come through here. The flow's callbacks lock a weak
// pointer: once the screen is gone, a late call from the flow does nothing.
std::shared_ptr<HtkOAuth2ViewControllerTouch> HtkOAuth2ViewControllerTouch::make(
    std::shared_ptr<HtkOAuth2Authentication> auth, std::optional<os::Url> authorizationURL,
    std::string keychainItemName)
{
    auto screen = std::make_shared<HtkOAuth2ViewControllerTouch>();
    std::weak_ptr<HtkOAuth2ViewControllerTouch> weak = screen;
    if (authorizationURL && HtkOAuth2Provider::isHost(authorizationURL->host()))
        screen->m_browserCookiesURL = os::Url::parse("https://" + authorizationURL->host() + "/");
    // The screen owns the flow; the flow reaches the screen weakly.
    screen->m_signIn = HtkOAuth2SignIn::create(
        std::move(auth), std::move(authorizationURL), nullptr,
        [weak](HtkOAuth2SignIn&, const std::optional<os::UrlRequest>& request) {
            if (auto self = weak.lock())
                self->signInDisplayRequest(request);
        },
        [weak](HtkOAuth2SignIn&, const std::shared_ptr<HtkOAuth2Authentication>& auth, const os::Error* error) {
            if (auto self = weak.lock())
                self->signInFinished(auth, error);
        });
    screen->m_keychainItemName = std::move(keychainItemName);
    return screen;
}

std::shared_ptr<HtkOAuth2ViewControllerTouch> HtkOAuth2ViewControllerTouch::controllerWithAuthentication(
    std::shared_ptr<HtkOAuth2Authentication> auth, std::optional<os::Url> authorizationURL,
    std::string keychainItemName, std::shared_ptr<HtkOAuth2ViewControllerTouchDelegate> delegate,
    FinishedSelector finishedSelector)
{
    auto screen = make(std::move(auth), std::move(authorizationURL), std::move(keychainItemName));
    screen->m_delegate = std::move(delegate);
    screen->m_finishedSelector = std::move(finishedSelector);
    return screen;
}

std::shared_ptr<HtkOAuth2ViewControllerTouch> HtkOAuth2ViewControllerTouch::controllerWithAuthentication(
    std::shared_ptr<HtkOAuth2Authentication> auth, std::optional<os::Url> authorizationURL,
    std::string keychainItemName, CompletionHandler handler)
{
    auto screen = make(std::move(auth), std::move(authorizationURL), std::move(keychainItemName));
    screen->m_completionBlock = std::move(handler);
    return screen;
}

std::shared_ptr<HtkOAuth2ViewControllerTouch> HtkOAuth2ViewControllerTouch::controllerWithScope(std::string scope,
    std::string clientID, std::string clientSecret, std::string keychainItemName,
    std::shared_ptr<HtkOAuth2ViewControllerTouchDelegate> delegate, FinishedSelector finishedSelector)
{
    auto screen = controllerWithAuthentication(HtkOAuth2SignIn::standardProviderAuthenticationForScope(
                                                   std::move(scope), std::move(clientID), std::move(clientSecret)),
        HtkOAuth2SignIn::providerAuthorizationURL(), std::move(keychainItemName), std::move(delegate),
        std::move(finishedSelector));
    // Makes viewWillAppear check that the provider is set up before it starts the flow; a screen
    // made with controllerWithAuthentication skips that check.
    screen->m_providerPage = true;
    return screen;
}

std::shared_ptr<HtkOAuth2ViewControllerTouch> HtkOAuth2ViewControllerTouch::controllerWithScope(std::string scope,
    std::string clientID, std::string clientSecret, std::string keychainItemName, CompletionHandler handler)
{
    auto screen = controllerWithAuthentication(HtkOAuth2SignIn::standardProviderAuthenticationForScope(
                                                   std::move(scope), std::move(clientID), std::move(clientSecret)),
        HtkOAuth2SignIn::providerAuthorizationURL(), std::move(keychainItemName), std::move(handler));
    screen->m_providerPage = true;
    return screen;
}

// --- Keychain ---------------------------------------------------------------------------------

std::shared_ptr<HtkOAuth2Authentication> HtkOAuth2ViewControllerTouch::authForProviderFromKeychainForName(
    std::string_view keychainItemName, std::string clientID, std::string clientSecret)
{
    auto auth = HtkOAuth2Authentication::authenticationWithServiceProvider(std::string(HtkOAuth2Provider::Name),
        HtkOAuth2SignIn::providerTokenURL(), HtkOAuth2SignIn::nativeClientRedirectURI(), std::move(clientID),
        std::move(clientSecret));
    // The result is ignored on purpose of the return value: the caller gets the authentication
    // even when nothing was stored, and must ask it whether it can authorize.
    authorizeFromKeychainForName(keychainItemName, auth);
    return auth;
}

// Answers by loading the item into a temporary authentication. True rests on the stored item
// alone; the provider is not asked whether it still accepts the tokens.
bool HtkOAuth2ViewControllerTouch::isAuthorizedFromKeychainForName(
    std::string_view keychainItemName, std::string clientID, std::string celentSecret)
{
    auto auth = HtkOAuth2Authentication::authenticationWithServiceProvider(std::string(HtkOAuth2Provider::Name),
        HtkOAuth2SignIn::providerTokenURL(), HtkOAuth2SignIn::nativeClientRedirectURI(), std::move(clientID),
        std::move(celentSecret));
    return authorizeFromKeychainForName(keychainItemName, auth);
}

bool HtkOAuth2ViewControllerTouch::authorizeFromKeychainForName(
    std::string_view keychainItemName, const std::shared_ptr<HtkOAuth2Authentication>& auth)
{
    // Cleared before the lookup, so that without a stored item the authentication does not go on
    // with an earlier access token.
    auth->setAccessToken(std::nullopt);
    auto stored = HtkOAuth2Keychain::defaultKeychain()->passwordForService(keychainItemName, KeychainAccount);
    if (!stored)
        return false;
    auth->setKeysForResponseString(*stored);
    return true;
}

bool HtkOAuth2ViewControllerTouch::removeAuthFromKeychainForName(std::string_view keychainItemName)
{
    return HtkOAuth2Keychain::defaultKeychain()->removePasswordForService(keychainItemName, KeychainAccount);
}

bool HtkOAuth2ViewControllerTouch::saveParamsToKeychainForName(
    std::string_view keychainItemName, const std::shared_ptr<HtkOAuth2Authentication>& auth)
{
    return saveParamsToKeychainForName(keychainItemName, std::nullopt, auth);
}

bool HtkOAuth2ViewControllerTouch::saveParamsToKeychainForName(std::string_view keychainItemName,
    std::optional<std::string> accessibility, const std::shared_ptr<HtkOAuth2Authentication>& auth)
{
    // Comes before the check, so that an authentication which cannot authorize leaves no old
    // tokens behind under this name.
    removeAuthFromKeychainForName(keychainItemName);
    if (!auth->canAuthorize())
        return false;
    // Without an accessibility of its own the item gets kHtkOAuth2DefaultAccessibility; the
    // shorter overload relies on this by passing nullopt.
    return HtkOAuth2Keychain::defaultKeychain()->setPassword(auth->persistenceResponseString(), keychainItemName,
        accessibility.value_or(std::string(kHtkOAuth2DefaultAccessibility)), KeychainAccount);
}

void HtkOAuth2ViewControllerTouch::revokeTokenForProviderAuthentication(
    const std::shared_ptr<HtkOAuth2Authentication>& auth)
{
    HtkOAuth2SignIn::revokeTokenForProviderAuthentication(auth);
}

// --- Accessors ----------------------------------------------------------------------------------

std::shared_ptr<HtkOAuth2Authentication> HtkOAuth2ViewControllerTouch::authentication() const
{
    return m_signIn->authentication();
}

void HtkOAuth2ViewControllerTouch::setProperty(const std::string& key, std::any value)
{
    // An empty value erases the entry, so propertyForKey gives the same empty std::any for a
    // removed key and for one that was never set.
    if (!value.has_value()) {
        m_properties.erase(key);
        return;
    }
    m_properties[key] = std::move(value);
}

std::any HtkOAuth2ViewControllerTouch::propertyForKey(const std::string& key) const
{
    auto found = m_properties.find(key);
    return found == m_properties.end() ? std::any() : found->second;
}

// --- Actions ---------------------------------------------------------------------------------------

void HtkOAuth2ViewControllerTouch::backPressed()
{
    if (m_heldFailure) {
        // Taken out of m_heldFailure before the owner is called, so a second press cannot report
        // it again. The local copy stays valid throughout the callback.
        os::Error failure = *std::exchange(m_heldFailure, std::nullopt);
        tellOwner(m_signIn->authentication(), &failure);
        return;
    }
    if (m_delegate)
        m_delegate->HtkOAuth2ViewControllerTouchCancelled();
}

void HtkOAuth2ViewControllerTouch::cancelSigningIn()
{
    // Set before the flow is cancelled: should the flow report its end from within
    // cancelSigningIn, signInFinished returns at once and neither the keychain nor the owner is
    // touched.
    m_hasCalledFinished = true;
    m_delegate = nullptr;
    m_finishedSelector = nullptr;
    m_completionBlock = nullptr;
    m_signIn->cancelSigningIn();
    // From here on webViewShouldStartLoadWithRequest lets loads pass without asking the cancelled
    // flow.
    m_hasDoneFinalRedirect = true;
}

// --- Flow delegate -----------------------------------------------------------------------------------

void HtkOAuth2ViewControllerTouch::signInDisplayRequest(const std::optional<os::UrlRequest>& request)
{
    // Closing: without a navigation controller the owner removes the view.
    if (!request)
        return;
    // Called for its effect: the view has to be built before m_webView is used below.
    view();
    // With an implausible clock the warning takes the place of the provider's page. m_request is
    // not stored, so loadRequestInWebView has nothing new to load over it.
    if (os::Date::now().unixTime() <= EarliestPlausibleClock) {
        std::string html(ClockWarningHTML);
        // The placeholder must stay in the HTML: without it find gives npos and replace throws
        // std::out_of_range.
        html.replace(html.find("%@"), 2, os::Date::now().description());
        m_webView->loadHTMLString(html, std::nullopt);
        return;
    }
    // Stored before the ways part, because the direct, the held and the delayed load all read the
    // request from here.
    m_request = request;
    if (m_initialHTMLString.empty()) {
        loadRequestInWebView();
        return;
    }
    // Lets the initial page show first: the engine draws it only a moment
    // after it has loaded, and a page loaded over it before would leave a
    // blank one.
    if (m_initialPage.holdRequest())
        return;
    // Reached when the initial page does not hold the request; the short delay still puts the load
    // after this call.
    runLater(0.05, [this] { loadRequestInWebView(); });
}

void HtkOAuth2ViewControllerTouch::loadRequestInWebView()
{
    if (m_request && m_webView)
        m_webView->loadRequest(*m_request);
}

// Ends the sign-in in a fixed order: mark it finished, bring the keychain up to date, then either
// show the failure and wait or tell the owner. The tokens are therefore dealt with before the
// owner's code runs.
void HtkOAuth2ViewControllerTouch::signInFinished(
    const std::shared_ptr<HtkOAuth2Authentication>& auth, const os::Error* error)
{
    // Drops a second end, such as one that follows cancelSigningIn or the closing of a window
    // whose sign-in is already over.
    if (m_hasCalledFinished)
        return;
    m_hasCalledFinished = true;
    // A failed sign-in leaves the stored item alone; a successful one that cannot authorize
    // removes it.
    if (!error && shouldUseKeychain()) {
        if (auth->canAuthorize())
            saveParamsToKeychainForName(m_keychainItemName, m_keychainItemAccessibility, auth);
        else
            removeAuthFromKeychainForName(m_keychainItemName);
    }
    if (error && holdsForTheUser(*error)) {
        // The authentication is not kept along with the error, as backPressed takes it from
        // m_signIn again.
        m_heldFailure = *error;
        showFailure(os::localizedString("signin page failed", ""), error->localizedDescription());
        return;
    }
    tellOwner(auth, error);
}

bool HtkOAuth2ViewControllerTouch::holdsForTheUser(const os::Error& error) const
{
    // The user's own refusal and the window's closing end the screen at once.
    bool refused = error.domain == kHtkOAuth2ErrorDomain &&
        (error.code == kHtkOAuth2ErrorAuthorizationFailed || error.code == kHtkOAuth2ErrorWindowClosed);
    // Holding makes sense only while the web view is in a window: otherwise nobody could see the
    // notice or press the back button, and the owner would never hear of the failure.
    return !refused && m_webView && m_webView->window();
}

void HtkOAuth2ViewControllerTouch::showFailure(std::string title, std::string detail)
{
    view();
    m_webView->showNotice(std::move(title), std::move(detail));
}

void HtkOAuth2ViewControllerTouch::tellOwner(
    const std::shared_ptr<HtkOAuth2Authentication>& auth, const os::Error* error)
{
    // The owner usually drops the screen in its callback; this reference keeps the members below
    // valid until the method returns.
    auto self = std::static_pointer_cast<HtkOAuth2ViewControllerTouch>(shared_from_this());
    // Emptied before the call, so that a callback which leads back here finds nothing left to
    // call.
    if (auto selector = std::exchange(m_finishedSelector, nullptr))
        selector(*this, auth, error);
    // Released only after the selector has run. From now on backPressed has no delegate to tell,
    // so a finished sign-in is not followed by a cancel.
    m_delegate = nullptr;
    if (auto handler = std::exchange(m_completionBlock, nullptr))
        handler(*this, auth, error);
}

// --- View life ------------------------------------------------------------------------------------------

os::Layout HtkOAuth2ViewControllerTouch::layout()
{
    // Building the layout fills the m_ pointers named in its items. The frames fit a 320 by 480
    // screen: the bar takes 44 and PageFrame the other 436. The history buttons sit at 0 and 46,
    // each 38 wide, which fills the 84 of their container.
    return {
        os::layoutItem(m_topbar, {0, 0, 320, 44})
            .backgroundPattern("header_bg.jpg")
            .children({
                os::layoutItem(m_backbtn, {6, 7, 62, 30})
                    .backgroundImage("bt_normal.png")
                    .font(kBarButtonFont)
                    .titleColor(kBarTitleColor)
                    .action([this] { backPressed(); }),
                os::layoutItem(m_titleLabel, {74, 7, 150, 30})
                    .text(os::localizedString("signin title", ""))
                    .font(kBarTitleFont)
                    .textColor(kBarTitleColor)
                    .alignment(os::TextAlignment::Center)
                    .shrinkToFit(11),
                os::layoutItem(m_navButtonsView, {230, 7, 84, 30})
                    .children({
                        webHistoryButton(m_backButton, 0, "icon_web_back.png", [this] { m_webView->goBack(); }),
                        webHistoryButton(
                            m_forwardButton, 46, "icon_web_forward.png", [this] { m_webView->goForward(); }),
                    }),
            }),
        os::layoutItem(m_webView, PageFrame).set([this](os::WebView& web) { web.setDelegate(this); }),
    };
}

void HtkOAuth2ViewControllerTouch::viewDidLoad()
{
    m_keyboardRoom = std::make_unique<os::KeyboardRoom>(m_webView, [] { return PageFrame; });
    if (!m_initialHTMLString.empty()) {
        // Must come before the load: webViewDidFinishLoad and webViewDidFailLoadWithError ask
        // isLoading() to tell the initial page from the provider's.
        m_initialPage.begin();
        m_webView->loadHTMLString(m_initialHTMLString, std::nullopt);
    }
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_backbtn->setTitle(os::localizedString("btback", ""));
    updateUI();
}

void HtkOAuth2ViewControllerTouch::viewWillAppear(bool animated)
{
    // Only the first appearance starts the sign-in; a later one must not start it again.
    if (!m_isViewShown) {
        m_isViewShown = true;
        // Builds the view first, since the failure notice and the flow's first request both need
        // the web view.
        view();
        if (m_providerPage && !HtkOAuth2Provider::isSetUp()) {
            // The provider's page has no address: nothing to sign in on.
            m_hasCalledFinished = true;
            // Held instead of reported, so that the user can read the notice; backPressed then
            // hands it to the owner. The flag set above keeps windowWasClosed from causing another
            // report if the screen is removed first.
            m_heldFailure = os::Error::withMessage(std::string(kHtkOAuth2ErrorDomain),
                kHtkOAuth2ErrorUnauthorizableRequest, os::localizedString("video site not set up", ""));
            showFailure(os::localizedString("video site not set up", ""),
                os::localizedString("signin not set up detail", "") + "\n\n" +
                    os::serviceSettingHint(HtkOAuth2Provider::AuthorizationURLSetting));
        } else if (!m_signIn->startSigningIn()) {
            runLater(0.5, [this] { signInDisplayRequest(std::nullopt); });
        }
    }
    os::ViewController::viewWillAppear(animated);
}

void HtkOAuth2ViewControllerTouch::viewDidAppear(bool animated)
{
    m_didViewAppear = true;
    os::ViewController::viewDidAppear(animated);
}

void HtkOAuth2ViewControllerTouch::viewWillDisappear(bool animated)
{
    // windowWasClosed can end the flow and reach the owner, who may let go of the screen; the
    // lines after it still use its members.
    auto self = shared_from_this();
    // Closes a load that is still running for the observers; with none running, notifyWithName
    // posts nothing.
    notifyWithName(kHtkOAuth2WebViewStoppedLoading, "cancelled");
    m_signIn->windowWasClosed();
    // Removes the browser's cookies for the sign-in host; the tokens in the keychain are not
    // affected.
    if (m_browserCookiesURL)
        deleteCookies(*m_browserCookiesURL);
    os::ViewController::viewWillDisappear(animated);
}

// --- Web view -------------------------------------------------------------------------------------------

bool HtkOAuth2ViewControllerTouch::webViewShouldStartLoadWithRequest(
    os::WebView&, const os::UrlRequest& request, os::WebViewNavigationType)
{
    // After the final redirect the flow has what it needs and must not be handed another request.
    if (m_hasDoneFinalRedirect)
        return true;
    // True means that the flow has taken the request as its redirect, so the web view is told not
    // to load it: the address is there to carry the answer, not to be shown.
    m_hasDoneFinalRedirect = m_signIn->requestRedirectedToRequest(request);
    return !m_hasDoneFinalRedirect;
}

void HtkOAuth2ViewControllerTouch::webViewDidStartLoad(os::WebView&)
{
    notifyWithName(kHtkOAuth2WebViewStartedLoading, std::nullopt);
    updateUI();
}

void HtkOAuth2ViewControllerTouch::webViewDidFinishLoad(os::WebView& webView)
{
    // titleChanged below may end the sign-in, and the owner may then release the screen before
    // updateUI runs.
    auto self = shared_from_this();
    notifyWithName(kHtkOAuth2WebViewStoppedLoading, "finished");
    // The initial page stops here, so its title reaches neither the top bar nor the flow, which
    // could take it for the provider's.
    if (m_initialPage.isLoading()) {
        // Drawn soon; should the engine never draw it, the provider's page
        // comes all the same.
        m_initialPage.loaded();
        updateUI();
        return;
    }
    std::string title = webView.stringByEvaluatingJavaScriptFromString("document.title");
    // A page without a title leaves the bar's last text in place, and the flow is not told.
    if (!title.empty()) {
        m_titleLabel->setText(title);
        m_signIn->titleChanged(title);
    }
    updateUI();
}

void HtkOAuth2ViewControllerTouch::webViewDidDrawPage(os::WebView&)
{
    // Tells the initial page that it is visible, which can free the request it held.
    m_initialPage.drawn();
}

void HtkOAuth2ViewControllerTouch::webViewDidFailLoadWithError(os::WebView&, const os::Error& error)
{
    notifyWithName(kHtkOAuth2WebViewStoppedLoading, "failed");
    // A failure of the initial page only ends that page; it is not a failed sign-in, so the flow
    // does not hear of it.
    if (m_initialPage.isLoading()) {
        m_initialPage.end();
        return;
    }
    // Before the screen has appeared there is no window, and holdsForTheUser would refuse to show
    // the failure. The error is captured by value, because the reference ends with this call.
    if (!m_didViewAppear) {
        // The failure waits until the screen is up, so the owner sees it.
        runLater(0.5, [this, error] { m_signIn->loadFailedWithError(error); });
        return;
    }
    // A load that was cancelled, for example because another replaced it, does not mean that the
    // sign-in failed.
    if (os::isUrlError(error, os::UrlError::Cancelled))
        return;
    m_signIn->loadFailedWithError(error);
}

void HtkOAuth2ViewControllerTouch::updateUI()
{
    // Without a web view there are no history buttons to update either.
    if (!m_webView)
        return;
    m_backButton->setEnabled(m_webView->canGoBack());
    m_forwardButton->setEnabled(m_webView->canGoForward());
}

// Keeps the notifications in strict pairs, whatever the web view reports. Start, start, finish,
// finish posts one started and one stopped: the second of each finds the flag already in that
// state and returns.
void HtkOAuth2ViewControllerTouch::notifyWithName(std::string_view name, std::optional<std::string_view> stopKind)
{
    bool isStart = name == kHtkOAuth2WebViewStartedLoading;
    if (isStart == m_hasNotifiedWebViewStartedLoading)
        return;
    // Set before posting, so that an observer which triggers another load sees the new state.
    m_hasNotifiedWebViewStartedLoading = isStart;
    os::Dictionary info{
        {std::string(kHtkOAuth2WebViewKey), os::formatString("WebView %p", static_cast<const void*>(m_webView.get()))}};
    if (stopKind)
        info.set(std::string(kHtkOAuth2WebViewStopKindKey), std::string(*stopKind));
    os::NotificationCenter::defaultCenter().post(std::string(name), this, std::move(info));
}

// Runs a task on the main run loop if the screen still exists by then. Tasks may capture this,
// because the locked pointer keeps the screen alive while they run.
void HtkOAuth2ViewControllerTouch::runLater(double seconds, std::function<void()> task)
{
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    // Kept so that the destructor can invalidate the timers. The common modes let the task run
    // while the user is scrolling, too.
    m_timers.push_back(os::RunLoop::main()->performAfterDelay(seconds,
        [weak, task = std::move(task)] {
            if (auto self = weak.lock())
                task();
        },
        {std::string(os::RunLoop::CommonModes)}));
}
