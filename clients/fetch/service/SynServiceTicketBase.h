#pragma once

#include "clients/feed/SynFeedBase.h"
#include "clients/fetch/HtkFetcherAuthorizationProtocol.h"
#include "clients/fetch/service/syn_service_callbacks.h"
#include "os/core/OperationQueue.h"

#include <any>
#include <map>
#include <memory>
#include <string>

class HtkHTTPFetcher;
class SynServiceBase;

// One feed operation of a service (fetch, post, update, delete): the caller
// keeps it to cancel the operation, pause or resume an upload, or read its
// result. A ticket takes its callbacks and flags from its service when made.
// It moves from fetching (current fetcher set) to parsing (parse operation
// set) to finished (hasCalledCallback, with a fetched object or an error);
// a cancelled ticket keeps nothing and never calls back. Everything but the
// parse step happens on the thread that started the operation.
class SynServiceTicketBase : public std::enable_shared_from_this<SynServiceTicketBase> {
public:
    static std::shared_ptr<SynServiceTicketBase> ticketForService(std::shared_ptr<SynServiceBase> service);
    virtual ~SynServiceTicketBase();
    SynServiceTicketBase(const SynServiceTicketBase&) = delete;
    SynServiceTicketBase& operator=(const SynServiceTicketBase&) = delete;

    // "<class> 0x...: {service:... currentFetcher:... userData:...}".
    virtual std::string description() const;

    // Stops the fetch and any parse in flight; no callback follows. Releases
    // the service.
    virtual void cancelTicket();
    // Forwarded to the upload fetcher; nothing (or false) for plain fetches.
    void pauseUpload();
    void resumeUpload();
    bool isUploadPaused() const;
    // The object fetcher's status; 0 without one.
    int statusCode() const;

    const std::shared_ptr<SynServiceBase>& service() const { return m_service; }
    const std::shared_ptr<void>& userData() const { return m_userData; }
    void setUserData(std::shared_ptr<void> data) { m_userData = std::move(data); }
    const std::map<std::string, std::any>& properties() const { return m_properties; }
    void setProperties(std::map<std::string, std::any> properties) { m_properties = std::move(properties); }
    // An empty value removes the key.
    void setProperty(const std::string& key, std::any value);
    std::any propertyForKey(const std::string& key) const;
    const std::shared_ptr<const SynSurrogates>& surrogates() const { return m_surrogates; }
    void setSurrogates(std::shared_ptr<const SynSurrogates> surrogates) { m_surrogates = std::move(surrogates); }

    // The fetcher now running for the ticket (the object fetcher, or a
    // sign-in fetcher), and the fetcher of the operation itself.
    const std::shared_ptr<HtkHTTPFetcher>& currentFetcher() const { return m_currentFetcher; }
    void setCurrentFetcher(std::shared_ptr<HtkHTTPFetcher> fetcher) { m_currentFetcher = std::move(fetcher); }
    const std::shared_ptr<HtkHTTPFetcher>& objectFetcher() const { return m_objectFetcher; }
    void setObjectFetcher(std::shared_ptr<HtkHTTPFetcher> fetcher) { m_objectFetcher = std::move(fetcher); }

    // Upload progress: a non-empty value also asks the object fetcher for
    // its sent-data reports.
    const SynServiceUploadProgressSelector& uploadProgressSelector() const { return m_uploadProgressSelector; }
    void setUploadProgressSelector(SynServiceUploadProgressSelector selector);
    const SynServiceUploadProgressHandler& uploadProgressHandler() const { return m_uploadProgressHandler; }
    void setUploadProgressHandler(SynServiceUploadProgressHandler handler);

    bool shouldFollowNextLinks() const { return m_shouldFollowNextLinks; }
    void setShouldFollowNextLinks(bool flag) { m_shouldFollowNextLinks = flag; }
    bool shouldFeedsIgnoreUnknowns() const { return m_shouldFeedsIgnoreUnknowns; }
    void setShouldFeedsIgnoreUnknowns(bool flag) { m_shouldFeedsIgnoreUnknowns = flag; }
    bool isRetryEnabled() const { return m_isRetryEnabled; }
    void setIsRetryEnabled(bool flag) { m_isRetryEnabled = flag; }
    const SynServiceRetrySelector& retrySelector() const { return m_retrySelector; }
    void setRetrySelector(SynServiceRetrySelector selector) { m_retrySelector = std::move(selector); }
    double maxRetryInterval() const { return m_maxRetryInterval; }
    void setMaxRetryInterval(double seconds) { m_maxRetryInterval = seconds; }
    const std::shared_ptr<HtkFetcherAuthorizationProtocol>& authorizer() const { return m_authorizer; }
    void setAuthorizer(std::shared_ptr<HtkFetcherAuthorizationProtocol> authorizer)
    {
        m_authorizer = std::move(authorizer);
    }

    const std::shared_ptr<SynObject>& postedObject() const { return m_postedObject; }
    void setPostedObject(std::shared_ptr<SynObject> object) { m_postedObject = std::move(object); }
    const std::shared_ptr<SynObject>& fetchedObject() const { return m_fetchedObject; }
    void setFetchedObject(std::shared_ptr<SynObject> object) { m_fetchedObject = std::move(object); }
    const std::shared_ptr<const os::Error>& fetchError() const { return m_fetchError; }
    void setFetchError(std::shared_ptr<const os::Error> error) { m_fetchError = std::move(error); }
    bool hasCalledCallback() const { return m_hasCalledCallback; }
    void setHasCalledCallback(bool flag) { m_hasCalledCallback = flag; }
    const std::shared_ptr<os::Operation>& parseOperation() const { return m_parseOperation; }
    void setParseOperation(std::shared_ptr<os::Operation> operation) { m_parseOperation = std::move(operation); }

    // The feed that collects the entries of followed "next" pages, and how
    // many pages were followed. The first page becomes the accumulated feed;
    // the entries of later ones move to it.
    void accumulateFeed(const std::shared_ptr<SynFeedBase>& feed);
    const std::shared_ptr<SynFeedBase>& accumulatedFeed() const { return m_accumulatedFeed; }
    void setAccumulatedFeed(std::shared_ptr<SynFeedBase> feed) { m_accumulatedFeed = std::move(feed); }
    uint32_t nextLinksFollowedCounter() const { return m_nextLinksFollowedCounter; }
    void setNextLinksFollowedCounter(uint32_t count) { m_nextLinksFollowedCounter = count; }

protected:
    explicit SynServiceTicketBase(std::shared_ptr<SynServiceBase> service);
    // The class's name in descriptions.
    virtual const char* className() const { return "SynServiceTicketBase"; }

private:
    void relaySentData();

    std::shared_ptr<SynServiceBase> m_service;
    std::shared_ptr<void> m_userData;
    std::map<std::string, std::any> m_properties;
    std::shared_ptr<const SynSurrogates> m_surrogates;
    std::shared_ptr<HtkHTTPFetcher> m_currentFetcher;
    std::shared_ptr<HtkHTTPFetcher> m_objectFetcher;
    SynServiceUploadProgressSelector m_uploadProgressSelector;
    bool m_shouldFollowNextLinks = false;
    bool m_shouldFeedsIgnoreUnknowns = false;
    bool m_isRetryEnabled = false;
    SynServiceRetrySelector m_retrySelector;
    double m_maxRetryInterval = 0;
    SynServiceUploadProgressHandler m_uploadProgressHandler;
    std::shared_ptr<SynObject> m_postedObject;
    std::shared_ptr<SynObject> m_fetchedObject;
    std::shared_ptr<SynFeedBase> m_accumulatedFeed;
    std::shared_ptr<const os::Error> m_fetchError;
    bool m_hasCalledCallback = false;
    uint32_t m_nextLinksFollowedCounter = 0;
    std::shared_ptr<os::Operation> m_parseOperation;
    std::shared_ptr<HtkFetcherAuthorizationProtocol> m_authorizer;
};
