/*
 * Runs a scripted HTTP/1.1 server on a loopback socket inside the test process. An accept thread
 * polls the listening socket and an eventfd and hands connections to threads of their own. Such a
 * thread loops: read a head, read its body, record the request, look up a reply, write it; the
 * result of the write decides whether the loop goes on. Routes, recorded requests, thread handles
 * and open sockets sit behind one mutex, and one condition variable serves those waiting for
 * requests, for releases or for the stop. Shutdown raises the stop flag first, then wakes the
 * waiters, then joins the threads.
 */
#include "tests/support/LoopbackServer.h"

#include "os/net/trusted_certificates.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace test_support {

namespace {

// Compared before each further read while the blank line is still missing, so the buffer can pass
// it by up to one read. A head that grows beyond it ends the connection with no record and no
// answer.
constexpr size_t MaxHeadSize = 64 * 1024;

const char* standardReason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// One piece of a chunked body, with its framing.
std::string chunk(std::string_view piece)
{
    // A 64-bit size takes at most 16 hex digits, so 20 bytes suffice. to_chars writes no
    // terminator, hence the string is built from the range: 26 bytes give "1a", then the line
    // break.
    char length[20];
    auto end = std::to_chars(length, length + sizeof length, piece.size(), 16).ptr;
    return std::string(length, end) + "\r\n" + std::string(piece) + "\r\n";
}

// These replies end at the blank line after the head. Sending body bytes anyway would make a
// client on a kept connection read them as the start of the next reply.
bool hasBody(int status, const std::string& method)
{
    return method != "HEAD" && !(status >= 100 && status < 200) && status != 204 && status != 304;
}

// SIGPIPE goes to the thread that writes: blocked in the server's threads, a
// client that went away gives EPIPE instead of ending the test process.
void blockSigpipe()
{
    // Plain sockets also pass MSG_NOSIGNAL to send, but SSL_write reaches the socket without that
    // flag, so TLS connections depend on this mask.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}

std::string RecordedRequest::path() const
{
    // Without a "?" find gives npos and substr returns the whole target; "/a?x=1" gives "/a".
    return target.substr(0, target.find('?'));
}

std::string RecordedRequest::query() const
{
    size_t mark = target.find('?');
    // A target that ends in "?" is fine here: substr at exactly the string's size gives an empty
    // string.
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

Reply Reply::text(int status, std::string body, std::string contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.push_back({"Content-Type", std::move(contentType)});
    return reply;
}

Reply Reply::generated(uint64_t length)
{
    // The body stays empty; a length above zero is what makes writeReply take the generated path.
    // With length 0 the reply is an ordinary one with an empty body.
    Reply reply = text(200, {}, "application/octet-stream");
    reply.generatedBodyLength = length;
    return reply;
}

Reply Reply::gzipped(const std::string& content)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write the gzip header and trailer itself.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY);
    // The bound is asked after deflateInit2 so that it counts the gzip wrapper. With that much
    // room a single Z_FINISH call completes the stream, and the resize below trims the rest.
    std::string packed(deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    Reply reply = text(200, std::move(packed), "application/octet-stream");
    return reply.header("Content-Encoding", "gzip");
}

// A gzip body of `decodedLength` zero bytes (whole mebibytes): one raw
// deflate segment of a mebibyte, made from a fresh stream and flushed to a
// byte boundary, repeated (it refers to nothing before it), then an empty
// final block and the trailer.
Reply Reply::gzipBomb(uint64_t decodedLength)
{
    constexpr uLong Segment = 1 << 20;
    const std::string zeros(Segment, '\0');
    z_stream stream{};
    // Negative window bits give raw deflate without header or trailer. Those must appear once
    // around all the segments, so they are added by hand below.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string segment(deflateBound(&stream, Segment), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = Segment;
    stream.next_out = reinterpret_cast<Bytef*>(segment.data());
    stream.avail_out = static_cast<uInt>(segment.size());
    // Z_FULL_FLUSH, unlike Z_FINISH, leaves the block unmarked as final, so a decoder reads on
    // into the next copy.
    deflate(&stream, Z_FULL_FLUSH);
    segment.resize(stream.total_out);
    deflateEnd(&stream);

    // Division rounds down and max keeps at least one segment: 2.5 MiB gives 2, and 0 gives 1.
    const uint64_t segments = std::max<uint64_t>(decodedLength / Segment, 1);
    const uLong segmentCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), Segment);
    uLong crc = 0;
    // The length is passed explicitly because the bytes include zeros, at which a plain C string
    // would end.
    std::string body("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    // Ten bytes of header, the segments, then two for the final block and eight for the trailer.
    body.reserve(10 + segments * segment.size() + 10);
    for (uint64_t i = 0; i < segments; ++i) {
        body += segment;
        // Derives the checksum of the joined data from the two parts' checksums, so the zeros are
        // hashed once however long the result is. The first round combines with 0, the CRC of
        // empty input.
        crc = crc32_combine(crc, segmentCrc, Segment);
    }
    body += std::string("\x03\0", 2); // an empty final block
    const uint64_t length = segments * Segment;
    // The gzip trailer is the CRC and then the decoded length modulo 2^32, both with the low byte
    // first. One MiB, 0x100000, comes out as 00 00 10 00.
    for (uint64_t value : {uint64_t(crc), length & 0xFFFFFFFF}) {
        for (int byte = 0; byte < 4; ++byte)
            body += char((value >> (8 * byte)) & 0xFF);
    }
    Reply reply = text(200, std::move(body), "application/octet-stream");
    return reply.header("Content-Encoding", "gzip");
}

Reply Reply::endless()
{
    // At 64 KiB a piece this count is not reached in practice. Chunked framing keeps the number
    // from being announced as a Content-Length.
    Reply reply = generated(UINT64_MAX);
    reply.chunked = true;
    return reply;
}

Reply Reply::redirect(int status, std::string location)
{
    // The body is left empty, so for a status such as 302 the client gets "Content-Length: 0" and
    // can reuse the connection for the next request.
    Reply reply;
    reply.status = status;
    reply.headers.push_back({"Location", std::move(location)});
    return reply;
}

Reply Reply::basicChallenge(std::string realm, std::string body)
{
    Reply reply = text(401, std::move(body));
    reply.headers.push_back({"WWW-Authenticate", "Basic realm=\"" + realm + "\""});
    return reply;
}

// Appends without looking for the same name, so a repeated call sends the field twice. Several
// setCookie calls on one reply rely on that.
Reply& Reply::header(std::string name, std::string value)
{
    headers.push_back({std::move(name), std::move(value)});
    return *this;
}

// A size of 0 sends the body in one piece, and then the delay has no effect because it comes only
// between pieces.
Reply& Reply::inPieces(size_t size, double delay)
{
    pieceSize = size;
    pieceDelay = delay;
    return *this;
}

// The connection closes even when bodyBytes is at least the body's size: the whole body goes out
// first, and writeReply still reports a close.
Reply& Reply::closingAfter(size_t bodyBytes)
{
    closeAfterBodyBytes = bodyBytes;
    return *this;
}

// One accepted connection: a socket, with TLS on top when the server has it.
class LoopbackServer::Connection {
public:
    // Takes over `ssl`, which is null for plain HTTP, but not `fd`: serve() closes the socket.
    Connection(int fd, SSL* ssl)
        : m_fd(fd)
        , m_ssl(ssl)
    {
    }
    ~Connection()
    {
        // SSL_shutdown writes a closing alert to the socket, so this object must be gone before
        // serve() closes the descriptor.
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
    }

    // Appends what arrives to `buffer`; false at the end or on an error.
    bool readMore(std::string& buffer)
    {
        // Blocks until something arrives. When the server stops, its destructor shuts the socket
        // down, which ends a blocked read here.
        char chunk[16384];
        ssize_t count = m_ssl ? SSL_read(m_ssl, chunk, sizeof chunk) : ::recv(m_fd, chunk, sizeof chunk, 0);
        if (count <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(count));
        return true;
    }

    bool write(std::string_view bytes)
    {
        // One call may accept just part of the bytes, so the rest is offered again until none is
        // left. Empty input succeeds without a call.
        while (!bytes.empty()) {
            ssize_t count = m_ssl ? SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()))
                                  : ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(count));
        }
        return true;
    }

private:
    int m_fd;
    SSL* m_ssl;
};

LoopbackServer::LoopbackServer(Transport transport)
{
    start(transport == Transport::Https ? &TestCertificateAuthority::shared() : nullptr);
}

LoopbackServer::LoopbackServer(const TestCertificateAuthority& authority)
{
    start(&authority);
}

void LoopbackServer::start(const TestCertificateAuthority* authority)
{
    if (authority) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        BIO* certificateBio = BIO_new_mem_buf(
            authority->serverCertificatePem().data(), static_cast<int>(authority->serverCertificatePem().size()));
        X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
        BIO* keyBio =
            BIO_new_mem_buf(authority->serverKeyPem().data(), static_cast<int>(authority->serverKeyPem().size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        // The context takes its own references to the certificate and the key, so the local
        // handles are freed below on success and failure alike.
        bool ok = certificate && key && SSL_CTX_use_certificate(context, certificate) == 1 &&
            SSL_CTX_use_PrivateKey(context, key) == 1;
        X509_free(certificate);
        EVP_PKEY_free(key);
        BIO_free(certificateBio);
        BIO_free(keyBio);
        if (!ok) {
            SSL_CTX_free(context);
            throw std::runtime_error("loopback server: TLS set-up failed");
        }
        m_tlsContext = context;
    }

    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname then writes the chosen one back into
    // `address`. Servers in parallel tests therefore do not collide.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 256) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("loopback server: ") + strerror(errno));
    m_port = ntohs(address.sin_port);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last: the threads read the descriptors and the TLS context without the lock, which
    // works because these are set before the thread exists and released only after the joins.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    {
        // Flag and sweep share one lock with acceptLoop's check. A connection is either already in
        // m_openFds and shut down here, or its accept sees the flag and closes it.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Shuts down rather than closes: this wakes threads blocked in a read or write, while each
        // descriptor is still closed by its own serve().
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_changed.notify_all();
    uint64_t one = 1;
    // Makes the eventfd readable, which ends the accept thread's poll; that poll has no timeout.
    ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    (void)written;
    // Joined before the map is taken, since the accept thread is the one that adds to it.
    m_acceptThread.join();
    std::map<int, std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        // The handles are moved out so that the joins run without the lock. serve() needs the
        // mutex for its last steps, and joining while holding it would deadlock.
        threads.swap(m_connectionThreads);
    }
    for (auto& [number, thread] : threads)
        thread.join();
    ::close(m_listenFd);
    ::close(m_wakeFd);
    // The context goes last, when no connection thread can still call SSL_new on it.
    if (m_tlsContext)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_tlsContext));
}

std::string LoopbackServer::url(std::string_view pathAndQuery) const
{
    std::string text = m_tlsContext ? "https://127.0.0.1:" : "http://127.0.0.1:";
    text += std::to_string(m_port);
    text += pathAndQuery;
    return text;
}

void LoopbackServer::on(std::string method, std::string path, Reply reply)
{
    // A fixed reply becomes a handler that returns a copy each time, so one script answers any
    // number of requests.
    on(std::move(method), std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void LoopbackServer::on(std::string method, std::string path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    // Only an exact match of method and path is removed, so "*" and "GET" for one path can
    // coexist. The new route goes to the end, where replyFor looks first.
    std::erase_if(m_routes, [&](auto& route) { return route.method == method && route.path == path; });
    m_routes.push_back({std::move(method), std::move(path), std::move(handler)});
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    // Returns a copy, so a test can inspect it while connection threads go on recording.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t LoopbackServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

bool LoopbackServer::waitForRequests(size_t count, double seconds) const
{
    std::unique_lock lock(m_mutex);
    // The condition is tested before the first wait, so requests recorded earlier count too. After
    // clearRequests() the count starts again from zero.
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_requests.size() >= count; });
}

int LoopbackServer::connectionCount() const
{
    std::lock_guard lock(m_mutex);
    // Counts every connection taken on so far, including closed ones and those whose TLS handshake
    // failed.
    return m_connections;
}

void LoopbackServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void LoopbackServer::releaseStalls()
{
    {
        std::lock_guard lock(m_mutex);
        // A counter rather than a flag: it ends the stalls that began before this call, and a
        // later stall waits for the next release.
        ++m_stallGeneration;
    }
    m_changed.notify_all();
}

void LoopbackServer::releaseHeldReplies()
{
    {
        std::lock_guard lock(m_mutex);
        // Stays set for the server's lifetime, so replies held after this call pass straight
        // through.
        m_heldRepliesReleased = true;
    }
    m_changed.notify_all();
}

bool LoopbackServer::hold()
{
    std::unique_lock lock(m_mutex);
    // Returns the stop flag, not the reason for waking: when both are set, stopping wins and no
    // reply is written.
    m_changed.wait(lock, [&] { return m_stopping || m_heldRepliesReleased; });
    return m_stopping;
}

bool LoopbackServer::pause(double seconds)
{
    std::unique_lock lock(m_mutex);
    // Notifications meant for other waiters only cause a recheck and do not shorten the pause. On
    // timeout the result is the condition's value, normally false.
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_stopping; });
}

bool LoopbackServer::stall()
{
    std::unique_lock lock(m_mutex);
    // Read under the lock, so a release cannot slip in between noting the number and starting to
    // wait.
    uint64_t generation = m_stallGeneration;
    m_changed.wait(lock, [&] { return m_stopping || m_stallGeneration != generation; });
    return m_stopping;
}

void LoopbackServer::acceptLoop()
{
    blockSigpipe();
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // After an interrupted poll both revents are still the zeros set above, so the code falls
        // through to the next round.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Checked before the listening socket, so stopping takes precedence over a client that is
        // waiting to be accepted.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Without this option small writes could be held back and merged, which would blur the
        // pieces and delays a reply scripts.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(m_mutex);
        // The stop may have come between the poll and this lock. The destructor's sweep did not
        // see this socket, so it is closed here.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        int number = ++m_connections;
        m_openFds.push_back(fd);
        // The lock is held until the handle is in the map. The new thread needs the same lock to
        // report itself finished, so the lookup below finds the number.
        m_connectionThreads.emplace(number, std::thread([this, fd, number] { serve(fd, number); }));
        // Threads of connections that ended are joined as new ones come, so
        // a long run (a benchmark) does not pile them up.
        for (int finished : m_finishedConnections) {
            auto it = m_connectionThreads.find(finished);
            // Joining under the lock is possible here because a thread listed as finished needs
            // the mutex no more; serve() adds its number as its last act.
            it->second.join();
            m_connectionThreads.erase(it);
        }
        m_finishedConnections.clear();
    }
}

Reply LoopbackServer::replyFor(const RecordedRequest& request) const
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        std::string path = request.path();
        // Searches from the newest route back, so a "*" scripted after a "GET" for the same path
        // hides it, and the other way round.
        for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
            if ((it->method == "*" || it->method == request.method) && it->path == path) {
                handler = it->handler;
                break;
            }
        }
    }
    // Runs on a copy outside the lock, so a handler may itself call on() or requests() without
    // deadlock. Handlers can run on several connection threads at once and must guard what they
    // share.
    return handler ? handler(request) : Reply::text(404, "not found");
}

void LoopbackServer::record(RecordedRequest request)
{
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    m_changed.notify_all();
}

namespace {

// Parses the head of a request (up to and without the blank line).
bool parseHead(std::string_view head, RecordedRequest& request)
{
    size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    // The target is what lies between the first and the last space: in "GET /a?b HTTP/1.1" these
    // are at 3 and 8, so 4 characters from position 4, "/a?b". Fewer than two spaces fail.
    size_t firstSpace = requestLine.find(' ');
    size_t lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace)
        return false;
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
    request.version = std::string(requestLine.substr(lastSpace + 1));
    // lineEnd is the break before the next field; npos means the line just read was the last.
    while (lineEnd != std::string_view::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        if (line.empty())
            continue;
        size_t colon = line.find(':');
        // Makes the caller answer 400. What was parsed up to here stays in the request and is
        // recorded.
        if (colon == std::string_view::npos)
            return false;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        request.headers.append(std::string(line.substr(0, colon)), std::string(value));
    }
    return true;
}

// Reads a chunk size or a Content-Length. The text is cut at the first space, ";" or tab, which
// drops chunk extensions: "1a;x=1" in base 16 gives 26.
std::optional<uint64_t> parseNumber(std::string_view text, int base)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    size_t end = text.find_first_of(" ;\t");
    text = text.substr(0, end);
    uint64_t value = 0;
    auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // What remains must be digits to the end, so "12x", a sign, an empty text and a value beyond
    // 64 bits all give nullopt.
    if (text.empty() || error != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

}

void LoopbackServer::serve(int fd, int number)
{
    blockSigpipe();
    serveRequests(fd, number);
    // Removal and close happen under one lock. Otherwise the destructor could shut down a number
    // that the system had already given to another descriptor.
    std::lock_guard lock(m_mutex);
    std::erase(m_openFds, fd);
    ::close(fd);
    m_finishedConnections.push_back(number);
}

void LoopbackServer::serveRequests(int fd, int number)
{
    SSL* ssl = nullptr;
    if (m_tlsContext) {
        ssl = SSL_new(static_cast<SSL_CTX*>(m_tlsContext));
        SSL_set_fd(ssl, fd);
        // A client that rejects the certificate ends here: the connection has been counted, but no
        // request is recorded.
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            ERR_clear_error();
            return;
        }
    }
    {
        Connection connection(fd, ssl);
        // Lives across requests: a read may bring in bytes of the next request, and they must wait
        // here for the next round.
        std::string buffer;
        bool open = true;
        while (open) {
            // The head.
            size_t headEnd;
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
                // A client that closes between two requests also leaves through here, without a
                // record.
                if (buffer.size() > MaxHeadSize || !connection.readMore(buffer)) {
                    open = false;
                    break;
                }
            }
            if (!open)
                break;
            RecordedRequest request;
            request.connection = number;
            request.raw = buffer.substr(0, headEnd + 4);
            buffer.erase(0, headEnd + 4);
            if (!parseHead(std::string_view(request.raw).substr(0, headEnd), request)) {
                record(request);
                connection.write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                break;
            }
            // Must come before the body is read: such a client may hold the body back until it
            // sees this line, and both sides would wait.
            if (auto expect = request.header("Expect"); expect && os::equalsIgnoringAsciiCase(*expect, "100-continue"))
                connection.write("HTTP/1.1 100 Continue\r\n\r\n");

            // The body.
            auto transferEncoding = request.header("Transfer-Encoding");
            // Tested first, so chunked framing wins when the request also carries a
            // Content-Length.
            if (transferEncoding && transferEncoding->find("chunked") != std::string::npos) {
                request.chunked = true;
                for (;;) {
                    size_t lineEnd;
                    // The read's result goes into `open`, so a lost connection is noticed after
                    // the inner loop and once more after the request is recorded.
                    while ((lineEnd = buffer.find("\r\n")) == std::string::npos && (open = connection.readMore(buffer)))
                        ;
                    if (!open)
                        break;
                    // For "5\r\nhello\r\n" lineEnd is 1 and the size 5. Three bytes go, then 7 are
                    // awaited: "hello" joins the body, while raw also keeps the line break.
                    auto size = parseNumber(std::string_view(buffer).substr(0, lineEnd), 16);
                    request.raw += buffer.substr(0, lineEnd + 2);
                    buffer.erase(0, lineEnd + 2);
                    // An unreadable size leaves no way to find the next chunk. The request is
                    // recorded as far as it came, and the connection closes without a reply.
                    if (!size) {
                        open = false;
                        break;
                    }
                    if (*size == 0) {
                        // Trailers, up to the blank line.
                        size_t end;
                        while ((end = buffer.find("\r\n")) == std::string::npos && (open = connection.readMore(buffer)))
                            ;
                        // A line break at position 0 is the blank line that ends the body. Trailer
                        // fields before it go into raw only, not into the headers.
                        while (open && end != 0) {
                            request.raw += buffer.substr(0, end + 2);
                            buffer.erase(0, end + 2);
                            while ((end = buffer.find("\r\n")) == std::string::npos &&
                                (open = connection.readMore(buffer)))
                                ;
                        }
                        if (open) {
                            request.raw += "\r\n";
                            buffer.erase(0, 2);
                        }
                        break;
                    }
                    while (buffer.size() < *size + 2 && (open = connection.readMore(buffer)))
                        ;
                    if (!open)
                        break;
                    request.body += buffer.substr(0, *size);
                    request.raw += buffer.substr(0, *size + 2);
                    buffer.erase(0, *size + 2);
                }
            } else if (auto contentLength = request.header("Content-Length")) {
                // An unreadable length counts as 0.
                auto length = parseNumber(*contentLength, 10).value_or(0);
                while (buffer.size() < length && (open = connection.readMore(buffer)))
                    ;
                // Less than `length` is there when the client left early; the part that arrived is
                // recorded.
                size_t available = std::min<size_t>(length, buffer.size());
                request.body = buffer.substr(0, available);
                request.raw += request.body;
                buffer.erase(0, available);
            }
            // Recorded before the reply is looked up and written, so a test that has the final
            // answer in hand also finds the request. Truncated requests are recorded too.
            record(request);
            if (!open)
                break;

            Reply reply = replyFor(request);
            open = writeReply(connection, request, reply);
        }
    }
}

bool LoopbackServer::writeReply(Connection& connection, const RecordedRequest& request, const Reply& reply)
{
    // A delay and a hold can be combined: the delay runs out first, then the hold begins. Either
    // one gives up without writing when the server stops.
    if (reply.delayBeforeHead > 0 && pause(reply.delayBeforeHead))
        return false;
    if (reply.holdBeforeHead && hold())
        return false;
    if (reply.closeWithoutAnswer)
        return false;
    if (reply.stallBeforeHead) {
        // Released or stopped, the connection closes either way, so the result is not needed.
        stall();
        return false;
    }

    bool withBody = hasBody(reply.status, request.method);
    // A close is implied where the framing may not tell the client where the body ends, as with an
    // announced length that differs from what is sent.
    bool closes = reply.closeAfterReply || reply.closeDelimited || reply.announcedLength.has_value() ||
        reply.closeAfterBodyBytes.has_value();
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
        (reply.reason.empty() ? std::string(standardReason(reply.status)) : reply.reason) + "\r\n";
    bool ownLength = false;
    for (auto& field : reply.headers) {
        // A length or encoding field set by the test replaces the automatic Content-Length, so
        // that contradictory framing is not added to it.
        ownLength = ownLength || os::equalsIgnoringAsciiCase(field.name, "Content-Length") ||
            os::equalsIgnoringAsciiCase(field.name, "Transfer-Encoding");
        head += field.name + ": " + field.value + "\r\n";
    }
    // An announced length goes out even without a body, as for HEAD. With body "hello" and 10
    // announced, the head says 10, five bytes follow, and the close leaves the client five short.
    if (reply.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!ownLength && !reply.closeDelimited && (withBody || reply.announcedLength))
        head += "Content-Length: " +
            std::to_string(reply.announcedLength.value_or(
                reply.generatedBodyLength > 0 ? reply.generatedBodyLength : reply.body.size())) +
            "\r\n";
    if (closes)
        head += "Connection: close\r\n";
    head += "\r\n";
    if (!connection.write(head))
        return false;
    if (reply.stallAfterHead) {
        stall();
        return false;
    }
    // For HEAD the head may still carry chunked framing, but no chunk may follow it, not even the
    // closing one.
    if (!withBody)
        return !closes;
    if (reply.generatedBodyLength > 0)
        return writeGeneratedBody(connection, reply) && !closes;

    std::string_view body = reply.body;
    size_t limit = reply.closeAfterBodyBytes.value_or(body.size());
    size_t sent = 0;
    bool first = true;
    while (sent < body.size()) {
        if (!first && reply.pieceDelay > 0 && pause(reply.pieceDelay))
            return false;
        first = false;
        size_t size = reply.pieceSize > 0 ? std::min(reply.pieceSize, body.size() - sent) : body.size() - sent;
        // With a 10-byte body, pieces of 4 and a limit of 6, the second piece reaches 8, so it
        // shrinks to 2 and the connection closes at 6. In chunked form the closing chunk is then
        // missing. A limit of 10 or more is no cut.
        bool cut = sent + size >= limit && limit < body.size();
        if (cut)
            size = limit - sent;
        std::string_view piece = body.substr(sent, size);
        bool ok = reply.chunked ? connection.write(chunk(piece)) : connection.write(piece);
        if (!ok)
            return false;
        sent += size;
        if (cut)
            return false;
    }
    // With an empty body the loop above does not run, and this chunk alone is the whole body.
    if (reply.chunked && !connection.write("0\r\n\r\n"))
        return false;
    return !closes;
}

bool LoopbackServer::writeGeneratedBody(Connection& connection, const Reply& reply)
{
    // One block serves for the whole body, so memory use does not grow with the length.
    const std::string block(64 * 1024, 'x');
    for (uint64_t left = reply.generatedBodyLength; left > 0;) {
        // The last piece takes what is left: 100000 bytes go out as 65536 and 34464.
        const std::string_view piece(block.data(), static_cast<size_t>(std::min<uint64_t>(left, block.size())));
        if (!connection.write(reply.chunked ? chunk(piece) : std::string(piece)))
            return false;
        left -= piece.size();
    }
    return !reply.chunked || connection.write("0\r\n\r\n");
}

TrustedAuthorityScope::TrustedAuthorityScope(const TestCertificateAuthority& authority)
{
    // The matching removal is in the destructor, so the scope must outlive the loads that rely on
    // this authority.
    os::addTrustedCertificates(authority.certificatePem());
}

TrustedAuthorityScope::~TrustedAuthorityScope()
{
    // The call is not told which authority this scope added, so look at what it removes before
    // nesting scopes.
    os::removeAddedTrustedCertificates();
}

int refusedPort()
{
    // Binding to port 0 yields a number that was free, and the socket closes without ever
    // listening. The number is not reserved afterwards, so use it soon.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

}
