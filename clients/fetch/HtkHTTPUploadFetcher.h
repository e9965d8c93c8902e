#pragma once

#include "clients/fetch/HtkHTTPFetcher.h"
#include "clients/fetch/HtkUploadChunkSequence.h"

#include <optional>

class HtkHTTPFetcherService;

// Upload errors (fetcher error domain): the server's answers cannot be
// followed (a range past the end or past the bytes sent, answers that never
// move on), or the body is larger than an upload may be.
inline constexpr int64_t kHtkHTTPFetcherErrorUploadProtocol = -8;
inline constexpr int64_t kHtkHTTPFetcherErrorUploadTooLarge = -9;

// Uploads a large body with the resumable upload protocol, and behaves to
// its caller like one fetch: an initial request (the caller's, with the
// metadata) announces the size and type of the body and gets an upload
// location; the body then goes there in PUTs of `chunkSize` bytes, each
// answered 308 with the range the server holds, until the last is answered
// with the final result. After a failed chunk (with retry on), a pause, or
// in a fetcher made from a saved location, the fetcher asks the server for
// its offset ("bytes */N") and goes on from there; it never resends a chunk
// blindly (chunk bodies go as streams, so not even the transport repeats
// one over a new connection).
//
// The body and the server's answers about it are the chunk sequence's
// (HtkUploadChunkSequence), which also bounds those answers.
//
// The caller gets upload progress for the whole body (initial body + N) and
// one final report with the last answer's body. A failed chunk keeps the
// location, so that the upload can be restarted from it
// (uploadFetcherWithLocation); the location-change block hears every change.
// Everything runs on the thread that began the fetcher.
class HtkHTTPUploadFetcher : public HtkHTTPFetcher {
public:
    // (new location, or nullopt when it is cleared).
    using LocationChangeBlock = std::function<void(const std::optional<os::Url>& location)>;

    // The three below require a chunk size above 0 and return null for 0.
    // The body in memory.
    static std::shared_ptr<HtkHTTPUploadFetcher> uploadFetcherWithRequest(const os::UrlRequest& request,
        Data uploadData, std::string uploadMIMEType, uint64_t chunkSize,
        const std::shared_ptr<HtkHTTPFetcherService>& fetcherService);
    // The body in a file (read a chunk at a time).
    static std::shared_ptr<HtkHTTPUploadFetcher> uploadFetcherWithRequest(const os::UrlRequest& request,
        std::shared_ptr<os::FileHandle> uploadFileHandle, std::string uploadMIMEType, uint64_t chunkSize,
        const std::shared_ptr<HtkHTTPFetcherService>& fetcherService);
    // The restart of an earlier upload from its saved location: no initial
    // request; it begins by asking the server for its offset.
    static std::shared_ptr<HtkHTTPUploadFetcher> uploadFetcherWithLocation(const os::Url& location,
        std::shared_ptr<os::FileHandle> uploadFileHandle, std::string uploadMIMEType, uint64_t chunkSize,
        const std::shared_ptr<HtkHTTPFetcherService>& fetcherService);
    // Through the service when given (its history, authorizer, user agent,
    // time-out and throttling apply to the initial request), else plain.
    static std::shared_ptr<HtkHTTPUploadFetcher> uploadFetcherWithRequest(
        std::optional<os::UrlRequest> request, const std::shared_ptr<HtkHTTPFetcherService>& fetcherService);

    // The finished callbacks come once, with the last answer's body. An
    // upload that is too large, or a file whose length cannot be read, is
    // refused at once (false, after the callbacks).
    bool beginFetchWithDelegate(std::shared_ptr<void> delegate, FinishedSelector finishedSelector) override;
    bool beginFetchWithCompletionHandler(CompletionHandler handler) override;
    // Abandons the chunk in flight; resumeFetching asks for the offset and
    // goes on. Both on the fetcher's thread.
    void pauseFetching();
    void resumeFetching();
    bool isPaused() const { return m_isPaused; }
    // Waiting out the pause before the next request that answers without
    // progress call for (nothing in flight meanwhile).
    bool isBackingOff() const { return m_backoffTimer != nullptr; }
    void stopFetching() override;

    // The caller's progress selector; the fetcher reports through its relay.
    void setSentDataSelector(SentDataSelector selector) override { m_delegateSentDataSelector = std::move(selector); }
    SentDataSelector sentDataSelector() const override;
    bool shouldReleaseCallbacksUponCompletion() const override { return false; }

    // The upload's last answer once there is one, else the initial request's.
    int statusCode() const override;
    const os::HttpHeaderFields* responseHeaders() const override;

    const std::optional<os::Url>& locationURL() const { return m_locationURL; }
    // Tells the location-change block.
    void setLocationURL(std::optional<os::Url> location);
    void setLocationChangeBlock(LocationChangeBlock block) { m_locationChangeBlock = std::move(block); }
    const Data& uploadData() const { return m_chunks.uploadData(); }
    const std::shared_ptr<os::FileHandle>& uploadFileHandle() const { return m_chunks.uploadFileHandle(); }
    const std::string& uploadMIMEType() const { return m_uploadMIMEType; }
    uint64_t chunkSize() const { return m_chunks.chunkSize(); }
    uint64_t currentOffset() const { return m_chunks.currentOffset(); }
    const std::shared_ptr<HtkHTTPFetcher>& chunkFetcher() const { return m_chunkFetcher; }
    // The chunk fetcher while there is one, else this fetcher.
    HtkHTTPFetcher& activeFetcher();
    // The body's length: the data's, else the file's (measured once);
    // nullopt when the file's cannot be read.
    std::optional<uint64_t> fullUploadLength() { return m_chunks.fullUploadLength(); }

protected:
    explicit HtkHTTPUploadFetcher(std::optional<os::UrlRequest> request);

    void connectionDidSendBodyData(int64_t sent, int64_t totalSent, int64_t expected) override;
    void connectionDidFinishLoading() override;
    void connectionDidFailWithError(const os::Error& error) override;
    // The initial request never started (its authorization failed, for
    // one): the caller hears it through the final callbacks.
    bool failToBeginFetchWithError(const os::Error* error) override;

private:
    static std::shared_ptr<HtkHTTPUploadFetcher> make(std::optional<os::UrlRequest> request,
        std::optional<os::Url> location, Data data, std::shared_ptr<os::FileHandle> file, std::string mimeType,
        uint64_t chunkSize, const std::shared_ptr<HtkHTTPFetcherService>& fetcherService);
    void setUpload(std::optional<os::Url> location, Data data, std::shared_ptr<os::FileHandle> file,
        std::string mimeType, uint64_t chunkSize);

    void uploadNextChunkWithOffset(std::optional<uint64_t> offset, const std::map<std::string, std::any>& properties);
    void sendOffsetQuery() { uploadNextChunkWithOffset(std::nullopt, properties()); }
    // Sends the next request now, or after the wait that answers without
    // progress call for.
    void scheduleNextChunk(std::optional<uint64_t> offset, std::map<std::string, std::any> properties);
    void destroyBackoffTimer();
    void chunkFetcherFinished(HtkHTTPFetcher& chunk, const Data& data, const os::Error* error);
    void handleResumeIncompleteStatusForChunkFetcher(HtkHTTPFetcher& chunk);
    bool chunkFetcherWillRetry(HtkHTTPFetcher& chunk, bool suggestedWillRetry, const os::Error& error);
    void destroyChunkFetcher();
    void invokeFinalCallbacks(const Data& data, const os::Error* error, bool shouldInvalidateLocation);
    // `complete`: the whole expected total (the last manual report).
    void reportProgress(int64_t sent, int64_t totalSent, bool complete = false);

    std::shared_ptr<HtkHTTPFetcher> m_chunkFetcher;
    SentDataSelector m_delegateSentDataSelector;
    FinishedSelector m_delegateFinishedSelector;
    CompletionHandler m_delegateCompletionHandler;
    bool m_needsManualProgress = false;
    uint64_t m_initialBodyLength = 0;
    uint64_t m_initialBodySent = 0;
    std::optional<os::Url> m_locationURL;
    LocationChangeBlock m_locationChangeBlock;
    HtkUploadChunkSequence m_chunks;
    std::string m_uploadMIMEType;
    bool m_isPaused = false;
    bool m_isRestartedUpload = false;
    std::shared_ptr<os::Timer> m_backoffTimer;
    std::optional<os::HttpHeaderFields> m_responseHeaders;
    int m_statusCode = -1;
};
