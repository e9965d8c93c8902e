/*
 * Runs a service against a loopback HTTP server and checks the requests it sends, the threads it
 * parses and delivers on, and the state its tickets hold. Most tests register a route, start a
 * fetch with an Outcome's handler, turn the run loop until that handler has counted a call, and
 * then examine the recorded request or the outcome. Answers become TestServiceEntry objects, whose
 * parse step passes through the gate that g_gate points to, so a test can learn the parsing thread
 * or hold the parse while it cancels.
 */
#include "clients/fetch/service/SynServiceBase.h"

#include "clients/feed/SynAtomElements.h"
#include "clients/feed/SynNamespaces.h"
#include "clients/fetch/service/service_test_support.h"
#include "clients/fetch/user_agent.h"
#include "os/core/Thread.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using service_test::Outcome;
using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;
using test_support::runLoopUntil;

namespace {

// Parsing records its thread, and can be held until the test lets it go.
struct ParseGate {
    // The methods below touch the fields under this mutex. Tests also set or read them directly,
    // but before a fetch starts or after its outcome has arrived, when no parse is running.
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    // Stays true once a parse has come through; release() does not clear it, so a test that
    // watches a second parse must reset it.
    bool entered = false;
    std::thread::id thread;

    // Runs on whichever thread parses. The thread and the entry are recorded before the wait, so a
    // test can see that the parse has begun while it is still held; with holding false the wait
    // returns at once.
    void pass()
    {
        std::unique_lock lock(mutex);
        thread = std::this_thread::get_id();
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !holding; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
    // The predicate also catches an entry that happened before this call. After ten seconds it
    // gives false, so a parse that never starts fails the test and does not hang it.
    bool waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
};

// Global because the parser creates the entries itself and a test has no way to hand them a gate.
// While null, parsing runs straight through.
ParseGate* g_gate = nullptr;

class TestServiceEntry : public SynObject {
    SYN_CLASS(TestServiceEntry)
public:
    void initWithXMLElement(const std::shared_ptr<SynXMLElement>& element, SynObject* parent) override
    {
        // The gate comes before the base reads the element, so a held parse has not yet taken in
        // any content.
        if (g_gate)
            g_gate->pass();
        SynObject::initWithXMLElement(element, parent);
    }
};

SYN_DEFINE_CLASS(TestServiceEntry, SynObject, {.ns = SynNamespaces::Atom, .localName = "entry", .content = true})

constexpr const char* EntryXML = "<entry xmlns='http://www.w3.org/2005/Atom'>hello</entry>";

class SynServiceBaseTest : public testing::Test {
protected:
    // The parse result is dereferenced unchecked, so the path must form a valid URL with the
    // server's address.
    os::Url urlOf(std::string_view path) const { return *os::Url::parse(server.url(path)); }

    // The request the service sends for a fetch of `path`.
    RecordedRequest requestFor(std::string_view path, const std::optional<std::string>& ETag = std::nullopt,
        const std::optional<std::string>& method = std::nullopt, std::shared_ptr<SynObject> object = nullptr)
    {
        // Earlier requests are dropped so that the last one recorded belongs to this fetch, even
        // when a test calls this in a loop.
        server.clearRequests();
        Outcome outcome;
        service->fetchObjectWithURL({.url = urlOf(path),
            .objectClass = &TestServiceEntry::staticClass(),
            .objectToPost = std::move(object),
            .ETag = ETag,
            .httpMethod = method,
            .completionHandler = outcome.handler()});
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(runLoopUntil([&] { return outcome.calls > 0; }));
        const auto requests = server.requests();
        // If nothing reached the server, a default-constructed request is returned, as back() on
        // an empty list would be undefined.
        return requests.empty() ? RecordedRequest() : requests.back();
    }

    // Members are built in this order and destroyed in reverse, so the temporary home exists
    // before the server and the service and outlasts both.
    os::TemporaryHome home;
    LoopbackServer server;
    std::shared_ptr<SynServiceBase> service = SynServiceBase::create();
};

TEST_F(SynServiceBaseTest, VersionHeaderUnlessTheQueryNamesTheVersion)
{
    server.on("GET", "/f", Reply::text(200, EntryXML, "application/atom+xml"));
    service->setServiceVersion("2.0");
    // The parameter must be named exactly "v", at any place in the query: "xv=1" contains the text
    // "v=1" and still gets the header.
    struct Case {
        const char* path;
        std::optional<std::string> header;
    } cases[] = {
        {"/f", "2.0"},
        {"/f?alt=atom", "2.0"},
        {"/f?alt=atom&v=1", std::nullopt},
        {"/f?v=1", std::nullopt},
        {"/f?xv=1", "2.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requestFor(c.path).header("Syn-Version"), c.header) << c.path;

    // Clearing the version removes the header even though this path has no query to name one.
    service->setServiceVersion(std::nullopt);
    EXPECT_EQ(requestFor("/f").header("Syn-Version"), std::nullopt);
}

TEST_F(SynServiceBaseTest, ETagHeadersFollowTheMethod)
{
    for (const char* method : {"GET", "PUT", "PATCH", "DELETE", "POST"})
        server.on(method, "/e", Reply::text(200, EntryXML, "application/atom+xml"));
    // No method counts as GET, and lower-case names act like upper-case ones. A GET sends its tag
    // as If-None-Match; PUT, PATCH and DELETE send theirs as If-Match, and POST sends neither. The
    // weak tag W/"1" is left out for PUT because If-Match compares strongly, and a weak tag can
    // never match that way.
    struct Case {
        std::optional<std::string> method;
        const char* ETag;
        std::optional<std::string> ifNoneMatch;
        std::optional<std::string> ifMatch;
    } cases[] = {
        {std::nullopt, "W/\"1\"", "W/\"1\"", std::nullopt},
        {"get", "\"1\"", "\"1\"", std::nullopt},
        {"PUT", "\"1\"", std::nullopt, "\"1\""},
        {"PUT", "W/\"1\"", std::nullopt, std::nullopt},
        {"delete", "\"2\"", std::nullopt, "\"2\""},
        {"PATCH", "\"3\"", std::nullopt, "\"3\""},
        {"POST", "\"4\"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto request = requestFor("/e", c.ETag, c.method);
        EXPECT_EQ(request.header("If-None-Match"), c.ifNoneMatch) << c.method.value_or("-") << " " << c.ETag;
        EXPECT_EQ(request.header("If-Match"), c.ifMatch) << c.method.value_or("-") << " " << c.ETag;
    }

    // An object's own ETag guards its update unless one is given.
    auto entry = SynObject::makeObject<TestServiceEntry>();
    entry->setAttributeValueForExtensionClass("\"own\"", SynETagAttribute::staticClass());
    EXPECT_EQ(requestFor("/e", std::nullopt, "PUT", entry).header("If-Match"), "\"own\"");
    EXPECT_EQ(requestFor("/e", "\"given\"", "PUT", entry).header("If-Match"), "\"given\"");
}

TEST_F(SynServiceBaseTest, QueriesFetchTheirURL)
{
    server.on("GET", "/f/-/Music", Reply::text(200, EntryXML, "application/atom+xml"));
    auto query = SynQuery::queryWithFeedURL(urlOf("/f"));
    // With no scheme the category stands in the path by its bare name, after the "/-/" that
    // separates the feed from its filters: "/f" becomes "/f/-/Music", and the limit of 3 follows
    // as "?max-results=3".
    query->addCategoryFilterWithScheme(std::nullopt, "Music");
    query->setMaxResults(3);
    Outcome outcome;
    ASSERT_TRUE(service->fetchPublicFeedWithQuery(*query, &TestServiceEntry::staticClass(), outcome.handler()));
    ASSERT_TRUE(runLoopUntil([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(server.requests().back().target, "/f/-/Music?max-results=3");
}

TEST_F(SynServiceBaseTest, ObjectRequestsNameTheirBodysType)
{
    server.on("PATCH", "/e", Reply::text(200, EntryXML, "application/atom+xml"));
    server.on("POST", "/e", Reply::text(201, EntryXML, "application/atom+xml"));
    auto entry = SynObject::makeObject<TestServiceEntry>();
    entry->setContentStringValue("posted");

    // Only the pairing of PATCH with an object gives application/xml. The two checks at the end
    // change one half each, dropping the object or using POST, and both get the Atom type.
    auto patch = requestFor("/e", std::nullopt, "PATCH", entry);
    EXPECT_EQ(patch.header("Content-Type"), "application/xml; charset=utf-8");
    EXPECT_EQ(patch.header("Accept"), "application/atom+xml, text/xml");
    EXPECT_EQ(patch.header("Cache-Control"), "no-cache");
    EXPECT_NE(patch.body.find("posted"), std::string::npos);
    // Both sides count bytes, so the header must describe the body as it was received.
    EXPECT_EQ(patch.header("Content-Length"), std::to_string(patch.body.size()));

    EXPECT_EQ(requestFor("/e", std::nullopt, "PATCH").header("Content-Type"), "application/atom+xml; charset=utf-8");
    EXPECT_EQ(
        requestFor("/e", std::nullopt, "POST", entry).header("Content-Type"), "application/atom+xml; charset=utf-8");
}

TEST_F(SynServiceBaseTest, UserAgentNamesTheApplicationTheClientAndTheDevice)
{
    const std::string client = std::string(SynServiceBase::ClientToken) + "/1.12";
    const std::string tail = " " + client + " " + deviceSystemVersionString() + " (gzip)";
    // Without a name the bundle's identifier leads the string. "My App (beta)" turns into
    // "My_App_beta": spaces become underscores and parentheses vanish. The exact variant is sent
    // as given, with no cleaning and no tail.
    struct Case {
        std::optional<std::string> set;
        bool exact;
        std::string expected;
    } cases[] = {
        {std::nullopt, false, applicationIdentifierForBundle() + tail},
        {"MyCompany-x", false, applicationIdentifierForBundle() + tail},
        {"My App (beta)", false, "My_App_beta" + tail},
        {"app syn-vesperine/9", true, "app syn-vesperine/9"},
    };
    // One service runs through all the cases, so each setter must replace what the one before it
    // left.
    for (const auto& c : cases) {
        if (c.exact)
            service->setExactUserAgent(c.set);
        else
            service->setUserAgent(c.set);
        EXPECT_EQ(service->requestUserAgent(), c.expected) << c.set.value_or("(none)");
    }
}

TEST_F(SynServiceBaseTest, ChunkSizeMarkerStandsForTheStandardSize)
{
    service->setServiceUploadChunkSize(SynServiceBase::StandardUploadChunkSizeMarker);
    // 1048576 is 1024 * 1024 bytes, and the 262144 expected further down is a quarter of that.
    EXPECT_EQ(service->serviceUploadChunkSize(), 1048576u);
    // This switch is static and reaches beyond this test's service, so it is turned back on before
    // anything is checked.
    HtkHTTPFetcher::setSupportsSentDataCallbackForTesting(false);
    // The marker is resolved when it is set, not when the size is read. Support is back on by the
    // time of the next check, yet the smaller size chosen here remains.
    service->setServiceUploadChunkSize(SynServiceBase::StandardUploadChunkSizeMarker);
    HtkHTTPFetcher::setSupportsSentDataCallbackForTesting(true);
    EXPECT_EQ(service->serviceUploadChunkSize(), 262144u);
    // Sizes other than the marker are kept as given, with no lower limit even at one byte.
    service->setServiceUploadChunkSize(1);
    EXPECT_EQ(service->serviceUploadChunkSize(), 1u);
}

TEST_F(SynServiceBaseTest, CredentialsGoToFetchersFromMemoryOnly)
{
    server.on("GET", "/private", Reply::basicChallenge("feeds"));
    // The explicit length of 12 keeps the embedded null byte and the text after it in the string.
    // The service stores only what precedes the null: 7 bytes, as the accented letter takes two.
    service->setUserCredentialsWithUsername("ann", std::string("s\xc3\xa9same\0tail", 12));
    EXPECT_EQ(service->password(), "s\xc3\xa9same");

    // The fetcher is never started; its credential is read directly after the service has filled
    // it in.
    auto fetcher = HtkHTTPFetcher::fetcherWithURL(urlOf("/private"));
    service->addAuthenticationToFetcher(*fetcher);
    ASSERT_TRUE(fetcher->credential());
    EXPECT_EQ(fetcher->credential()->user, "ann");
    EXPECT_EQ(fetcher->credential()->password, "s\xc3\xa9same");

    service->setUserCredentialsWithUsername("ann", std::nullopt);
    EXPECT_EQ(service->password(), std::nullopt);
    // A fresh fetcher is needed, since the first one already carries a credential.
    auto without = HtkHTTPFetcher::fetcherWithURL(urlOf("/private"));
    service->addAuthenticationToFetcher(*without);
    EXPECT_FALSE(without->credential());
}

TEST_F(SynServiceBaseTest, AnswersAreParsedOnTheQueueAndDeliveredOnTheStartingThread)
{
    server.on("GET", "/e", Reply::text(200, EntryXML, "application/atom+xml"));
    ParseGate gate;
    g_gate = &gate;
    Outcome viaQueue;
    ASSERT_TRUE(service->fetchPublicEntryWithURL(urlOf("/e"), &TestServiceEntry::staticClass(), viaQueue.handler()));
    ASSERT_TRUE(runLoopUntil([&] { return viaQueue.calls > 0; }));
    // The parse must have run elsewhere while the handler ran here, on the thread that started the
    // fetch.
    EXPECT_NE(gate.thread, std::this_thread::get_id());
    EXPECT_EQ(viaQueue.thread, std::this_thread::get_id());
    ASSERT_TRUE(viaQueue.object);
    // Comparing addresses of the class objects checks for exactly this class; a subclass would not
    // pass.
    EXPECT_EQ(&viaQueue.object->synClass(), &TestServiceEntry::staticClass());
    EXPECT_EQ(viaQueue.object->contentStringValue(), "hello");

    // Without a queue: both on this thread, the parse before the delivery.
    service->setOperationQueue(nullptr);
    Outcome direct;
    // Still true from the first parse, so without this reset the check below would prove nothing
    // about the second.
    gate.entered = false;
    service->fetchPublicEntryWithURL(urlOf("/e"), &TestServiceEntry::staticClass(), direct.handler());
    ASSERT_TRUE(runLoopUntil([&] { return direct.calls > 0; }));
    EXPECT_TRUE(gate.entered);
    EXPECT_EQ(gate.thread, std::this_thread::get_id());
    EXPECT_EQ(direct.thread, std::this_thread::get_id());
    // The gate is a local of this test, so the global must not outlive it.
    g_gate = nullptr;
}

TEST_F(SynServiceBaseTest, ACancelDuringParsingGivesNoCallback)
{
    server.on("GET", "/e", Reply::text(200, EntryXML, "application/atom+xml"));
    ParseGate gate;
    // Set before the gate is published and the fetch begins, so the parse cannot slip through
    // before the cancel.
    gate.holding = true;
    g_gate = &gate;
    Outcome outcome;
    auto ticket = service->fetchPublicEntryWithURL(urlOf("/e"), &TestServiceEntry::staticClass(), outcome.handler());
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(runLoopUntil([&] { return ticket->parseOperation() != nullptr; }));
    // A parse operation on the ticket may still be waiting its turn. Only once the gate is entered
    // does the cancel surely fall in the middle of a parse.
    ASSERT_TRUE(gate.waitUntilEntered());
    // Cancelling clears the ticket's own pointer, so a copy is kept to wait on.
    auto operation = ticket->parseOperation();
    ticket->cancelTicket();
    gate.release();
    // The parse must be past the gate before this function ends, because the gate lives on its
    // stack.
    operation->waitUntilFinished();
    // The condition is never true, so the loop turns for the full 0.2 seconds and gives an
    // unwanted delivery time to show up.
    os::RunLoop::current()->runUntilCondition([] { return false; }, 0.2);
    EXPECT_EQ(outcome.calls, 0);
    EXPECT_FALSE(ticket->service());
    g_gate = nullptr;
}

TEST_F(SynServiceBaseTest, EmptySuccessDeliversNoObjectAndBadBodiesFail)
{
    server.on("DELETE", "/e", Reply::text(200, ""));
    server.on("GET", "/text", Reply::text(200, "not xml at all"));
    server.on("GET", "/other", Reply::text(200, "<other/>", "application/xml"));

    Outcome deleted;
    service->fetchObjectWithURL({.url = urlOf("/e"), .httpMethod = "DELETE", .completionHandler = deleted.handler()});
    ASSERT_TRUE(runLoopUntil([&] { return deleted.calls > 0; }));
    EXPECT_FALSE(deleted.error);
    EXPECT_FALSE(deleted.object);

    Outcome text;
    service->fetchPublicFeedWithURL(urlOf("/text"), nullptr, text.handler());
    ASSERT_TRUE(runLoopUntil([&] { return text.calls > 0; }));
    ASSERT_TRUE(text.error);
    // Text that is not XML at all fails with an error from another domain; the service's own
    // parsing error is for well-formed XML it has no class for.
    EXPECT_NE(text.error->domain, kSynServiceErrorDomain);

    // XML that names no class of the feed protocol.
    Outcome other;
    service->fetchPublicFeedWithURL(urlOf("/other"), nullptr, other.handler());
    ASSERT_TRUE(runLoopUntil([&] { return other.calls > 0; }));
    ASSERT_TRUE(other.error);
    EXPECT_EQ(other.error->domain, kSynServiceErrorDomain);
    EXPECT_EQ(other.error->code, kSynServiceErrorParsingFailed);
}

TEST_F(SynServiceBaseTest, FailedAnswersKeepTheFetchersErrorAndTellTheReason)
{
    server.on("GET", "/missing", Reply::text(404, "no such feed"));
    server.on("GET", "/empty", Reply::text(500, ""));

    Outcome missing;
    auto ticket = service->fetchPublicFeedWithURL(urlOf("/missing"), nullptr, missing.handler());
    ASSERT_TRUE(runLoopUntil([&] { return missing.calls > 0; }));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->domain, kHtkHTTPFetcherStatusDomain);
    EXPECT_EQ(missing.error->code, 404);
    // The fetcher's "data" is there already, so the body's text is not added.
    const auto& info = missing.error->userInfo.asDictionary();
    EXPECT_TRUE(info.contains(kHtkHTTPFetcherStatusDataKey));
    EXPECT_FALSE(info.contains(kSynServiceErrorKey));
    EXPECT_EQ(ticket->fetchError()->code, 404);
    EXPECT_TRUE(ticket->hasCalledCallback());
    // The ticket still holds its fetcher after the failure; without one the status would read 0.
    EXPECT_EQ(ticket->statusCode(), 404);

    // Without previous information the body's text is the reason.
    const auto body = std::make_shared<const os::Bytes>(os::Bytes{'b', 'a', 'd'});
    // The reason is the same body text set in parentheses, and with no body the result is a null
    // value, not an empty dictionary.
    const auto plain = SynServiceBase::userInfoForErrorResponseData(body, "text/plain", os::Value());
    EXPECT_EQ(plain.asDictionary().get(kSynServiceErrorKey)->asString(), "bad");
    EXPECT_EQ(plain.asDictionary().get(kSynServiceFailureReasonKey)->asString(), "(bad)");
    EXPECT_TRUE(SynServiceBase::userInfoForErrorResponseData(nullptr, "text/plain", os::Value()).isNull());
}

TEST_F(SynServiceBaseTest, AWaitThatRunsOutIsError101)
{
    Reply stalled = Reply::text(200, EntryXML, "application/atom+xml");
    // The server holds back even the status line, so the wait of 0.05 seconds must run out first.
    stalled.stallBeforeHead = true;
    server.on("GET", "/slow", stalled);
    auto ticket = service->fetchPublicEntryWithURL(urlOf("/slow"), &TestServiceEntry::staticClass(), nullptr);
    ASSERT_TRUE(ticket);
    std::shared_ptr<const os::Error> error;
    std::shared_ptr<SynObject> object;
    EXPECT_FALSE(service->waitForTicket(*ticket, 0.05, &object, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, kSynServiceErrorDomain);
    EXPECT_EQ(error->code, kSynServiceErrorWaitTimedOut);
    EXPECT_FALSE(object);
    // Cancel before the release, so that the late answer finds a ticket that has already let go of
    // its fetcher.
    ticket->cancelTicket();
    server.releaseStalls();
}

TEST_F(SynServiceBaseTest, TicketsTakeTheServicesSettings)
{
    // The settings must be in place before makeTicket(), because a ticket copies them when it is
    // constructed.
    service->setIsServiceRetryEnabled(true);
    service->setServiceMaxRetryInterval(7);
    service->setServiceShouldFollowNextLinks(true);
    // Passed as std::string and not as a literal, since any_cast below throws unless the stored
    // type is exactly that.
    service->setServiceProperty("k", std::string("v"));
    auto ticket = service->makeTicket();
    EXPECT_TRUE(ticket->isRetryEnabled());
    EXPECT_EQ(ticket->maxRetryInterval(), 7);
    EXPECT_TRUE(ticket->shouldFollowNextLinks());
    EXPECT_EQ(std::any_cast<std::string>(ticket->propertyForKey("k")), "v");
    EXPECT_NE(ticket->description().find("SynServiceTicketBase"), std::string::npos);

    // Nothing to fetch: no ticket, no callback.
    Outcome none;
    EXPECT_FALSE(service->fetchObjectWithURL({.completionHandler = none.handler()}));
    EXPECT_EQ(none.calls, 0);
}

}
