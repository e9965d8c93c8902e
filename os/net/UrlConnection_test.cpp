#include "os/net/UrlConnection.h"

#include "os/core/Clock.h"
#include "os/core/Thread.h"
#include "os/net/HttpCookieStorage.h"
#include "os/net/curl_support.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/run_loop_wait.h"

#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace os;
using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;

namespace {

// Writes down every delegate call in order ("response 200", "data", "finish",
// "fail -1005", "redirect 302 /b", "challenge 0"), with the bytes and the
// thread they came on.
class Recorder : public UrlConnectionDelegate {
public:
    std::vector<std::string> events;
    std::optional<HttpUrlResponse> response;
    std::string body;
    int dataCalls = 0;
    std::optional<Error> error;
    bool ended = false;
    std::vector<int64_t> sentTotals;
    int64_t sentSum = 0;
    int64_t expectedTotal = 0;
    std::vector<std::shared_ptr<Thread>> threads;

    std::function<std::optional<UrlRequest>(const UrlRequest&, const HttpUrlResponse&)> onRedirect;
    std::function<ChallengeAnswer(const AuthenticationChallenge&)> onChallenge;
    std::function<void(UrlConnection&)> afterResponse;

    std::optional<UrlRequest> willSendRequest(
        UrlConnection& connection, const UrlRequest& proposed, const HttpUrlResponse& redirect) override
    {
        note("redirect " + std::to_string(redirect.statusCode()) + " " + proposed.url().path());
        return onRedirect ? onRedirect(proposed, redirect)
                          : UrlConnectionDelegate::willSendRequest(connection, proposed, redirect);
    }
    ChallengeAnswer didReceiveAuthenticationChallenge(
        UrlConnection& connection, const AuthenticationChallenge& challenge) override
    {
        note("challenge " + std::to_string(challenge.previousFailureCount));
        return onChallenge ? onChallenge(challenge)
                           : UrlConnectionDelegate::didReceiveAuthenticationChallenge(connection, challenge);
    }
    void didReceiveResponse(UrlConnection& connection, const HttpUrlResponse& r) override
    {
        note("response " + std::to_string(r.statusCode()));
        response = r;
        body.clear();
        if (afterResponse)
            afterResponse(connection);
    }
    void didReceiveData(UrlConnection&, std::span<const uint8_t> bytes) override
    {
        if (events.empty() || events.back() != "data")
            note("data");
        ++dataCalls;
        body.append(bytes.begin(), bytes.end());
    }
    void didSendBodyData(UrlConnection&, int64_t now, int64_t total, int64_t expected) override
    {
        sentSum += now;
        sentTotals.push_back(total);
        expectedTotal = expected;
    }
    void didFinishLoading(UrlConnection&) override
    {
        note("finish");
        ended = true;
    }
    void didFailWithError(UrlConnection&, const Error& e) override
    {
        note("fail " + std::to_string(e.code));
        error = e;
        ended = true;
    }

private:
    void note(std::string event)
    {
        events.push_back(std::move(event));
        threads.push_back(Thread::current());
    }
};

UrlRequest requestFor(const std::string& text)
{
    auto url = Url::parse(text);
    EXPECT_TRUE(url) << text;
    return UrlRequest(*url);
}

// Loads `request` on the current thread's loop until it ends.
std::shared_ptr<Recorder> load(const UrlRequest& request, std::shared_ptr<Recorder> recorder = nullptr)
{
    if (!recorder)
        recorder = std::make_shared<Recorder>();
    auto connection = UrlConnection::create(request, recorder);
    EXPECT_TRUE(test_support::runLoopUntil([&] { return recorder->ended; }));
    return recorder;
}

using Events = std::vector<std::string>;

}

TEST(UrlConnection, GetDeliversResponseDataAndFinishOnTheStartingThread)
{
    LoopbackServer server;
    server.on("GET", "/hello", Reply::text(200, "hello there").header("X-Answer", "42"));

    // A worker thread with its own run loop starts the load; every callback
    // must come on that thread.
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<Thread> worker;
    std::thread thread([&] {
        worker = Thread::current();
        recorder = load(requestFor(server.url("/hello")));
    });
    thread.join();

    EXPECT_EQ(recorder->events, (Events{"response 200", "data", "finish"}));
    for (auto& callbackThread : recorder->threads)
        EXPECT_EQ(callbackThread, worker);
    EXPECT_EQ(recorder->body, "hello there");
    EXPECT_EQ(recorder->response->valueForHttpHeaderField("x-answer"), "42");
    EXPECT_EQ(recorder->response->expectedContentLength(), 11);
    EXPECT_EQ(recorder->response->mimeType(), "text/plain");
    EXPECT_EQ(recorder->response->url().string(), server.url("/hello"));

    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/hello");
    EXPECT_EQ(request.header("User-Agent"), "Vesperine");
    EXPECT_FALSE(request.header("Expect"));
    EXPECT_FALSE(request.header("Content-Type"));
    EXPECT_FALSE(request.header("Content-Length"));
}

TEST(UrlConnection, BodiesInAnyFramingArriveWhole)
{
    std::string body;
    for (int i = 0; i < 300; ++i)
        body += static_cast<char>('a' + i % 26);
    struct Case {
        const char* name;
        Reply reply;
    };
    Reply chunked = Reply::ok(body).inPieces(64, 0.005);
    chunked.chunked = true;
    Reply closeDelimited = Reply::ok(body);
    closeDelimited.closeDelimited = true;
    std::vector<Case> cases = {
        {"one piece", Reply::ok(body)},
        {"delayed pieces", Reply::ok(body).inPieces(50, 0.01)},
        {"chunked", chunked},
        {"ended by the close", closeDelimited},
    };
    LoopbackServer server;
    for (auto& c : cases) {
        server.on("GET", "/body", c.reply);
        auto recorder = load(requestFor(server.url("/body")));
        EXPECT_EQ(recorder->events, (Events{"response 200", "data", "finish"})) << c.name;
        EXPECT_EQ(recorder->body, body) << c.name;
    }
}

TEST(UrlConnection, HeaderFieldsGoOutAsSetOnOneLineEach)
{
    LoopbackServer server;
    server.on("GET", "/h", Reply::ok());
    auto request = requestFor(server.url("/h"));
    request.setValue("2", "X-Second");
    request.setValue("1", "x-first");
    request.addValue("1b", "X-FIRST");
    // A value with a line break (a Base64 text cut at 60 characters) must
    // not end the header block or start a field of its own.
    request.setValue("Basic dXNlcjpwYXNz\n", "Authorization");
    request.setValue("a\r\nX-Injected: yes", "X-Note");
    request.setValue("", "X-Empty");
    load(request);

    auto recorded = server.requests().at(0);
    std::vector<os::HttpHeader> own;
    for (auto& field : recorded.headers.all()) {
        if (field.name.starts_with("X-") || field.name.starts_with("x-") || field.name == "Authorization")
            own.push_back(field);
    }
    EXPECT_EQ(own,
        (std::vector<os::HttpHeader>{{"X-Second", "2"}, {"x-first", "1, 1b"}, {"Authorization", "Basic dXNlcjpwYXNz"},
            {"X-Note", "a  X-Injected: yes"}, {"X-Empty", ""}}));
}

TEST(UrlConnection, RedirectsAreOfferedToTheDelegate)
{
    LoopbackServer server;
    server.on("*", "/from", Reply::redirect(302, "/to?x=1"));
    server.on("*", "/to", Reply::ok("arrived"));

    // Followed as proposed.
    auto followed = load(requestFor(server.url("/from")));
    EXPECT_EQ(followed->events, (Events{"redirect 302 /to", "response 200", "data", "finish"}));
    EXPECT_EQ(followed->body, "arrived");
    EXPECT_EQ(followed->response->url().string(), server.url("/to?x=1"));

    // Followed with a request the delegate changed.
    server.clearRequests();
    auto changing = std::make_shared<Recorder>();
    changing->onRedirect = [](const UrlRequest& proposed, const HttpUrlResponse&) {
        UrlRequest changed = proposed;
        changed.setValue("yes", "X-Changed");
        return std::optional(changed);
    };
    load(requestFor(server.url("/from")), changing);
    EXPECT_EQ(server.requests().at(1).header("X-Changed"), "yes");

    // Declined: the redirect answer is the response.
    server.clearRequests();
    auto declining = std::make_shared<Recorder>();
    declining->onRedirect = [](const UrlRequest&, const HttpUrlResponse&) { return std::optional<UrlRequest>(); };
    server.on("*", "/from", Reply::redirect(302, "/to").header("X-Where", "here"));
    load(requestFor(server.url("/from")), declining);
    EXPECT_EQ(declining->events, (Events{"redirect 302 /to", "response 302", "finish"}));
    EXPECT_EQ(declining->response->valueForHttpHeaderField("X-Where"), "here");
    EXPECT_EQ(server.requestCount(), 1u);

    // A redirect out of HTTP (a link into another application) is offered
    // too; followed, it fails as unsupported.
    server.on("*", "/out", Reply::redirect(302, "store-app://item/42"));
    auto leaving = std::make_shared<Recorder>();
    std::string offered;
    leaving->onRedirect = [&](const UrlRequest& proposed, const HttpUrlResponse&) {
        offered = proposed.url().string();
        return std::optional(proposed);
    };
    load(requestFor(server.url("/out")), leaving);
    EXPECT_EQ(offered, "store-app://item/42");
    EXPECT_EQ(leaving->events.back(), "fail -1002");

    // Credentials and cookies stay with their origin (another port here).
    LoopbackServer other;
    other.on("GET", "/to", Reply::ok());
    server.on("*", "/away", Reply::redirect(302, other.url("/to")));
    server.on("*", "/near", Reply::redirect(302, "/to"));
    for (const char* path : {"/away", "/near"}) {
        auto request = requestFor(server.url(path));
        request.setValue("Basic YTpi", "Authorization");
        request.setValue("k=v", "Cookie");
        request.setValue("kept", "X-Other");
        load(request);
    }
    auto away = other.requests().at(0);
    EXPECT_FALSE(away.header("Authorization"));
    EXPECT_FALSE(away.header("Cookie"));
    EXPECT_EQ(away.header("X-Other"), "kept");
    auto near = server.requests().back();
    EXPECT_EQ(near.path(), "/to");
    EXPECT_EQ(near.header("Authorization"), "Basic YTpi");
    EXPECT_EQ(near.header("Cookie"), "k=v");
}

TEST(UrlConnection, RedirectMethodAndBodyFollowTheStatus)
{
    struct Case {
        int status;
        std::string method;
        std::string expectedMethod;
        bool bodyKept;
    };
    std::vector<Case> cases = {
        {301, "POST", "GET", false},
        {302, "POST", "GET", false},
        {303, "POST", "GET", false},
        {303, "PUT", "GET", false},
        {307, "POST", "POST", true},
        {302, "PUT", "PUT", true},
    };
    LoopbackServer server;
    server.on("*", "/to", Reply::ok());
    for (auto& c : cases) {
        server.clearRequests();
        server.on("*", "/from", Reply::redirect(c.status, server.url("/to")));
        auto request = requestFor(server.url("/from"));
        request.setHttpMethod(c.method);
        request.setHttpBody(Bytes{'a', 'b', 'c'});
        request.setValue("text/plain", "Content-Type");
        auto recorder = load(request);
        EXPECT_EQ(recorder->events.front(), "redirect " + std::to_string(c.status) + " /to");
        auto second = server.requests().at(1);
        EXPECT_EQ(second.method, c.expectedMethod) << c.status << " " << c.method;
        EXPECT_EQ(second.body, c.bodyKept ? "abc" : "") << c.status << " " << c.method;
        EXPECT_EQ(second.header("Content-Type").has_value(), c.bodyKept) << c.status << " " << c.method;
    }
}

TEST(UrlConnection, PermanentRedirect308IsAFinalAnswer)
{
    LoopbackServer server;
    server.on("PUT", "/upload", Reply::redirect(308, "/elsewhere").header("Range", "bytes=0-99"));
    auto request = requestFor(server.url("/upload"));
    request.setHttpMethod("PUT");
    request.setHttpBody(Bytes(100, 'x'));
    auto recorder = load(request);
    EXPECT_EQ(recorder->events, (Events{"response 308", "finish"}));
    EXPECT_EQ(recorder->response->valueForHttpHeaderField("Location"), "/elsewhere");
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(UrlConnection, RedirectsFromHttpsToPlainHttpAreNeverFollowed)
{
    LoopbackServer plain;
    plain.on("*", "/landing", Reply::ok("in the clear"));
    LoopbackServer secure(LoopbackServer::Transport::Https);
    secure.on("*", "/post", Reply::redirect(307, plain.url("/landing")));
    secure.on("*", "/tls", Reply::redirect(302, "/post"));
    test_support::TrustedAuthorityScope trust;

    auto post = requestFor(secure.url("/post"));
    post.setHttpMethod("POST");
    post.setHttpBody(Bytes{'s', 'e', 'c', 'r', 'e', 't'});
    // Followed as proposed: the plain request is never made.
    auto followed = load(post);
    EXPECT_EQ(followed->events, (Events{"redirect 307 /landing", "fail -1022"}));
    EXPECT_EQ(followed->error->userInfo.asDictionary().get(FailingUrlKey)->asString(), plain.url("/landing"));

    // A delegate that turns a redirect within https into plain http.
    auto rewriting = std::make_shared<Recorder>();
    rewriting->onRedirect = [&](const UrlRequest& proposed, const HttpUrlResponse&) {
        UrlRequest changed = proposed;
        changed.setUrl(*Url::parse(plain.url("/landing")));
        return std::optional(changed);
    };
    load(requestFor(secure.url("/tls")), rewriting);
    EXPECT_EQ(rewriting->events, (Events{"redirect 302 /post", "fail -1022"}));

    auto synchronous = UrlConnection::sendSynchronousRequest(post);
    ASSERT_TRUE(synchronous.error);
    EXPECT_TRUE(isUrlError(*synchronous.error, UrlError::InsecureRedirect));
    EXPECT_EQ(plain.requestCount(), 0u);
}

TEST(UrlConnection, RedirectLoopsEndWithTooManyRedirects)
{
    LoopbackServer server;
    server.on("GET", "/loop", Reply::redirect(302, "/loop"));
    auto recorder = load(requestFor(server.url("/loop")));
    ASSERT_TRUE(recorder->error);
    EXPECT_TRUE(isUrlError(*recorder->error, UrlError::HttpTooManyRedirects));
    EXPECT_EQ(server.requestCount(), 17u);
}

TEST(UrlConnection, BasicChallengesCountFailuresAndCanContinueWithout)
{
    LoopbackServer server;
    server.on("GET", "/private", [](const RecordedRequest& request) {
        if (request.header("Authorization") == "Basic " + net_detail::base64("ann:right"))
            return Reply::ok("secret");
        return Reply::basicChallenge("Vault", "no entry");
    });

    // Wrong credentials three times, then continue without: the 401 arrives.
    auto refused = std::make_shared<Recorder>();
    std::vector<AuthenticationChallenge> challenges;
    refused->onChallenge = [&](const AuthenticationChallenge& challenge) {
        challenges.push_back(challenge);
        if (challenge.previousFailureCount < 3)
            return ChallengeAnswer::useCredential({"ann", "wrong" + std::to_string(challenge.previousFailureCount)});
        return ChallengeAnswer::continueWithoutCredential();
    };
    load(requestFor(server.url("/private")), refused);
    EXPECT_EQ(refused->events,
        (Events{"challenge 0", "challenge 1", "challenge 2", "challenge 3", "response 401", "data", "finish"}));
    EXPECT_EQ(refused->body, "no entry");
    ASSERT_EQ(challenges.size(), 4u);
    EXPECT_EQ(challenges[0].protectionSpace,
        (ProtectionSpace{"127.0.0.1", server.port(), "http", "Vault", std::string(AuthenticationMethodHttpBasic)}));
    EXPECT_FALSE(challenges[0].proposedCredential);
    EXPECT_EQ(challenges[2].proposedCredential, (UrlCredential{"ann", "wrong1"}));
    EXPECT_EQ(challenges[1].failureResponse.statusCode(), 401);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_EQ(requests[1].header("Authorization"), "Basic " + net_detail::base64("ann:wrong0"));

    // The right credential after a wrong one: the answer behind the challenge.
    auto accepted = std::make_shared<Recorder>();
    accepted->onChallenge = [](const AuthenticationChallenge& challenge) {
        return ChallengeAnswer::useCredential({"ann", challenge.previousFailureCount == 0 ? "wrong" : "right"});
    };
    load(requestFor(server.url("/private")), accepted);
    EXPECT_EQ(accepted->events, (Events{"challenge 0", "challenge 1", "response 200", "data", "finish"}));
    EXPECT_EQ(accepted->body, "secret");

    // The URL's own user and password are proposed, and used by default.
    auto byDefault = load(requestFor("http://ann:right@127.0.0.1:" + std::to_string(server.port()) + "/private"));
    EXPECT_EQ(byDefault->events, (Events{"challenge 0", "response 200", "data", "finish"}));

    // Cancelling the challenge fails the load.
    auto cancelling = std::make_shared<Recorder>();
    cancelling->onChallenge = [](const AuthenticationChallenge&) { return ChallengeAnswer::cancel(); };
    load(requestFor(server.url("/private")), cancelling);
    EXPECT_EQ(cancelling->events, (Events{"challenge 0", "fail -1012"}));
}

TEST(UrlConnection, BrokenAnswersFailWithTheirErrorCodes)
{
    std::string hundred(100, 'z');
    struct Case {
        const char* name;
        Reply reply;
        UrlError expected;
        Events events;
        size_t bodyBytes;
    };
    Reply shortLength = Reply::ok(std::string(40, 'z'));
    shortLength.announcedLength = 100;
    Reply noAnswer;
    noAnswer.closeWithoutAnswer = true;
    std::vector<Case> cases = {
        {"close after 10 of 100 bytes", Reply::ok(hundred).closingAfter(10), UrlError::NetworkConnectionLost,
            {"response 200", "data", "fail -1005"}, 10},
        {"Content-Length larger than the body, then a close", shortLength, UrlError::NetworkConnectionLost,
            {"response 200", "data", "fail -1005"}, 40},
        {"closed without an answer", noAnswer, UrlError::NetworkConnectionLost, {"fail -1005"}, 0},
    };
    LoopbackServer server;
    for (auto& c : cases) {
        server.on("GET", "/broken", c.reply);
        auto recorder = load(requestFor(server.url("/broken")));
        EXPECT_EQ(recorder->events, c.events) << c.name;
        ASSERT_TRUE(recorder->error) << c.name;
        EXPECT_TRUE(isUrlError(*recorder->error, c.expected)) << c.name << ": " << recorder->error->description();
        EXPECT_EQ(recorder->body.size(), c.bodyBytes) << c.name;
        EXPECT_EQ(recorder->error->userInfo.get(FailingUrlKey)->asString(), server.url("/broken")) << c.name;
    }
}

TEST(UrlConnection, UnreachableAndUnsupportedUrlsFailWithoutResponse)
{
    // A port nobody listens on: bind one, learn its number, close it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(fd);
    std::string refusedUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    struct Case {
        std::string url;
        UrlError expected;
    };
    std::vector<Case> cases = {
        {refusedUrl, UrlError::CannotConnectToHost},
        {"ftp://127.0.0.1/file", UrlError::UnsupportedUrl},
        {"/relative/only", UrlError::BadUrl},
    };
    for (auto& c : cases) {
        auto recorder = std::make_shared<Recorder>();
        auto connection = UrlConnection::create(requestFor(c.url), recorder);
        EXPECT_TRUE(recorder->events.empty()) << c.url << ": nothing is delivered from inside create()";
        ASSERT_TRUE(test_support::runLoopUntil([&] { return recorder->ended; }));
        EXPECT_EQ(recorder->events, (Events{"fail " + std::to_string(static_cast<int64_t>(c.expected))})) << c.url;
    }
}

TEST(UrlConnection, IdleTimeOutFollowsTheProcessClock)
{
    VirtualClockScope clock;
    LoopbackServer server;
    Reply stallAfterHead = Reply::ok("never");
    stallAfterHead.stallAfterHead = true;
    Reply stallBeforeHead;
    stallBeforeHead.stallBeforeHead = true;
    server.on("GET", "/head-then-nothing", stallAfterHead);
    server.on("GET", "/nothing", stallBeforeHead);

    for (const char* path : {"/head-then-nothing", "/nothing"}) {
        auto recorder = std::make_shared<Recorder>();
        auto request = requestFor(server.url(path));
        request.setTimeoutInterval(0.3);
        size_t before = server.requestCount();
        auto connection = UrlConnection::create(request, recorder);
        // Wait (in real time) until the server has what it stalls on.
        ASSERT_TRUE(test_support::runLoopUntil(
            [&] { return server.requestCount() > before && (path[1] == 'n' || recorder->response.has_value()); }));
        RunLoop::current()->advanceVirtualTime(clock.clock(), 0.29);
        EXPECT_FALSE(recorder->ended) << path;
        RunLoop::current()->advanceVirtualTime(clock.clock(), 0.02);
        ASSERT_TRUE(recorder->error) << path;
        EXPECT_TRUE(isUrlError(*recorder->error, UrlError::TimedOut)) << path;
        EXPECT_EQ(recorder->events.back(), "fail -1001");
    }
    server.releaseStalls();
}

// A body that keeps coming, a few bytes at a time, without a length: the
// idle time-out never fires on it.
Reply trickle(size_t piece = 1, double delay = 0.05)
{
    Reply reply = Reply::ok(std::string(100000, 't')).inPieces(piece, delay);
    reply.chunked = true;
    return reply;
}

std::string descriptionOf(const std::optional<Error>& error)
{
    return error ? error->localizedDescription() : "no error";
}

TEST(UrlConnection, DeadlineEndsALoadThatKeepsTrickling)
{
    VirtualClockScope clock;
    LoopbackServer server;
    server.on("GET", "/trickle", trickle());
    // 10,000 bytes announced: a load whose deadline scales takes 10 s more
    // at 1,000 bytes a second (the server sends 2,000).
    Reply announced = Reply::ok(std::string(10000, 'a')).inPieces(100, 0.05);
    server.on("GET", "/announced", announced);
    server.on("POST", "/upload", trickle(100));

    struct Case {
        const char* method;
        const char* path;
        bool scales;
        double deadline; // what the load gets: 5 s and its bodies' time
    } cases[] = {
        {"GET", "/trickle", false, 5}, {"GET", "/announced", false, 5}, {"GET", "/announced", true, 15},
        {"POST", "/upload", true, 25}, // 20,000 bytes sent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + (c.scales ? " scaling" : ""));
        auto request = requestFor(server.url(c.path));
        request.setHttpMethod(c.method);
        if (std::string(c.method) == "POST")
            request.setHttpBody(Bytes(20000, 'u'));
        request.setDeadlineInterval(5);
        request.setDeadlineScalesWithLength(c.scales);
        request.setMinimumTransferRate(1000);
        auto recorder = std::make_shared<Recorder>();
        auto connection = UrlConnection::create(request, recorder);
        ASSERT_TRUE(test_support::runLoopUntil([&] { return recorder->dataCalls > 0; }));
        RunLoop::current()->advanceVirtualTime(clock.clock(), c.deadline - 0.1);
        EXPECT_FALSE(recorder->ended) << descriptionOf(recorder->error);
        RunLoop::current()->advanceVirtualTime(clock.clock(), 0.2);
        ASSERT_TRUE(recorder->error);
        EXPECT_TRUE(isUrlError(*recorder->error, UrlError::TimedOut));
        char expected[80];
        std::snprintf(expected, sizeof expected, "The load took longer than its deadline of %g seconds.", c.deadline);
        EXPECT_EQ(recorder->error->localizedDescription(), expected);
    }
}

TEST(UrlConnection, LoadSlowerThanItsMinimumRateFails)
{
    LoopbackServer server;
    server.on("GET", "/trickle", trickle(1, 0.2));
    auto request = requestFor(server.url("/trickle"));
    request.setTimeoutInterval(1);
    request.setMinimumTransferRate(100);
    auto started = std::chrono::steady_clock::now();
    auto recorder = load(request);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(recorder->error);
    EXPECT_TRUE(isUrlError(*recorder->error, UrlError::TimedOut));
    EXPECT_EQ(recorder->error->localizedDescription(), "The transfer was slower than 100 bytes a second for 1 second.");
    EXPECT_GT(recorder->dataCalls, 0);
    EXPECT_LT(seconds, 5);

    // A synchronous load's deadline is its time-out, however steadily the
    // bytes come.
    server.on("GET", "/steady", trickle(20, 0.05));
    auto steady = requestFor(server.url("/steady"));
    steady.setTimeoutInterval(1);
    started = std::chrono::steady_clock::now();
    auto result = UrlConnection::sendSynchronousRequest(steady);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(descriptionOf(result.error), "The load took longer than its deadline of 1 second.");
    EXPECT_FALSE(result.data.empty());
    EXPECT_LT(seconds, 3);
}

TEST(UrlConnection, CancelEndsEveryCallback)
{
    LoopbackServer server;
    Reply slow = Reply::ok(std::string(100, 's')).inPieces(10, 0.02);
    server.on("GET", "/slow", slow);

    // Cancelled from inside the response callback: nothing more comes, and
    // the connection lets its delegate go.
    auto recorder = std::make_shared<Recorder>();
    recorder->afterResponse = [](UrlConnection& connection) { connection.cancel(); };
    std::weak_ptr<Recorder> weakRecorder = recorder;
    auto connection = UrlConnection::create(requestFor(server.url("/slow")), recorder);
    ASSERT_TRUE(test_support::runLoopUntil([&] { return recorder->response.has_value(); }));
    RunLoop::current()->runFor(0.3);
    EXPECT_EQ(recorder->events, (Events{"response 200"}));
    recorder.reset();
    EXPECT_TRUE(weakRecorder.expired());

    // Cancelled from outside while the body comes; cancelling again is harmless.
    auto outside = std::make_shared<Recorder>();
    auto second = UrlConnection::create(requestFor(server.url("/slow")), outside);
    ASSERT_TRUE(test_support::runLoopUntil([&] { return outside->dataCalls > 0; }));
    second->cancel();
    second->cancel();
    auto seen = outside->events;
    RunLoop::current()->runFor(0.3);
    EXPECT_EQ(outside->events, seen);
    EXPECT_FALSE(outside->ended);
}

TEST(UrlConnection, ConnectionStartsOnRequestInTheModesItWasGiven)
{
    LoopbackServer server;
    server.on("GET", "/m", Reply::ok("moded"));
    auto recorder = std::make_shared<Recorder>();
    auto connection = UrlConnection::create(requestFor(server.url("/m")), recorder, false);
    connection->setRunLoopModes({"os.net.test.private"});
    RunLoop::current()->runFor(0.05);
    EXPECT_EQ(server.requestCount(), 0u) << "not started yet";
    connection->start();
    // The default mode does not drive it...
    RunLoop::current()->runFor(0.2);
    EXPECT_TRUE(recorder->events.empty());
    // ...its own mode does.
    for (int i = 0; i < 400 && !recorder->ended; ++i)
        RunLoop::current()->runMode("os.net.test.private", now().addingSeconds(0.05), true);
    EXPECT_EQ(recorder->events, (Events{"response 200", "data", "finish"}));
}

TEST(UrlConnection, SynchronousSendWaitsForTheAnswerOrTheTimeOut)
{
    LoopbackServer server;
    server.on("GET", "/token", Reply::text(201, "oauth_token=abc", "application/x-www-form-urlencoded"));
    Reply stall;
    stall.stallBeforeHead = true;
    server.on("GET", "/stall", stall);

    auto answer = UrlConnection::sendSynchronousRequest(requestFor(server.url("/token")));
    ASSERT_TRUE(answer.succeeded());
    EXPECT_EQ(answer.response->statusCode(), 201);
    EXPECT_EQ(std::string(answer.data.begin(), answer.data.end()), "oauth_token=abc");

    // Something waiting in the default mode does not run meanwhile.
    auto performed = std::make_shared<bool>(false);
    RunLoop::current()->perform([performed] { *performed = true; }, {std::string(RunLoop::DefaultMode)});
    auto request = requestFor(server.url("/stall"));
    request.setTimeoutInterval(0.3);
    auto started = std::chrono::steady_clock::now();
    auto timedOut = UrlConnection::sendSynchronousRequest(request);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(timedOut.error);
    EXPECT_TRUE(isUrlError(*timedOut.error, UrlError::TimedOut));
    EXPECT_FALSE(timedOut.response);
    EXPECT_GE(seconds, 0.3);
    EXPECT_LT(seconds, 0.3 + 2.0) << "returns within the time-out plus slack";
    EXPECT_FALSE(*performed);
    RunLoop::current()->runFor(0);
    EXPECT_TRUE(*performed);
    server.releaseStalls();
}

// However a long answer is framed or packed, the load ends with the limit's
// error once the body passes the request's limit, and the delegate is given
// no more than the limit.
TEST(UrlConnection, AnAnswerPastItsBodyLimitEndsWithTheLimitsError)
{
    constexpr uint64_t Limit = 64 * 1024;
    LoopbackServer server;
    Reply chunked = Reply::ok(std::string(4 * Limit, 'c'));
    chunked.chunked = true;
    chunked.pieceSize = 1000;
    Reply closeDelimited = Reply::ok(std::string(2 * Limit, 'd'));
    closeDelimited.closeDelimited = true;
    Reply generatedChunked = Reply::generated(256 << 20);
    generatedChunked.chunked = true;
    struct Case {
        const char* name;
        Reply reply;
        bool taken;
    };
    const Case cases[] = {
        {"exactly the limit", Reply::ok(std::string(Limit, 'a')), true},
        {"one byte past it", Reply::ok(std::string(Limit + 1, 'b')), false},
        {"chunked in small pieces", chunked, false},
        {"without a length, ended by the close", closeDelimited, false},
        {"a gzip bomb (4 MiB of zeros in a few kilobytes)", Reply::gzipped(std::string(4 << 20, '\0')), false},
        {"a small packed answer that unpacks within it", Reply::gzipped(std::string(Limit, 'z')), true},
        {"256 MiB announced with a length", Reply::generated(256 << 20), false},
        {"256 MiB chunked", generatedChunked, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/long", c.reply);
        auto request = requestFor(server.url("/long"));
        request.setMaximumResponseBodyLength(Limit);
        auto recorder = load(request);
        EXPECT_LE(recorder->body.size(), Limit);
        if (c.taken) {
            EXPECT_EQ(recorder->events, (Events{"response 200", "data", "finish"}));
            EXPECT_EQ(recorder->body.size(), Limit);
            continue;
        }
        ASSERT_TRUE(recorder->error);
        EXPECT_TRUE(isUrlError(*recorder->error, UrlError::DataLengthExceedsMaximum)) << recorder->error->code;
        EXPECT_EQ(
            recorder->error->localizedDescription(), "The answer is longer than the 65536 bytes its caller takes.");
    }

    // The limit is the load's: a redirect whose request has none keeps it.
    server.on("GET", "/long", Reply::generated(256 << 20));
    server.on("GET", "/moved", Reply::redirect(302, "/long"));
    auto request = requestFor(server.url("/moved"));
    request.setMaximumResponseBodyLength(Limit);
    auto recorder = std::make_shared<Recorder>();
    recorder->onRedirect = [](const UrlRequest& proposed, const HttpUrlResponse&) {
        return std::optional<UrlRequest>(UrlRequest(proposed.url()));
    };
    load(request, recorder);
    ASSERT_TRUE(recorder->error);
    EXPECT_TRUE(isUrlError(*recorder->error, UrlError::DataLengthExceedsMaximum)) << recorder->error->code;
}

// Without a limit the delegate decides what to keep, so it must get the body
// as it arrives: piece by piece as libcurl decodes it, never more queued than
// a mebibyte or so. Here a gzip body swelling to 256 MiB, cancelled after
// 32 MiB.
TEST(UrlConnection, AnswersReachTheDelegateInPiecesAsTheyArrive)
{
    LoopbackServer server;
    server.on("GET", "/bomb", Reply::gzipBomb(256 << 20));
    class Counter final : public UrlConnectionDelegate {
    public:
        uint64_t received = 0;
        size_t largestPiece = 0;
        bool cancelled = false;
        void didReceiveData(UrlConnection& connection, std::span<const uint8_t> bytes) override
        {
            received += bytes.size();
            largestPiece = std::max(largestPiece, bytes.size());
            if (received >= (32 << 20)) {
                cancelled = true;
                connection.cancel();
            }
        }
    };
    auto counter = std::make_shared<Counter>();
    auto connection = UrlConnection::create(requestFor(server.url("/bomb")), counter);
    ASSERT_TRUE(test_support::runLoopUntil([&] { return counter->cancelled; }));
    EXPECT_LE(counter->largestPiece, 64u * 1024);
    EXPECT_LT(counter->received, (32u << 20) + (64u << 10));
}

// A synchronous load holds the whole body: without a limit of the request's
// own, it takes DefaultSynchronousBodyLimit bytes at most.
TEST(UrlConnection, SynchronousLoadsHaveABodyLimit)
{
    LoopbackServer server;
    constexpr uint64_t Default = UrlConnection::DefaultSynchronousBodyLimit;
    server.on("GET", "/default", Reply::generated(Default));
    server.on("GET", "/past-default", Reply::generated(Default + 1));
    server.on("GET", "/huge", Reply::generated(uint64_t(512) << 20));

    auto whole = UrlConnection::sendSynchronousRequest(requestFor(server.url("/default")));
    EXPECT_TRUE(whole.succeeded());
    EXPECT_EQ(whole.data.size(), Default);

    auto past = UrlConnection::sendSynchronousRequest(requestFor(server.url("/past-default")));
    ASSERT_TRUE(past.error);
    EXPECT_TRUE(isUrlError(*past.error, UrlError::DataLengthExceedsMaximum));
    EXPECT_LE(past.data.size(), Default);

    auto request = requestFor(server.url("/huge"));
    request.setMaximumResponseBodyLength(1000);
    auto huge = UrlConnection::sendSynchronousRequest(request);
    ASSERT_TRUE(huge.error);
    EXPECT_TRUE(isUrlError(*huge.error, UrlError::DataLengthExceedsMaximum));
    EXPECT_LE(huge.data.size(), 1000u);
}

TEST(UrlConnection, BodiesGoWithContentLengthAndNothingAdded)
{
    LoopbackServer server;
    server.on("*", "/upload", Reply::ok("stored"));
    Bytes megabyte(1 << 20);
    for (size_t i = 0; i < megabyte.size(); ++i)
        megabyte[i] = static_cast<uint8_t>(i * 7 + i / 251);

    // A stream of known length.
    auto streamed = requestFor(server.url("/upload"));
    streamed.setHttpMethod("PUT");
    streamed.setHttpBodyStream(std::make_shared<DataInputStream>(megabyte));
    auto recorder = load(streamed);
    EXPECT_EQ(recorder->events, (Events{"response 200", "data", "finish"}));
    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.header("Content-Length"), "1048576");
    EXPECT_FALSE(request.chunked);
    EXPECT_FALSE(request.header("Transfer-Encoding"));
    EXPECT_FALSE(request.header("Expect"));
    EXPECT_FALSE(request.header("Content-Type"));
    EXPECT_TRUE(request.body == std::string(megabyte.begin(), megabyte.end()));
    ASSERT_FALSE(recorder->sentTotals.empty());
    EXPECT_TRUE(std::is_sorted(recorder->sentTotals.begin(), recorder->sentTotals.end()));
    EXPECT_EQ(recorder->sentTotals.back(), 1048576);
    EXPECT_EQ(recorder->sentSum, 1048576);
    EXPECT_EQ(recorder->expectedTotal, 1048576);

    // Bytes in memory, with the caller's own Content-Type; an empty POST.
    server.clearRequests();
    auto posted = requestFor(server.url("/upload"));
    posted.setHttpMethod("POST");
    posted.setHttpBody(Bytes{'k', '=', 'v'});
    posted.setValue("application/octet-stream", "Content-Type");
    load(posted);
    auto empty = requestFor(server.url("/upload"));
    empty.setHttpMethod("POST");
    load(empty);
    auto requests = server.requests();
    EXPECT_EQ(requests[0].body, "k=v");
    EXPECT_EQ(requests[0].header("Content-Length"), "3");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(requests[1].header("Content-Length"), "0");
    EXPECT_FALSE(requests[1].header("Content-Type"));
}

namespace {

// A stream that does not know its length.
class UnsizedStream final : public InputStream {
public:
    explicit UnsizedStream(std::string text)
        : m_text(std::move(text))
    {
    }
    int64_t read(uint8_t* buffer, size_t maxLength) override
    {
        size_t count = std::min(maxLength, m_text.size() - m_offset);
        std::copy_n(m_text.data() + m_offset, count, buffer);
        m_offset += count;
        return static_cast<int64_t>(count);
    }

private:
    std::string m_text;
    size_t m_offset = 0;
};

}

TEST(UrlConnection, StreamBodiesOfUnknownLength)
{
    LoopbackServer server;
    server.on("POST", "/feed", Reply::ok());

    // The caller's Content-Length gives the length...
    auto withLength = requestFor(server.url("/feed"));
    withLength.setHttpMethod("POST");
    withLength.setHttpBodyStream(std::make_shared<UnsizedStream>("0123456789"));
    withLength.setValue("10", "Content-Length");
    load(withLength);
    // ... and without it the body goes chunked.
    auto unsized = requestFor(server.url("/feed"));
    unsized.setHttpMethod("POST");
    unsized.setHttpBodyStream(std::make_shared<UnsizedStream>("abcdef"));
    load(unsized);

    auto requests = server.requests();
    EXPECT_EQ(requests[0].header("Content-Length"), "10");
    EXPECT_EQ(requests[0].body, "0123456789");
    EXPECT_TRUE(requests[1].chunked);
    EXPECT_EQ(requests[1].body, "abcdef");

    // A stream that was read cannot be sent again after a redirect.
    server.on("POST", "/moved", Reply::redirect(307, "/feed"));
    auto redirected = requestFor(server.url("/moved"));
    redirected.setHttpMethod("POST");
    redirected.setHttpBodyStream(std::make_shared<UnsizedStream>("once"));
    auto recorder = load(redirected);
    EXPECT_EQ(recorder->events, (Events{"redirect 307 /feed", "fail -1021"}));

    // Nor on a new connection when the kept-alive one closed without an
    // answer: the server may have taken it.
    Reply dropped;
    dropped.closeWithoutAnswer = true;
    server.on("PUT", "/chunk", dropped);
    server.clearRequests();
    load(requestFor(server.url("/feed")));
    auto chunk = requestFor(server.url("/chunk"));
    chunk.setHttpMethod("PUT");
    chunk.setHttpBodyStream(std::make_shared<DataInputStream>(Bytes(1000, 'c')));
    auto lost = load(chunk);
    EXPECT_EQ(lost->events, (Events{"fail -1005"}));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(UrlConnection, CookiesAreStoredAndSentOnlyWhenAsked)
{
    HttpCookieStorage::shared().removeAllCookies();
    LoopbackServer server;
    server.on("GET", "/set", Reply::ok().setCookie("session=s1; Path=/").setCookie("theme=dark"));
    server.on("GET", "/page", Reply::ok());

    // Not asked: nothing stored, nothing sent.
    load(requestFor(server.url("/set")));
    EXPECT_TRUE(HttpCookieStorage::shared().cookies().empty());

    auto withCookies = [&](const std::string& path) {
        auto request = requestFor(server.url(path));
        request.setHttpShouldHandleCookies(true);
        return request;
    };
    load(withCookies("/set"));
    EXPECT_EQ(HttpCookieStorage::shared().cookies().size(), 2u);
    load(withCookies("/page"));
    load(requestFor(server.url("/page")));
    auto caller = withCookies("/page");
    caller.setValue("mine=1", "Cookie");
    load(caller);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_FALSE(requests[1].header("Cookie"));
    EXPECT_EQ(requests[2].header("Cookie"), "session=s1; theme=dark");
    EXPECT_FALSE(requests[3].header("Cookie"));
    EXPECT_EQ(requests[4].header("Cookie"), "mine=1; session=s1; theme=dark");
    HttpCookieStorage::shared().removeAllCookies();
}

TEST(UrlConnection, HttpsIsVerifiedAgainstTrustedAuthorities)
{
    LoopbackServer trusted(LoopbackServer::Transport::Https);
    trusted.on("GET", "/secure", Reply::ok("over tls"));
    test_support::TestCertificateAuthority stranger;
    LoopbackServer untrusted(stranger);
    untrusted.on("GET", "/secure", Reply::ok("never read"));

    test_support::TrustedAuthorityScope trust;
    auto good = load(requestFor(trusted.url("/secure")));
    EXPECT_EQ(good->events, (Events{"response 200", "data", "finish"}));
    EXPECT_EQ(good->body, "over tls");

    auto bad = load(requestFor(untrusted.url("/secure")));
    EXPECT_EQ(bad->events, (Events{"fail -1202"}));
    EXPECT_EQ(untrusted.requestCount(), 0u);
}

TEST(UrlConnection, ConnectionsRunSideBySide)
{
    LoopbackServer server;
    server.on("GET", "/n", [](const RecordedRequest& request) { return Reply::ok("answer to " + request.query()); });
    std::vector<std::shared_ptr<Recorder>> recorders;
    std::vector<std::shared_ptr<UrlConnection>> connections;
    for (int i = 0; i < 20; ++i) {
        recorders.push_back(std::make_shared<Recorder>());
        connections.push_back(
            UrlConnection::create(requestFor(server.url("/n?" + std::to_string(i))), recorders.back()));
    }
    ASSERT_TRUE(test_support::runLoopUntil(
        [&] { return std::all_of(recorders.begin(), recorders.end(), [](auto& r) { return r->ended; }); }));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(recorders[i]->body, "answer to " + std::to_string(i));
}
