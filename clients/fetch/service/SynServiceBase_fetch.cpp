// The central fetch: a feed operation turned into a started fetcher.

#include "clients/fetch/service/SynServiceBase.h"

#include "clients/feed/SynEntryBase.h"
#include "clients/feed/SynFeedBase.h"
#include "clients/fetch/HtkHTTPUploadFetcher.h"

#include <algorithm>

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
    const auto* postedEntry = dynamic_cast<const SynEntryBase*>(call.objectToPost.get());
    const bool hasLocation = postedEntry && postedEntry->uploadLocationURL();
    if (!call.url && !hasLocation)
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

std::shared_ptr<SynServiceTicketBase> SynServiceBase::fetchPublicFeedWithBatchFeed(
    const std::shared_ptr<SynFeedBase>& batchFeed, const os::Url& feedURL, const SynServiceCallbacks& callbacks)
{
    addBatchNamespaces(*batchFeed);
    auto ticket = fetchObjectWithURL({.url = feedURL,
        .objectClass = &batchFeed->synClass(),
        .objectToPost = batchFeed,
        .delegate = callbacks.delegate,
        .finishedSelector = callbacks.finishedSelector,
        .completionHandler = callbacks.completionHandler});
    if (ticket)
        ticket->setShouldFeedsIgnoreUnknowns(false);
    return ticket;
}

void SynServiceBase::addBatchNamespaces(SynFeedBase& batchFeed)
{
    auto has = [&batchFeed](
                   std::string_view prefix) { return batchFeed.namespaces() && batchFeed.namespaces()->get(prefix); };
    if (!has("gd"))
        batchFeed.addNamespaces(SynEntryBase::baseSynNamespaces());
    if (!has("batch"))
        batchFeed.addNamespaces(SynEntryBase::batchNamespaces());
}

bool SynServiceBase::attachPostedObject(SynServiceFetchCall& call, SynServiceTicketBase& ticket,
    std::optional<os::UrlRequest>& request, std::shared_ptr<HtkHTTPFetcher>& fetcher)
{
    const auto& object = call.objectToPost;
    ticket.setPostedObject(object);
    const auto* entry = dynamic_cast<const SynEntryBase*>(object.get());
    const bool hasUploadBody = entry && (entry->uploadData() || entry->uploadFileHandle());
    const bool useUploadFetcher = hasUploadBody && m_uploadChunkSize != 0;
    const bool dataOnly = entry && (entry->shouldUploadDataOnly() || entry->uploadLocationURL());
    const bool wantsProgress = ticket.uploadProgressSelector() || ticket.uploadProgressHandler();
    const bool sentDataSupported = HtkHTTPFetcher::doesSupportSentDataCallback();

    PostedBody body;
    bool postXML = false;
    if (!useUploadFetcher)
        postXML = !object->generateContentInputStream(&body.stream, &body.length, &body.headers);
    else if (dataOnly)
        body.headers = entry->contentHeaders();
    else
        postXML = true;
    if (postXML && !xmlBodyOfObject(*object, body))
        return false;
    // A progress report needs either sent-data reports or a stream to count.
    if (postXML && wantsProgress && !sentDataSupported && !useUploadFetcher) {
        body.stream = std::make_shared<os::DataInputStream>(body.data);
        body.keepsStreamData = true;
    }

    if (request) {
        for (const auto& [name, value] : body.headers)
            request->setValue(value, name);
        request->setValue(std::to_string(body.length), "Content-Length");
    }
    fetcher = useUploadFetcher ? makeUploadFetcher(*entry, request) : makePlainFetcher(request);
    if (!fetcher)
        return false;

    if (body.stream) {
        fetcher->setPostStream(body.stream);
        if (body.keepsStreamData)
            fetcher->setProperty("_streamData", body.data);
    } else if (body.data) {
        fetcher->setPostData(body.data);
    }
    if (wantsProgress && (useUploadFetcher || sentDataSupported))
        fetcher->setSentDataSelector(sentDataRelay());
    return true;
}

bool SynServiceBase::xmlBodyOfObject(const SynObject& object, PostedBody& body)
{
    auto document = object.XMLDocument();
    if (!document)
        return false;
    const std::string xml = document->XMLData();
    body.data = std::make_shared<const os::Bytes>(xml.begin(), xml.end());
    body.length = body.data->size();
    const auto* entry = dynamic_cast<const SynEntryBase*>(&object);
    if (entry && entry->uploadSlug() && !entry->uploadSlug()->empty())
        body.headers.set("Slug", *entry->uploadSlug());
    return true;
}

std::shared_ptr<HtkHTTPFetcher> SynServiceBase::makePlainFetcher(const std::optional<os::UrlRequest>& request)
{
    // Without a URL only a resumable upload can go on from its location.
    if (!request)
        return nullptr;
    return m_fetcherService->fetcherWithRequest(*request);
}

std::shared_ptr<HtkHTTPFetcher> SynServiceBase::makeUploadFetcher(
    const SynEntryBase& entry, const std::optional<os::UrlRequest>& request)
{
    // 0xFFFFFFFF (the standard marker, never stored) stays as it is.
    const uint64_t chunkSize = std::max(m_uploadChunkSize, MinimumUploadChunkSize);
    const std::string mimeType = entry.uploadMIMEType().value_or("");
    if (request && entry.uploadData()) {
        return HtkHTTPUploadFetcher::uploadFetcherWithRequest(
            *request, entry.uploadData(), mimeType, chunkSize, m_fetcherService);
    }
    if (entry.uploadLocationURL() && entry.uploadFileHandle()) {
        return HtkHTTPUploadFetcher::uploadFetcherWithLocation(
            *entry.uploadLocationURL(), entry.uploadFileHandle(), mimeType, chunkSize, m_fetcherService);
    }
    if (request && entry.uploadFileHandle()) {
        return HtkHTTPUploadFetcher::uploadFetcherWithRequest(
            *request, entry.uploadFileHandle(), mimeType, chunkSize, m_fetcherService);
    }
    return nullptr;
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
