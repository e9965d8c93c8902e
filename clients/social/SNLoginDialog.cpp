/*
 * Turns the end of a login page into a call on the login delegate: a redirect with a token is a
 * login, one without a token counts as a cancel, and a failure is reported as no login once the
 * user closes the panel. The delegate may be null; the panel is dismissed all the same.
 */
#include "clients/social/SNLoginDialog.h"

#include "os/data/Localization.h"
#include "os/net/url_error.h"
#include "os/web/web_error.h"

SNLoginDialog::SNLoginDialog(std::string url, std::shared_ptr<SNParams> loginParams, SNLoginDialogDelegate* delegate)
    : SNDialog(std::move(url), std::move(loginParams), nullptr)
    , m_loginDelegate(delegate)
{
}

os::Date SNLoginDialog::expirationDateForLifetime(const std::optional<std::string>& expiresIn)
{
    int64_t seconds = expiresIn ? os::Value(*expiresIn).toInteger() : 0;
    // A lifetime of "3600" gives a date one hour from now.
    if (seconds == 0)
        return os::Date::distantFuture();
    return os::Date::now().addingSeconds(static_cast<double>(seconds));
}

void SNLoginDialog::dialogDidSucceed(const os::Url& url)
{
    // The delegate may let go of the panel during its call, and dismissal still follows.
    auto keep = shared_from_this();
    std::optional<std::string> token = getStringFromUrl(url.string(), "access_token=");
    // "access_token=&expires_in=0" yields an empty token, which is treated like a missing one.
    if (!token || token->empty()) {
        dialogDidCancel(url);
        return;
    }
    os::Date expiration = expirationDateForLifetime(getStringFromUrl(url.string(), "expires_in="));
    if (m_loginDelegate)
        m_loginDelegate->snDialogLogin(*token, expiration);
    dismissWithSuccess(true, true);
}

void SNLoginDialog::dialogDidCancel(const std::optional<os::Url>&)
{
    auto keep = shared_from_this();
    dismissWithSuccess(false, true);
    if (m_loginDelegate)
        m_loginDelegate->snDialogNotLogin(true);
}

void SNLoginDialog::webViewDidFailLoadWithError(os::WebView& webView, const os::Error& error)
{
    // A stopped load or one refused by policy is no broken page, so neither reaches the base
    // class's failure handling.
    bool stopped = os::isUrlError(error, os::UrlError::Cancelled);
    bool refused = error.domain == os::WebViewErrorDomain &&
        error.code == static_cast<int64_t>(os::WebViewError::FrameLoadInterruptedByPolicyChange);
    if (stopped || refused)
        return;
    SNDialog::webViewDidFailLoadWithError(webView, error);
}

void SNLoginDialog::dialogDidFail(const os::Error& error)
{
    auto keep = shared_from_this();
    SNDialog::dialogDidFail(error);
    if (m_loginDelegate)
        m_loginDelegate->snDialogNotLogin(false);
}

std::string SNLoginDialog::failureTitle() const
{
    return os::localizedString("signin page failed", "");
}
