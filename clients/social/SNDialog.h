#pragma once

#include "clients/social/SNDialogKeyboard.h"
#include "clients/social/SNDialogNotice.h"
#include "clients/social/SNParams.h"

#include "os/core/Error.h"
#include "os/core/Url.h"
#include "os/ui/View.h"
#include "os/web/WebView.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
}

class SNDialog;

// What a dialog panel tells its owner about the outcome. Every member is
// optional; dialogShouldOpenURLInExternalBrowser answers nullopt when the
// delegate has no opinion.
class SNDialogDelegate {
public:
    virtual ~SNDialogDelegate() = default;

    virtual void dialogDidComplete(SNDialog&) { }
    // The success redirect, before dialogDidComplete.
    virtual void dialogCompleteWithUrl(const os::Url&) { }
    // The cancel redirect (none for the close button), before
    // dialogDidNotComplete.
    virtual void dialogDidNotCompleteWithUrl(const std::optional<os::Url>&) { }
    virtual void dialogDidNotComplete(SNDialog&) { }
    virtual void dialogDidFailWithError(SNDialog&, const os::Error&) { }
    // A tapped link leads away from the dialog: false keeps it from opening
    // in the browser.
    virtual std::optional<bool> dialogShouldOpenURLInExternalBrowser(SNDialog&, const os::Url&) { return std::nullopt; }
};

// A modal panel over the whole window that shows one of the social
// network's dialog pages in a web view, framed by a rounded grey border
// with a blue title bar (icon, the page's title, a close button). The page
// ends the dialog by navigating to "snconnect:": "snconnect://cancel..." is
// a cancel (an error when it carries "error_code"), anything else success.
// Links the user taps that lead elsewhere open in the browser; forms and
// redirects stay in the panel. It bounces in and fades out; touches below it
// are held back while it shows.
//
// Made with std::make_shared; the window keeps it while it shows. Main
// thread only.
class SNDialog : public os::View, public os::WebViewDelegate {
public:
    static constexpr double DismissDuration = 0.3;

    // The panel and its subviews, without a page.
    SNDialog();
    // The same, for the page at `url` with `params` as its query.
    SNDialog(std::string url, std::shared_ptr<SNParams> params, SNDialogDelegate* delegate);
    ~SNDialog() override;

    SNDialogDelegate* delegate() const { return m_delegate; }
    void setDelegate(SNDialogDelegate* delegate) { m_delegate = delegate; }
    const std::shared_ptr<SNParams>& params() const { return m_params; }
    void setParams(std::shared_ptr<SNParams> params) { m_params = std::move(params); }
    std::string title() const;
    void setTitle(std::string title);

    // Loads the page, puts the panel on the key window and bounces it in.
    void show();
    void load();
    // Loads `url` with `params` as its query (generateURL).
    void loadURL(const std::string& url, const std::shared_ptr<SNParams>& params);
    // `base`, then "?" and the text parameters "key=value" joined with "&"
    // (values escaped but for letters, digits and - . _ ~) when there are
    // any; nullopt when that is no URL.
    static std::optional<os::Url> generateURL(const std::string& base, const SNParams* params);

    // The outcome steps (the login panel reads the token in its own).
    virtual void dialogDidSucceed(const os::Url& url);
    virtual void dialogDidCancel(const std::optional<os::Url>& url);
    // The user closed a panel that showed a failure.
    virtual void dialogDidFail(const os::Error& error);
    void dismissWithSuccess(bool success, bool animated);
    void dismissWithError(const os::Error& error, bool animated);
    // Takes the panel off the window: faded out over DismissDuration when
    // animated, at once otherwise.
    void dismiss(bool animated);
    // The close button: a cancel, or the failure the panel shows.
    void cancel();

    // Shows, in place of the page, that it cannot be shown (`title`, then
    // the error's words): the panel stays until the user closes it, and
    // then ends with the error.
    void showFailure(const os::Error& error, std::string title);
    // The failure shown, if any.
    const std::optional<os::Error>& failure() const { return m_notice.failure(); }
    // What the panel says when its page has no address (the service is not
    // set up).
    void setNotSetUpNotice(std::string title, std::string detail);

    // The value after the first `needle` ("access_token=") in `url` up to
    // the next "&" or the end, with its escapes decoded; nullopt without the
    // needle.
    static std::optional<std::string> getStringFromUrl(std::string_view url, std::string_view needle);

    // Whether the panel is on a window (from show() until it is taken off).
    bool isShowing() const { return m_showing; }
    const std::shared_ptr<os::WebView>& webView() const { return m_webView; }
    const std::shared_ptr<os::Button>& closeButton() const { return m_closeButton; }

    void drawRect(os::BitmapContext& context, os::Rect rect) override;

    bool webViewShouldStartLoadWithRequest(
        os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType navigationType) override;
    void webViewDidStartLoad(os::WebView& webView) override;
    void webViewDidFinishLoad(os::WebView& webView) override;
    void webViewDidFailLoadWithError(os::WebView& webView, const os::Error& error) override;

protected:
    // Hooks of subclasses: right before the bounce in, and at the start of
    // dismissal.
    virtual void dialogWillAppear() { }
    virtual void dialogWillDisappear() { }

    // The panel's frame for the screen (the application frame, less 20
    // points each way on a phone, 60 % of it on a tablet), centred.
    void sizeToFitOrientation();
    void layOutContent();
    // The title of the failure notice when a page cannot be loaded.
    virtual std::string failureTitle() const;
    void postDismissCleanup();
    void addObservers();
    void removeObservers();

private:
    void build();
    // The redirect of a finished dialog ("snconnect:...").
    void handleRedirect(const os::Url& url);
    void stopSpinner();
    void openInBrowser(const os::Url& url);

    SNDialogDelegate* m_delegate = nullptr;
    std::shared_ptr<SNParams> m_params;
    std::string m_serverURL;
    std::optional<os::Url> m_loadingURL;
    std::shared_ptr<os::WebView> m_webView;
    std::shared_ptr<os::ActivityIndicatorView> m_spinner;
    std::shared_ptr<os::ImageView> m_iconView;
    std::shared_ptr<os::Label> m_titleLabel;
    std::shared_ptr<os::Button> m_closeButton;
    std::shared_ptr<os::View> m_modalBackgroundView;
    bool m_showingKeyboard = false;
    // Said in place of a page that failed or has no address.
    SNDialogNotice m_notice;
    bool m_showing = false;
    // The title bar's height, from the title label's fitted height.
    double m_titleBarHeight = 0;
    SNDialogKeyboard m_keyboard;
    // The page's place without the keyboard.
    os::Rect m_webFrame;
};
