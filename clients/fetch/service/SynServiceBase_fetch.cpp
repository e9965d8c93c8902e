// The central fetch: a feed operation turned into a started fetcher.

#include "clients/fetch/service/SynServiceBase.h"

#include "clients/feed/SynEntryBase.h"
#include "clients/feed/SynFeedBase.h"
#include "clients/fetch/HtkHTTPUploadFetcher.h"
#include "clients/fetch/service/SynPostedBody.h"

#include <algorithm>

namespace {

// The smallest chunk of a resumable upload.
constexpr uint32_t MinimumUploadChunkSize = 50000;

// The fetcher properties the central fetch writes and the answer reads.
void setFetchProperties(
    HtkHTTPFetcher& fetcher, const SynServiceFetchCall& call, const std::shared_ptr<SynServiceTicketBase>& ticket)
{
    // Only values the call carries become properties. On the answer side a missing delegate,
    // selector or handler reads back as empty, and that callback is skipped.
    if (call.objectClass)
        fetcher.setProperty("_objectClass", call.objectClass);
    if (call.delegate)
        fetcher.setProperty("_delegate", call.delegate);
    if (call.finishedSelector)
        fetcher.setProperty("_finishedSelector", call.finishedSelector);
    // This property is a strong reference to the ticket, which in turn hands out the fetcher.
    // finishTicket, and startObjectFetcher when the start fails, clear the properties and so let
    // go of it.
    fetcher.setProperty("_ticket", ticket);
    if (call.completionHandler)
        fetcher.setProperty("_completionHandler", call.completionHandler);
    if (call.retryInvocation.has_value())
        fetcher.setProperty("_retryInvocation", call.retryInvocation);
}

// The upload fetcher of an entry's data or file, from the request or from
// the entry's upload location; null when the entry has neither.
std::shared_ptr<HtkHTTPFetcher> makeUploadFetcher(const SynEntryBase& entry,
    const std::optional<os::UrlRequest>& request, uint32_t chunkSizeSet,
    const std::shared_ptr<HtkHTTPFetcherService>& fetcherService)
{
    // 0xFFFFFFFF (the standard marker, never stored) stays as it is.
    const uint64_t chunkSize = std::max(chunkSizeSet, MinimumUploadChunkSize);
    const std::string mimeType = entry.uploadMIMEType().value_or("");
    // The order decides between sources. Data in memory wins whenever there is a request. A file
    // with an upload location goes on from that location even if a request exists too, and only a
    // file without a location opens a new upload from the request. Data with neither a request nor
    // a file handle ends in null.
    if (request && entry.uploadData()) {
        return HtkHTTPUploadFetcher::uploadFetcherWithRequest(
            *request, entry.uploadData(), mimeType, chunkSize, fetcherService);
    }
    if (entry.uploadLocationURL() && entry.uploadFileHandle()) {
        return HtkHTTPUploadFetcher::uploadFetcherWithLocation(
            *entry.uploadLocationURL(), entry.uploadFileHandle(), mimeType, chunkSize, fetcherService);
    }
    if (request && entry.uploadFileHandle()) {
        return HtkHTTPUploadFetcher::uploadFetcherWithRequest(
            *request, entry.uploadFileHandle(), mimeType, chunkSize, fetcherService);
    }
    return nullptr;
}

}

// Prepares ticket, request and fetcher in that order, since the request is built with the ticket
// and the fetcher from the request. The ticket comes back only if the fetch is under way; null
// means that nothing is left running.
std::shared_ptr<SynServiceTicketBase> SynServiceBase::fetchObjectWithURL(SynServiceFetchCall call)
{
    const auto* postedEntry = dynamic_cast<const SynEntryBase*>(call.objectToPost.get());
    const bool hasLocation = postedEntry && postedEntry->uploadLocationURL();
    // An upload location can stand in for the URL. Without a posted object the cast gives null and
    // hasLocation is false, so from here on a call without an object has a URL for sure.
    if (!call.url && !hasLocation)
        return nullptr;

    // A ticket passed in is used again, which is how the pages of a followed feed share one ticket
    // with its settings and its accumulated feed.
    auto ticket = call.ticket ? call.ticket : makeTicket();
    std::optional<os::UrlRequest> request;
    if (call.url)
        request = objectRequestForURL(*call.url, call.objectToPost.get(), call.ETag, call.httpMethod, ticket.get());

    std::shared_ptr<HtkHTTPFetcher> fetcher;
    if (!call.objectToPost) {
        // Dereferencing is allowed here: with nothing to post, the check at the top let the call
        // through only with a URL, so the request was made.
        fetcher = m_fetcherService->fetcherWithRequest(*request);
    } else if (!attachPostedObject(call, *ticket, request, fetcher)) {
        return nullptr;
    }

    // A negative method means that none was chosen, and the fetcher keeps its own setting.
    if (m_cookieStorageMethod >= 0)
        fetcher->setCookieStorageMethod(m_cookieStorageMethod);
    fetcher->setRetryEnabled(ticket->isRetryEnabled());
    fetcher->setMaxRetryInterval(ticket->maxRetryInterval());
    // The hook is installed only if the ticket has a retry selector by now. It holds the service
    // weakly, and once the service is gone the fetcher's own decision, willRetry, stands.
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
    // The namespaces have to be on the feed before the fetch below turns it into a body.
    addBatchNamespaces(*batchFeed);
    auto ticket = fetchObjectWithURL({.url = feedURL,
        .objectClass = &batchFeed->synClass(),
        .objectToPost = batchFeed,
        .delegate = callbacks.delegate,
        .finishedSelector = callbacks.finishedSelector,
        .completionHandler = callbacks.completionHandler});
    // objectFetcherFinished copies this flag from the ticket when the answer arrives, so it can be
    // set after the start. With false, unknown XML in the answer is kept.
    if (ticket)
        ticket->setShouldFeedsIgnoreUnknowns(false);
    return ticket;
}

void SynServiceBase::addBatchNamespaces(SynFeedBase& batchFeed)
{
    // A feed without any namespaces counts as lacking both prefixes. A prefix already declared is
    // left alone, whatever it maps to.
    auto has = [&batchFeed](
                   std::string_view prefix) { return batchFeed.namespaces() && batchFeed.namespaces()->get(prefix); };
    if (!has("gd"))
        batchFeed.addNamespaces(SynEntryBase::baseSynNamespaces());
    if (!has("batch"))
        batchFeed.addNamespaces(SynEntryBase::batchNamespaces());
}

// Makes the body, then completes the request, then builds the fetcher and hands it the body. The
// request and fetcher are returned through the references; false means that the body or the
// fetcher could not be made, and the caller then gives up without starting.
bool SynServiceBase::attachPostedObject(SynServiceFetchCall& call, SynServiceTicketBase& ticket,
    std::optional<os::UrlRequest>& request, std::shared_ptr<HtkHTTPFetcher>& fetcher)
{
    const auto& object = call.objectToPost;
    ticket.setPostedObject(object);
    const auto* entry = dynamic_cast<const SynEntryBase*>(object.get());
    const bool hasUploadBody = entry && (entry->uploadData() || entry->uploadFileHandle());
    // A chunk size of 0 switches resumable uploads off, and media then travel in the body of the
    // one request. Any other value selects the upload fetcher, if the entry has data or a file.
    const bool useUploadFetcher = hasUploadBody && m_uploadChunkSize != 0;
    const bool wantsProgress = ticket.uploadProgressSelector() || ticket.uploadProgressHandler();
    const bool sentDataSupported = HtkHTTPFetcher::doesSupportSentDataCallback();

    std::optional<SynPostedBody> body = SynPostedBody::of(*object, useUploadFetcher);
    if (!body)
        return false;
    // A progress report needs either sent-data reports or a stream to count.
    if (body->isXML() && wantsProgress && !sentDataSupported && !useUploadFetcher)
        body->streamTheBytes();

    // The fetcher is built from the request, so the body's description has to be on it first. An
    // upload that goes on from its location has no request to describe.
    if (request)
        body->describe(*request);
    // makeUploadFetcher raises small chunk sizes: a setting of 1 gives chunks of 50000 bytes, one
    // of 80000 stays 80000.
    fetcher = useUploadFetcher ? makeUploadFetcher(*entry, request, m_uploadChunkSize, m_fetcherService)
                               : makePlainFetcher(request);
    if (!fetcher)
        return false;
    body->attachTo(*fetcher);
    if (wantsProgress && (useUploadFetcher || sentDataSupported))
        fetcher->setSentDataSelector(sentDataRelay());
    return true;
}

std::shared_ptr<HtkHTTPFetcher> SynServiceBase::makePlainFetcher(const std::optional<os::UrlRequest>& request)
{
    // Without a URL only a resumable upload can go on from its location.
    if (!request)
        return nullptr;
    return m_fetcherService->fetcherWithRequest(*request);
}

bool SynServiceBase::startObjectFetcher(std::shared_ptr<HtkHTTPFetcher> fetcher, const SynServiceFetchCall& call,
    const std::shared_ptr<SynServiceTicketBase>& ticket)
{
    // Ticket and properties are in place before the fetch begins, because the answer, progress and
    // retry calls find the ticket and the callbacks through the fetcher's properties.
    ticket->setObjectFetcher(fetcher);
    ticket->setCurrentFetcher(fetcher);
    setFetchProperties(*fetcher, call, ticket);

    fetcher->setAuthorizer(ticket->authorizer());
    addAuthenticationToFetcher(*fetcher);

    auto self = shared_from_this();
    // The handler holds the service only weakly. If the service is gone when the answer comes,
    // nothing is delivered.
    const bool started = fetcher->beginFetchWithDelegate(self,
        [weakSelf = weak_from_this()](
            HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error) {
            if (auto self = weakSelf.lock())
                self->objectFetcherFinished(fetcher, data, error);
        });
    // A ticket whose callback has already run counts as not started, so no caller waits for an
    // answer that was delivered before. Clearing the properties drops the fetcher's reference to
    // the ticket and its callbacks.
    if (!started || ticket->hasCalledCallback()) {
        fetcher->setProperties({});
        ticket->setCurrentFetcher(nullptr);
        return false;
    }
    return true;
}
