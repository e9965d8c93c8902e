/*
 * Runs the engine against a small HTTP server on loopback and looks at it from two sides: the
 * requests as the server recorded them, and the delegate calls as the recorder noted them in short
 * strings. A test registers an answer, starts an operation, waits on the identifier it returned
 * and then reads the events and the request. The last test holds its answers back instead, so that
 * connections are still open when it closes them.
 */
#include "clients/social/microblog/JtRptgeckNfphcn.h"
#include "clients/social/microblog/microblog_test_delegate.h"

#include "os/graphics/BitmapContext.h"
#include "os/net/url_error.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace {

using microblog_test::EngineEvents;
using test_support::LoopbackServer;
using test_support::Reply;

// 63 bytes in all, of which the declaration takes 21 and the opening status tag 8; the tests of
// cut and oversized answers depend on these lengths.
constexpr const char* OneStatus = "<?xml version=\"1.0\"?><status><id>1</id><text>hi</text></status>";

// A plain HTTP microblog on loopback, configured the way the application
// finds it (the service settings), with a fresh home for every test.
struct MicroblogServer {
    // The order of the members matters: each is built after those it needs and destroyed before
    // them.
    os::TemporaryHome home;
    LoopbackServer server;
    // Needs the port of the running server, so it has to follow the server, and it is in place
    // before the engine is built.
    test_support::EnvironmentScope host{"VESPERINE_MICROBLOG_API_HOST", "127.0.0.1:" + std::to_string(server.port())};
    test_support::EnvironmentScope clientURL{"VESPERINE_MICROBLOG_CLIENT_URL", "http://client.example.test/"};
    EngineEvents events;
    // Holds a pointer to the recorder above it, which therefore outlives the engine.
    JtRptgeckNfphcn engine{&events};

    MicroblogServer() { engine.setUsesSecureConnection(false); }

    test_support::RecordedRequest onlyRequest()
    {
        // EXPECT_EQ notes a wrong count but lets the test go on, so the empty case returns a blank
        // request; front() on an empty vector would be undefined.
        auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? test_support::RecordedRequest{} : requests.front();
    }
};

TEST(JtRptgeckNfphcn, BasicUpdateRequest)
{
    MicroblogServer microblog;
    microblog.server.on("POST", "/statuses/update.xml", Reply::text(200, OneStatus, "application/xml"));
    microblog.engine.setUsername("a-rather-long-user-name-of-the-microblog", "and-its-password-1234");

    ASSERT_TRUE(microblog.events.waitFor(microblog.engine.sendUpdate("hi")));
    // The order is part of the check: the answer is accepted first, then its parsed records are
    // handed over, and the finish comes last.
    EXPECT_EQ(microblog.events.events, (std::vector<std::string>{"succeeded", "statuses 1", "finished"}));
    EXPECT_EQ(*microblog.events.records.at(0).get("text"), os::Value("hi"));
    EXPECT_EQ(microblog.engine.numberOfConnections(), 0u);

    auto request = microblog.onlyRequest();
    EXPECT_EQ(request.method, "POST");
    // The parameters of a POST travel twice, in the query and in the body, but "source" is added
    // to the body alone.
    EXPECT_EQ(request.target, "/statuses/update.xml?status=hi");
    EXPECT_EQ(request.body, "status=hi&source=jtrptgecknfphcn");
    EXPECT_EQ(request.header("X-Microblog-Client"), "JtRptgeckNfphcn");
    EXPECT_EQ(request.header("X-Microblog-Client-Version"), "1.0");
    EXPECT_EQ(request.header("X-Microblog-Client-URL"), "http://client.example.test/");
    // 84 characters of Base64: with lines of 80 a break would fall inside.
    EXPECT_EQ(request.header("Authorization"),
        "Basic YS1yYXRoZXItbG9uZy11c2VyLW5hbWUtb2YtdGhlLW1pY3JvYmxvZzphbmQtaXRzLXBhc3N3b3JkLTEyMzQ=");
    // Both searches must find the same position, which holds only if the value starts on the same
    // line as the header's name, one space after the colon.
    EXPECT_EQ(request.raw.find("Authorization: Basic YS1y"), request.raw.find("Authorization:"));
    EXPECT_FALSE(request.header("Content-Type"));
}

TEST(JtRptgeckNfphcn, LongTextsAreCutWithoutSplittingACharacter)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    struct Case {
        std::string text;
        std::string sent;
    };
    // The limit is 140 UTF-16 units, not bytes or characters. 139 letters and the emoji make 141,
    // and as half a pair can't be sent, the whole emoji goes and 139 letters remain. 138 letters
    // and the emoji make exactly 140, so the emoji stays and only the "b" is dropped.
    const Case cases[] = {
        {std::string(141, 'a'), std::string(140, 'a')},
        {std::string(140, 'a'), std::string(140, 'a')},
        {std::string(139, 'a') + emoji, std::string(139, 'a')},
        {std::string(138, 'a') + emoji + "b", std::string(138, 'a') + "%F0%9F%98%80"},
    };
    for (const Case& c : cases) {
        // A new server for each case, because onlyRequest() expects to find a single request.
        MicroblogServer microblog;
        microblog.server.on("POST", "/statuses/update.xml", Reply::text(200, OneStatus));
        ASSERT_TRUE(microblog.events.waitFor(microblog.engine.sendUpdate(c.text)));
        auto request = microblog.onlyRequest();
        EXPECT_EQ(request.query(), "status=" + c.sent) << c.text;
        EXPECT_EQ(request.body, "status=" + c.sent + "&source=jtrptgecknfphcn") << c.text;
    }

    MicroblogServer microblog;
    microblog.server.on("POST", "/account/update_location.xml", Reply::text(200, "<user/>"));
    // A location is cut at a lower limit by the same rule: 29 letters and the emoji make 31 units,
    // and the emoji is dropped whole.
    ASSERT_TRUE(microblog.events.waitFor(microblog.engine.setLocation(std::string(29, 'x') + emoji)));
    EXPECT_EQ(microblog.onlyRequest().query(), "location=" + std::string(29, 'x'));
}

TEST(JtRptgeckNfphcn, RequestsOfTheOperations)
{
    MicroblogServer microblog; // answers 404 to all: only the requests count here
    JtRptgeckNfphcn& engine = microblog.engine;
    engine.setClientName("Vesperine", std::nullopt, std::nullopt, std::nullopt);
    struct Case {
        std::function<JtRptgeckNfphcn::Identifier()> operation;
        // With an empty body the string still ends in the space that separates target and body.
        std::string request; // method, target and body
    };
    // Zero for an ID, page or count, like a missing user, leaves that parameter out. Reserved
    // characters in a name are escaped so that "a/b?c" stays one path segment, and a plus becomes
    // %2B. The ID in the favourites case is the largest 64-bit unsigned value and must come
    // through undamaged. In the image address the bare space is escaped while the existing %20 is
    // kept, not turned into %2520.
    const Case cases[] = {
        {[&] { return engine.getUserTimelineForSinceIDStartingAtPageCount(std::nullopt, 0, 0, 0); },
            "GET /statuses/user_timeline.xml "},
        {[&] { return engine.getUserTimelineForSinceIDWithMaximumIDStartingAtPageCount("ann", 5, 9, 2, 20); },
            "GET /statuses/user_timeline/ann.xml?since_id=5&max_id=9&page=2&count=20 "},
        {[&] { return engine.getUserInformationFor("a/b?c"); }, "GET /users/show/a%2Fb%3Fc.xml "},
        {[&] { return engine.getUserInformationForEmail("a+b@example.test"); },
            "GET /users/show.xml?email=a%2Bb%40example.test "},
        {[&] { return engine.getFollowersIncludingCurrentStatus(true); }, "GET /statuses/followers.xml "},
        {[&] { return engine.getFollowersIncludingCurrentStatus(false); }, "GET /statuses/followers.xml?lite=true "},
        {[&] { return engine.sendDirectMessage("x & y", "bob"); },
            "POST /direct_messages/new.xml?text=x%20%26%20y&user=bob text=x%20%26%20y&user=bob"},
        {[&] { return engine.markUpdate(18446744073709551615u, false); },
            "POST /favorites/destroy/18446744073709551615.xml "},
        {[&] { return engine.setNotificationsDeliveryMethod(""); },
            "POST /account/update_delivery_device.xml?device=none "},
        {[&] { return engine.isUser("ann", "bob"); }, "GET /friendships/exists.xml?user_a=ann&user_b=bob "},
        {[&] { return engine.getImageAtURL(microblog.server.url("/pics/a b%20c.png")); }, "GET /pics/a%20b%20c.png "},
    };
    for (const Case& c : cases) {
        // The server and the recorder are shared by all the cases, so the requests and the
        // finished flag of the case before are cleared first; otherwise onlyRequest() would count
        // two requests.
        microblog.server.clearRequests();
        microblog.events.finished = false;
        ASSERT_TRUE(microblog.events.waitFor(c.operation())) << c.request;
        auto request = microblog.onlyRequest();
        EXPECT_EQ(request.method + " " + request.target + " " + request.body, c.request);
    }
    // The client headers without a value are left out, and so is "source".
    EXPECT_EQ(microblog.onlyRequest().header("X-Microblog-Client"), std::nullopt); // the image request
    microblog.server.clearRequests();
    microblog.events.finished = false;
    ASSERT_TRUE(microblog.events.waitFor(engine.deleteUpdate(3)));
    auto request = microblog.onlyRequest();
    EXPECT_EQ(request.header("X-Microblog-Client"), "Vesperine");
    EXPECT_FALSE(request.header("X-Microblog-Client-Version"));
    EXPECT_EQ(request.body, "");

    // A missing required argument is refused at once: no identifier is returned and, as the last
    // check of this test shows, no connection is left behind.
    EXPECT_FALSE(engine.sendUpdate(std::nullopt));
    EXPECT_FALSE(engine.getUserInformationFor(std::nullopt));
    EXPECT_FALSE(engine.isUser("ann", std::nullopt));
    engine.setAPIDomain("bad host");
    EXPECT_FALSE(engine.getPublicTimeline());
    // An empty domain returns the engine to the host in the service settings, which the fixture
    // pointed at its own server.
    engine.setAPIDomain("");
    EXPECT_EQ(engine.APIDomain(), "127.0.0.1:" + std::to_string(microblog.server.port()));
    EXPECT_EQ(engine.numberOfConnections(), 0u);
}

TEST(JtRptgeckNfphcn, OutcomesOfAnswers)
{
    std::string half = std::string(OneStatus).substr(0, 30);
    struct Case {
        const char* path;
        Reply reply;
        std::function<JtRptgeckNfphcn::Identifier(JtRptgeckNfphcn&)> operation;
        std::vector<std::string> events;
    };
    // The head arrives but the body does not, so the session case below can only succeed if the
    // engine settles it from the head alone.
    Reply stalledBody = Reply::text(200, "never");
    stalledBody.stallAfterHead = true;
    const char* timeline = "/statuses/public_timeline.xml";
    const char* show = "/statuses/show/1.xml";
    // A 304 counts as success with no statuses, while a 401 fails with its HTTP code. Closing
    // after 30 of the 63 bytes cuts the answer just inside the first child tag and gives a network
    // error. The unclosed "<status>" arrives whole, so the transfer succeeds and the parser fails
    // afterwards. In the last case 2000 spaces and 63 bytes make 2063, over the limit of 1000 set
    // below. Failures, too, end in "finished".
    const Case cases[] = {
        {timeline, Reply::text(304, ""), [](auto& e) { return e.getPublicTimeline(); },
            {"succeeded", "statuses 0", "finished"}},
        {timeline, Reply::text(401, "no"), [](auto& e) { return e.getPublicTimeline(); },
            {"failed HTTP 401", "finished"}},
        {"/account/end_session", stalledBody, [](auto& e) { return e.endUserSession(); }, {"succeeded", "finished"}},
        {show, Reply::text(200, OneStatus).closingAfter(30), [](auto& e) { return e.getUpdate(1); },
            {"failed os.net -1005", "finished"}},
        {show, Reply::text(200, "<status>"), [](auto& e) { return e.getUpdate(1); },
            {"succeeded", "failed org.vesperine.xml 5", "finished"}},
        {"/account/rate_limit_status.xml", Reply::text(200, "<hash><remaining_hits>3</remaining_hits></hash>"),
            [](auto& e) { return e.getRateLimitStatus(); }, {"succeeded", "misc 1", "finished"}},
        {show, Reply::text(200, std::string(2000, ' ') + OneStatus), [](auto& e) { return e.getUpdate(1); },
            {"failed os.net -1103", "finished"}},
    };
    for (const Case& c : cases) {
        MicroblogServer microblog;
        microblog.server.on("*", c.path, c.reply);
        microblog.engine.setMaximumResponseLength(1000);
        ASSERT_TRUE(microblog.events.waitFor(c.operation(microblog.engine))) << c.path;
        EXPECT_EQ(microblog.events.events, c.events) << c.reply.status << " " << c.path;
        EXPECT_EQ(microblog.engine.numberOfConnections(), 0u);
        // Lets go of the answer held back in the session case before its server is destroyed.
        microblog.server.releaseStalls();
    }
}

TEST(JtRptgeckNfphcn, ImageAnswers)
{
    MicroblogServer microblog;
    // A real picture, encoded here, with unequal sides: the width of 3 checked below can't be
    // mistaken for the height.
    auto context = os::BitmapContext::create(3, 2, os::PixelFormat::RGBA);
    std::vector<uint8_t> png = context->makeImage()->pngData();
    microblog.server.on("GET", "/a.png", Reply::text(200, std::string(png.begin(), png.end()), "image/png"));
    // The content type promises a PNG but the bytes are none. The transfer itself succeeds, and
    // the delegate is then told there is no image.
    microblog.server.on("GET", "/b.png", Reply::text(200, "not a picture", "image/png"));

    ASSERT_TRUE(microblog.events.waitFor(microblog.engine.getImageAtURL(microblog.server.url("/a.png"))));
    EXPECT_EQ(microblog.events.events, (std::vector<std::string>{"succeeded", "image", "finished"}));
    EXPECT_EQ(microblog.events.image->pixelWidth(), 3);

    // Assigning a blank recorder clears the events but keeps the object where it is, so the
    // engine's pointer to it stays valid.
    microblog.events = {};
    ASSERT_TRUE(microblog.events.waitFor(microblog.engine.getImageAtURL(microblog.server.url("/b.png"))));
    EXPECT_EQ(microblog.events.events, (std::vector<std::string>{"succeeded", "no image", "finished"}));
}

TEST(JtRptgeckNfphcn, ClosingConnections)
{
    MicroblogServer microblog;
    Reply stalled = Reply::text(200, OneStatus);
    // Holding back even the head keeps both connections open until the test closes them.
    stalled.stallBeforeHead = true;
    microblog.server.on("GET", "/statuses/show/1.xml", stalled);
    microblog.server.on("GET", "/statuses/show/2.xml", stalled);
    JtRptgeckNfphcn& engine = microblog.engine;

    auto first = engine.getUpdate(1);
    auto second = engine.getUpdate(2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(engine.numberOfConnections(), 2u);
    auto identifiers = engine.connectionIdentifiers();
    // Both lists are sorted because the comparison is about which identifiers are open, not their
    // order.
    std::sort(identifiers.begin(), identifiers.end());
    auto expected = std::vector<std::string>{*first, *second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(identifiers, expected);
    EXPECT_EQ(first->size(), 36u);

    // An unknown identifier is ignored; the event list checked below has no entry for it.
    engine.closeConnection("unknown");
    // No waitFor() call is made here, so the recorder is given the identifier by hand. The finish
    // must be reported inside closeConnection(), as the events are read without running the loop.
    microblog.events.identifier = *first;
    engine.closeConnection(*first);
    EXPECT_EQ(microblog.events.events, (std::vector<std::string>{"finished"}));
    engine.closeAllConnections();
    EXPECT_EQ(engine.numberOfConnections(), 0u);
    microblog.server.releaseStalls();
    // The condition stays false, so the loop runs for the full 0.2 seconds. That gives the
    // released answers time to arrive, and none of them may add an event for a closed connection.
    test_support::runLoopUntil([] { return false; }, 0.2);
    EXPECT_EQ(microblog.events.events, (std::vector<std::string>{"finished"}));
}

}
