#pragma once

#include "clients/fetch/oauth2/HtkOAuth2Authentication.h"
#include "clients/fetch/oauth2/HtkOAuth2InitialPage.h"
#include "clients/fetch/oauth2/HtkOAuth2SignIn.h"
#include "os/core/Timer.h"
#include "os/core/Url.h"
#include "os/net/UrlRequest.h"
#include "os/ui/Button.h"
#include "os/ui/KeyboardRoom.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"
#include "os/web/WebView.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HtkOAuth2ViewControllerTouch;

// Notifications of the screen (default centre, object = the screen).
inline constexpr std::string_view kHtkOAuth2WebViewStartedLoading = "kHtkOAuth2WebViewStartedLoading";
inline constexpr std::string_view kHtkOAuth2WebViewStoppedLoading = "kHtkOAuth2WebViewStoppedLoading";
// User information: the web view (its description) and how the load stopped
// ("finished", "failed" or "cancelled").
inline constexpr std::string_view kHtkOAuth2WebViewKey = "kHtkOAuth2WebViewKey";
inline constexpr std::string_view kHtkOAuth2WebViewStopKindKey = "kHtkOAuth2WebViewStopKindKey";

// The owner of a sign-in screen. Optional.
class HtkOAuth2ViewControllerTouchDelegate {
public:
    virtual ~HtkOAuth2ViewControllerTouchDelegate() = default;
    // The user pressed the top bar's back button; the owner removes the screen.
    virtual void HtkOAuth2ViewControllerTouchCancelled() { }
};

// The screen on which the user signs in to the video site: a top bar (back
// button, web back and forward buttons) over a web view showing the
// provider's authorization page, driven by an HtkOAuth2SignIn. When the
// sign-in ends it keeps the tokens in the keychain (or removes them) and
// reports once to its owner through the finished selector or the completion
// handler. Its class operations restore an authentication from the keychain
// and remove the stored item.
//
// The owner adds the screen's view over its own and sends viewWillAppear /
// viewDidAppear (the first appearance starts the sign-in); it removes the
// view when the report or the cancel arrives. Main thread only; made by the
// controllerWith... operations.
class HtkOAuth2ViewControllerTouch final : public os::ViewController, public os::WebViewDelegate {
public:
    // (the screen, the authentication, the error or null).
    using FinishedSelector = std::function<void(
        HtkOAuth2ViewControllerTouch&, const std::shared_ptr<HtkOAuth2Authentication>& auth, const os::Error* error)>;
    using CompletionHandler = FinishedSelector;

    static std::shared_ptr<HtkOAuth2ViewControllerTouch> controllerWithScope(std::string scope, std::string clientID,
        std::string clientSecret, std::string keychainItemName,
        std::shared_ptr<HtkOAuth2ViewControllerTouchDelegate> delegate, FinishedSelector finishedSelector);
    static std::shared_ptr<HtkOAuth2ViewControllerTouch> controllerWithScope(std::string scope, std::string clientID,
        std::string clientSecret, std::string keychainItemName, CompletionHandler handler);
    static std::shared_ptr<HtkOAuth2ViewControllerTouch> controllerWithAuthentication(
        std::shared_ptr<HtkOAuth2Authentication> auth, std::optional<os::Url> authorizationURL,
        std::string keychainItemName, std::shared_ptr<HtkOAuth2ViewControllerTouchDelegate> delegate,
        FinishedSelector finishedSelector);
    static std::shared_ptr<HtkOAuth2ViewControllerTouch> controllerWithAuthentication(
        std::shared_ptr<HtkOAuth2Authentication> auth, std::optional<os::Url> authorizationURL,
        std::string keychainItemName, CompletionHandler handler);

    // --- Keychain ---
    // A provider authentication, filled from the item when there is one.
    static std::shared_ptr<HtkOAuth2Authentication> authForProviderFromKeychainForName(
        std::string_view keychainItemName, std::string clientID, std::string clientSecret);
    // Whether an item of that name holds a non-empty text.
    static bool isAuthorizedFromKeychainForName(
        std::string_view keychainItemName, std::string clientID, std::string celentSecret);
    // Drops the access token and takes the item's text; false without one.
    static bool authorizeFromKeychainForName(
        std::string_view keychainItemName, const std::shared_ptr<HtkOAuth2Authentication>& auth);
    static bool removeAuthFromKeychainForName(std::string_view keychainItemName);
    // Replaces the item with the persistence string; deletes it and answers
    // false when the authentication cannot authorize.
    static bool saveParamsToKeychainForName(
        std::string_view keychainItemName, const std::shared_ptr<HtkOAuth2Authentication>& auth);
    static bool saveParamsToKeychainForName(std::string_view keychainItemName, std::optional<std::string> accessibility,
        const std::shared_ptr<HtkOAuth2Authentication>& auth);
    static void revokeTokenForProviderAuthentication(const std::shared_ptr<HtkOAuth2Authentication>& auth);
    static std::string authNibName() { return "HtkOAuth2ViewTouch"; }

    HtkOAuth2ViewControllerTouch();
    ~HtkOAuth2ViewControllerTouch() override;

    // --- Accessors ---
    const std::shared_ptr<HtkOAuth2SignIn>& signIn() const { return m_signIn; }
    std::shared_ptr<HtkOAuth2Authentication> authentication() const;
    double networkLossTimeoutInterval() const { return m_signIn->networkLossTimeoutInterval(); }
    void setNetworkLossTimeoutInterval(double seconds) { m_signIn->setNetworkLossTimeoutInterval(seconds); }
    const std::string& initialHTMLString() const { return m_initialHTMLString; }
    void setInitialHTMLString(std::string html) { m_initialHTMLString = std::move(html); }
    const std::string& keychainItemName() const { return m_keychainItemName; }
    void setKeychainItemName(std::string name) { m_keychainItemName = std::move(name); }
    const std::optional<std::string>& keychainItemAccessibility() const { return m_keychainItemAccessibility; }
    void setKeychainItemAccessibility(std::optional<std::string> value) { m_keychainItemAccessibility = value; }
    const std::optional<os::Url>& browserCookiesURL() const { return m_browserCookiesURL; }
    void setBrowserCookiesURL(std::optional<os::Url> url) { m_browserCookiesURL = std::move(url); }
    const std::optional<os::UrlRequest>& request() const { return m_request; }
    const std::shared_ptr<void>& userData() const { return m_userData; }
    void setUserData(std::shared_ptr<void> data) { m_userData = std::move(data); }
    void setProperty(const std::string& key, std::any value);
    std::any propertyForKey(const std::string& key) const;
    bool shouldUseKeychain() const { return !m_keychainItemName.empty(); }

    // Outlets.
    const std::shared_ptr<os::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<os::Button>& backButton() const { return m_backButton; }
    const std::shared_ptr<os::Button>& forwardButton() const { return m_forwardButton; }
    const std::shared_ptr<os::View>& navButtonsView() const { return m_navButtonsView; }
    const std::shared_ptr<os::Button>& topBarBackButton() const { return m_backbtn; }
    // The top bar's title: "Sign In" until the page gives its own.
    const std::shared_ptr<os::Label>& titleLabel() const { return m_titleLabel; }

    // --- Actions ---
    // The top bar's back button: tells the owner; the sign-in goes on until
    // the owner removes the screen.
    // Tells the owner the user left; after a failure that the screen shows,
    // the owner gets the failure instead (the finished report).
    void backPressed();
    // Ends silently: no report, the flow cancelled.
    void cancelSigningIn();

    // --- Flow delegate ---
    void signInDisplayRequest(const std::optional<os::UrlRequest>& request);
    void signInFinished(const std::shared_ptr<HtkOAuth2Authentication>& auth, const os::Error* error);

    // --- View life ---
    os::Layout layout() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // --- Web view ---
    bool webViewShouldStartLoadWithRequest(
        os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(os::WebView& webView) override;
    void webViewDidFinishLoad(os::WebView& webView) override;
    void webViewDidDrawPage(os::WebView& webView) override;
    void webViewDidFailLoadWithError(os::WebView& webView, const os::Error& error) override;

private:
    static std::shared_ptr<HtkOAuth2ViewControllerTouch> make(std::shared_ptr<HtkOAuth2Authentication> auth,
        std::optional<os::Url> authorizationURL, std::string keychainItemName);

    void notifyWithName(std::string_view name, std::optional<std::string_view> stopKind);
    void updateUI();
    void loadRequestInWebView();
    // A sign-in that failed (not the user's refusal) is shown in place of
    // the page; the owner hears of it when the user goes back.
    bool holdsForTheUser(const os::Error& error) const;
    void showFailure(std::string title, std::string detail);
    void tellOwner(const std::shared_ptr<HtkOAuth2Authentication>& auth, const os::Error* error);
    void runLater(double seconds, std::function<void()> task);

    std::shared_ptr<os::Button> m_backButton;
    std::shared_ptr<os::Button> m_forwardButton;
    std::shared_ptr<os::View> m_navButtonsView;
    std::shared_ptr<os::WebView> m_webView;
    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Button> m_backbtn;
    std::shared_ptr<os::Label> m_titleLabel;
    std::unique_ptr<os::KeyboardRoom> m_keyboardRoom;
    // The failure shown, told to the owner when the user goes back.
    std::optional<os::Error> m_heldFailure;
    // The screen was made for the provider's own authorization page.
    bool m_providerPage = false;
    // The initial page shows until the provider's page comes.
    HtkOAuth2InitialPage m_initialPage;

    std::shared_ptr<HtkOAuth2SignIn> m_signIn;
    std::optional<os::UrlRequest> m_request;
    std::shared_ptr<HtkOAuth2ViewControllerTouchDelegate> m_delegate;
    FinishedSelector m_finishedSelector;
    CompletionHandler m_completionBlock;
    std::string m_keychainItemName;
    std::optional<std::string> m_keychainItemAccessibility;
    std::string m_initialHTMLString;
    std::optional<os::Url> m_browserCookiesURL;
    std::shared_ptr<void> m_userData;
    std::map<std::string, std::any> m_properties;
    std::vector<std::shared_ptr<os::Timer>> m_timers;

    bool m_isViewShown = false;
    bool m_didViewAppear = false;
    bool m_hasNotifiedWebViewStartedLoading = false;
    bool m_hasCalledFinished = false;
    bool m_hasDoneFinalRedirect = false;
};
