/*
 * Holds the state of one fetch: settings copied from the service at creation, the fetcher and
 * parse operation while they run, and the feed gathered from several pages. Cancelling lets go of
 * nearly all of this, the service included, so the other methods check for a missing fetcher or
 * service before using it.
 */
#include "clients/fetch/service/SynServiceTicketBase.h"

#include "clients/fetch/HtkHTTPUploadFetcher.h"
#include "clients/fetch/service/SynServiceBase.h"
#include "os/core/string_format.h"

std::shared_ptr<SynServiceTicketBase> SynServiceTicketBase::ticketForService(std::shared_ptr<SynServiceBase> service)
{
    return std::shared_ptr<SynServiceTicketBase>(new SynServiceTicketBase(std::move(service)));
}

SynServiceTicketBase::SynServiceTicketBase(std::shared_ptr<SynServiceBase> service)
    : m_service(std::move(service))
{
    // The service must not be null. Its settings are copied once, so later changes to the service
    // do not reach this ticket.
    const auto& s = *m_service;
    m_userData = s.serviceUserData();
    m_properties = s.serviceProperties();
    m_surrogates = s.serviceSurrogates();
    m_uploadProgressSelector = s.serviceUploadProgressSelector();
    m_isRetryEnabled = s.isServiceRetryEnabled();
    m_retrySelector = s.serviceRetrySelector();
    m_maxRetryInterval = s.serviceMaxRetryInterval();
    m_shouldFollowNextLinks = s.serviceShouldFollowNextLinks();
    m_shouldFeedsIgnoreUnknowns = s.shouldServiceFeedsIgnoreUnknowns();
    m_uploadProgressHandler = s.serviceUploadProgressHandler();
    m_authorizer = s.authorizer();
}

SynServiceTicketBase::~SynServiceTicketBase() = default;

std::string SynServiceTicketBase::description() const
{
    return os::formatString("%s %p: {service:%p currentFetcher:%s userData:%p}", className(),
        static_cast<const void*>(this), static_cast<const void*>(m_service.get()),
        m_currentFetcher ? m_currentFetcher->description().c_str() : "(null)", m_userData.get());
}

void SynServiceTicketBase::cancelTicket()
{
    // The parse is cancelled first, while the ticket still has its operation. Each step checks or
    // resets its pointer, so cancelling twice does no more than cancelling once.
    if (m_parseOperation)
        m_parseOperation->cancel();
    m_parseOperation.reset();
    if (m_objectFetcher) {
        m_objectFetcher->stopFetching();
        m_objectFetcher->setProperties({});
    }
    m_objectFetcher.reset();
    m_currentFetcher.reset();
    m_userData.reset();
    m_properties.clear();
    m_uploadProgressSelector = nullptr;
    m_uploadProgressHandler = nullptr;
    m_service.reset();
}

void SynServiceTicketBase::accumulateFeed(const std::shared_ptr<SynFeedBase>& feed)
{
    // The first feed is kept itself, not copied, and later pages add to it: pages of 25 and 10
    // entries leave 35 in the first feed.
    if (!m_accumulatedFeed) {
        m_accumulatedFeed = feed;
        return;
    }
    for (const auto& entry : feed->entries()) {
        // The entry still names its page's feed as parent, so it is detached before the gathered
        // feed takes it.
        entry->setParent(nullptr);
        m_accumulatedFeed->addEntry(entry);
    }
}

void SynServiceTicketBase::pauseUpload()
{
    if (auto upload = std::dynamic_pointer_cast<HtkHTTPUploadFetcher>(m_objectFetcher))
        upload->pauseFetching();
}

void SynServiceTicketBase::resumeUpload()
{
    if (auto upload = std::dynamic_pointer_cast<HtkHTTPUploadFetcher>(m_objectFetcher))
        upload->resumeFetching();
}

bool SynServiceTicketBase::isUploadPaused() const
{
    auto upload = std::dynamic_pointer_cast<HtkHTTPUploadFetcher>(m_objectFetcher);
    return upload && upload->isPaused();
}

int SynServiceTicketBase::statusCode() const
{
    return m_objectFetcher ? m_objectFetcher->statusCode() : 0;
}

void SynServiceTicketBase::setProperty(const std::string& key, std::any value)
{
    // An empty value removes the key, so propertyForKey() gives an empty any both for a removed
    // key and for one never set.
    if (!value.has_value()) {
        m_properties.erase(key);
        return;
    }
    m_properties[key] = std::move(value);
}

std::any SynServiceTicketBase::propertyForKey(const std::string& key) const
{
    const auto found = m_properties.find(key);
    return found == m_properties.end() ? std::any() : found->second;
}

void SynServiceTicketBase::setUploadProgressSelector(SynServiceUploadProgressSelector selector)
{
    m_uploadProgressSelector = std::move(selector);
    if (m_uploadProgressSelector)
        relaySentData();
}

void SynServiceTicketBase::setUploadProgressHandler(SynServiceUploadProgressHandler handler)
{
    m_uploadProgressHandler = std::move(handler);
    if (m_uploadProgressHandler)
        relaySentData();
}

void SynServiceTicketBase::relaySentData()
{
    // Before a fetch starts, or after a cancel, there is nothing to connect; the callback just set
    // is merely stored.
    if (!m_objectFetcher || !m_service)
        return;
    m_objectFetcher->setSentDataSelector(m_service->sentDataRelay());
}
