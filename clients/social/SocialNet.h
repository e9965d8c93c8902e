#pragma once

// The social network's session: the user's login through the network's
// pages and the requests made with its token. The session is made by the
// screens that talk to the network (sharing, the album); the application
// hands it the URLs that come back to the application after a login.

#include "clients/social/SNLoginDialog.h"
#include "clients/social/SNParams.h"
#include "clients/social/SNRequest.h"
#include "clients/social/social_net_endpoints.h"

#include "os/core/Date.h"
#include "os/core/Url.h"
#include "os/core/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a session tells the screen that logs in. Every member is optional.
class SNSessionDelegate {
public:
    virtual ~SNSessionDelegate() = default;

    // The token and its date are set.
    virtual void snDidLogin() { }
    // No login: `cancelled` when the user cancelled, false for any other
    // failure.
    virtual void snDidNotLogin(bool cancelled) { (void)cancelled; }
    virtual void snDidLogout() { }
};

// The session keeps nothing on disk: the screens save the token and date
// and restore them into a new session. Main thread only.
class SocialNet : public SNLoginDialogDelegate {
public:
    SocialNet(std::string appId, SNSessionDelegate* delegate);
    ~SocialNet() override;
    SocialNet(const SocialNet&) = delete;
    SocialNet& operator=(const SocialNet&) = delete;

    const std::optional<std::string>& accessToken() const { return m_accessToken; }
    void setAccessToken(std::optional<std::string> token) { m_accessToken = std::move(token); }
    const std::optional<os::Date>& expirationDate() const { return m_expirationDate; }
    void setExpirationDate(std::optional<os::Date> date) { m_expirationDate = date; }
    SNSessionDelegate* sessionDelegate() const { return m_sessionDelegate; }
    void setSessionDelegate(SNSessionDelegate* delegate) { m_sessionDelegate = delegate; }
    const std::optional<std::vector<std::string>>& permissions() const { return m_permissions; }
    void setPermissions(std::optional<std::vector<std::string>> permissions) { m_permissions = std::move(permissions); }
    // An empty suffix counts as none (the screens pass "" for none).
    const std::optional<std::string>& urlSchemeSuffix() const { return m_urlSchemeSuffix; }
    void setUrlSchemeSuffix(std::optional<std::string> suffix);
    const std::string& appId() const { return m_appId; }

    // A token and a date are both present and the date is later than now.
    bool isSessionValid() const;

    // Stores the suffix and the permissions, then logs in with the
    // network's application and the browser allowed.
    void authorize(
        std::optional<std::vector<std::string>> permissions, std::optional<std::string> urlSchemeSuffix = std::nullopt);
    // The login flow: the network's application, then the browser, when the
    // device multitasks (the answer comes back through handleOpenURL);
    // otherwise, or when neither opened, the login dialog.
    void authorizeWithSNAppAuth(bool tryApp, bool trySafari);

    // A URL opened for the application: false when its text does not begin
    // with getOwnBaseUrl(); otherwise the session reads the URL's parameters
    // (its fragment, else its query), completes, restarts or fails the
    // pending login from them, and answers true.
    virtual bool handleOpenURL(const os::Url& url);
    // "sn<appId><suffix>://authorize".
    std::string getOwnBaseUrl() const;
    // The pairs "key=value" of a query or fragment, split at "&"; values
    // have their escapes decoded. A pair without "=" is left out.
    static os::Dictionary parseURLParams(std::string_view query);

    // Drops the token and date and the login site's cookies, then sends
    // snDidLogout to `delegate`, which becomes the session delegate.
    void logout(SNSessionDelegate* delegate);

    void snDialogLogin(const std::string& token, std::optional<os::Date> expirationDate) override;
    void snDialogNotLogin(bool cancelled) override;

    // Requests: each adds the standard parameters (and the token while the
    // session is valid) to `params`, starts the request and returns it; the
    // session holds the latest one.
    std::shared_ptr<SNRequest> requestWithGraphPath(const std::string& path, SNRequestDelegate* delegate);
    std::shared_ptr<SNRequest> requestWithGraphPath(const std::string& path, std::shared_ptr<SNParams> params,
        SNRequestDelegate* delegate, const std::string& httpMethod = "GET");
    std::shared_ptr<SNRequest> requestWithMethodName(const std::string& methodName, std::shared_ptr<SNParams> params,
        const std::string& httpMethod, SNRequestDelegate* delegate);
    // The REST method named by the parameter "method", which is removed;
    // without it, the log line "API Method must be specified" and nullptr.
    std::shared_ptr<SNRequest> requestWithParams(std::shared_ptr<SNParams> params, SNRequestDelegate* delegate);
    std::shared_ptr<SNRequest> openUrl(const std::string& url, std::shared_ptr<SNParams> params,
        const std::string& httpMethod, SNRequestDelegate* delegate);

    // Shows the dialog page of `action`: the login dialog (reporting to
    // the session, not to `delegate`) for "oauth", a plain dialog otherwise.
    void dialog(const std::string& action, SNDialogDelegate* delegate);
    void dialog(const std::string& action, std::shared_ptr<SNParams> params, SNDialogDelegate* delegate);

    // The request started last and the dialogs shown last, if any.
    const std::shared_ptr<SNRequest>& lastRequest() const { return m_request; }
    const std::shared_ptr<SNDialog>& loginDialog() const { return m_loginDialog; }
    const std::shared_ptr<SNDialog>& currentDialog() const { return m_snDialog; }

    // The multitasking question, os::deviceIsMultitaskingSupported unless
    // replaced (tests ask the flow of a multitasking device).
    void setMultitaskingQuery(std::function<bool()> query) { m_multitasking = std::move(query); }

private:
    // What a dialog says when the network's pages have no address.
    static void tellHowToSetUp(SNDialog& dialog);
    std::shared_ptr<SNParams> loginParams() const;

    std::optional<std::string> m_accessToken;
    std::optional<os::Date> m_expirationDate;
    SNSessionDelegate* m_sessionDelegate;
    std::shared_ptr<SNRequest> m_request;
    std::shared_ptr<SNDialog> m_loginDialog;
    std::shared_ptr<SNDialog> m_snDialog;
    std::string m_appId;
    std::optional<std::string> m_urlSchemeSuffix;
    std::optional<std::vector<std::string>> m_permissions;
    std::function<bool()> m_multitasking;
};

// The session that a share screen or the album screen created last; those
// screens set it, the application delegate only reads it. Empty while no
// session exists (or after the last one went). Main thread.
inline std::weak_ptr<SocialNet> activeSocialNetSession;
