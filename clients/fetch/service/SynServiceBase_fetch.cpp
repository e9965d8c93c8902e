// The central fetch: a feed operation turned into a started fetcher.

#include "clients/fetch/service/SynServiceBase.h"

namespace {

// The fetcher properties the central fetch writes and the answer reads.
void setFetchProperties(
    HtkHTTPFetcher& fetcher, const SynServiceFetchCall& call, const std::shared_ptr<SynServiceTicketBase>& ticket)
{
    if (call.objectClass)
        fetcher.setProperty("_objectClass", call.objectClass);
    if (call.delegate)
        fetcher.setProperty("_delegate", call.delegate);
    if (call.finishedSelector)
        fetcher.setProperty("_finishedSelector", call.finishedSelector);
    fetcher.setProperty("_ticket", ticket);
    if (call.completionHandler)
        fetcher.setProperty("_completionHandler", call.completionHandler);
    if (call.retryInvocation.has_value())
        fetcher.setProperty("_retryInvocation", call.retryInvocation);
}

}

std::shared_ptr<SynServiceTicketBase> SynServiceBase::fetchObjectWithURL(SynServiceFetchCall call)
{
    if (!call.url)
        return nullptr;

    auto ticket = call.ticket ? call.ticket : makeTicket();
    std::optional<os::UrlRequest> request;
    if (call.url)
        request = objectRequestForURL(*call.url, call.objectToPost.get(), call.ETag, call.httpMethod, ticket.get());

    std::shared_ptr<HtkHTTPFetcher> fetcher;
    if (!call.objectToPost) {
        fetcher = m_fetcherService->fetcherWithRequest(*request);
    } else if (!attachPostedObject(call, *ticket, request, fetcher)) {
        return nullptr;
    }

    if (m_cookieStorageMethod >= 0)
        fetcher->setCookieStorageMethod(m_cookieStorageMethod);
    fetcher->setRetryEnabled(ticket->isRetryEnabled());
    fetcher->setMaxRetryInterval(ticket->maxRetryInterval());
    if (ticket->retrySelector()) {
        fetcher->setRetrySelector(
            [weakSelf = weak_from_this()](HtkHTTPFetcher& fetcher, bool willRetry, const os::Error& error) {
                auto self = weakSelf.lock();
                return self ? self->objectFetcherWillRetry(fetcher, willRetry, error) : willRetry;
            });
    }
    if (!startObjectFetcher(std::move(fetcher), call, ticket))
        return nullptr;
    return ticket;
}

bool SynServiceBase::attachPostedObject(SynServiceFetchCall& call, SynServiceTicketBase& ticket,
    std::optional<os::UrlRequest>& request, std::shared_ptr<HtkHTTPFetcher>& fetcher)
{
    const auto& object = call.objectToPost;
    ticket.setPostedObject(object);
    const bool wantsProgress = ticket.uploadProgressSelector() || ticket.uploadProgressHandler();
    const bool sentDataSupported = HtkHTTPFetcher::doesSupportSentDataCallback();

    auto document = object->XMLDocument();
    if (!document || !request)
        return false;
    const std::string xml = document->XMLData();
    auto body = std::make_shared<const os::Bytes>(xml.begin(), xml.end());
    request->setValue(std::to_string(body->size()), "Content-Length");

    fetcher = m_fetcherService->fetcherWithRequest(*request);
    fetcher->setPostData(body);
    if (wantsProgress && sentDataSupported) {
        fetcher->setSentDataSelector(sentDataRelay());
    }
    return true;
}

bool SynServiceBase::startObjectFetcher(std::shared_ptr<HtkHTTPFetcher> fetcher, const SynServiceFetchCall& call,
    const std::shared_ptr<SynServiceTicketBase>& ticket)
{
    ticket->setObjectFetcher(fetcher);
    ticket->setCurrentFetcher(fetcher);
    setFetchProperties(*fetcher, call, ticket);

    fetcher->setAuthorizer(ticket->authorizer());
    addAuthenticationToFetcher(*fetcher);

    auto self = shared_from_this();
    const bool started = fetcher->beginFetchWithDelegate(self,
        [weakSelf = weak_from_this()](
            HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error) {
            if (auto self = weakSelf.lock())
                self->objectFetcherFinished(fetcher, data, error);
        });
    if (!started || ticket->hasCalledCallback()) {
        fetcher->setProperties({});
        ticket->setCurrentFetcher(nullptr);
        return false;
    }
    return true;
}
