#pragma once

#include "clients/feed/SynObject.h"
#include "clients/feed/SynStringDictionary.h"
#include "clients/fetch/HtkHTTPFetcherService.h"
#include "clients/fetch/service/SynQuery.h"
#include "clients/fetch/service/SynServiceTicketBase.h"
#include "clients/fetch/service/syn_service_callbacks.h"
#include "os/core/OperationQueue.h"

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Errors of the service's own (besides the fetcher's and the XML parser's):
// -100 a non-empty answer gave no object, -101 a wait for a ticket ran out.
inline constexpr std::string_view kSynServiceErrorDomain = "org.vesperine.SynService";
inline constexpr int64_t kSynServiceErrorParsingFailed = -100;
inline constexpr int64_t kSynServiceErrorWaitTimedOut = -101;
// User-information keys of a failed answer: the errors of the service's
// error document (an array of dictionaries with "domain", "code",
// "internalReason", "extendedHelpURI", "sendReportURI" as present), its main
// error's summary (or the body's text), and that reason in parentheses.
inline constexpr std::string_view kSynServiceServerErrorsKey = "serverErrors";
inline constexpr std::string_view kSynServiceErrorKey = "error";
inline constexpr std::string_view kSynServiceFailureReasonKey = "localizedFailureReason";

// Posted on the default centre with the ticket as object.
inline constexpr std::string_view kSynServiceTicketParsingStartedNotification =
    "kSynServiceTicketParsingStartedNotification";
inline constexpr std::string_view kSynServiceTicketParsingStoppedNotification =
    "kSynServiceTicketParsingStoppedNotification";

// The arguments of the central fetch (SynServiceBase::fetchObjectWithURL).
// A recorded call keeps them to run the fetch later or again.
struct SynServiceFetchCall {
    // Null with an object that has an upload location (a resumed upload).
    std::optional<os::Url> url;
    // The class expected in the answer; null: the root element decides.
    const SynClass* objectClass = nullptr;
    std::shared_ptr<SynObject> objectToPost;
    std::optional<std::string> ETag;
    std::optional<std::string> httpMethod;
    std::shared_ptr<void> delegate;
    SynServiceFinishedSelector finishedSelector;
    SynServiceCompletionHandler completionHandler;
    // What a replay after a refused sign-in needs (kept under
    // "_retryInvocation" when not empty).
    std::any retryInvocation;
    // Null: a new ticket of the service's ticket class.
    std::shared_ptr<SynServiceTicketBase> ticket;
};

// The engine under every feed operation: it turns a fetch, post, update or
// delete of a feed object into an HTTP request, sends it through its fetcher
// service (the resumable upload fetcher for media), parses the answer on its
// operation queue and delivers the object or an error, on the thread that
// started the operation, to the caller's finished selector and completion
// handler. Each operation is a ticket.
//
//   auto service = SynServiceBase::create();
//   service->fetchPublicFeedWithURL(url, nullptr,
//       [](SynServiceTicketBase&, const std::shared_ptr<SynObject>& feed, const os::Error* error) { ... });
//
// Settings and operations belong to the thread that owns the service; only
// the parse step runs elsewhere.
class SynServiceBase : public std::enable_shared_from_this<SynServiceBase> {
public:
    // The client token of the user agent.
    static constexpr std::string_view ClientToken = "Syn-Vesperine";
    // setServiceUploadChunkSize's marker of the standard chunk size, and the
    // sizes it stands for.
    static constexpr uint32_t StandardUploadChunkSizeMarker = 0xFFFFFFFF;
    static constexpr uint32_t StandardUploadChunkSize = 1048576;
    static constexpr uint32_t StandardUploadChunkSizeWithoutSentData = 262144;

    static std::shared_ptr<SynServiceBase> create() { return make<SynServiceBase>(); }
    virtual ~SynServiceBase();
    SynServiceBase(const SynServiceBase&) = delete;
    SynServiceBase& operator=(const SynServiceBase&) = delete;

    // --- Fetches (each returns the ticket, or null when nothing started) ---

    std::shared_ptr<SynServiceTicketBase> fetchPublicFeedWithURL(const os::Url& feedURL, const SynClass* feedClass,
        std::shared_ptr<void> delegate, SynServiceFinishedSelector finishedSelector);
    std::shared_ptr<SynServiceTicketBase> fetchPublicFeedWithURL(
        const os::Url& feedURL, const SynClass* feedClass, SynServiceCompletionHandler handler);
    std::shared_ptr<SynServiceTicketBase> fetchPublicEntryWithURL(const os::Url& entryURL, const SynClass* entryClass,
        std::shared_ptr<void> delegate, SynServiceFinishedSelector finishedSelector);
    std::shared_ptr<SynServiceTicketBase> fetchPublicEntryWithURL(
        const os::Url& entryURL, const SynClass* entryClass, SynServiceCompletionHandler handler);
    // Nothing is sent when the query's URL cannot be made.
    std::shared_ptr<SynServiceTicketBase> fetchPublicFeedWithQuery(const SynQuery& query, const SynClass* feedClass,
        std::shared_ptr<void> delegate, SynServiceFinishedSelector finishedSelector);
    std::shared_ptr<SynServiceTicketBase> fetchPublicFeedWithQuery(
        const SynQuery& query, const SynClass* feedClass, SynServiceCompletionHandler handler);

    // The batch feed posted (with the base and batch namespaces it lacks);
    // the ticket keeps unknown XML.
    std::shared_ptr<SynServiceTicketBase> fetchPublicFeedWithBatchFeed(
        const std::shared_ptr<SynFeedBase>& batchFeed, const os::Url& feedURL, const SynServiceCallbacks& callbacks);
    // Adds the base namespaces when the feed lacks "gd", the batch ones when
    // it lacks "batch".
    static void addBatchNamespaces(SynFeedBase& batchFeed);

    // The central fetch: builds the request (objectRequestForURL), picks the
    // fetcher, and starts it. Null, with no callback, when there is neither
    // a URL nor an upload location, or when the fetcher could not start.
    virtual std::shared_ptr<SynServiceTicketBase> fetchObjectWithURL(SynServiceFetchCall call);

    // --- Requests (subclasses add to them, calling these first) ---

    // User agent, "Syn-Version" (unless the URL's query names the version),
    // the method, and the ETag as "If-None-Match" (GET) or "If-Match" (PUT,
    // DELETE, PATCH; not for a weak ETag).
    virtual os::UrlRequest requestForURL(const os::Url& url, const std::optional<std::string>& ETag,
        const std::optional<std::string>& httpMethod, SynServiceTicketBase* ticket);
    // The above with the Atom "Accept", the body's "Content-Type" and
    // "Cache-Control: no-cache".
    virtual os::UrlRequest objectRequestForURL(const os::Url& url, const SynObject* object,
        const std::optional<std::string>& ETag, const std::optional<std::string>& httpMethod,
        SynServiceTicketBase* ticket);

    // --- User agent ---

    const std::optional<std::string>& userAgent() const { return m_userAgent; }
    // Stored as a token (userAgentTokenFromString).
    void setUserAgent(const std::optional<std::string>& userAgent);
    void setExactUserAgent(std::optional<std::string> userAgent) { m_userAgent = std::move(userAgent); }
    // "<application> Syn-Vesperine/1.12 <device>/<system> (gzip)", or the
    // user agent as set when it already names the client.
    std::string requestUserAgent() const;
    static std::string defaultApplicationIdentifier();
    static std::string systemVersionString();

    // --- Credentials and authorizer ---

    // A new account name clears the fetch history. The password is kept
    // masked in memory, never on disk; nullopt clears it.
    virtual void setUserCredentialsWithUsername(
        const std::optional<std::string>& username, const std::optional<std::string>& password);
    const std::optional<std::string>& username() const { return m_username; }
    std::optional<std::string> password() const;
    // A memory-only credential for the fetcher when both are set.
    virtual void addAuthenticationToFetcher(HtkHTTPFetcher& fetcher);
    // A new authorizer clears the credentials and the response cache.
    void setAuthorizer(std::shared_ptr<HtkFetcherAuthorizationProtocol> authorizer);
    const std::shared_ptr<HtkFetcherAuthorizationProtocol>& authorizer() const;

    // --- Settings ---

    uint32_t serviceUploadChunkSize() const { return m_uploadChunkSize; }
    // StandardUploadChunkSizeMarker stands for the standard size; 0 posts
    // media in one request.
    void setServiceUploadChunkSize(uint32_t size);
    virtual uint32_t defaultServiceUploadChunkSize() const { return 0; }
    // The version sent in "Syn-Version"; the class's default when unset.
    std::optional<std::string> serviceVersion() const;
    void setServiceVersion(std::optional<std::string> version) { m_serviceVersion = std::move(version); }
    virtual std::optional<std::string> defaultServiceVersion() const { return std::nullopt; }

    bool isServiceRetryEnabled() const { return m_isServiceRetryEnabled; }
    void setIsServiceRetryEnabled(bool flag) { m_isServiceRetryEnabled = flag; }
    const SynServiceRetrySelector& serviceRetrySelector() const { return m_serviceRetrySelector; }
    void setServiceRetrySelector(SynServiceRetrySelector selector) { m_serviceRetrySelector = std::move(selector); }
    double serviceMaxRetryInterval() const { return m_serviceMaxRetryInterval; }
    void setServiceMaxRetryInterval(double seconds) { m_serviceMaxRetryInterval = seconds; }
    bool serviceShouldFollowNextLinks() const { return m_serviceShouldFollowNextLinks; }
    void setServiceShouldFollowNextLinks(bool flag) { m_serviceShouldFollowNextLinks = flag; }
    bool shouldServiceFeedsIgnoreUnknowns() const { return m_shouldServiceFeedsIgnoreUnknowns; }
    void setShouldServiceFeedsIgnoreUnknowns(bool flag) { m_shouldServiceFeedsIgnoreUnknowns = flag; }
    const SynServiceUploadProgressSelector& serviceUploadProgressSelector() const
    {
        return m_serviceUploadProgressSelector;
    }
    void setServiceUploadProgressSelector(SynServiceUploadProgressSelector selector)
    {
        m_serviceUploadProgressSelector = std::move(selector);
    }
    const SynServiceUploadProgressHandler& serviceUploadProgressHandler() const
    {
        return m_serviceUploadProgressHandler;
    }
    void setServiceUploadProgressHandler(SynServiceUploadProgressHandler handler)
    {
        m_serviceUploadProgressHandler = std::move(handler);
    }
    const std::shared_ptr<void>& serviceUserData() const { return m_serviceUserData; }
    void setServiceUserData(std::shared_ptr<void> data) { m_serviceUserData = std::move(data); }
    const std::map<std::string, std::any>& serviceProperties() const { return m_serviceProperties; }
    void setServiceProperties(std::map<std::string, std::any> properties)
    {
        m_serviceProperties = std::move(properties);
    }
    // An empty value removes the key.
    void setServiceProperty(const std::string& key, std::any value);
    std::any servicePropertyForKey(const std::string& key) const;
    const std::shared_ptr<const SynSurrogates>& serviceSurrogates() const { return m_serviceSurrogates; }
    void setServiceSurrogates(std::shared_ptr<const SynSurrogates> surrogates)
    {
        m_serviceSurrogates = std::move(surrogates);
    }
    // -1: each fetcher keeps its own default.
    int cookieStorageMethod() const { return m_cookieStorageMethod; }
    void setCookieStorageMethod(int method) { m_cookieStorageMethod = method; }
    const std::shared_ptr<HtkHTTPFetcherService>& fetcherService() const { return m_fetcherService; }
    void setFetcherService(std::shared_ptr<HtkHTTPFetcherService> service) { m_fetcherService = std::move(service); }
    // Null: answers are parsed on the thread that received them.
    const std::shared_ptr<os::OperationQueue>& operationQueue() const { return m_operationQueue; }
    void setOperationQueue(std::shared_ptr<os::OperationQueue> queue) { m_operationQueue = std::move(queue); }

    // Forwarded to the fetcher service and its history.
    const os::RunLoop::Modes& runLoopModes() const { return m_fetcherService->runLoopModes(); }
    void setRunLoopModes(os::RunLoop::Modes modes) { m_fetcherService->setRunLoopModes(std::move(modes)); }
    bool shouldFetchInBackground() const { return m_fetcherService->shouldFetchInBackground(); }
    void setShouldFetchInBackground(bool flag) { m_fetcherService->setShouldFetchInBackground(flag); }
    bool shouldCacheResponseData() const { return m_fetcherService->shouldCacheETaggedData(); }
    void setShouldCacheResponseData(bool flag) { m_fetcherService->setShouldCacheETaggedData(flag); }
    uint64_t responseDataCacheCapacity() const { return m_fetcherService->ETaggedDataCacheCapacity(); }
    void setResponseDataCacheCapacity(uint64_t bytes) { m_fetcherService->setETaggedDataCacheCapacity(bytes); }
    void clearResponseDataCache() { m_fetcherService->clearETaggedDataCache(); }

    // --- Answers (SynServiceBase_response.cpp) ---

    // The fetcher's finished selector: parse on the queue, or fail.
    virtual void objectFetcherFinished(
        HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error);
    void objectFetcherFailed(HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error& error);
    // The fetcher's progress and retry selectors, relayed to the ticket's.
    void objectFetcherDidSendBytes(HtkHTTPFetcher& fetcher, int64_t totalSent, int64_t expected);
    bool objectFetcherWillRetry(HtkHTTPFetcher& fetcher, bool willRetry, const os::Error& error);
    // A fetcher's sent-data selector that calls objectFetcherDidSendBytes.
    HtkHTTPFetcher::SentDataSelector sentDataRelay();
    // A failed answer's user information: "serverErrors" and "error" from
    // the service's error document, else the body's text when `previous`
    // has nothing; the reason in parentheses under the failure-reason key.
    static os::Value userInfoForErrorResponseData(
        const HtkHTTPFetcher::Data& data, std::string_view contentType, const os::Value& previous);
    static void invokeCallback(const SynServiceFinishedSelector& selector, const std::shared_ptr<void>& target,
        SynServiceTicketBase& ticket, const std::shared_ptr<SynObject>& object, const os::Error* error);
    void invokeProgressCallbackForTicket(SynServiceTicketBase& ticket, uint64_t delivered, uint64_t total);
    // Runs the current run loop until the ticket delivered or `seconds` of
    // real time passed (then error -101). True without an error.
    bool waitForTicket(SynServiceTicketBase& ticket, double seconds, std::shared_ptr<SynObject>* fetchedObject,
        std::shared_ptr<const os::Error>* error);

    // The class of the tickets this service makes.
    virtual std::shared_ptr<SynServiceTicketBase> makeTicket();

protected:
    SynServiceBase();
    // Construction steps that call virtual functions (chunk size).
    virtual void init();
    template<class Service>
    static std::shared_ptr<Service> make()
    {
        auto service = std::shared_ptr<Service>(new Service());
        service->init();
        return service;
    }

private:
    struct ParseInput;
    struct ParseResult;

    bool attachPostedObject(SynServiceFetchCall& call, SynServiceTicketBase& ticket,
        std::optional<os::UrlRequest>& request, std::shared_ptr<HtkHTTPFetcher>& fetcher);
    std::shared_ptr<HtkHTTPFetcher> makePlainFetcher(const std::optional<os::UrlRequest>& request);
    bool startObjectFetcher(std::shared_ptr<HtkHTTPFetcher> fetcher, const SynServiceFetchCall& call,
        const std::shared_ptr<SynServiceTicketBase>& ticket);
    static ParseResult parseObject(const ParseInput& input, const os::Operation* operation);
    void handleParsedObjectForFetcher(HtkHTTPFetcher& fetcher, ParseResult result);
    // Accumulates a feed page; true when the next page was started (the
    // callback then comes with the last page).
    bool followNextLink(const std::shared_ptr<SynFeedBase>& feed, HtkHTTPFetcher& fetcher,
        const std::shared_ptr<SynServiceTicketBase>& ticket);
    bool fetchNextFeedWithURL(const os::Url& url, const std::shared_ptr<void>& delegate,
        const SynServiceFinishedSelector& finishedSelector, const SynServiceCompletionHandler& handler,
        const std::shared_ptr<SynServiceTicketBase>& ticket);
    static void finishTicket(SynServiceTicketBase& ticket, HtkHTTPFetcher& fetcher);

    std::shared_ptr<os::OperationQueue> m_operationQueue;
    std::optional<std::string> m_serviceVersion;
    std::optional<std::string> m_userAgent;
    std::shared_ptr<HtkHTTPFetcherService> m_fetcherService;
    std::optional<std::string> m_username;
    // The password's UTF-8 bytes, each XOR-ed with PasswordMask.
    std::optional<os::Bytes> m_password;
    std::shared_ptr<void> m_serviceUserData;
    std::map<std::string, std::any> m_serviceProperties;
    std::shared_ptr<const SynSurrogates> m_serviceSurrogates;
    bool m_shouldServiceFeedsIgnoreUnknowns = false;
    SynServiceUploadProgressSelector m_serviceUploadProgressSelector;
    SynServiceUploadProgressHandler m_serviceUploadProgressHandler;
    uint32_t m_uploadChunkSize = 0;
    bool m_isServiceRetryEnabled = false;
    SynServiceRetrySelector m_serviceRetrySelector;
    double m_serviceMaxRetryInterval = 0;
    int m_cookieStorageMethod = -1;
    bool m_serviceShouldFollowNextLinks = false;
};
