#pragma once

// The transfer of a UrlConnection, private to it: one attempt at sending a
// request through a libcurl easy handle, and libcurl's callbacks for it.

#include "os/net/ContentDecoder.h"
#include "os/net/UrlConnection.h"
#include "os/net/curl_support.h"

#include <curl/curl.h>
#include <deque>
#include <variant>
#include <vector>

namespace os {

// The stretch of time over which a transfer must keep the request's minimum
// rate: its idle time-out in whole seconds, at least one.
double lowSpeedSeconds(const UrlRequest& request);

// One attempt at sending a request: a libcurl easy handle and what its
// callbacks collected but the delegate has not yet been told. libcurl's
// callbacks only record; the connection delivers after libcurl returns, so
// the delegate may cancel, start loads or run the loop.
struct UrlConnection::Transfer {
    struct SentEvent {
        int64_t totalSent;
        int64_t totalExpected;
    };
    struct HeadEvent {
        int status;
        HttpHeaderFields headers;
    };
    // One piece of the body as it arrived (decoded; never merged with the
    // next: the delegate gets the pieces as they came).
    struct DataEvent {
        Bytes bytes;
    };
    using Event = std::variant<SentEvent, HeadEvent, DataEvent>;
    // libcurl's end of the transfer, told once every event before it has
    // been delivered.
    struct Done {
        CURLcode code;
        std::string message;
    };

    UrlConnection* owner = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::shared_ptr<const Bytes> body; // libcurl sends from these bytes
    std::shared_ptr<InputStream> stream;
    int64_t bodyLength = -1;
    bool streamFailed = false;
    std::optional<uint64_t> maximumBodyLength;
    uint64_t bodyReceived = 0;
    bool bodyTooLong = false;
    // A compressed answer is decoded here, a piece at a time, rather than
    // by libcurl (which decodes all that one read brings, however much it
    // swells).
    std::unique_ptr<net_detail::ContentDecoder> decoder;
    bool decodingFailed = false;
    static constexpr size_t DecodedPieceSize = 64 * 1024;
    // Body bytes recorded and not yet delivered. Past MaximumQueuedBytes
    // nothing more is decoded and the write callback pauses the transfer
    // (libcurl keeps the piece it could not hand over and reads nothing
    // more) until the delegate has them.
    static constexpr size_t MaximumQueuedBytes = 1024 * 1024;
    size_t queuedBytes = 0;
    bool receivePaused = false;
    std::optional<Done> done;
    // Buffers of delivered pieces, taken again for the next ones (at most
    // MaximumQueuedBytes of them).
    std::vector<Bytes> spareBuffers;
    size_t spareBytes = 0;

    net_detail::ResponseHeadReader head;
    bool headComplete = false;
    int64_t lastSent = 0;
    std::deque<Event> events;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    explicit Transfer(UrlConnection* owner);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer();

    // Takes the body of `request` and sets the easy handle up to send it:
    // the URL, the method, the body, the header fields as the caller set
    // them and the callbacks below. An error when it cannot be sent at all.
    std::optional<Error> prepare(const UrlRequest& request);

    void push(Event event);
    void finish(Done end);
    void noteActivity();
    // A piece delivered: its bytes leave the queue and its buffer is kept
    // for a later one.
    void delivered(Bytes&& bytes);
    // Once every event is delivered: decodes more of what waits, else lets
    // a paused transfer go on (libcurl may hand the kept piece over at
    // once). False when there is nothing of either.
    bool refill();
    // Why the transfer stopped receiving before libcurl ended it: the body
    // passed its limit or could not be decoded.
    bool stoppedReceiving() const { return bodyTooLong || decodingFailed; }

    // libcurl's callbacks; `userData` is the transfer.
    static size_t headerCallback(char* buffer, size_t size, size_t count, void* userData);
    static size_t writeCallback(char* buffer, size_t size, size_t count, void* userData);
    static size_t readCallback(char* buffer, size_t size, size_t count, void* userData);
    static int progressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    void headerLine(std::string_view line);

private:
    std::optional<Error> takeBody(const UrlRequest& request);
    void setMethod(const std::string& method);
    void setHeaderFields(const UrlRequest& request);
    void setMinimumRate(const UrlRequest& request);
    // Queues a piece of the body, unless it passes the limit.
    void queue(Bytes&& bytes);
    void decodeIntoQueue();
    Bytes spareBuffer();
};

}
