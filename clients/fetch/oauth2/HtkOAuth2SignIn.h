#pragma once

#include "clients/fetch/HtkHTTPFetcher.h"
#include "clients/fetch/oauth2/HtkOAuth2Authentication.h"
#include "clients/fetch/oauth2/HtkOAuth2Provider.h"
#include "os/core/Error.h"
#include "os/core/Timer.h"
#include "os/core/Url.h"
#include "os/core/Value.h"
#include "os/net/UrlRequest.h"
#include "os/services/NetworkReachability.h"
#include "os/services/settings.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Notifications of the sign-in (default centre, object = the sign-in).
inline constexpr std::string_view kHtkOAuth2UserSignedIn = "kHtkOAuth2UserSignedIn";
inline constexpr std::string_view kHtkOAuthNetworkLost = "kHtkOAuthNetworkLost";
inline constexpr std::string_view kHtkOAuthNetworkFound = "kHtkOAuthNetworkFound";

// One OAuth 2 sign-in of the installed-application kind: it builds the
// provider's authorization page request and has its delegate show it (the
// sign-in screen's web view), recognises the authorization answer in the
// pages the web view loads (the code in the last word of the page title, or
// a redirect to the redirect URI), exchanges the code for tokens through
// its authentication, fetches the user's e-mail address when asked, and
// reports the end once. While the page is shown it watches the network and
// announces a loss that lasts networkLossTimeoutInterval() seconds.
//
// The provider's endpoints are those of HtkOAuth2Provider; an authorization
// page on the provider's host switches the e-mail fetch on.
//
// Main thread only; make it with create().
class HtkOAuth2SignIn : public std::enable_shared_from_this<HtkOAuth2SignIn> {
public:
    // Asks the delegate to show a request, or with nullopt to close the window.
    using WebRequestSelector = std::function<void(HtkOAuth2SignIn&, const std::optional<os::UrlRequest>& request)>;
    // The final report: (the sign-in, the authentication, the error or null).
    using FinishedSelector = std::function<void(
        HtkOAuth2SignIn&, const std::shared_ptr<HtkOAuth2Authentication>& auth, const os::Error* error)>;

    static constexpr double DefaultNetworkLossTimeoutInterval = 30.0;

    // --- Provider constants ---
    // "urn:ietf:wg:oauth:2.0:oob": the page shows the code instead of redirecting.
    static std::string nativeClientRedirectURI();
    // The provider's endpoints (HtkOAuth2Provider).
    static std::optional<os::Url> providerAuthorizationURL() { return HtkOAuth2Provider::authorizationURL(); }
    static std::optional<os::Url> providerTokenURL() { return HtkOAuth2Provider::tokenURL(); }
    static std::optional<os::Url> providerRevocationURL() { return HtkOAuth2Provider::revocationURL(); }
    static std::optional<os::Url> providerUserInfoURL() { return HtkOAuth2Provider::userInfoURL(); }

    // A new authentication for the provider with the scope set.
    static std::shared_ptr<HtkOAuth2Authentication> standardProviderAuthenticationForScope(
        std::string scope, std::string clientID, std::string clientSecret);
    // Asks the provider to revoke the refresh token (the answer is not
    // looked at), then resets the authentication; another provider's
    // authentication is only reset.
    static void revokeTokenForProviderAuthentication(const std::shared_ptr<HtkOAuth2Authentication>& auth);
    // `url` with `paramString` as query (after the URL's own query, joined by "&").
    static std::optional<os::UrlRequest> mutableURLRequestWithURL(const os::Url& url, std::string_view paramString);

    static std::shared_ptr<HtkOAuth2SignIn> create(std::shared_ptr<HtkOAuth2Authentication> auth,
        std::optional<os::Url> authorizationURL, std::shared_ptr<void> delegate, WebRequestSelector webRequestSelector,
        FinishedSelector finishedSelector);
    ~HtkOAuth2SignIn();
    HtkOAuth2SignIn(const HtkOAuth2SignIn&) = delete;
    HtkOAuth2SignIn& operator=(const HtkOAuth2SignIn&) = delete;

    // Adds the e-mail (and profile) scope when asked, asks the delegate to
    // show the authorization page and starts the network watch. True.
    bool startSigningIn();
    // Stops the pending fetch and the authentication's refresh, closes the
    // window and lets go of the delegate without a final report.
    void cancelSigningIn();

    // --- Messages from the screen ---
    // True when the request is the redirect that carries the answer (the
    // screen then does not load it).
    bool requestRedirectedToRequest(const os::UrlRequest& request);
    // True when the page title carries the answer ("... code=<code>").
    bool titleChanged(std::string_view title);
    // True when the failure was the authorization page's own: the sign-in
    // then ends with it.
    bool loadFailedWithError(const os::Error& error);
    // Ends the sign-in with -1000.
    void windowWasClosed();

    // --- Accessors ---
    const std::shared_ptr<HtkOAuth2Authentication>& authentication() const { return m_auth; }
    const std::optional<os::Url>& authorizationURL() const { return m_authorizationURL; }
    const std::map<std::string, std::string>& additionalAuthorizationParameters() const
    {
        return m_additionalAuthorizationParameters;
    }
    void setAdditionalAuthorizationParameters(std::map<std::string, std::string> parameters)
    {
        m_additionalAuthorizationParameters = std::move(parameters);
    }
    const std::shared_ptr<void>& delegate() const { return m_delegate; }
    bool hasHandledCallback() const { return m_hasHandledCallback; }
    const std::shared_ptr<HtkHTTPFetcher>& pendingFetcher() const { return m_pendingFetcher; }
    bool shouldFetchProviderUserEmail() const { return m_shouldFetchProviderUserEmail; }
    void setShouldFetchProviderUserEmail(bool value) { m_shouldFetchProviderUserEmail = value; }
    bool shouldFetchProviderUserProfile() const { return m_shouldFetchProviderUserProfile; }
    void setShouldFetchProviderUserProfile(bool value) { m_shouldFetchProviderUserProfile = value; }
    const std::optional<os::Dictionary>& userProfile() const { return m_userProfile; }
    // 0 or less switches the network watch off.
    double networkLossTimeoutInterval() const { return m_networkLossTimeoutInterval; }
    void setNetworkLossTimeoutInterval(double seconds) { m_networkLossTimeoutInterval = seconds; }
    bool isWatchingNetwork() const { return m_reachability != nullptr; }
    const std::shared_ptr<void>& userData() const { return m_userData; }
    void setUserData(std::shared_ptr<void> data) { m_userData = std::move(data); }

private:
    HtkOAuth2SignIn() = default;

    void startWebRequest();
    void handleCallbackReached();
    void exchangeFinished(const os::Error* error);
    void fetchUserInfo();
    void userInfoFinished(const HtkHTTPFetcher::Data& data, const os::Error* error);
    void finishSignInWithError(const os::Error* error);
    void closeTheWindow();

    void startReachabilityCheck();
    void stopReachabilityCheck();
    void reachabilityChanged(uint32_t flags);
    void networkLossTimerFired();

    std::shared_ptr<HtkOAuth2Authentication> m_auth;
    std::optional<os::Url> m_authorizationURL;
    std::map<std::string, std::string> m_additionalAuthorizationParameters;
    std::shared_ptr<void> m_delegate;
    WebRequestSelector m_webRequestSelector;
    FinishedSelector m_finishedSelector;
    bool m_hasHandledCallback = false;
    std::shared_ptr<HtkHTTPFetcher> m_pendingFetcher;
    bool m_shouldFetchProviderUserEmail = false;
    bool m_shouldFetchProviderUserProfile = false;
    std::optional<os::Dictionary> m_userProfile;
    std::shared_ptr<os::NetworkReachability> m_reachability;
    std::shared_ptr<os::Timer> m_networkLossTimer;
    double m_networkLossTimeoutInterval = DefaultNetworkLossTimeoutInterval;
    bool m_hasNotifiedNetworkLoss = false;
    std::shared_ptr<void> m_userData;
};
