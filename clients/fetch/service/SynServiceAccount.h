#pragma once

#include "clients/fetch/service/SynAuthenticationFetcher.h"
#include "clients/fetch/service/SynServiceBase.h"
#include "clients/fetch/service/SynServiceTicket.h"
#include "os/core/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Errors of the account layer (service error domain): -1 a sign-in was
// needed without account name or password. A refused sign-in has the HTTP
// status as its code and the answer's fields (below) as user information.
inline constexpr int64_t kSynServiceErrorCannotCreateAuthFetcher = -1;
// User-information key of a captcha challenge's full URL.
inline constexpr std::string_view kSynServiceCaptchaFullURLKey = "CaptchaFullUrl";

// The account layer: signs requests with an authorizer (the application's
// way), an account sign-in (account name and password give a token), or a
// given AuthSub token. With an account name, every operation is a recorded
// call: the first one starts the sign-in, those issued meanwhile wait for
// it, and one refused with 401 or 403 is signed in again and replayed once
// while the credentials are unchanged. Everything runs on the thread that
// starts the operations.
class SynServiceAccount : public SynServiceBase {
public:
    // The sign-in's answer to a stand-alone sign-in: (ticket or null, error
    // or null).
    using AuthenticateSelector = std::function<void(SynServiceTicket* ticket, const os::Error* error)>;
    // A recorded call of the central fetch; `allowsReplay` while a refusal
    // may be answered by one more sign-in.
    struct RecordedCall {
        SynServiceFetchCall call;
        bool allowsReplay = false;
    };

    static std::shared_ptr<SynServiceAccount> create() { return make<SynServiceAccount>(); }

    // --- Operations (SynServiceAccount_operations.cpp); each returns the
    // ticket, or null when nothing was started ---

    std::shared_ptr<SynServiceTicketBase> fetchFeedWithURL(const os::Url& feedURL, const SynClass* feedClass,
        const std::optional<std::string>& ETag, const SynServiceCallbacks& callbacks);
    std::shared_ptr<SynServiceTicketBase> fetchEntryWithURL(const os::Url& entryURL, const SynClass* entryClass,
        const std::optional<std::string>& ETag, const SynServiceCallbacks& callbacks);
    std::shared_ptr<SynServiceTicketBase> fetchFeedWithQuery(
        const SynQuery& query, const SynClass* feedClass, const SynServiceCallbacks& callbacks);
    // POST of the entry (with the standard namespaces when it has none),
    // its class expected back, its ETag sent.
    std::shared_ptr<SynServiceTicketBase> fetchEntryByInsertingEntry(
        const std::shared_ptr<SynEntryBase>& entry, const os::Url& feedURL, const SynServiceCallbacks& callbacks);
    // PATCH with a field selection, else PUT; to the edit link unless a URL
    // is given (null without either). Updating an entry that dropped unknown
    // XML without a field selection is a programming error.
    std::shared_ptr<SynServiceTicketBase> fetchEntryByUpdatingEntry(
        const std::shared_ptr<SynEntryBase>& entry, const SynServiceCallbacks& callbacks);
    std::shared_ptr<SynServiceTicketBase> fetchEntryByUpdatingEntry(
        const std::shared_ptr<SynEntryBase>& entry, const os::Url& entryURL, const SynServiceCallbacks& callbacks);
    // DELETE at the edit link (a programming error without one).
    std::shared_ptr<SynServiceTicketBase> deleteEntry(
        const std::shared_ptr<SynEntryBase>& entry, const SynServiceCallbacks& callbacks);
    std::shared_ptr<SynServiceTicketBase> deleteResourceURL(const std::optional<os::Url>& resourceURL,
        const std::optional<std::string>& ETag, const SynServiceCallbacks& callbacks);
    // The batch feed posted with the base and batch namespaces it lacks.
    std::shared_ptr<SynServiceTicketBase> fetchFeedWithBatchFeed(const std::shared_ptr<SynFeedBase>& batchFeed,
        const os::Url& batchFeedURL, const SynServiceCallbacks& callbacks);
    // Access-control entries: the ACL namespaces for entries without any.
    std::shared_ptr<SynServiceTicketBase> fetchACLFeedWithURL(
        const os::Url& feedURL, const SynServiceCallbacks& callbacks);
    std::shared_ptr<SynServiceTicketBase> fetchACLEntryByInsertingEntry(
        const std::shared_ptr<SynEntryBase>& entry, const os::Url& feedURL, const SynServiceCallbacks& callbacks);
    std::shared_ptr<SynServiceTicketBase> fetchACLEntryByUpdatingEntry(
        const std::shared_ptr<SynEntryBase>& entry, const SynServiceCallbacks& callbacks);
    std::shared_ptr<SynServiceTicketBase> fetchACLEntryByUpdatingEntry(
        const std::shared_ptr<SynEntryBase>& entry, const os::Url& entryURL, const SynServiceCallbacks& callbacks);
    std::shared_ptr<SynServiceTicketBase> deleteACLEntry(
        const std::shared_ptr<SynEntryBase>& entry, const SynServiceCallbacks& callbacks);
    // Added to entries posted without namespaces.
    virtual SynStringDictionary standardServiceNamespaces() const;
    // The OAuth 2 scope of the service: its feed root.
    virtual std::optional<std::string> serviceRootURLString() const { return std::nullopt; }
    std::optional<std::string> authorizationScope() const { return serviceRootURLString(); }

    // Every operation ends here: the call is recorded and run now, or after
    // a sign-in.
    virtual std::shared_ptr<SynServiceTicketBase> fetchAuthenticatedObjectWithURL(SynServiceFetchCall call);

    // Method override, then "ProviderLogin auth=<token>" (the ticket's, else
    // the service's) or "AuthSub token=<token>".
    os::UrlRequest requestForURL(const os::Url& url, const std::optional<std::string>& ETag,
        const std::optional<std::string>& httpMethod, SynServiceTicketBase* ticket) override;
    std::shared_ptr<SynServiceTicketBase> makeTicket() override;

    // --- Account sign-in ---

    // A change signs the service out and stamps credentialDate; a new
    // account name removes the authorizer.
    void setUserCredentialsWithUsername(
        const std::optional<std::string>& username, const std::optional<std::string>& password) override;
    void setCaptchaToken(std::optional<std::string> token, std::optional<std::string> answer);
    const std::optional<std::string>& authToken() const { return m_authToken; }
    void setAuthToken(std::optional<std::string> token) { m_authToken = std::move(token); }
    const std::optional<std::string>& authSubToken() const { return m_authSubToken; }
    void setAuthSubToken(std::optional<std::string> token) { m_authSubToken = std::move(token); }
    // "HOSTED_OR_PROVIDER" unless set.
    std::string accountType() const;
    void setAccountType(std::optional<std::string> type) { m_accountType = std::move(type); }
    // defaultSignInDomain unless set.
    std::string signInDomain() const;
    // The sign-in fetcher's default domain unless a service names its own.
    virtual std::string defaultSignInDomain() const
    {
        return std::string(SynAuthenticationFetcher::DefaultSignInDomain);
    }
    void setSignInDomain(std::optional<std::string> domain) { m_signInDomain = std::move(domain); }
    // The stored identifier, else the class's; a programming error without
    // either.
    std::optional<std::string> serviceID() const;
    void setServiceID(std::optional<std::string> identifier) { m_serviceID = std::move(identifier); }
    virtual std::optional<std::string> defaultServiceID() const { return std::nullopt; }
    bool shouldUseMethodOverrideHeader() const { return m_shouldUseMethodOverrideHeader; }
    void setShouldUseMethodOverrideHeader(bool flag) { m_shouldUseMethodOverrideHeader = flag; }
    const std::shared_ptr<HtkHTTPFetcher>& pendingAuthFetcher() const { return m_pendingAuthFetcher; }
    const std::optional<os::Date>& credentialDate() const { return m_credentialDate; }
    // Headers of the sign-in request.
    virtual std::vector<std::pair<std::string, std::string>> customAuthenticationRequestHeaders() const { return {}; }

    // Signs in now; the selector hears the result. Null when nothing
    // started (the selector has been told why).
    std::shared_ptr<SynServiceTicket> authenticateWithDelegate(
        std::shared_ptr<void> delegate, AuthenticateSelector didAuthenticateSelector);
    // Takes the ticket's call off its sign-in fetcher's waiting list; stops
    // the sign-in when nobody else waits.
    void stopAuthenticationForTicket(SynServiceTicket& ticket);

    // The sign-in error for a refused sign-in's status and answer.
    os::Error errorForAuthFetcherStatus(int64_t status, const HtkHTTPFetcher::Data& data) const;

    // Replays a call refused with 401 or 403 after a fresh sign-in.
    void objectFetcherFinished(
        HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error) override;

protected:
    SynServiceAccount() = default;
    friend class SynServiceBase;

private:
    using Waiting = std::vector<std::shared_ptr<RecordedCall>>;

    std::shared_ptr<SynServiceTicketBase> operation(const std::optional<os::Url>& url, const SynClass* objectClass,
        std::shared_ptr<SynObject> object, std::optional<std::string> ETag, std::optional<std::string> method,
        const SynServiceCallbacks& callbacks);
    std::shared_ptr<SynServiceTicketBase> run(const std::shared_ptr<RecordedCall>& recorded);
    std::shared_ptr<SynServiceTicketBase> deferUntilAuthenticationForInvocation(
        const std::shared_ptr<RecordedCall>& recorded);
    std::shared_ptr<SynServiceTicketBase> authenticateThenInvoke(const std::shared_ptr<RecordedCall>& recorded);
    std::shared_ptr<HtkHTTPFetcher> authenticationFetcher();
    void authFetcherFinished(HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error);
    void authFetcherFailed(HtkHTTPFetcher& fetcher, const os::Error& error, const HtkHTTPFetcher::Data& data);
    bool authFetcherWillRetry(HtkHTTPFetcher& fetcher, bool willRetry, const os::Error& error);
    void standaloneAuthFetcherFinished(
        HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error);
    os::Error cannotCreateAuthFetcherError() const;
    static std::shared_ptr<Waiting> waitingCalls(const HtkHTTPFetcher& fetcher);
    static void failCall(const RecordedCall& recorded, const os::Error& error);

    std::optional<std::string> m_captchaToken;
    std::optional<std::string> m_captchaAnswer;
    std::optional<std::string> m_authToken;
    std::optional<std::string> m_authSubToken;
    std::optional<std::string> m_accountType;
    std::optional<std::string> m_signInDomain;
    std::optional<std::string> m_serviceID;
    std::shared_ptr<HtkHTTPFetcher> m_pendingAuthFetcher;
    std::optional<os::Date> m_credentialDate;
    bool m_shouldUseMethodOverrideHeader = false;
};
