/*
 * Plays the server side of a resumable upload on top of the loopback server. The initial POST
 * creates a session and answers with its URL; each session registers its own PUT handler, which
 * appends fitting chunks and reports how far the session has come. Scripted faults replace the
 * answer to a chosen PUT. m_mutex guards the sessions, faults, counters and configurable replies,
 * which the handlers share with the setters and getters.
 */
#include "tests/support/ResumableUploadServer.h"

#include <charconv>

namespace test_support {

namespace {

// The whole text must be a number: "12" gives 12, while "", "-1" and "12x" give nullopt.
std::optional<uint64_t> number(std::string_view text)
{
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}

ResumableUploadServer::ResumableUploadServer(LoopbackServer::Transport transport)
    : m_server(transport)
    , m_finalReply(Reply::text(201, "<entry/>", "application/atom+xml"))
{
    setInitialPath(m_initialPath);
}

void ResumableUploadServer::setInitialPath(std::string path)
{
    m_initialPath = std::move(path);
    m_server.on("POST", m_initialPath, [this](const RecordedRequest& request) { return answerInitial(request); });
}

void ResumableUploadServer::setInitialReply(std::optional<Reply> reply)
{
    std::lock_guard lock(m_mutex);
    m_initialReply = std::move(reply);
}

void ResumableUploadServer::setRequiredAuthorization(std::optional<std::string> authorization)
{
    std::lock_guard lock(m_mutex);
    m_requiredAuthorization = std::move(authorization);
}

void ResumableUploadServer::setFinalReply(Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_finalReply = std::move(reply);
}

void ResumableUploadServer::failPut(int index, Reply reply, bool keepBytes)
{
    std::lock_guard lock(m_mutex);
    m_faults[index] = Fault{std::move(reply), keepBytes};
}

std::string ResumableUploadServer::createSession(uint64_t length)
{
    return m_server.url(addSession(length));
}

std::string ResumableUploadServer::addSession(uint64_t length)
{
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        // Sessions are never removed, so size + 1 yields a fresh path: /resumable/session/1, then
        // 2.
        path = "/resumable/session/" + std::to_string(m_sessions.size() + 1);
        m_sessions[path].expected = length;
    }
    m_server.on("PUT", path, [this, path](const RecordedRequest& request) { return answerPut(path, request); });
    return path;
}

Reply ResumableUploadServer::answerInitial(const RecordedRequest& request)
{
    {
        std::lock_guard lock(m_mutex);
        // A replaced initial answer wins over the authorization check, and no session is made for
        // it.
        if (m_initialReply)
            return *m_initialReply;
        if (m_requiredAuthorization && request.header("Authorization") != m_requiredAuthorization)
            return Reply::text(401, "token refused");
    }
    // The lock above has to be released by now, because addSession() takes the same non-recursive
    // mutex. A missing or malformed length becomes 0, and such a session stores nothing and keeps
    // answering 308.
    auto length = number(request.header("X-Upload-Content-Length").value_or(""));
    std::string path = addSession(length.value_or(0));
    Reply reply = Reply::ok();
    reply.header("Location", m_server.url(path));
    return reply;
}

Reply ResumableUploadServer::standing(const Session& session) const
{
    // Reads m_finalReply without locking, so the caller must hold m_mutex. An empty session never
    // counts as complete, even when 0 bytes are expected.
    if (!session.bytes.empty() && session.bytes.size() == session.expected)
        return m_finalReply;
    Reply reply;
    reply.status = 308;
    reply.reason = "Resume Incomplete";
    // Range names the last byte held, not the count: 1000 bytes give "bytes=0-999".
    if (!session.bytes.empty())
        reply.header("Range", "bytes=0-" + std::to_string(session.bytes.size() - 1));
    return reply;
}

Reply ResumableUploadServer::answerPut(const std::string& path, const RecordedRequest& request)
{
    std::lock_guard lock(m_mutex);
    // Counts from 1 and includes status queries and faulted PUTs, so failPut() indexes must allow
    // for them.
    int index = ++m_puts;
    std::string range = request.header("Content-Range").value_or("");
    m_contentRanges.push_back(range);
    Session& session = m_sessions[path];
    std::optional<Fault> fault;
    if (auto found = m_faults.find(index); found != m_faults.end())
        fault = found->second;

    // "bytes A-B/N" with B-A+1 bytes, A where the session stands.
    std::string_view text = range;
    bool stores = !fault || fault->keepBytes;
    if (stores && text.starts_with("bytes ") && text.find('*') == std::string_view::npos) {
        size_t dash = text.find('-');
        size_t slash = text.find('/');
        if (dash != std::string_view::npos && slash != std::string_view::npos && dash < slash) {
            // In "bytes 0-4/10" the dash is at 7 and the slash at 9, giving first 0 and last 4;
            // the body must then hold 5 bytes.
            auto first = number(text.substr(6, dash - 6));
            auto last = number(text.substr(dash + 1, slash - dash - 1));
            // A chunk that leaves a gap, repeats stored bytes or passes the session's length is
            // dropped, and the answer shows the unchanged position. Testing last >= first keeps
            // the unsigned subtraction from wrapping. The total after the slash is not compared.
            if (first && last && *first == session.bytes.size() && *last >= *first &&
                request.body.size() == *last - *first + 1 && *last < session.expected)
                session.bytes += request.body;
        }
    }
    // Comes after the storing step, so a fault with keepBytes hides progress the session has
    // really made.
    if (fault)
        return fault->reply;
    return standing(session);
}

std::vector<std::string> ResumableUploadServer::contentRanges() const
{
    std::lock_guard lock(m_mutex);
    return m_contentRanges;
}

std::string ResumableUploadServer::sessionBytes(const std::string& url) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [path, session] : m_sessions) {
        if (m_server.url(path) == url)
            return session.bytes;
    }
    // An unknown URL looks the same as a session without bytes.
    return {};
}

int ResumableUploadServer::putCount() const
{
    std::lock_guard lock(m_mutex);
    return m_puts;
}

}
