/*
 * Runs a resumable upload as a chain of requests: the initial request goes through the base class,
 * then the body goes out through one chunk fetcher at a time, held in m_chunkFetcher.
 * connectionDidFinishLoading takes the upload location from the initial answer and starts the
 * first chunk. Each chunk ends in chunkFetcherFinished, and a 308 leads from there through the
 * range check and scheduleNextChunk back to uploadNextChunkWithOffset. An empty offset makes that
 * step a question about the server's position instead of a piece of the body. m_chunks holds the
 * body and the current offset, which reportProgress adds to the bytes of the request in flight.
 * Success and failure meet in invokeFinalCallbacks, which reports once and then lets the callbacks
 * go.
 */
#include "clients/fetch/HtkHTTPUploadFetcher.h"

#include "clients/fetch/HtkHTTPFetcherService.h"
#include "os/net/InputStream.h"

#include <charconv>

namespace {

// "bytes=A-E": the last byte the server holds; nullopt when the text does
// not scan as that.
std::optional<uint64_t> lastByteOfRange(std::string_view range)
{
    if (!range.starts_with("bytes="))
        return std::nullopt;
    range.remove_prefix(6);
    size_t dash = range.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    uint64_t first = 0;
    uint64_t last = 0;
    // The first number must fill the whole text between "=" and "-", but only the second one is
    // returned: "bytes=0-499" gives 499, while "bytes=-499" gives nullopt because from_chars finds
    // no digits before the dash.
    auto [firstEnd, firstError] = std::from_chars(range.data(), range.data() + dash, first);
    auto [lastEnd, lastError] = std::from_chars(range.data() + dash + 1, range.data() + range.size(), last);
    if (firstError != std::errc() || firstEnd != range.data() + dash || lastError != std::errc() ||
        lastEnd == range.data() + dash + 1)
        return std::nullopt;
    return last;
}

// The fetcher hands a 308 over as a status error, though for an upload it means "go on". The
// domain is compared too, since the same number in another domain would be a real failure.
bool isResumeIncomplete(const os::Error& error)
{
    return error.domain == kHtkHTTPFetcherStatusDomain && error.code == 308;
}

}

// --- Creation -------------------------------------------------------------------

HtkHTTPUploadFetcher::HtkHTTPUploadFetcher(std::optional<os::UrlRequest> request)
    : HtkHTTPFetcher(std::move(request))
{
}

std::shared_ptr<HtkHTTPUploadFetcher> HtkHTTPUploadFetcher::uploadFetcherWithRequest(
    std::optional<os::UrlRequest> request, const std::shared_ptr<HtkHTTPFetcherService>& fetcherService)
{
    // The service builds the fetcher through this function, so the object it returns is of this
    // class and the static cast below holds. Plain new is used because the constructor is
    // protected and out of reach of make_shared.
    auto make = [](const os::UrlRequest& r) { return std::shared_ptr<HtkHTTPFetcher>(new HtkHTTPUploadFetcher(r)); };
    // A restart from a location has no request to hand to the service, so it is built plain even
    // when a service is given.
    if (fetcherService && request)
        return std::static_pointer_cast<HtkHTTPUploadFetcher>(fetcherService->fetcherWithRequest(*request, make));
    return std::shared_ptr<HtkHTTPUploadFetcher>(new HtkHTTPUploadFetcher(std::move(request)));
}

std::shared_ptr<HtkHTTPUploadFetcher> HtkHTTPUploadFetcher::make(std::optional<os::UrlRequest> request,
    std::optional<os::Url> location, Data data, std::shared_ptr<os::FileHandle> file, std::string mimeType,
    uint64_t chunkSize, const std::shared_ptr<HtkHTTPFetcherService>& fetcherService)
{
    // A chunk of no bytes would announce the range "bytes O-(O-1)".
    if (chunkSize == 0)
        return nullptr;
    auto fetcher = uploadFetcherWithRequest(std::move(request), fetcherService);
    fetcher->setUpload(std::move(location), std::move(data), std::move(file), std::move(mimeType), chunkSize);
    return fetcher;
}

std::shared_ptr<HtkHTTPUploadFetcher> HtkHTTPUploadFetcher::uploadFetcherWithRequest(const os::UrlRequest& request,
    Data uploadData, std::string uploadMIMEType, uint64_t chunkSize,
    const std::shared_ptr<HtkHTTPFetcherService>& fetcherService)
{
    return make(
        request, std::nullopt, std::move(uploadData), nullptr, std::move(uploadMIMEType), chunkSize, fetcherService);
}

std::shared_ptr<HtkHTTPUploadFetcher> HtkHTTPUploadFetcher::uploadFetcherWithRequest(const os::UrlRequest& request,
    std::shared_ptr<os::FileHandle> uploadFileHandle, std::string uploadMIMEType, uint64_t chunkSize,
    const std::shared_ptr<HtkHTTPFetcherService>& fetcherService)
{
    return make(request, std::nullopt, nullptr, std::move(uploadFileHandle), std::move(uploadMIMEType), chunkSize,
        fetcherService);
}

std::shared_ptr<HtkHTTPUploadFetcher> HtkHTTPUploadFetcher::uploadFetcherWithLocation(const os::Url& location,
    std::shared_ptr<os::FileHandle> uploadFileHandle, std::string uploadMIMEType, uint64_t chunkSize,
    const std::shared_ptr<HtkHTTPFetcherService>& fetcherService)
{
    return make(std::nullopt, location, nullptr, std::move(uploadFileHandle), std::move(uploadMIMEType), chunkSize,
        fetcherService);
}

void HtkHTTPUploadFetcher::setUpload(std::optional<os::Url> location, Data data, std::shared_ptr<os::FileHandle> file,
    std::string mimeType, uint64_t chunkSize)
{
    m_locationURL = std::move(location);
    m_uploadMIMEType = std::move(mimeType);
    m_statusCode = -1;
    // Set from the stored location before the next line passes it on; beginFetchWithDelegate later
    // uses it to skip the initial request.
    m_isRestartedUpload = m_locationURL.has_value();
    m_chunks.reset(std::move(data), std::move(file), chunkSize, m_isRestartedUpload);
    // Must follow the reset of m_chunks, which the length is read from. A restarted upload has no
    // request here and announces nothing; a length that cannot be read leaves its header out.
    if (auto& request = mutableRequest()) {
        if (auto length = fullUploadLength())
            request->setValue(std::to_string(*length), "X-Upload-Content-Length");
        request->setValue(m_uploadMIMEType, "X-Upload-Content-Type");
    }
}

HtkHTTPFetcher& HtkHTTPUploadFetcher::activeFetcher()
{
    return m_chunkFetcher ? *m_chunkFetcher : *this;
}

// --- Beginning and control ---------------------------------------------------------

bool HtkHTTPUploadFetcher::beginFetchWithDelegate(std::shared_ptr<void> delegate, FinishedSelector finishedSelector)
{
    auto self = shared_from_this();
    // A retry of the initial request comes back here without a selector.
    if (finishedSelector)
        m_delegateFinishedSelector = std::move(finishedSelector);
    // Without sent-data callbacks from the transport, progress is reported only at fixed points:
    // after the initial answer, after each accepted 308 and at the end.
    m_needsManualProgress = !doesSupportSentDataCallback();
    m_initialBodyLength = postData() ? postData()->size() : 0;
    if (delegate)
        setDelegate(delegate);
    // Checked once the delegate and selector are stored, so that the refusal reaches them, and
    // before anything is sent.
    if (auto error = m_chunks.uploadLengthError()) {
        invokeFinalCallbacks(nullptr, &*error, false);
        return false;
    }
    if (m_isRestartedUpload) {
        // A restarted upload that is already paused still counts as begun; resumeFetching sends
        // the query later.
        if (!m_isPaused)
            sendOffsetQuery();
        return true;
    }
    // The base class gets no finished selector, because the end of the initial request is not the
    // end of the upload. The caller's selector waits in m_delegateFinishedSelector for
    // invokeFinalCallbacks.
    return HtkHTTPFetcher::beginFetchWithDelegate(std::move(delegate), nullptr);
}

bool HtkHTTPUploadFetcher::beginFetchWithCompletionHandler(CompletionHandler handler)
{
    m_delegateCompletionHandler = std::move(handler);
    return beginFetchWithDelegate(delegate(), nullptr);
}

// An initial request in flight is left to finish: connectionDidFinishLoading then stores the
// location but sends no chunk while m_isPaused is set.
void HtkHTTPUploadFetcher::pauseFetching()
{
    m_isPaused = true;
    destroyBackoffTimer();
    destroyChunkFetcher();
}

void HtkHTTPUploadFetcher::resumeFetching()
{
    // Without this check a second call would start another query beside the chunk already in
    // flight.
    if (!m_isPaused)
        return;
    m_isPaused = false;
    sendOffsetQuery();
}

// The location is kept, so locationURL() can still be read afterwards. The location-change block
// is dropped before the base class stops.
void HtkHTTPUploadFetcher::stopFetching()
{
    auto self = shared_from_this();
    destroyBackoffTimer();
    destroyChunkFetcher();
    m_delegateCompletionHandler = nullptr;
    m_locationChangeBlock = nullptr;
    HtkHTTPFetcher::stopFetching();
}

int HtkHTTPUploadFetcher::statusCode() const
{
    // -1 stands for no answer recorded yet. A 0, stored when the initial request ends without a
    // response, is returned as it is.
    return m_statusCode != -1 ? m_statusCode : HtkHTTPFetcher::statusCode();
}

const os::HttpHeaderFields* HtkHTTPUploadFetcher::responseHeaders() const
{
    return m_responseHeaders ? &*m_responseHeaders : HtkHTTPFetcher::responseHeaders();
}

void HtkHTTPUploadFetcher::setLocationURL(std::optional<os::Url> location)
{
    m_locationURL = std::move(location);
    // Called through a copy, so the block may replace or clear itself with setLocationChangeBlock
    // while it runs.
    if (auto block = m_locationChangeBlock)
        block(m_locationURL);
}

// --- The initial request --------------------------------------------------------------

void HtkHTTPUploadFetcher::connectionDidSendBodyData(int64_t sent, int64_t totalSent, int64_t)
{
    if (!m_needsManualProgress)
        reportProgress(sent, totalSent);
}

void HtkHTTPUploadFetcher::connectionDidFinishLoading()
{
    auto self = shared_from_this();
    HtkHTTPFetcher::connectionDidFinishLoading();
    const auto& answer = response();
    // With no response the status becomes 0, which passes the check for 300 and above; the missing
    // location then ends the upload with 501.
    m_statusCode = answer ? answer->statusCode() : 0;
    // A retry of the initial request ends here again.
    if (hasRetryTimer())
        return;
    Data body = downloadedData();
    if (m_statusCode >= 300) {
        os::Error error(std::string(kHtkHTTPFetcherStatusDomain), m_statusCode);
        invokeFinalCallbacks(body, &error, true);
        return;
    }
    auto locationText = answer ? answer->valueForHttpHeaderField("Location") : std::nullopt;
    auto location = locationText && !locationText->empty() ? os::Url::parse(*locationText) : std::nullopt;
    // The location has to be absolute, since the chunk requests are made from it alone. A relative
    // one such as "/upload/1" has no scheme and is refused like a missing one.
    if (!location || location->scheme().empty()) {
        os::Error error(std::string(kHtkHTTPFetcherStatusDomain), 501);
        invokeFinalCallbacks(body, &error, true);
        return;
    }
    setLocationURL(location);
    // From here on the initial body counts as sent in full, and reportProgress adds it below the
    // bytes of each chunk.
    m_initialBodySent = m_initialBodyLength;
    if (m_needsManualProgress)
        reportProgress(0, 0);
    if (!m_isPaused)
        uploadNextChunkWithOffset(0, properties());
}

void HtkHTTPUploadFetcher::connectionDidFailWithError(const os::Error& error)
{
    // A failure that comes when there is no connection any more is ignored, so it cannot cause a
    // report.
    if (!hasConnection())
        return;
    auto self = shared_from_this();
    // The final report needs the delegate the base class releases.
    auto caller = delegate();
    HtkHTTPFetcher::connectionDidFailWithError(error);
    if (hasRetryTimer())
        return;
    setDelegate(caller);
    invokeFinalCallbacks(nullptr, &error, true);
}

bool HtkHTTPUploadFetcher::failToBeginFetchWithError(const os::Error* error)
{
    auto self = shared_from_this();
    // The base class reports to the initial request's callbacks, which the
    // upload does not use, and releases the delegate the final report needs.
    auto caller = delegate();
    // Copied before the base class runs, so the report does not depend on the lifetime of the
    // caller's error. A null error is reported with code -1.
    const os::Error failure = error ? *error : os::Error(std::string(kHtkHTTPFetcherErrorDomain), -1);
    HtkHTTPFetcher::failToBeginFetchWithError(&failure);
    setDelegate(caller);
    invokeFinalCallbacks(nullptr, &failure, true);
    return false;
}

// --- Chunks ------------------------------------------------------------------------

void HtkHTTPUploadFetcher::uploadNextChunkWithOffset(
    std::optional<uint64_t> offset, const std::map<std::string, std::any>& chunkProperties)
{
    auto self = shared_from_this();
    if (!m_locationURL) {
        auto error = HtkUploadChunkSequence::protocolError("there is no upload location");
        invokeFinalCallbacks(nullptr, &error, false);
        return;
    }
    os::Error readError;
    // An empty offset yields the query for the server's position; a given one yields the bytes
    // from there and the matching Content-Range.
    auto next = m_chunks.nextChunk(offset, &readError);
    if (!next) {
        // A chunk without its bytes would go out with a false length.
        invokeFinalCallbacks(nullptr, &readError, false);
        return;
    }
    os::Bytes body = std::move(next->body);
    const std::string& contentRange = next->contentRange;

    os::UrlRequest request(*m_locationURL);
    request.setHttpMethod("PUT");
    request.setValue(contentRange, "Content-Range");
    request.setValue(std::to_string(body.size()), "Content-Length");
    request.setValue(m_uploadMIMEType, "Content-Type");
    // The current request is the initial one for the first chunk and the previous chunk's
    // afterwards, because each chunk's request is stored below. Time-out and user agent are thus
    // handed on from request to request.
    if (const auto& current = mutableRequest()) {
        // Chunks wait for the server as long as the upload's requests do.
        request.setTimeoutInterval(current->timeoutInterval());
        auto userAgent = current->valueForHttpHeaderField("User-Agent");
        if (userAgent && !userAgent->empty())
            request.setValue(*userAgent, "User-Agent");
    }

    auto chunk = HtkHTTPFetcher::fetcherWithRequest(request);
    chunk->setRunLoopModes(runLoopModes());
    if (!comment().empty())
        chunk->setComment(comment() + " (" + contentRange + ")");
    chunk->setProperties(chunkProperties);
    // As a stream the body can be read once only: when a kept-alive
    // connection dies under the chunk, the transport cannot send it again on
    // a new one, and the retry asks the server where it stands instead.
    if (body.empty())
        chunk->setPostData(os::Bytes());
    else
        chunk->setPostStream(std::make_shared<os::DataInputStream>(std::move(body)));
    chunk->setRetryEnabled(isRetryEnabled());
    chunk->setMaxRetryInterval(maxRetryInterval());
    // The upload owns the chunk fetcher, so a strong pointer in the chunk's callbacks would form a
    // cycle.
    std::weak_ptr<HtkHTTPUploadFetcher> weak = std::static_pointer_cast<HtkHTTPUploadFetcher>(self);
    if (sentDataSelector()) {
        chunk->setSentDataSelector([weak](HtkHTTPFetcher&, int64_t sent, int64_t totalSent, int64_t) {
            if (auto upload = weak.lock())
                upload->reportProgress(sent, totalSent);
        });
    }
    chunk->setCookieStorageMethod(cookieStorageMethod());
    if (isRetryEnabled()) {
        chunk->setRetrySelector([weak](HtkHTTPFetcher& sender, bool suggested, const os::Error& error) {
            auto upload = weak.lock();
            return upload ? upload->chunkFetcherWillRetry(sender, suggested, error) : false;
        });
    }
    setMutableRequest(std::make_shared<os::UrlRequest>(request));
    // Stored before the fetch begins, so that a callback arriving during the begin finds this
    // chunk in destroyChunkFetcher.
    m_chunkFetcher = chunk;
    bool begun =
        chunk->beginFetchWithDelegate(self, [weak](HtkHTTPFetcher& sender, const Data& data, const os::Error* error) {
            if (auto upload = weak.lock())
                upload->chunkFetcherFinished(sender, data, error);
        });
    if (!begun)
        setLocationURL(std::nullopt);
}

void HtkHTTPUploadFetcher::chunkFetcherFinished(HtkHTTPFetcher& chunk, const Data& data, const os::Error* error)
{
    auto self = shared_from_this();
    m_statusCode = chunk.statusCode();
    if (const auto* headers = chunk.responseHeaders())
        m_responseHeaders = *headers;
    // Comes before the general error branch, which would end the upload at the first chunk the
    // server accepts.
    if (error && isResumeIncomplete(*error)) {
        handleResumeIncompleteStatusForChunkFetcher(chunk);
        return;
    }
    if (error) {
        // A status keeps its code without the body (that is the data); a
        // transport error keeps its own domain and code.
        os::Error failure = error->domain == kHtkHTTPFetcherStatusDomain
            ? os::Error(std::string(kHtkHTTPFetcherStatusDomain), error->code)
            : *error;
        destroyChunkFetcher();
        invokeFinalCallbacks(data, &failure, false);
        return;
    }
    // Makes the last answer's body the upload's own downloaded data, replacing that of the initial
    // request.
    setDownloadedData(data);
    destroyChunkFetcher();
    if (m_needsManualProgress)
        reportProgress(0, 0, true);
    invokeFinalCallbacks(data, nullptr, true);
}

void HtkHTTPUploadFetcher::handleResumeIncompleteStatusForChunkFetcher(HtkHTTPFetcher& chunk)
{
    uint64_t total = fullUploadLength().value_or(0);
    const auto* headers = chunk.responseHeaders();
    auto range = headers ? headers->value("Range") : std::nullopt;
    auto lastByte = range ? lastByteOfRange(*range) : std::nullopt;
    // Compared before 1 is added, so the largest 64-bit number cannot wrap round to offset 0. For
    // a body of 1000 bytes the highest acceptable last byte is 999.
    if (lastByte && *lastByte >= total) {
        destroyChunkFetcher();
        auto error = HtkUploadChunkSequence::protocolError(
            "the server holds bytes up to " + std::to_string(*lastByte) + " of an upload of " + std::to_string(total));
        invokeFinalCallbacks(nullptr, &error, false);
        return;
    }
    // With 1000 bytes in all, "bytes=0-499" gives offset 500 and "bytes=0-999" gives 1000, which
    // leads to a query below. A missing or unreadable range counts as nothing held and gives 0.
    uint64_t newOffset = lastByte ? *lastByte + 1 : 0;
    if (auto error = m_chunks.judgeServerClaim(newOffset, total)) {
        destroyChunkFetcher();
        invokeFinalCallbacks(nullptr, &*error, false);
        return;
    }
    m_chunks.setCurrentOffset(newOffset);
    if (m_needsManualProgress)
        reportProgress(0, 0);
    auto location = headers ? headers->value("Location") : std::nullopt;
    if (location && !location->empty()) {
        if (auto url = os::Url::parse(*location); url && !url->scheme().empty())
            setLocationURL(url);
    }
    // Copied first, because destroyChunkFetcher empties the chunk's properties. The destruction in
    // turn must precede the scheduling, which may start the next chunk at once and store it in
    // m_chunkFetcher.
    auto chunkProperties = chunk.properties();
    destroyChunkFetcher();
    // The server holds everything yet has not answered: ask again.
    if (newOffset == total)
        scheduleNextChunk(std::nullopt, std::move(chunkProperties));
    else
        scheduleNextChunk(newOffset, std::move(chunkProperties));
}

void HtkHTTPUploadFetcher::scheduleNextChunk(
    std::optional<uint64_t> offset, std::map<std::string, std::any> chunkProperties)
{
    // Keeps at most one wait pending, so two timers cannot each start a chunk.
    destroyBackoffTimer();
    double delay = m_chunks.noProgressDelay();
    if (delay <= 0) {
        uploadNextChunkWithOffset(offset, chunkProperties);
        return;
    }
    std::weak_ptr<HtkHTTPUploadFetcher> weak = std::static_pointer_cast<HtkHTTPUploadFetcher>(shared_from_this());
    m_backoffTimer =
        os::Timer::scheduled(delay, false, [weak, offset, chunkProperties = std::move(chunkProperties)](os::Timer&) {
            auto upload = weak.lock();
            if (!upload)
                return;
            // Cleared before the request goes out, so isBackingOff() is false while the chunk is
            // in flight.
            upload->m_backoffTimer = nullptr;
            upload->uploadNextChunkWithOffset(offset, chunkProperties);
        });
}

void HtkHTTPUploadFetcher::destroyBackoffTimer()
{
    if (auto timer = std::exchange(m_backoffTimer, nullptr))
        timer->invalidate();
}

bool HtkHTTPUploadFetcher::chunkFetcherWillRetry(HtkHTTPFetcher& chunk, bool suggestedWillRetry, const os::Error& error)
{
    // A 308 is never retried here; it goes on to chunkFetcherFinished, which works out the next
    // offset.
    if (isResumeIncomplete(error))
        return false;
    bool willRetry = suggestedWillRetry;
    if (auto selector = retrySelector(); delegate() && selector)
        willRetry = selector(*this, willRetry, error);
    // The block is asked after the selector and has the last word: a suggested false turned to
    // true by the selector is false again if the block says so.
    if (auto block = retryBlock())
        willRetry = block(willRetry, error);
    if (willRetry) {
        // A retried chunk asks where the server stands instead of resending.
        auto& request = *chunk.mutableRequest();
        request.setValue("bytes */" + std::to_string(fullUploadLength().value_or(0)), "Content-Range");
        request.setValue("0", "Content-Length");
        chunk.setPostStream(nullptr);
        chunk.setPostData(os::Bytes());
        // Progress counts from the start of the body again until a 308 sets the offset the server
        // confirms.
        m_chunks.setCurrentOffset(0);
    }
    return willRetry;
}

void HtkHTTPUploadFetcher::destroyChunkFetcher()
{
    // The member is empty before the chunk is stopped, so a nested call finds nothing left to
    // stop.
    auto chunk = std::move(m_chunkFetcher);
    if (!chunk)
        return;
    chunk->stopFetching();
    chunk->setProperties({});
}

// --- Reports -------------------------------------------------------------------------

void HtkHTTPUploadFetcher::invokeFinalCallbacks(const Data& data, const os::Error* error, bool shouldInvalidateLocation)
{
    // The callbacks may drop the last outside reference, and members are still used after them.
    auto self = shared_from_this();
    // The location is cleared while its change block is still set, so the block hears of it before
    // the final report.
    if (shouldInvalidateLocation)
        setLocationURL(std::nullopt);
    auto caller = delegate();
    auto selector = m_delegateFinishedSelector;
    // Taken out of the member before it is called, so a second report made from inside a callback
    // cannot run it again.
    auto handler = std::exchange(m_delegateCompletionHandler, nullptr);
    if (caller && selector)
        selector(*this, data, error);
    if (handler)
        handler(data, error);
    m_locationChangeBlock = nullptr;
    releaseCallbacks();
}

HtkHTTPFetcher::SentDataSelector HtkHTTPUploadFetcher::sentDataSelector() const
{
    // An empty result tells uploadNextChunkWithOffset to set no relay on the chunk: either nobody
    // listens, or progress is reported by hand.
    if ((!sentDataBlock() && !m_delegateSentDataSelector) || m_needsManualProgress)
        return nullptr;
    std::weak_ptr<const HtkHTTPFetcher> weak = weak_from_this();
    return [weak](HtkHTTPFetcher&, int64_t sent, int64_t totalSent, int64_t) {
        if (auto upload = std::const_pointer_cast<HtkHTTPFetcher>(weak.lock()))
            static_cast<HtkHTTPUploadFetcher&>(*upload).reportProgress(sent, totalSent);
    };
}

void HtkHTTPUploadFetcher::reportProgress(int64_t sent, int64_t totalSent, bool complete)
{
    auto self = shared_from_this();
    uint64_t full = fullUploadLength().value_or(0);
    int64_t expected = static_cast<int64_t>(m_initialBodyLength + full);
    // With an initial body of 200 bytes, an upload of 1000 and a chunk at offset 500 that has sent
    // 100, the total is 100 + 200 + 500 = 800 of 1200. The last manual report takes 1200 directly,
    // because the offset is not moved on after the final chunk.
    int64_t total =
        complete ? expected : totalSent + static_cast<int64_t>(m_initialBodySent + m_chunks.currentOffset());
    if (auto selector = m_delegateSentDataSelector; delegate() && selector)
        selector(*this, sent, total, expected);
    if (auto block = sentDataBlock())
        block(sent, total, expected);
}
