/*
 * Checks the loopback test server by comparing the exact bytes it puts on the wire. The tests
 * script replies with on(), open a RawClient on the server's port, send hand-written HTTP text and
 * compare what comes back; some also inspect what the server recorded. Because connections can
 * stay open between requests, a test normally tells receive() how many bytes to expect, and reads
 * to the close only where the script ends the connection.
 */
#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

using namespace test_support;

namespace {

// A plain blocking client: writes bytes, reads what comes until the server
// closes or `expected` bytes arrived.
class RawClient {
public:
    explicit RawClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        // A non-fatal EXPECT, because gtest's ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // After ten silent seconds recv() fails and receive() returns what it has, so a reply that
        // is too short shows up as a failed comparison instead of a hanging test.
        timeval timeout{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~RawClient() { ::close(m_fd); }

    // Whether bytes (or the close) arrive within `milliseconds`.
    bool readable(int milliseconds)
    {
        // poll() only looks and takes no bytes, so a later receive() still gets them all.
        pollfd entry{m_fd, POLLIN, 0};
        return ::poll(&entry, 1, milliseconds) > 0;
    }

    void send(std::string_view bytes) { EXPECT_EQ(::send(m_fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }

    std::string receive(size_t expected = SIZE_MAX)
    {
        std::string text;
        char buffer[4096];
        while (text.size() < expected) {
            // Never asks for more than is still missing, so bytes of a following reply stay in the
            // socket. With 5000 expected and 4096 already read, the next call asks for at most
            // 904.
            ssize_t count = ::recv(m_fd, buffer, std::min(sizeof buffer, expected - text.size()), 0);
            // Zero is the server's close and a negative count an error or the timeout; both end
            // the loop and keep the text read so far.
            if (count <= 0)
                break;
            text.append(buffer, static_cast<size_t>(count));
        }
        return text;
    }

private:
    int m_fd;
};

}

TEST(LoopbackServer, RecordsRequestsByteForByte)
{
    LoopbackServer server;
    server.on("POST", "/p", Reply::text(201, "made"));
    // Two chunks of 3 and 2 bytes decode to "abcde". The chunk extension, the trailer and the
    // spaces around "v" must survive in `raw`, yet stay out of the body and the parsed headers.
    const std::string chunkedRequest =
        "POST /p?x=1 HTTP/1.1\r\nhost: here\r\nX-Odd-CASE:  v  \r\n"
        "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\nTrailer: t\r\n\r\n";
    const std::string lengthRequest = "POST /p HTTP/1.1\r\nContent-Length: 4\r\n\r\nwxyz";
    const std::string expectedReply =
        "HTTP/1.1 201 Created\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nmade";

    RawClient client(server.port());
    client.send(chunkedRequest);
    // Reading just the reply's length leaves the connection open for the second request. Both
    // replies have come before requests() is read.
    EXPECT_EQ(client.receive(expectedReply.size()), expectedReply);
    client.send(lengthRequest);
    EXPECT_EQ(client.receive(expectedReply.size()), expectedReply);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].raw, chunkedRequest);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/p?x=1");
    EXPECT_EQ(requests[0].path(), "/p");
    EXPECT_EQ(requests[0].query(), "x=1");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    // Names keep their case and order, values lose the surrounding spaces, and the trailer field
    // is not among the headers.
    EXPECT_EQ(requests[0].headers.all(),
        (std::vector<os::HttpHeader>{{"host", "here"}, {"X-Odd-CASE", "v"}, {"Transfer-Encoding", "chunked"}}));
    EXPECT_TRUE(requests[0].chunked);
    EXPECT_EQ(requests[0].body, "abcde");
    EXPECT_EQ(requests[1].raw, lengthRequest);
    EXPECT_EQ(requests[1].body, "wxyz");
    EXPECT_EQ(requests[0].connection, requests[1].connection) << "one kept-alive connection";
}

TEST(LoopbackServer, AnswersExpectContinueBeforeReadingTheBody)
{
    LoopbackServer server;
    server.on("PUT", "/u", Reply::ok());
    RawClient client(server.port());
    // Only the head goes out. The body waits for the interim answer, so a server that wanted the
    // body first would leave receive() with nothing until its timeout.
    client.send("PUT /u HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    EXPECT_EQ(client.receive(interim.size()), interim);
    client.send("ok");
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(client.receive(reply.size()), reply);
    EXPECT_EQ(server.requests().at(0).body, "ok");
}

TEST(LoopbackServer, MisbehavesAsScripted)
{
    LoopbackServer server;
    // Announces 9 bytes but has only 5 to send, so the client sees the close before the announced
    // end.
    Reply wrongLength = Reply::ok("12345");
    wrongLength.announcedLength = 9;
    // Pieces of 3 turn "abcdefg" into chunks of 3, 3 and 1 bytes, followed by the zero chunk.
    Reply chunked = Reply::ok("abcdefg").inPieces(3, 0);
    chunked.chunked = true;
    // The head still announces all 10 bytes, while the connection ends after the first 4 of the
    // body.
    server.on("GET", "/cut", Reply::ok("0123456789").closingAfter(4));
    server.on("GET", "/wrong-length", wrongLength);
    server.on("GET", "/chunked", chunked);
    server.on("GET", "/moved", Reply::redirect(302, "/there").setCookie("a=1"));
    struct Case {
        const char* path;
        std::string reply;
        bool closes; // then nothing follows the reply
    };
    std::vector<Case> cases = {
        {"/cut", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123",
            true},
        {"/wrong-length",
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\nConnection: close\r\n\r\n12345", true},
        {"/chunked",
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"
            "3\r\nabc\r\n3\r\ndef\r\n1\r\ng\r\n0\r\n\r\n",
            false},
        {"/moved", "HTTP/1.1 302 Found\r\nLocation: /there\r\nSet-Cookie: a=1\r\nContent-Length: 0\r\n\r\n", false},
        {"/unscripted", "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nnot found",
            false},
    };
    // "/unscripted" has no on() call above and shows the default 404. Each case gets its own
    // connection, since some replies end theirs.
    for (auto& c : cases) {
        RawClient client(server.port());
        client.send(std::string("GET ") + c.path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // Reading on to the close makes surplus bytes fail the comparison. The other replies leave
        // the connection open, where reading on would only run into the timeout.
        EXPECT_EQ(client.receive(c.closes ? SIZE_MAX : c.reply.size()), c.reply) << c.path;
    }
}

TEST(LoopbackServer, AHeldReplyAnswersOnceReleasedAndLaterOnesAtOnce)
{
    LoopbackServer server;
    Reply held = Reply::ok("late");
    held.holdBeforeHead = true;
    server.on("GET", "/held", held);
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nlate";

    RawClient client(server.port());
    client.send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
    // Without this wait, the silence checked next could merely mean that the request had not
    // arrived yet.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(client.readable(200));
    server.releaseHeldReplies();
    EXPECT_EQ(client.receive(answer.size()), answer);

    // The same connection and path again, with no second release: one release also covers later
    // requests.
    client.send("GET /held HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(client.receive(answer.size()), answer);
}

// The gzip bomb is a well-formed gzip body (its trailer's CRC and length
// check out) of a thousandth of what it decodes to; the endless body keeps
// coming while the client reads.
TEST(LoopbackServer, MakesGzipBombsAndEndlessBodies)
{
    LoopbackServer server;
    server.on("GET", "/bomb", Reply::gzipBomb(16 << 20));
    server.on("GET", "/endless", Reply::endless());

    RawClient bombClient(server.port());
    bombClient.send("GET /bomb HTTP/1.1\r\nHost: x\r\n\r\n");
    // One byte at a time, so the head stops right after its blank line and the whole packed body
    // is left for the next read.
    std::string head = bombClient.receive(1);
    while (head.find("\r\n\r\n") == std::string::npos)
        head += bombClient.receive(1);
    EXPECT_NE(head.find("Content-Encoding: gzip\r\n"), std::string::npos);
    // 16 is the length of "Content-Length: ", so the number is read from just behind it.
    size_t length = std::stoul(head.substr(head.find("Content-Length: ") + 16));
    // 16 MiB / 500 is 33554 bytes, a looser limit than the expected thousandth.
    EXPECT_LT(length, (16u << 20) / 500);
    std::string packed = bombClient.receive(length);
    ASSERT_EQ(packed.size(), length);

    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept only the gzip format and verify its trailer,
    // so Z_STREAM_END below also proves the CRC and length.
    ASSERT_EQ(inflateInit2(&stream, MAX_WBITS + 16), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    std::vector<Bytef> out(1 << 20);
    uint64_t decoded = 0;
    bool onlyZeros = true;
    int result = Z_OK;
    // One 1 MiB buffer is reused for each round, so the 16 MiB are never held at once. The end of
    // the stream and any error, such as input that runs out early, both leave the loop; the check
    // after it tells them apart.
    while (result == Z_OK) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        result = inflate(&stream, Z_NO_FLUSH);
        size_t produced = out.size() - stream.avail_out;
        onlyZeros = onlyZeros && std::all_of(out.begin(), out.begin() + produced, [](Bytef b) { return b == 0; });
        decoded += produced;
    }
    inflateEnd(&stream);
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(decoded, uint64_t(16) << 20);
    EXPECT_TRUE(onlyZeros);

    RawClient endlessClient(server.port());
    endlessClient.send("GET /endless HTTP/1.1\r\nHost: x\r\n\r\n");
    // These 4 MiB count the head and the chunk framing as well as body bytes.
    std::string endless = endlessClient.receive(4 << 20);
    EXPECT_EQ(endless.size(), 4u << 20);
    EXPECT_NE(endless.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_TRUE(endlessClient.readable(1000)) << "the body stopped";
}
