#pragma once

#include "clients/social/SNDialog.h"

#include "os/core/Date.h"

#include <optional>
#include <string>

// Receives the outcome of a login dialog: the access token with its
// expiration date, or that there is none (cancelled: the user closed the
// dialog or the page cancelled; otherwise the page failed).
class SNLoginDialogDelegate {
public:
    virtual ~SNLoginDialogDelegate() = default;
    virtual void snDialogLogin(const std::string& token, std::optional<os::Date> expirationDate) = 0;
    virtual void snDialogNotLogin(bool cancelled) = 0;
};

// The login page of the social network in a dialog panel: the success
// redirect carries "access_token" and "expires_in" (seconds; 0 for a token
// that does not expire), which go to the login delegate. A redirect without
// a lifetime gives a token that does not expire either, so that it counts
// as a valid login. Its SNDialogDelegate stays unset.
class SNLoginDialog : public SNDialog {
public:
    SNLoginDialog(std::string url, std::shared_ptr<SNParams> loginParams, SNLoginDialogDelegate* delegate);

    SNLoginDialogDelegate* loginDelegate() const { return m_loginDelegate; }
    void setLoginDelegate(SNLoginDialogDelegate* delegate) { m_loginDelegate = delegate; }

    // The expiration of a token with this lifetime ("expires_in"): none or
    // 0 never expires (the distant future), otherwise now plus that many
    // seconds.
    static os::Date expirationDateForLifetime(const std::optional<std::string>& expiresIn);

    void dialogDidSucceed(const os::Url& url) override;
    void dialogDidCancel(const std::optional<os::Url>& url) override;
    // The user closed the panel after a failure: no login (not a cancel).
    void dialogDidFail(const os::Error& error) override;
    void webViewDidFailLoadWithError(os::WebView& webView, const os::Error& error) override;

protected:
    std::string failureTitle() const override;

private:
    SNLoginDialogDelegate* m_loginDelegate;
};
