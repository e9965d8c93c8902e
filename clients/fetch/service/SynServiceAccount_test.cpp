/*
 * Drives a SynServiceAccount against a loopback HTTP server to pin down how sign-in, token use and
 * feed operations fit together. The fixture points the service's sign-in domain at the server. The
 * tests then script the answers, start calls, spin the run loop until the Outcome objects have
 * been called, and compare both the outcomes and the recorded requests. Server and service are
 * shared state within a test, so a route, token or request recorded by an earlier step is still
 * there for the later ones.
 */
#include "clients/fetch/service/SynServiceAccount.h"
#include "clients/fetch/service/SynServiceAccountAdditions.h"

#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynEntryBase.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/fetch/service/service_test_support.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <atomic>

using service_test::Outcome;
using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;
using test_support::runLoopUntil;

namespace {

// Smallest object class that can receive an answer: an Atom "entry" with text content, matching
// AccountEntryXML. It keeps the sign-in tests independent of the real feed classes.
class TestAccountEntry : public SynObject {
    SYN_CLASS(TestAccountEntry)
};

SYN_DEFINE_CLASS(TestAccountEntry, SynObject, {.ns = SynNamespaces::Atom, .localName = "entry", .content = true})

constexpr const char* AccountEntryXML = "<entry xmlns='http://www.w3.org/2005/Atom'>ok</entry>";

// Gives each test its own server and service, since gtest builds a new fixture for every TEST_F.
// Tests that need a signed-in service set a token themselves; otherwise the first fetch has to
// sign in.
class SynServiceAccountTest : public testing::Test {
protected:
    SynServiceAccountTest()
    {
        // The service ID and the user agent reappear in the sign-in body as "service=videosite"
        // and "source=app-1". The exact setter stores the agent unchanged, so the expected body
        // can spell it out.
        service->setServiceID("videosite");
        service->setExactUserAgent("app-1");
        // The port is only known at run time, so the domain is composed here; sign-in posts then
        // reach the same server as the fetches.
        service->setSignInDomain("localhost:" + std::to_string(server.port()));
        // The '@', '&' and space are there to exercise form escaping in the sign-in body.
        service->setUserCredentialsWithUsername("ann@example.com", "p&ss w");
        server.on("GET", "/e", Reply::text(200, AccountEntryXML, "application/atom+xml"));
    }

    // Starts an authenticated fetch and returns its ticket, which is null when the call fails at
    // once. The outcome's handler is handed to the service, so the outcome has to outlive the
    // call; tests wait for it or cancel the ticket before it leaves scope.
    std::shared_ptr<SynServiceTicketBase> fetch(
        std::string_view path, Outcome& outcome, std::optional<std::string> method = std::nullopt)
    {
        return service->fetchAuthenticatedObjectWithURL({.url = *os::Url::parse(server.url(path)),
            .objectClass = &TestAccountEntry::staticClass(),
            .httpMethod = std::move(method),
            .completionHandler = outcome.handler()});
    }

    // Copies the recorded requests for one path in the order the server lists them, so back() is
    // the latest and size() counts replays. The HTTP method is not compared.
    std::vector<RecordedRequest> requestsTo(std::string_view path) const
    {
        std::vector<RecordedRequest> found;
        for (auto& request : server.requests()) {
            if (request.path() == path)
                found.push_back(request);
        }
        return found;
    }

    // Members are built in this order and released in reverse: the service reference goes first,
    // while the server and the home still exist.
    os::TemporaryHome home;
    LoopbackServer server;
    std::shared_ptr<SynServiceAccount> service = SynServiceAccount::create();
};

// Three calls made without a token must share a single sign-in, then go out in the order they were
// made, each signed with the token it returned. The answer uses CRLF line ends, so the token must
// come out as "T" without a trailing carriage return.
TEST_F(SynServiceAccountTest, OperationsWaitForOneSignInThenRunInOrderWithItsToken)
{
    server.on("POST", "/accounts/ClientLogin", Reply::text(200, "SID=x\r\nAuth=T\r\n"));
    server.on("GET", "/a", Reply::text(200, AccountEntryXML, "application/atom+xml"));
    server.on("GET", "/b", Reply::text(200, AccountEntryXML, "application/atom+xml"));
    // One at a time, so that the server sees them in the order they start.
    service->fetcherService()->setMaxRunningFetchersPerHost(1);
    Outcome a, b, e;
    fetch("/a", a);
    fetch("/b", b);
    fetch("/e", e);
    // Nothing has been delivered yet; the run loop must turn for the sign-in and the fetches to
    // complete.
    ASSERT_TRUE(runLoopUntil([&] { return a.calls && b.calls && e.calls; }));
    EXPECT_FALSE(a.error || b.error || e.error);

    const auto requests = server.requests();
    // One sign-in plus three fetches makes four; a sign-in per call would give six.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    // Escaping turns "p&ss w" into "p%26ss%20w"; an unescaped '&' would end the Passwd field
    // early.
    EXPECT_EQ(requests[0].body,
        "Email=ann%40example.com&Passwd=p%26ss%20w&source=app-1&service=videosite&accountType=HOSTED_OR_PROVIDER");
    const char* order[] = {"/a", "/b", "/e"};
    // Index 0 is the sign-in, so request i belongs to order[i - 1].
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(requests[i].path(), order[i - 1]);
        EXPECT_EQ(requests[i].header("Authorization"), "ProviderLogin auth=T");
    }
    EXPECT_EQ(service->authToken(), "T");
    EXPECT_FALSE(service->pendingAuthFetcher());
}

// A refused sign-in must reach each call that waited for it, not just the one that started it, and
// must leave the service able to try again. The steps build on each other: the captcha answer set
// by the last case is still in force for the challenged call after the loop.
TEST_F(SynServiceAccountTest, RefusedSignInsFailEveryWaitingCall)
{
    // The first case is a 200 answer with no Auth line, which still counts as a refusal and is
    // reported as 403. The second is a plain 403 carrying captcha fields.
    struct Case {
        Reply answer;
        int64_t code;
    } cases[] = {
        {Reply::text(200, "SID=x\nLSID=y\n"), 403},
        {Reply::text(403, "Error=CaptchaRequired\nCaptchaToken=ct\nCaptchaUrl=Captcha?x\nInfo=why\n"), 403},
    };
    for (auto& c : cases) {
        server.on("POST", "/accounts/ClientLogin", c.answer);
        Outcome first, second;
        fetch("/e", first);
        fetch("/e", second);
        ASSERT_TRUE(runLoopUntil([&] { return first.calls && second.calls; }));
        ASSERT_TRUE(first.error && second.error);
        EXPECT_EQ(first.error->domain, kSynServiceErrorDomain);
        EXPECT_EQ(first.error->code, c.code);
        EXPECT_EQ(second.error->code, c.code);
        // Passes for an absent token as well as an empty one; either way the refusal left nothing
        // to sign with.
        EXPECT_FALSE(service->authToken().value_or("").size());
    }
    // The last answer was a captcha challenge.
    Outcome challenged;
    fetch("/e", challenged);
    ASSERT_TRUE(runLoopUntil([&] { return challenged.calls > 0; }));
    const auto& info = challenged.error->userInfo.asDictionary();
    EXPECT_EQ(info.get(kSynServiceErrorKey)->asString(), "CaptchaRequired");
    EXPECT_EQ(info.get("CaptchaToken")->asString(), "ct");
    // The answer's "Captcha?x" is relative and is completed against the directory of the sign-in
    // URL, giving "/accounts/Captcha?x" with the https scheme.
    EXPECT_EQ(info.get(kSynServiceCaptchaFullURLKey)->asString(),
        "https://localhost:" + std::to_string(server.port()) + "/accounts/Captcha?x");
    EXPECT_EQ(info.get(kSynServiceFailureReasonKey)->asString(), "why");
    // What the readers make of it, and of information without those fields.
    using Readers = SynServiceAccountAdditions;
    const auto& userInfo = challenged.error->userInfo;
    EXPECT_EQ(Readers::authenticationError(userInfo), "CaptchaRequired");
    EXPECT_EQ(Readers::authenticationInfo(userInfo), "why");
    EXPECT_EQ(Readers::captchaToken(userInfo), "ct");
    ASSERT_TRUE(Readers::captchaURL(userInfo));
    EXPECT_EQ(Readers::captchaURL(userInfo)->string(), info.get(kSynServiceCaptchaFullURLKey)->asString());
    for (const auto& none : {os::Value(), os::Value(os::Dictionary{{std::string(kSynServiceCaptchaFullURLKey), ""}})}) {
        EXPECT_FALSE(Readers::captchaURL(none));
        EXPECT_FALSE(Readers::authenticationError(none));
    }

    // The answer goes back with the next sign-in.
    service->setCaptchaToken("ct", "a b");
    server.on("POST", "/accounts/ClientLogin", Reply::text(200, "Auth=T\n"));
    Outcome answered;
    fetch("/e", answered);
    ASSERT_TRUE(runLoopUntil([&] { return answered.calls > 0; }));
    EXPECT_FALSE(answered.error);
    // Several sign-ins have been recorded by now, so back() picks the one that followed
    // setCaptchaToken. The answer "a b" is escaped to "a%20b".
    EXPECT_NE(
        requestsTo("/accounts/ClientLogin").back().body.find("&logintoken=ct&logincaptcha=a%20b"), std::string::npos);
}

// A 401 on a stored token leads to one new sign-in and one replay. If the replay is refused too,
// the error goes to the caller, which keeps a permanently refused call from looping.
TEST_F(SynServiceAccountTest, ARefusalWhileSignedInSignsInOnceMoreAndReplaysOnce)
{
    service->setAuthToken("old");
    std::atomic<int> signIns = 0;
    // Numbered tokens show which sign-in signed a request: the first gives "T1", the second "T2".
    server.on("POST", "/accounts/ClientLogin",
        [&](const RecordedRequest&) { return Reply::text(200, "Auth=T" + std::to_string(++signIns) + "\n"); });
    server.on("GET", "/once", [](const RecordedRequest& request) {
        // Only the stale token is refused, so the replay succeeds once it carries a new one.
        if (request.header("Authorization") == "ProviderLogin auth=old")
            return Reply::text(401, "expired");
        return Reply::text(200, AccountEntryXML, "application/atom+xml");
    });
    server.on("GET", "/never", Reply::text(401, "no"));

    Outcome once;
    fetch("/once", once);
    ASSERT_TRUE(runLoopUntil([&] { return once.calls > 0; }));
    EXPECT_FALSE(once.error);
    auto gets = requestsTo("/once");
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[1].header("Authorization"), "ProviderLogin auth=T1");
    EXPECT_EQ(signIns, 1);

    // Puts the stale token back so that the second half also starts signed in. signIns is not
    // reset, hence the final count of 2: one for each half.
    service->setAuthToken("old");
    Outcome never;
    fetch("/never", never);
    ASSERT_TRUE(runLoopUntil([&] { return never.calls > 0; }));
    ASSERT_TRUE(never.error);
    EXPECT_EQ(never.error->code, 401);
    // The original request and a single replay.
    EXPECT_EQ(requestsTo("/never").size(), 2u);
    EXPECT_EQ(signIns, 2);
}

// Missing credentials are reported before fetch returns: there is no ticket, the handler has
// already run once without the run loop turning, and the server has seen nothing.
TEST_F(SynServiceAccountTest, WithoutPasswordTheCallFailsAtOnce)
{
    service->setUserCredentialsWithUsername("ann", std::nullopt);
    Outcome outcome;
    EXPECT_FALSE(fetch("/e", outcome));
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error->domain, kSynServiceErrorDomain);
    EXPECT_EQ(outcome.error->code, -1);
    EXPECT_EQ(outcome.error->userInfo.asDictionary().get(kSynServiceErrorKey)->asString(), "empty username/password");
    EXPECT_EQ(server.requestCount(), 0u);
}

// With the override switched on, PUT travels as POST and names the real method in a header. A
// genuine POST goes without the header.
TEST_F(SynServiceAccountTest, MethodOverrideSendsOtherMethodsAsPost)
{
    service->setAuthToken("T");
    service->setShouldUseMethodOverrideHeader(true);
    server.on("POST", "/e", Reply::text(200, AccountEntryXML, "application/atom+xml"));
    for (const char* method : {"PUT", "POST"}) {
        Outcome outcome;
        fetch("/e", outcome, method);
        ASSERT_TRUE(runLoopUntil([&] { return outcome.calls > 0; }));
        const auto request = server.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("X-HTTP-Method-Override"),
            std::string(method) == "PUT" ? std::optional<std::string>("PUT") : std::nullopt);
    }
    // An AuthSub token signs when there is no sign-in token.
    service->setAuthToken(std::nullopt);
    service->setAuthSubToken("S");
    // Builds the request directly, without sending it, because only the signature matters here.
    EXPECT_EQ(service->requestForURL(*os::Url::parse(server.url("/e")), std::nullopt, std::nullopt, nullptr)
                  .valueForHttpHeaderField("Authorization"),
        "AuthSub token=S");
}

// Entry operations derive method, URL and headers from the entry itself: insert posts to the feed
// URL, while update and delete are given no URL and use the entry's edit link.
TEST_F(SynServiceAccountTest, EntryOperationsChooseTheirMethodURLAndNamespaces)
{
    registerFeedClasses();
    service->setAuthToken("T");
    const std::string entryXML = "<entry xmlns='http://www.w3.org/2005/Atom'><id>e1</id></entry>";
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"})
        server.on(method, "/entries/1", Reply::text(200, entryXML, "application/atom+xml"));
    server.on("POST", "/feed", Reply::text(201, entryXML, "application/atom+xml"));

    auto entry = SynEntryBase::object();
    entry->setIdentifier("e1");
    // The quotes are part of the ETag, and it has no "W/" prefix, so it is strong enough to be
    // sent as If-Match.
    entry->setETag("\"7\"");
    auto edit = SynLink::object();
    edit->setRel("edit");
    edit->setHref(server.url("/entries/1"));
    entry->addLink(edit);

    Outcome inserted;
    service->fetchEntryByInsertingEntry(
        entry, *os::Url::parse(server.url("/feed")), SynServiceCallbacks::handler(inserted.handler()));
    ASSERT_TRUE(inserted.wait());
    auto post = server.requests().back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_NE(post.body.find("xmlns:gd="), std::string::npos);
    // The entry does carry an ETag, but requestForURL sends none with a POST: there is no earlier
    // version to guard.
    EXPECT_FALSE(post.header("If-Match"));

    struct Case {
        std::optional<std::string> fields;
        const char* method;
        const char* contentType;
    } cases[] = {
        {std::nullopt, "PUT", "application/atom+xml; charset=utf-8"},
        {"title", "PATCH", "application/xml; charset=utf-8"},
    };
    for (const auto& c : cases) {
        // A field selection turns the update into a PATCH, and with it the content type; without
        // one the whole entry is PUT.
        entry->setFieldSelection(c.fields);
        Outcome updated;
        service->fetchEntryByUpdatingEntry(entry, SynServiceCallbacks::handler(updated.handler()));
        ASSERT_TRUE(updated.wait());
        const auto request = server.requests().back();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path(), "/entries/1");
        EXPECT_EQ(request.header("Content-Type"), c.contentType);
        EXPECT_EQ(request.header("If-Match"), "\"7\"");
        EXPECT_EQ(request.header("Authorization"), "ProviderLogin auth=T");
    }

    Outcome deleted;
    auto ticket = service->deleteEntry(entry, SynServiceCallbacks::handler(deleted.handler()));
    ASSERT_TRUE(deleted.wait());
    EXPECT_EQ(server.requests().back().method, "DELETE");
    EXPECT_EQ(ticket->postedObject(), entry);
}

// Waiters share one sign-in fetcher. Cancelling one must not disturb the other, and cancelling the
// last must stop the fetcher and clear it from the service.
TEST_F(SynServiceAccountTest, ACancelledWaiterLeavesTheOtherAndTheLastStopsTheSignIn)
{
    test_support::Reply held = Reply::text(200, "Auth=T\n");
    // Holds back the sign-in answer so that both calls are still waiting when they are cancelled.
    held.stallBeforeHead = true;
    server.on("POST", "/accounts/ClientLogin", held);
    Outcome first, second;
    auto firstTicket = fetch("/e", first);
    auto secondTicket = fetch("/e", second);
    ASSERT_TRUE(firstTicket && secondTicket);
    auto signIn = service->pendingAuthFetcher();
    ASSERT_TRUE(signIn);
    firstTicket->cancelTicket();
    EXPECT_TRUE(signIn->isFetching());
    secondTicket->cancelTicket();
    EXPECT_FALSE(signIn->isFetching());
    EXPECT_FALSE(service->pendingAuthFetcher());
    server.releaseStalls();
    // The condition never holds, so the loop runs its full 0.1 seconds, giving a late callback the
    // chance to show up before the count is checked.
    os::RunLoop::current()->runUntilCondition([] { return false; }, 0.1);
    EXPECT_EQ(first.calls + second.calls, 0);
}

// Signing in without a fetch stores the token on the service and also offers it through the ticket
// passed to the selector.
TEST_F(SynServiceAccountTest, TheStandAloneSignInTellsItsSelector)
{
    server.on("POST", "/accounts/ClientLogin", Reply::text(200, "Auth=S1\n"));
    // The delegate's type is irrelevant; the selector does its work through captured locals.
    auto delegate = std::make_shared<int>(0);
    std::optional<std::string> token;
    bool told = false;
    auto ticket = service->authenticateWithDelegate(delegate, [&](SynServiceTicket* ticket, const os::Error* error) {
        told = true;
        EXPECT_FALSE(error);
        token = ticket ? ticket->authToken() : std::nullopt;
    });
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(runLoopUntil([&] { return told; }));
    EXPECT_EQ(token, "S1");
    EXPECT_EQ(service->authToken(), "S1");
}

}
