#pragma once

#include "clients/social/microblog/MicroblogPageNotice.h"
#include "clients/social/microblog/MicroblogSignInEnd.h"
#include "clients/social/microblog/SA_OAuthMicroblogEngine.h"

#include "os/core/NotificationCenter.h"
#include "os/ui/ViewController.h"
#include "os/web/WebView.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {
class ImageView;
class KeyboardRoom;
class NavigationBar;
class Toolbar;
class View;
}

class SA_OAuthMicroblogController;

// The outcome of the microblog sign-in screen. Every member is optional.
class SA_OAuthMicroblogControllerDelegate {
public:
    virtual ~SA_OAuthMicroblogControllerDelegate() = default;

    // A PIN was found and the access token fetched: the engine is
    // authorised as `username`.
    virtual void OAuthMicroblogControllerAuthenticatedWithUsername(
        SA_OAuthMicroblogController&, const std::optional<std::string>& username)
    {
        (void)username;
    }
    // The user denied access on the page, or the access-token step failed.
    virtual void OAuthMicroblogControllerFailed(SA_OAuthMicroblogController&) { }
    // The user pressed Cancel.
    virtual void OAuthMicroblogControllerCanceled(SA_OAuthMicroblogController&) { }
};

// Every byte of `text` is an ASCII digit (an empty text counts as numeric).
bool oauthmicroblog_isNumeric(std::string_view text);

// The screen on which the user signs in to the microblog: the service's
// authorisation page in a web view under a bar with Cancel. The PIN the
// page shows once the user allowed access (or a seven-digit PIN the user
// copies) goes to the engine, which fetches the access token at once; the
// delegate hears the outcome and the screen dismisses itself from its
// presenting controller. Only the first PIN is acted on.
//
// Present it modally; make it with the class functions below. Main thread.
class SA_OAuthMicroblogController : public os::ViewController, public os::WebViewDelegate {
public:
    // The engine has no login at hand (isAuthorized may restore a cached
    // one).
    static bool credentialEntryRequiredWithMicroblogEngine(SA_OAuthMicroblogEngine& engine);
    // A new screen, or nullptr when the engine is authorised already.
    static std::shared_ptr<SA_OAuthMicroblogController> controllerToEnterCredentialsWithMicroblogEngine(
        std::shared_ptr<SA_OAuthMicroblogEngine> engine, SA_OAuthMicroblogControllerDelegate* delegate,
        os::InterfaceOrientation orientation = os::InterfaceOrientation::Portrait);

    // Fetches a request token when the engine has no consumer yet, then
    // starts loading the authorisation page.
    SA_OAuthMicroblogController(std::shared_ptr<SA_OAuthMicroblogEngine> engine, os::InterfaceOrientation orientation);
    ~SA_OAuthMicroblogController() override;

    const std::shared_ptr<SA_OAuthMicroblogEngine>& engine() const { return m_engine; }
    SA_OAuthMicroblogControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SA_OAuthMicroblogControllerDelegate* delegate) { m_delegate = delegate; }
    os::InterfaceOrientation orientation() const { return m_orientation; }
    const std::shared_ptr<os::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<os::NavigationBar>& navigationBar() const { return m_navBar; }
    const std::shared_ptr<os::View>& blockerView() const { return m_blockerView; }
    // The hint "Select and Copy the PIN", made on first use.
    const std::shared_ptr<os::Toolbar>& pinCopyPromptBar();

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(os::InterfaceOrientation) override { return true; }

    // The Cancel button.
    void cancel();
    void denied();
    void gotPin(const std::string& pin);
    // The PIN the page shows in its element "oauth-pin" or "oauth_pin"
    // (seven characters once trimmed), else nullopt.
    std::optional<std::string> locateAuthPinInWebView(os::WebView& webView);
    // Slides the copy hint out under the bar, once.
    void showPinCopyPrompt();
    void pasteboardChanged(const os::Notification& notification);

    bool webViewShouldStartLoadWithRequest(
        os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(os::WebView& webView) override;
    void webViewDidFinishLoad(os::WebView& webView) override;
    // A page that cannot be shown is said in its place; Cancel then reports
    // a failure.
    void webViewDidFailLoadWithError(os::WebView& webView, const os::Error& error) override;

private:
    // One outcome only; then the screen goes.
    MicroblogSignInEnd m_end;

    std::shared_ptr<SA_OAuthMicroblogEngine> m_engine;
    std::shared_ptr<os::WebView> m_webView;
    std::shared_ptr<os::NavigationBar> m_navBar;
    std::shared_ptr<os::ImageView> m_backgroundView;
    SA_OAuthMicroblogControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::View> m_blockerView;
    os::InterfaceOrientation m_orientation;
    bool m_loading = false;
    bool m_firstLoad = true;
    // Said in place of a page that has no address or could not be shown;
    // leaving is then a failure.
    MicroblogPageNotice m_notice;
    std::shared_ptr<os::Toolbar> m_pinCopyPromptBar;
    os::ObserverToken m_pasteboardObserver;
    // The page ends where the on-screen keyboard begins.
    std::unique_ptr<os::KeyboardRoom> m_keyboardRoom;
};
