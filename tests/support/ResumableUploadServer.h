#pragma once

#include "tests/support/LoopbackServer.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A loopback server of the resumable upload protocol, for the upload
// fetcher and the video-site service:
//   POST <initial path>     -> 200 with "Location: <session URL>" (a new
//                              session; "X-Upload-Content-Length" gives N),
//                              or 401 without the required authorization
//   PUT  <session>, "Content-Range: bytes A-B/N" with B-A+1 bytes
//                           -> the bytes are kept when A is where the
//                              session stands; 308 with "Range: bytes=0-E"
//                              (no Range while it holds nothing) until all
//                              N bytes are there, then the final answer
//   PUT  <session>, "Content-Range: bytes */N", no body
//                           -> the same answer without storing anything
// Faults on cue: the answer to the n-th PUT (counted over all sessions
// from 1) can be replaced, with or without keeping its bytes.
//
//   test_support::ResumableUploadServer uploads;   // TLS unless told
//   uploads.failPut(4, Reply::text(503, "busy"));
//   ... upload to uploads.initialUrl() ...
//   EXPECT_EQ(uploads.contentRanges()[0], "bytes 0-999999/10002000");
class ResumableUploadServer {
public:
    explicit ResumableUploadServer(LoopbackServer::Transport transport = LoopbackServer::Transport::Https);

    LoopbackServer& server() { return m_server; }
    // The URL of the initial request.
    std::string initialUrl() const { return m_server.url(m_initialPath); }
    void setInitialPath(std::string path);
    // Replaces the initial answer (nullopt: the default one).
    void setInitialReply(std::optional<Reply> reply);
    // While set, an initial request whose "Authorization" is not exactly
    // this is answered 401 (an access token the site no longer takes).
    void setRequiredAuthorization(std::optional<std::string> authorization);
    // The answer once every byte arrived (default: 201 with "<entry/>").
    void setFinalReply(Reply reply);
    // Replaces the answer to the `index`-th PUT; `keepBytes` stores its
    // bytes as an ordinary chunk would be (a close after the server took
    // them, say).
    void failPut(int index, Reply reply, bool keepBytes = false);
    // Makes a session for `length` bytes without an initial request (a
    // saved location); returns its URL.
    std::string createSession(uint64_t length);

    // The "Content-Range" of every PUT, in arrival order.
    std::vector<std::string> contentRanges() const;
    // The bytes a session holds (by its URL).
    std::string sessionBytes(const std::string& url) const;
    int putCount() const;

private:
    struct Session {
        uint64_t expected = 0;
        std::string bytes;
    };
    struct Fault {
        Reply reply;
        bool keepBytes = false;
    };

    Reply answerInitial(const RecordedRequest& request);
    Reply answerPut(const std::string& path, const RecordedRequest& request);
    std::string addSession(uint64_t length);
    // The 308 (or final) answer for where the session stands.
    Reply standing(const Session& session) const;

    LoopbackServer m_server;
    std::string m_initialPath = "/resumable/upload";
    mutable std::mutex m_mutex;
    std::optional<Reply> m_initialReply;
    std::optional<std::string> m_requiredAuthorization;
    Reply m_finalReply;
    std::map<int, Fault> m_faults;
    std::map<std::string, Session> m_sessions; // by path
    std::vector<std::string> m_contentRanges;
    int m_puts = 0;
};

}
