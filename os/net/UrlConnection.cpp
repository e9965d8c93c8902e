#include "os/net/UrlConnection.h"

#include "os/core/Clock.h"
#include "os/core/FileDescriptorSource.h"
#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/net/HttpCookieStorage.h"
#include "os/net/curl_support.h"
#include "os/net/trusted_certificates.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <curl/curl.h>
#include <deque>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <unordered_map>
#include <variant>

namespace os {

namespace {

// Redirects followed for one connection before it fails.
constexpr int MaxRedirects = 16;

struct SentEvent {
    int64_t totalSent;
    int64_t totalExpected;
};
struct HeadEvent {
    int status;
    HttpHeaderFields headers;
};
struct DataEvent {
    Bytes bytes;
};
struct DoneEvent {
    CURLcode code;
    std::string message;
};

Error bodyTooLongError(const Url& url, uint64_t limit)
{
    return urlError(UrlError::DataLengthExceedsMaximum, url.string(), {},
        "The answer is longer than the " + std::to_string(limit) + " bytes its caller takes.");
}
using Event = std::variant<SentEvent, HeadEvent, DataEvent, DoneEvent>;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307;
}

int effectivePort(const Url& url)
{
    if (url.port())
        return *url.port();
    return lowercasedAscii(url.scheme()) == "https" ? 443 : 80;
}

bool sameOrigin(const Url& a, const Url& b)
{
    return lowercasedAscii(a.scheme()) == lowercasedAscii(b.scheme()) &&
        lowercasedAscii(a.host()) == lowercasedAscii(b.host()) && effectivePort(a) == effectivePort(b);
}

bool isHttpScheme(const Url& url)
{
    auto scheme = lowercasedAscii(url.scheme());
    return (scheme == "http" || scheme == "https") && url.hasAuthority() && !url.host().empty();
}

std::optional<uint64_t> parseLength(std::string_view text)
{
    text = trimmedWhitespace(text);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

}

// One attempt at sending a request: a libcurl easy handle and what its
// callbacks collected but the delegate has not yet been told. libcurl's
// callbacks only record; the connection delivers after libcurl returns, so
// the delegate may cancel, start loads or run the loop.
struct UrlConnection::Transfer {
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

    net_detail::ResponseHeadReader head;
    bool headComplete = false;
    int64_t lastSent = 0;
    std::deque<Event> events;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
        if (stream)
            stream->close();
    }

    void push(Event event);
    void noteActivity();

    // libcurl's callbacks; `userData` is the transfer.
    static size_t headerCallback(char* buffer, size_t size, size_t count, void* userData);
    static size_t writeCallback(char* buffer, size_t size, size_t count, void* userData);
    static size_t readCallback(char* buffer, size_t size, size_t count, void* userData);
    static int progressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    void headerLine(std::string_view line);
};

// The libcurl multi handle of one thread's run loop for one set of modes:
// its sockets are file-descriptor sources of the loop, its timer a timerfd
// source, so connections progress whenever the loop runs in those modes.
class UrlConnection::Loader : public std::enable_shared_from_this<UrlConnection::Loader> {
public:
    // The loader of the calling thread for `modes`, kept for the thread's
    // life (its connection cache serves later requests).
    static std::shared_ptr<Loader> shared(const RunLoop::Modes& modes);
    static std::shared_ptr<Loader> make(const RunLoop::Modes& modes);
    ~Loader();

    bool add(UrlConnection& connection, Transfer& transfer);
    void remove(Transfer& transfer);
    void keepActive(std::shared_ptr<UrlConnection> connection) { m_active.push_back(std::move(connection)); }
    void dropActive(UrlConnection* connection);
    void notePending(UrlConnection* connection) { m_pending.push_back(connection->shared_from_this()); }
    const RunLoop::Modes& modes() const { return m_modes; }
    const std::shared_ptr<RunLoop>& runLoop() const { return m_loop; }

private:
    Loader(std::shared_ptr<RunLoop> loop, RunLoop::Modes modes);
    void setUp();
    static int socketCallback(CURL* easy, curl_socket_t fd, int what, void* loader, void* socketData);
    static int timerCallback(CURLM* multi, long timeoutMs, void* loader);
    void setTimer(long timeoutMs);
    void socketAction(int fd, int flags);
    void watchSocket(int fd, int what);
    void socketReady(int fd, short revents);
    void timerFired();
    void afterAction();

    std::shared_ptr<RunLoop> m_loop;
    RunLoop::Modes m_modes;
    CURLM* m_multi = nullptr;
    int m_timerFd = -1;
    std::optional<int64_t> m_armedDeadline; // CLOCK_MONOTONIC nanoseconds
    bool m_inAction = false;
    bool m_timeoutDue = false;
    bool m_timeoutPerformQueued = false;
    bool m_lasting = false; // kept for the thread's life
    std::shared_ptr<FileDescriptorSource> m_timerSource;
    std::unordered_map<int, std::shared_ptr<FileDescriptorSource>> m_sockets;
    std::vector<std::shared_ptr<UrlConnection>> m_active;
    std::vector<std::shared_ptr<UrlConnection>> m_pending;
};

void UrlConnection::Transfer::push(Event event)
{
    if (auto* data = std::get_if<DataEvent>(&event); data && !events.empty()) {
        if (auto* last = std::get_if<DataEvent>(&events.back())) {
            last->bytes.insert(last->bytes.end(), data->bytes.begin(), data->bytes.end());
            return;
        }
    }
    bool wasEmpty = events.empty();
    events.push_back(std::move(event));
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
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        transfer.headerLine(line);
    }
    return length;
}

void UrlConnection::Transfer::headerLine(std::string_view line)
{
    if (!head.addLine(line))
        return;
    headComplete = true;
    curl_off_t sent = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK && sent > lastSent) {
        lastSent = sent;
        push(SentEvent{sent, bodyLength});
    }
    push(HeadEvent{head.status(), std::move(head.headers())});
}

size_t UrlConnection::Transfer::writeCallback(char* buffer, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    size_t length = size * count;
    transfer.noteActivity();
    transfer.bodyReceived += length;
    if (transfer.maximumBodyLength && transfer.bodyReceived > *transfer.maximumBodyLength) {
        // Ends the transfer at once: libcurl reads nothing more.
        transfer.bodyTooLong = true;
        return 0;
    }
    auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    transfer.push(DataEvent{Bytes(bytes, bytes + length)});
    return length;
}

size_t UrlConnection::Transfer::readCallback(char* buffer, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    transfer.noteActivity();
    int64_t read = transfer.stream->read(reinterpret_cast<uint8_t*>(buffer), size * count);
    if (read < 0) {
        transfer.streamFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(read);
}

int UrlConnection::Transfer::progressCallback(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(userData);
    if (uploaded > transfer.lastSent && !transfer.headComplete) {
        transfer.noteActivity();
        transfer.lastSent = uploaded;
        transfer.push(SentEvent{uploaded, transfer.bodyLength});
    }
    return 0;
}

namespace {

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
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && Separators.find(c) == std::string_view::npos;
    });
}

}

// --- Loader -------------------------------------------------------------

UrlConnection::Loader::Loader(std::shared_ptr<RunLoop> loop, RunLoop::Modes modes)
    : m_loop(std::move(loop))
    , m_modes(std::move(modes))
{
}

std::shared_ptr<UrlConnection::Loader> UrlConnection::Loader::make(const RunLoop::Modes& modes)
{
    auto loader = std::shared_ptr<Loader>(new Loader(RunLoop::current(), modes));
    loader->setUp();
    return loader;
}

std::shared_ptr<UrlConnection::Loader> UrlConnection::Loader::shared(const RunLoop::Modes& modes)
{
    thread_local std::vector<std::shared_ptr<Loader>> loaders;
    for (auto& loader : loaders) {
        if (loader->m_modes == modes)
            return loader;
    }
    loaders.push_back(make(modes));
    loaders.back()->m_lasting = true;
    return loaders.back();
}

void UrlConnection::Loader::setUp()
{
    net_detail::initializeCurl();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Loader::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Loader::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);

    // libcurl's own timeouts run on real time whatever the process clock
    // says; the load's idle time-out is the connection's run-loop timer.
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    std::weak_ptr<Loader> weak = shared_from_this();
    m_timerSource = FileDescriptorSource::create(m_timerFd, POLLIN, [weak](short) {
        if (auto loader = weak.lock())
            loader->timerFired();
    });
    m_loop->addSource(m_timerSource, m_modes);
}

UrlConnection::Loader::~Loader()
{
    for (auto& [fd, source] : m_sockets) {
        source->invalidate();
        m_loop->removeSource(source);
    }
    if (m_timerSource) {
        m_timerSource->invalidate();
        m_loop->removeSource(m_timerSource);
    }
    if (m_multi)
        curl_multi_cleanup(m_multi);
    if (m_timerFd >= 0)
        close(m_timerFd);
}

bool UrlConnection::Loader::add(UrlConnection&, Transfer& transfer)
{
    return curl_multi_add_handle(m_multi, transfer.easy) == CURLM_OK;
}

void UrlConnection::Loader::remove(Transfer& transfer)
{
    curl_multi_remove_handle(m_multi, transfer.easy);
}

void UrlConnection::Loader::dropActive(UrlConnection* connection)
{
    std::erase_if(m_active, [&](auto& active) { return active.get() == connection; });
}

int UrlConnection::Loader::socketCallback(CURL*, curl_socket_t fd, int what, void* loader, void*)
{
    static_cast<Loader*>(loader)->watchSocket(fd, what);
    return 0;
}

int UrlConnection::Loader::timerCallback(CURLM*, long timeoutMs, void* loader)
{
    static_cast<Loader*>(loader)->setTimer(timeoutMs);
    return 0;
}

namespace {

int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}

// libcurl asks for its timer several times per request; setting a timerfd
// is a costly system call, so the timer is only moved when it must fire
// earlier. A fire that comes too early (or after libcurl no longer wanted
// one) just lets libcurl look at its timeouts and ask again.
void UrlConnection::Loader::setTimer(long timeoutMs)
{
    if (timeoutMs < 0)
        return;
    if (timeoutMs == 0 && (m_inAction || m_lasting)) {
        // At once: after the action under way, or on the loop's next pass
        // (a new request); a perform costs less than moving the timerfd. A
        // loader of one synchronous load uses the timerfd: its private mode
        // never runs again, and a perform queued for it would stay queued.
        if (m_inAction) {
            m_timeoutDue = true;
        } else if (!m_timeoutPerformQueued) {
            m_timeoutPerformQueued = true;
            std::weak_ptr<Loader> weak = shared_from_this();
            m_loop->perform(
                [weak] {
                    if (auto loader = weak.lock()) {
                        loader->m_timeoutPerformQueued = false;
                        loader->socketAction(CURL_SOCKET_TIMEOUT, 0);
                        loader->afterAction();
                    }
                },
                m_modes);
        }
        return;
    }
    int64_t now = monotonicNanoseconds();
    int64_t deadline = now + std::max<int64_t>(timeoutMs * 1000000LL, 1);
    if (m_armedDeadline && *m_armedDeadline > now && *m_armedDeadline <= deadline)
        return;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(deadline / 1000000000LL);
    spec.it_value.tv_nsec = static_cast<long>(deadline % 1000000000LL);
    timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
    m_armedDeadline = deadline;
}

void UrlConnection::Loader::socketAction(int fd, int flags)
{
    int running = 0;
    m_inAction = true;
    curl_multi_socket_action(m_multi, fd, flags, &running);
    // "Time out at once" asked for during the action.
    while (m_timeoutDue) {
        m_timeoutDue = false;
        curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    m_inAction = false;
}

void UrlConnection::Loader::watchSocket(int fd, int what)
{
    auto it = m_sockets.find(fd);
    if (what == CURL_POLL_REMOVE) {
        if (it != m_sockets.end()) {
            it->second->invalidate();
            m_loop->removeSource(it->second);
            m_sockets.erase(it);
        }
        return;
    }
    short events = static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
    if (it != m_sockets.end()) {
        if (it->second->events() != events)
            it->second->setEvents(events);
        return;
    }
    std::weak_ptr<Loader> weak = shared_from_this();
    auto source = FileDescriptorSource::create(fd, events, [weak, fd](short revents) {
        if (auto loader = weak.lock())
            loader->socketReady(fd, revents);
    });
    m_sockets.emplace(fd, source);
    m_loop->addSource(source, m_modes);
}

void UrlConnection::Loader::socketReady(int fd, short revents)
{
    auto self = shared_from_this();
    int flags = ((revents & POLLIN) ? CURL_CSELECT_IN : 0) | ((revents & POLLOUT) ? CURL_CSELECT_OUT : 0) |
        ((revents & (POLLERR | POLLHUP | POLLNVAL)) ? CURL_CSELECT_ERR : 0);
    socketAction(fd, flags);
    afterAction();
}

void UrlConnection::Loader::timerFired()
{
    auto self = shared_from_this();
    uint64_t expirations = 0;
    ssize_t drained = ::read(m_timerFd, &expirations, sizeof expirations);
    (void)drained;
    m_armedDeadline = std::nullopt;
    socketAction(CURL_SOCKET_TIMEOUT, 0);
    afterAction();
}

void UrlConnection::Loader::afterAction()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer)
            transfer->push(DoneEvent{message->data.result, transfer->errorBuffer});
    }
    while (!m_pending.empty()) {
        auto pending = std::move(m_pending);
        for (auto& connection : pending)
            connection->deliverEvents();
    }
}

// --- UrlConnection --------------------------------------------------------

std::optional<UrlRequest> UrlConnectionDelegate::willSendRequest(
    UrlConnection&, const UrlRequest& proposed, const HttpUrlResponse&)
{
    return proposed;
}

ChallengeAnswer UrlConnectionDelegate::didReceiveAuthenticationChallenge(
    UrlConnection&, const AuthenticationChallenge& challenge)
{
    if (challenge.previousFailureCount == 0 && challenge.proposedCredential)
        return ChallengeAnswer::useCredential(*challenge.proposedCredential);
    return ChallengeAnswer::continueWithoutCredential();
}

UrlConnection::UrlConnection(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate)
    : m_originalRequest(request)
    , m_currentRequest(std::move(request))
    , m_delegate(std::move(delegate))
{
}

UrlConnection::~UrlConnection()
{
    if (m_transfer && m_loader)
        m_loader->remove(*m_transfer);
    if (m_idleTimer)
        m_idleTimer->invalidate();
}

std::shared_ptr<UrlConnection> UrlConnection::create(
    UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate, bool startImmediately)
{
    auto connection = std::shared_ptr<UrlConnection>(new UrlConnection(std::move(request), std::move(delegate)));
    if (startImmediately)
        connection->start();
    return connection;
}

void UrlConnection::setRunLoopModes(RunLoop::Modes modes)
{
    if (m_started || modes.empty())
        return;
    m_modes = std::move(modes);
}

void UrlConnection::start()
{
    if (m_started || m_ended)
        return;
    m_started = true;
    m_loader = m_privateLoader ? Loader::make(m_modes) : Loader::shared(m_modes);
    m_loader->keepActive(shared_from_this());

    double timeout = m_currentRequest.timeoutInterval();
    if (!(timeout > 0))
        timeout = UrlRequest::DefaultTimeoutInterval;
    m_lastActivity = now();
    std::weak_ptr<UrlConnection> weak = shared_from_this();
    m_idleTimer = Timer::create(timeout, true, [weak](Timer&) {
        if (auto connection = weak.lock())
            connection->checkIdleTime();
    });
    m_loader->runLoop()->addTimer(m_idleTimer, m_modes);

    // Failures are reported from the loop, never from inside start().
    if (auto error = beginTransfer(m_currentRequest)) {
        m_loader->runLoop()->perform(
            [self = shared_from_this(), error = std::move(*error)] {
                if (!self->m_ended)
                    self->fail(error);
            },
            m_modes);
    }
}

void UrlConnection::cancel()
{
    if (m_ended)
        return;
    m_ended = true;
    stop();
}

std::optional<Error> UrlConnection::beginTransfer(const UrlRequest& request)
{
    endTransfer();
    const Url& url = request.url();
    if (!isHttpScheme(url))
        return urlError(url.scheme().empty() ? UrlError::BadUrl : UrlError::UnsupportedUrl, url.string());

    auto transfer = std::make_unique<Transfer>();
    transfer->owner = this;
    transfer->maximumBodyLength = request.maximumResponseBodyLength();
    if (auto& stream = request.httpBodyStream()) {
        if (stream->status() != InputStream::Status::NotOpen)
            return urlError(UrlError::RequestBodyStreamExhausted, url.string());
        transfer->stream = stream;
        stream->open();
        if (auto length = stream->length())
            transfer->bodyLength = static_cast<int64_t>(*length);
        else if (auto header = request.valueForHttpHeaderField("Content-Length"); header && parseLength(*header))
            transfer->bodyLength = static_cast<int64_t>(*parseLength(*header));
    } else if (request.hasHttpBody()) {
        transfer->body = request.sharedHttpBody();
        transfer->bodyLength = static_cast<int64_t>(transfer->body->size());
    } else if (request.httpMethod() == "POST" || request.httpMethod() == "PUT") {
        static const auto empty = std::make_shared<const Bytes>();
        transfer->body = empty;
        transfer->bodyLength = 0;
    }

    CURL* easy = curl_easy_init();
    if (!easy)
        return urlError(UrlError::Unknown, url.string());
    transfer->easy = easy;
    net_detail::applyCommonOptions(easy);
    curl_easy_setopt(easy, CURLOPT_URL, net_detail::transferUrl(url).c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    if (net_detail::hasAddedTrustedCertificates()) {
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &sslContextCallback);
        // Each connection then gets a store of its own, so added authorities
        // never linger in libcurl's shared one.
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }

    const std::string& method = request.httpMethod();
    bool hasBody = transfer->body || transfer->stream;
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (hasBody) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        if (transfer->stream) {
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::readCallback);
            curl_easy_setopt(easy, CURLOPT_READDATA, transfer.get());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->bodyLength));
        } else {
            static const char nothing = 0;
            const char* bytes =
                transfer->body->empty() ? &nothing : reinterpret_cast<const char*>(transfer->body->data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bytes);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->body->size()));
        }
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progressCallback);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Header fields as the caller set them; libcurl's additions that the
    // caller did not ask for are switched off.
    curl_slist* list = nullptr;
    bool hasUserAgent = false;
    bool hasExpect = false;
    bool hasContentType = false;
    bool hasCookie = false;
    std::string cookieValue;
    if (request.httpShouldHandleCookies())
        cookieValue = HttpCookie::cookieHeaderValue(HttpCookieStorage::shared().cookiesForUrl(url));
    for (auto& field : request.allHttpHeaderFields().all()) {
        if (!isHeaderName(field.name)) {
            log("UrlConnection: header field name \"%s\" left out", field.name.c_str());
            continue;
        }
        if (equalsIgnoringAsciiCase(field.name, "Content-Length") ||
            equalsIgnoringAsciiCase(field.name, "Transfer-Encoding"))
            continue;
        std::string value = headerValueOnOneLine(field.value);
        hasUserAgent = hasUserAgent || equalsIgnoringAsciiCase(field.name, "User-Agent");
        hasExpect = hasExpect || equalsIgnoringAsciiCase(field.name, "Expect");
        hasContentType = hasContentType || equalsIgnoringAsciiCase(field.name, "Content-Type");
        if (equalsIgnoringAsciiCase(field.name, "Cookie") && !cookieValue.empty()) {
            hasCookie = true;
            value = value.empty() ? cookieValue : value + "; " + cookieValue;
        }
        std::string line = value.empty() ? field.name + ";" : field.name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    if (!cookieValue.empty() && !hasCookie)
        list = curl_slist_append(list, ("Cookie: " + cookieValue).c_str());
    if (!hasExpect)
        list = curl_slist_append(list, "Expect:");
    if (hasBody && !hasContentType)
        list = curl_slist_append(list, "Content-Type:");
    if (!hasUserAgent)
        curl_easy_setopt(easy, CURLOPT_USERAGENT, net_detail::defaultUserAgent());
    transfer->headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    m_transfer = std::move(transfer);
    m_currentRequest = request;
    if (!m_loader->add(*this, *m_transfer)) {
        m_transfer.reset();
        return urlError(UrlError::Unknown, url.string());
    }
    return std::nullopt;
}

void UrlConnection::endTransfer()
{
    if (!m_transfer)
        return;
    m_loader->remove(*m_transfer);
    m_transfer.reset();
}

void UrlConnection::stop()
{
    auto self = shared_from_this();
    endTransfer();
    if (m_idleTimer) {
        m_idleTimer->invalidate();
        m_idleTimer = nullptr;
    }
    if (m_loader) {
        m_loader->dropActive(this);
        m_loader = nullptr;
    }
    // Released after any member of it that is running returns (deliverEvents
    // holds its own reference).
    m_delegate = nullptr;
}

void UrlConnection::checkIdleTime()
{
    if (m_ended || !m_idleTimer)
        return;
    double timeout = m_idleTimer->interval();
    Date deadline = m_lastActivity.addingSeconds(timeout);
    if (now() < deadline) {
        m_idleTimer->setFireDate(deadline);
        return;
    }
    fail(urlError(UrlError::TimedOut, m_currentRequest.url().string()));
}

void UrlConnection::deliverEvents()
{
    if (m_delivering || m_ended)
        return;
    auto self = shared_from_this();
    m_delivering = true;
    while (!m_ended && m_transfer && !m_transfer->events.empty()) {
        Transfer* transfer = m_transfer.get();
        Event event = std::move(transfer->events.front());
        transfer->events.pop_front();
        auto delegate = m_delegate;
        if (auto* sent = std::get_if<SentEvent>(&event)) {
            int64_t now = sent->totalSent;
            int64_t delta = now - m_reportedSent;
            m_reportedSent = now;
            if (delegate && delta > 0)
                delegate->didSendBodyData(*this, delta, now, sent->totalExpected);
        } else if (auto* head = std::get_if<HeadEvent>(&event)) {
            handleResponseHead(head->status, head->headers);
        } else if (auto* data = std::get_if<DataEvent>(&event)) {
            if (delegate)
                delegate->didReceiveData(*this, data->bytes);
        } else if (auto* done = std::get_if<DoneEvent>(&event)) {
            if (transfer->bodyTooLong)
                fail(bodyTooLongError(m_currentRequest.url(), *transfer->maximumBodyLength));
            else
                finishWithCurlResult(done->code, done->message, transfer->streamFailed ? transfer->stream : nullptr);
        }
    }
    m_delivering = false;
}

void UrlConnection::handleResponseHead(int status, const HttpHeaderFields& headers)
{
    HttpUrlResponse response(m_currentRequest.url(), status, headers);
    if (m_currentRequest.httpShouldHandleCookies()) {
        HttpCookieStorage::shared().setCookies(
            HttpCookie::cookiesWithResponseHeaderFields(response.allHeaderFields(), response.url(), now()));
    }
    if (isRedirectStatus(status) && followRedirect(response))
        return;
    if (status == 401 && answerChallenge(response))
        return;
    m_response = response;
    if (auto delegate = m_delegate)
        delegate->didReceiveResponse(*this, response);
}

bool UrlConnection::followRedirect(const HttpUrlResponse& response)
{
    auto locationText = response.valueForHttpHeaderField("Location");
    if (!locationText)
        return false;
    auto location = net_detail::resolveUrl(m_currentRequest.url(), *locationText);
    if (!location)
        return false;
    UrlRequest proposed = proposedRedirect(response, *location);
    auto delegate = m_delegate;
    auto next = delegate ? delegate->willSendRequest(*this, proposed, response) : std::optional<UrlRequest>(proposed);
    if (m_ended)
        return true;
    if (!next)
        return false;
    if (++m_redirectCount > MaxRedirects) {
        fail(urlError(UrlError::HttpTooManyRedirects, next->url().string()));
        return true;
    }
    resend(*next);
    return true;
}

UrlRequest UrlConnection::proposedRedirect(const HttpUrlResponse& response, const Url& location) const
{
    UrlRequest proposed = m_currentRequest;
    proposed.setUrl(location);
    int status = response.statusCode();
    const std::string& method = proposed.httpMethod();
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        proposed.setHttpMethod("GET");
        proposed.removeHttpBody();
        proposed.removeHttpHeaderField("Content-Type");
        proposed.removeHttpHeaderField("Content-Length");
    }
    if (!sameOrigin(m_currentRequest.url(), location)) {
        proposed.removeHttpHeaderField("Authorization");
        proposed.removeHttpHeaderField("Cookie");
    }
    return proposed;
}

bool UrlConnection::answerChallenge(const HttpUrlResponse& response)
{
    auto realm = net_detail::basicChallengeRealm(response.allHeaderFields());
    if (!realm)
        return false;
    const Url& url = m_currentRequest.url();
    AuthenticationChallenge challenge{{lowercasedAscii(url.host()), effectivePort(url), lowercasedAscii(url.scheme()),
                                          *realm, std::string(AuthenticationMethodHttpBasic)},
        0, std::nullopt, response};
    if (challenge.protectionSpace != m_challengeSpace) {
        m_challengeSpace = challenge.protectionSpace;
        m_credentialsSent = 0;
    }
    challenge.previousFailureCount = m_credentialsSent;
    if (m_credentialsSent > 0)
        challenge.proposedCredential = m_lastCredential;
    else if (!url.user().empty())
        challenge.proposedCredential =
            UrlCredential{removePercentEscapes(url.user()), removePercentEscapes(url.password())};

    auto delegate = m_delegate;
    ChallengeAnswer answer = delegate ? delegate->didReceiveAuthenticationChallenge(*this, challenge)
                                      : UrlConnectionDelegate().didReceiveAuthenticationChallenge(*this, challenge);
    if (m_ended)
        return true;
    switch (answer.kind) {
    case ChallengeAnswer::Kind::ContinueWithoutCredential:
        return false;
    case ChallengeAnswer::Kind::Cancel:
        fail(urlError(UrlError::UserCancelledAuthentication, url.string()));
        return true;
    case ChallengeAnswer::Kind::UseCredential:
        break;
    }
    ++m_credentialsSent;
    m_lastCredential = answer.credential;
    UrlRequest next = m_currentRequest;
    next.setValue(
        "Basic " + net_detail::base64(answer.credential.user + ":" + answer.credential.password), "Authorization");
    resend(next);
    return true;
}

void UrlConnection::resend(const UrlRequest& request)
{
    m_reportedSent = 0;
    if (auto error = beginTransfer(request))
        fail(std::move(*error));
}

void UrlConnection::finishWithCurlResult(
    int code, const std::string& message, const std::shared_ptr<InputStream>& failedStream)
{
    if (code == CURLE_OK && m_response) {
        m_ended = true;
        auto delegate = m_delegate;
        stop();
        if (delegate)
            delegate->didFinishLoading(*this);
        return;
    }
    if (failedStream) {
        if (auto streamError = failedStream->error()) {
            fail(*streamError);
            return;
        }
        fail(urlError(UrlError::RequestBodyStreamExhausted, m_currentRequest.url().string()));
        return;
    }
    UrlError mapped = code == CURLE_OK ? UrlError::BadServerResponse : net_detail::urlErrorForCurlCode(code);
    auto underlying = std::make_shared<const Error>(Error::withMessage(
        "libcurl", code, message.empty() ? std::string(curl_easy_strerror(static_cast<CURLcode>(code))) : message));
    fail(urlError(mapped, m_currentRequest.url().string(), std::move(underlying)));
}

void UrlConnection::fail(Error error)
{
    if (m_ended)
        return;
    m_ended = true;
    auto self = shared_from_this();
    auto delegate = m_delegate;
    stop();
    if (delegate)
        delegate->didFailWithError(*this, error);
}

// --- Synchronous loads -----------------------------------------------------

namespace {

class Collector final : public UrlConnectionDelegate {
public:
    UrlLoadResult result;
    bool done = false;

    void didReceiveResponse(UrlConnection&, const HttpUrlResponse& response) override
    {
        result.response = response;
        result.data.clear();
    }
    void didReceiveData(UrlConnection&, std::span<const uint8_t> bytes) override
    {
        result.data.insert(result.data.end(), bytes.begin(), bytes.end());
    }
    void didFinishLoading(UrlConnection&) override { done = true; }
    void didFailWithError(UrlConnection&, const Error& error) override
    {
        result.error = error;
        done = true;
    }
};

}

UrlLoadResult UrlConnection::sendSynchronousRequest(const UrlRequest& request)
{
    static std::atomic<uint64_t> counter{0};
    std::string mode = "os.net.synchronous." + std::to_string(counter++);
    auto collector = std::make_shared<Collector>();
    UrlRequest limited = request;
    if (!limited.maximumResponseBodyLength())
        limited.setMaximumResponseBodyLength(DefaultSynchronousBodyLimit);
    auto connection = std::shared_ptr<UrlConnection>(new UrlConnection(std::move(limited), collector));
    connection->m_modes = {mode};
    connection->m_privateLoader = true;
    connection->start();
    auto loop = RunLoop::current();
    while (!collector->done)
        loop->runMode(mode, Date::distantFuture(), true);
    return std::move(collector->result);
}

}
