/*
 * Sets up a libcurl easy handle from a request and turns what its callbacks report into a queue of
 * events for the owning connection. prepare takes the body first, then sets method, header fields
 * and minimum rate. While the transfer runs, the callbacks queue sent, head and data events, and
 * finish records the end; none of them calls a delegate. Body bytes go through a decoder when the
 * answer names a known coding. The bytes waiting are bounded: writeCallback pauses receiving at
 * the bound, delivered lowers the count, and refill starts the flow again.
 */
#include "os/net/UrlConnectionTransfer.h"

#include "os/core/Clock.h"
#include "os/core/log.h"
#include "os/net/HttpCookieStorage.h"
#include "os/net/UrlConnectionLoader.h"
#include "os/net/trusted_certificates.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace os {

namespace {

std::optional<uint64_t> parseLength(std::string_view text)
{
    text = trimmedWhitespace(text);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "12x" stops at the x and is refused, as are "-5", an empty
    // text and a number too large for 64 bits.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

CURLcode sslContextCallback(CURL*, void* sslContext, void*)
{
    net_detail::addTrustedCertificatesToContext(sslContext);
    return CURLE_OK;
}

// A header value on one line: surrounding white space trimmed, inner line
// breaks (a folded value) turned into spaces, so nothing a caller puts in a
// value can start a header of its own.
std::string headerValueOnOneLine(std::string_view value)
{
    std::string result;
    for (char c : value) {
        // A NUL is replaced as well, since it would cut the line short when it is handed to
        // libcurl as a C string. "a\r\nB: 1" becomes "a  B: 1", and a line break at the end is
        // trimmed below as a space.
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
        result += c;
    }
    size_t start = result.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    size_t end = result.find_last_not_of(" \t");
    return result.substr(start, end - start + 1);
}

bool isHeaderName(std::string_view name)
{
    static constexpr std::string_view Separators = "()<>@,;:\\\"/[]?={} \t";
    // Visible ASCII without separators: "X-Id" passes, while "X Id", "X:" and an empty name do
    // not.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && Separators.find(c) == std::string_view::npos;
    });
}

}

double lowSpeedSeconds(const UrlRequest& request)
{
    double seconds = request.timeoutInterval();
    // Written as a negation so that NaN gets the default too, along with zero and negative values.
    if (!(seconds > 0))
        seconds = UrlRequest::DefaultTimeoutInterval;
    // libcurl takes whole seconds and reads 0 as no check, so 0.2 becomes 1 and 2.3 becomes 3.
    return std::max(1.0, std::ceil(seconds));
}

UrlConnection::Transfer::Transfer(UrlConnection* owner)
    : owner(owner)
{
}

UrlConnection::Transfer::~Transfer()
{
    // The handle goes before the header list, which it refers to without a copy. libcurl wants it
    // out of the multi handle by then, so Loader::remove has to come first.
    if (easy)
        curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
    if (stream)
        stream->close();
}

std::optional<Error> UrlConnection::Transfer::prepare(const UrlRequest& request)
{
    const Url& url = request.url();
    maximumBodyLength = request.maximumResponseBodyLength();
    // Comes before the handle is made: a used-up stream ends here, and setMethod and
    // setHeaderFields depend on which of body and stream is set.
    if (auto error = takeBody(request))
        return error;

    easy = curl_easy_init();
    if (!easy)
        return urlError(UrlError::Unknown, url.string());
    net_detail::applyCommonOptions(easy);
    curl_easy_setopt(easy, CURLOPT_URL, net_detail::transferUrl(url).c_str());
    // Loader::afterAction gets from the handle back to the transfer with this. The callbacks and
    // the error buffer use the same address, so the transfer must not move while the handle
    // exists.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (net_detail::hasAddedTrustedCertificates()) {
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &sslContextCallback);
        // Each connection then gets a store of its own, so added authorities
        // never linger in libcurl's shared one.
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    setMethod(request.httpMethod());
    setHeaderFields(request);
    setMinimumRate(request);
    return std::nullopt;
}

// libcurl's low-speed check: slower than the rate over the idle time-out's
// stretch ends the transfer (CURLE_OPERATION_TIMEDOUT).
void UrlConnection::Transfer::setMinimumRate(const UrlRequest& request)
{
    uint64_t rate = request.effectiveMinimumTransferRate();
    // Without a rate neither option is set here, and slowness alone does not end the transfer by
    // this check.
    if (rate == 0)
        return;
    // The option takes a long, so a larger rate is capped instead of wrapping to a negative
    // number.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::min<uint64_t>(rate, LONG_MAX)));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(lowSpeedSeconds(request)));
}

std::optional<Error> UrlConnection::Transfer::takeBody(const UrlRequest& request)
{
    if (auto& requestStream = request.httpBodyStream()) {
        // A stream can be read only once. Sending the same request again, after a redirect or a
        // challenge for example, fails here instead of sending a body that is cut short or empty.
        if (requestStream->status() != InputStream::Status::NotOpen)
            return urlError(UrlError::RequestBodyStreamExhausted, request.url().string());
        stream = requestStream;
        stream->open();
        // The stream's own length wins; the caller's Content-Length is used only when the stream
        // knows none and the field is a plain number. Otherwise bodyLength keeps its initial
        // value.
        if (auto length = stream->length())
            bodyLength = static_cast<int64_t>(*length);
        else if (auto header = request.valueForHttpHeaderField("Content-Length"); header && parseLength(*header))
            bodyLength = static_cast<int64_t>(*parseLength(*header));
    } else if (request.hasHttpBody()) {
        body = request.sharedHttpBody();
        bodyLength = static_cast<int64_t>(body->size());
    } else if (request.httpMethod() == "POST" || request.httpMethod() == "PUT") {
        // An empty body, not an absent one, leads setMethod into its body branch, so the request
        // states a length of 0. One shared object serves all such requests.
        static const auto empty = std::make_shared<const Bytes>();
        body = empty;
        bodyLength = 0;
    }
    return std::nullopt;
}

void UrlConnection::Transfer::setMethod(const std::string& method)
{
    // Checked before the body, so a HEAD request sends none. With NOBODY libcurl also expects none
    // in the answer; a custom method named HEAD would leave it waiting for one.
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (body || stream) {
        // Any method with a body uses libcurl's POST handling; CUSTOMREQUEST below then changes
        // only the word in the request line, for example to PUT.
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        if (stream) {
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::readCallback);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
        } else {
            static const char nothing = 0;
            // An empty vector may give a null pointer, and libcurl takes null POSTFIELDS as a
            // request to use the read callback.
            const char* bytes = body->empty() ? &nothing : reinterpret_cast<const char*>(body->data());
            // libcurl does not copy these bytes; the body member has to keep them alive as long as
            // the handle may send.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        }
        // libcurl calls the progress callback only when NOPROGRESS is 0.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progressCallback);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

// Header fields as the caller set them; libcurl's additions that the
// caller did not ask for are switched off.
void UrlConnection::Transfer::setHeaderFields(const UrlRequest& request)
{
    const bool hasBody = body || stream;
    curl_slist* list = nullptr;
    bool hasUserAgent = false;
    bool hasExpect = false;
    bool hasContentType = false;
    bool hasCookie = false;
    std::string cookieValue;
    if (request.httpShouldHandleCookies())
        cookieValue = HttpCookie::cookieHeaderValue(HttpCookieStorage::shared().cookiesForUrl(request.url()));
    for (auto& field : request.allHttpHeaderFields().all()) {
        if (!isHeaderName(field.name)) {
            log("UrlConnection: header field name \"%s\" left out", field.name.c_str());
            continue;
        }
        // libcurl writes the framing fields itself from the body it was given; a second, differing
        // statement would leave the server unsure where the body ends.
        if (equalsIgnoringAsciiCase(field.name, "Content-Length") ||
            equalsIgnoringAsciiCase(field.name, "Transfer-Encoding"))
            continue;
        std::string value = headerValueOnOneLine(field.value);
        hasUserAgent = hasUserAgent || equalsIgnoringAsciiCase(field.name, "User-Agent");
        hasExpect = hasExpect || equalsIgnoringAsciiCase(field.name, "Expect");
        hasContentType = hasContentType || equalsIgnoringAsciiCase(field.name, "Content-Type");
        // Stored cookies join the caller's field so that one header goes out: "a=1" from the
        // caller and "b=2" from the store give "a=1; b=2".
        if (equalsIgnoringAsciiCase(field.name, "Cookie") && !cookieValue.empty()) {
            hasCookie = true;
            value = value.empty() ? cookieValue : value + "; " + cookieValue;
        }
        // In libcurl's list "Name;" sends a header with an empty value, while "Name:" sends none
        // and takes away libcurl's own.
        std::string line = value.empty() ? field.name + ";" : field.name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    if (!cookieValue.empty() && !hasCookie)
        list = curl_slist_append(list, ("Cookie: " + cookieValue).c_str());
    // Takes away the "Expect: 100-continue" libcurl may add to larger bodies, and with it the wait
    // for the server's go-ahead.
    if (!hasExpect)
        list = curl_slist_append(list, "Expect:");
    // Without this libcurl would label the body as form data.
    if (hasBody && !hasContentType)
        list = curl_slist_append(list, "Content-Type:");
    if (!hasUserAgent)
        curl_easy_setopt(easy, CURLOPT_USERAGENT, net_detail::defaultUserAgent());
    // The list is not copied by libcurl, so it is kept for the destructor to free.
    headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
}

void UrlConnection::Transfer::push(Event event)
{
    bool wasEmpty = events.empty();
    events.push_back(std::move(event));
    // Only the first event of an empty queue notes the connection, so a burst leads to one
    // delivery. That delivery has to cover the events pushed after the first as well.
    if (wasEmpty && owner->m_loader)
        owner->m_loader->notePending(owner);
}

void UrlConnection::Transfer::noteActivity()
{
    owner->m_lastActivity = now();
}

size_t UrlConnection::Transfer::headerCallback(char* buffer, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    size_t length = size * count;
    transfer.noteActivity();
    if (!transfer.headComplete) {
        std::string_view line(buffer, length);
        // The buffer has no terminating NUL, hence the view with a length. The blank line that
        // ends a head reaches headerLine as an empty view.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        transfer.headerLine(line);
    }
    // Any other number would make libcurl abort the transfer. Lines after the complete head, such
    // as trailers, are accepted this way and ignored.
    return length;
}

void UrlConnection::Transfer::headerLine(std::string_view line)
{
    if (!head.addLine(line))
        return;
    headComplete = true;
    // Must happen before the headers are moved into the event below, and before the first body
    // byte arrives. With a coding that codingOf does not know there is no decoder and the body is
    // passed on as received.
    if (auto encoding = head.headers().value("Content-Encoding")) {
        if (auto coding = net_detail::ContentDecoder::codingOf(*encoding))
            decoder = std::make_unique<net_detail::ContentDecoder>(*coding);
    }
    curl_off_t sent = 0;
    // The last upload count is caught up here, ahead of the head event, because progressCallback
    // reports nothing once headComplete is set. If 4096 was reported last and 10000 bytes are out,
    // a SentEvent with 10000 comes first.
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK && sent > lastSent) {
        lastSent = sent;
        push(SentEvent{sent, bodyLength});
    }
    push(HeadEvent{head.status(), std::move(head.headers())});
}

void UrlConnection::Transfer::finish(Done end)
{
    done = std::move(end);
    // Notes the connection even when the queue already holds events or none ever came, so the end
    // cannot go unnoticed.
    if (owner->m_loader)
        owner->m_loader->notePending(owner);
}

void UrlConnection::Transfer::delivered(Bytes&& bytes)
{
    // The min keeps the unsigned count from wrapping below zero.
    queuedBytes -= std::min(queuedBytes, bytes.size());
    // As many as a full queue holds: fresh buffers for every piece cost a
    // page fault per page, freed ones are given back to the system.
    if (spareBytes + bytes.capacity() <= MaximumQueuedBytes) {
        spareBytes += bytes.capacity();
        spareBuffers.push_back(std::move(bytes));
    }
}

Bytes UrlConnection::Transfer::spareBuffer()
{
    if (spareBuffers.empty())
        return {};
    Bytes bytes = std::move(spareBuffers.back());
    spareBuffers.pop_back();
    // Must subtract the same capacity delivered added, or the allowance for spare buffers would
    // drift.
    spareBytes -= bytes.capacity();
    return bytes;
}

bool UrlConnection::Transfer::refill()
{
    if (stoppedReceiving())
        return false;
    // Input the decoder still holds comes first: writeCallback would pause again at once while any
    // is left.
    if (decoder && decoder->hasInput()) {
        decodeIntoQueue();
        return true;
    }
    if (!receivePaused)
        return false;
    // Cleared before the call, since libcurl may run writeCallback from inside curl_easy_pause and
    // that may pause again; clearing it afterwards would lose the new pause.
    receivePaused = false;
    curl_easy_pause(easy, CURLPAUSE_CONT);
    return true;
}

void UrlConnection::Transfer::queue(Bytes&& bytes)
{
    // Counts the whole body and never falls, unlike queuedBytes. With a limit of 1000, pieces of
    // 600 and 400 pass; 600 and 500 make 1100, so the second is dropped and the flag set.
    bodyReceived += bytes.size();
    if (maximumBodyLength && bodyReceived > *maximumBodyLength) {
        bodyTooLong = true;
        return;
    }
    queuedBytes += bytes.size();
    push(DataEvent{std::move(bytes)});
}

void UrlConnection::Transfer::decodeIntoQueue()
{
    // Works piece by piece so that the limits are checked again after each one; what stays in the
    // decoder is taken up by refill.
    while (!stoppedReceiving() && decoder->hasInput() && queuedBytes < MaximumQueuedBytes) {
        Bytes bytes = spareBuffer();
        if (!decoder->decode(bytes, DecodedPieceSize)) {
            decodingFailed = true;
            return;
        }
        if (bytes.empty())
            return; // the rest needs more input
        queue(std::move(bytes));
    }
}

// Every limit is kept here, where the bytes arrive: a piece past the body
// limit (counted decoded) ends the transfer, and a queue the delegate has
// not taken yet pauses it, so an answer that never ends or swells when
// decoded cannot fill memory before anyone looks at it.
size_t UrlConnection::Transfer::writeCallback(char* buffer, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    size_t length = size * count;
    // Checked before anything is consumed, because libcurl keeps a piece refused with a pause and
    // hands over the same bytes again later. The queue can pass its bound by the last piece
    // accepted, but then takes no more.
    if (transfer.queuedBytes >= MaximumQueuedBytes || (transfer.decoder && transfer.decoder->hasInput())) {
        transfer.receivePaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    transfer.noteActivity();
    const std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(buffer), length);
    if (transfer.decoder) {
        transfer.decoder->add(piece);
        transfer.decodeIntoQueue();
    } else {
        Bytes bytes = transfer.spareBuffer();
        bytes.assign(piece.begin(), piece.end());
        transfer.queue(std::move(bytes));
    }
    // Ends the transfer at once: libcurl reads nothing more.
    return transfer.stoppedReceiving() ? 0 : length;
}

size_t UrlConnection::Transfer::readCallback(char* buffer, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    transfer.noteActivity();
    int64_t read = transfer.stream->read(reinterpret_cast<uint8_t*>(buffer), size * count);
    if (read < 0) {
        // Tells a failed body stream apart from other reasons for an aborted transfer. A read of 0
        // is no failure: libcurl takes it as the end of the body.
        transfer.streamFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(read);
}

int UrlConnection::Transfer::progressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    // libcurl calls this regularly even when nothing moves. Only a grown count is activity;
    // otherwise a stalled upload would keep putting off the idle time-out.
    if (uploaded > transfer.lastSent && !transfer.headComplete) {
        transfer.noteActivity();
        transfer.lastSent = uploaded;
        transfer.push(SentEvent{uploaded, transfer.bodyLength});
    }
    // Anything but 0 would generally abort the transfer.
    return 0;
}

}
