#pragma once

#include "os/net/HttpHeaderFields.h"
#include "tests/support/TestCertificateAuthority.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// An HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for tests, plain or
// over TLS with a throw-away certificate authority. It runs in-process on
// its own threads, records every request byte for byte and answers as
// scripted per method and path: any status, headers and body, the body in
// delayed pieces, a wrong Content-Length, a close after some bytes, a stall,
// an answer held until the test lets it go.
//
//   test_support::LoopbackServer server;
//   server.on("GET", "/a", test_support::Reply::text(200, "hello"));
//   server.on("POST", "/login", [](const test_support::RecordedRequest& r) {
//       return r.header("Authorization") ? Reply::ok("in") : Reply::basicChallenge("x");
//   });
//   ... load server.url("/a") ...
//   EXPECT_EQ(server.requests().at(0).header("Accept"), "*/*");
//
// Nothing is written by itself that a test did not script, except
// Content-Length (unless a reply sets its own framing), "Connection: close"
// on replies that close, and "HTTP/1.1 100 Continue" to a request that
// expects it. Unscripted requests get 404.

namespace test_support {

// A request as it came over the wire.
struct RecordedRequest {
    std::string raw;              // every byte: request line, header block, body with its chunk framing
    std::string method;           // as sent
    std::string target;           // the request line's target: "/path?query"
    std::string version;          // "HTTP/1.1"
    os::HttpHeaderFields headers; // names in their case, in their order
    std::string body;             // the body, chunked framing removed
    bool chunked = false;
    int connection = 0; // 1, 2, ... in the order the server accepted connections

    std::optional<std::string> header(std::string_view name) const { return headers.value(name); }
    std::string path() const;  // the target before "?"
    std::string query() const; // the target after "?", empty when none
};

// A scripted answer.
struct Reply {
    int status = 200;
    std::string reason; // empty: the standard phrase
    std::vector<os::HttpHeader> headers;
    std::string body;
    // A body of this many 'x' bytes, made while it is written, in place of
    // `body`: an answer too long to hold (hundreds of megabytes). Pieces and
    // cuts do not apply to it; it stops when the client goes.
    uint64_t generatedBodyLength = 0;

    // Framing: Content-Length of the body unless one of these says otherwise.
    bool chunked = false;                    // Transfer-Encoding: chunked, one chunk per piece
    std::optional<uint64_t> announcedLength; // announce this Content-Length, send the body, close
    bool closeDelimited = false;             // no length at all: the close ends the body

    // Timing and misbehaviour.
    double delayBeforeHead = 0;                // seconds before anything is written
    bool holdBeforeHead = false;               // write nothing until releaseHeldReplies(), then answer
    size_t pieceSize = 0;                      // write the body in pieces of this size...
    double pieceDelay = 0;                     // ... waiting this long before each one after the first
    std::optional<size_t> closeAfterBodyBytes; // close once this many body bytes are out
    bool stallBeforeHead = false;              // write nothing until released or stopped, then close
    bool stallAfterHead = false;               // write the head, then as stallBeforeHead
    bool closeWithoutAnswer = false;           // close at once
    bool closeAfterReply = false;              // "Connection: close" and close

    static Reply text(int status, std::string body, std::string contentType = "text/plain");
    static Reply ok(std::string body = {}) { return text(200, std::move(body)); }
    static Reply generated(uint64_t length);
    // A 200 whose body is `content` compressed with gzip ("Content-Encoding: gzip").
    static Reply gzipped(const std::string& content);
    // A 200 with a gzip body of about a thousandth of `decodedLength` that
    // decodes to that many zero bytes (rounded down to whole MiB, at least
    // one): 1 GiB comes in about 1 MB.
    static Reply gzipBomb(uint64_t decodedLength);
    // A 200 whose chunked body never ends ('x' bytes until the client goes).
    static Reply endless();
    static Reply redirect(int status, std::string location);
    static Reply basicChallenge(std::string realm, std::string body = "unauthorized");

    Reply& header(std::string name, std::string value);
    Reply& setCookie(std::string cookie) { return header("Set-Cookie", std::move(cookie)); }
    Reply& inPieces(size_t size, double delay);
    Reply& closingAfter(size_t bodyBytes);
};

class LoopbackServer {
public:
    enum class Transport { Http, Https };
    using Handler = std::function<Reply(const RecordedRequest&)>;

    explicit LoopbackServer(Transport transport = Transport::Http);
    // TLS with the given authority's server certificate (another authority
    // than the one a test trusts gives an untrusted server).
    explicit LoopbackServer(const TestCertificateAuthority& authority);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or https) followed by `pathAndQuery`.
    std::string url(std::string_view pathAndQuery = "/") const;

    // Scripts the answer to `method` ("*": any) on `path` (without query).
    // A later script for the same method and path replaces the earlier one.
    void on(std::string method, std::string path, Reply reply);
    void on(std::string method, std::string path, Handler handler);

    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;
    // Waits (real time) until `count` requests arrived; false after `seconds`.
    bool waitForRequests(size_t count, double seconds = 10) const;
    int connectionCount() const;
    void clearRequests();
    // Ends the stalls under way: those replies close their connections.
    void releaseStalls();
    // Lets the held replies answer, those waiting now and any later ones.
    void releaseHeldReplies();

private:
    struct Route {
        std::string method;
        std::string path;
        Handler handler;
    };
    class Connection;

    void start(const TestCertificateAuthority* authority);
    void acceptLoop();
    void serve(int fd, int number);
    void serveRequests(int fd, int number);
    Reply replyFor(const RecordedRequest& request) const;
    // Writes `reply`; false when the connection is to be closed after it.
    bool writeReply(Connection& connection, const RecordedRequest& request, const Reply& reply);
    bool writeGeneratedBody(Connection& connection, const Reply& reply);
    void record(RecordedRequest request);
    // Waits `seconds` or until the server stops; true when it stopped.
    bool pause(double seconds);
    // Waits until the server stops or releaseStalls(); true when it stopped.
    bool stall();
    // Waits until the server stops or releaseHeldReplies() was called; true
    // when it stopped.
    bool hold();

    int m_listenFd = -1;
    int m_wakeFd = -1;
    int m_port = 0;
    void* m_tlsContext = nullptr;
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    uint64_t m_stallGeneration = 0;
    bool m_heldRepliesReleased = false;
    std::vector<Route> m_routes;
    std::vector<RecordedRequest> m_requests;
    std::map<int, std::thread> m_connectionThreads; // by connection number
    std::vector<int> m_finishedConnections;
    std::vector<int> m_openFds;
    int m_connections = 0;
};

// Trusts an authority for URL loading while it lives.
class TrustedAuthorityScope {
public:
    explicit TrustedAuthorityScope(const TestCertificateAuthority& authority = TestCertificateAuthority::shared());
    ~TrustedAuthorityScope();
    TrustedAuthorityScope(const TrustedAuthorityScope&) = delete;
    TrustedAuthorityScope& operator=(const TrustedAuthorityScope&) = delete;
};

// A port on 127.0.0.1 where nothing listens (connections are refused).
int refusedPort();

}
