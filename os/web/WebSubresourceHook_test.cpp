/*
 * Loads real pages from a local test server and checks how requests for a claimed script name are
 * answered: by the application's handler, by the server, or not at all. Each test claims the name
 * before it loads its page, then compares what the page's scripts noted with the requests the
 * server received. Replies that are held back keep loads under way, so that requests and threads
 * can be counted meanwhile. Claims are made through static calls and outlive a test's locals, so
 * TearDown releases the name after each test.
 */
#include "os/web/WebSubresourceHook.h"

#include "os/web/subresource_claim_protocol.h"
#include "os/web/web_test_support.h"

#include <fstream>

namespace os::test {
namespace {

using test_support::Reply;

Bytes bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// The label "Threads:" is eight characters long, so substr(8) leaves the blank and the number, and
// stoi skips the blank. Answers 0 when no such line is found.
int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return 0;
}

// A reply the server holds back until released, so that every load of it
// stays under way meanwhile.
Reply heldReply(std::string body, std::string contentType)
{
    Reply reply = Reply::text(200, std::move(body), std::move(contentType));
    reply.holdBeforeHead = true;
    return reply;
}

class WebSubresourceHookTest : public WebViewTest {
protected:
    void TearDown() override
    {
        // The handler in the first test refers to locals of that test by reference, so it must not
        // stay registered once the test has returned.
        WebSubresourceHook::release("claimed.js");
        WebViewTest::TearDown();
    }
    // Serves a page that loads dir/claimed.js and notes in window.result
    // what ran: "server", "app" or "error".
    void servePage()
    {
        // The first script sets 'none' before the claimed one is asked for, which lets a test wait
        // until the script or its onerror has replaced it.
        server.on("GET", "/page",
            Reply::text(200,
                "<script>window.result='none'</script>"
                "<script src='dir/claimed.js' onerror=\"window.result='error'\"></script>",
                "text/html"));
        server.on("GET", "/dir/claimed.js", Reply::text(200, "window.result='server'", "application/javascript"));
    }
    bool serverWasAsked(const std::string& path)
    {
        // Compares the whole target, query included: "/dir/claimed.js?3" does not count as
        // "/dir/claimed.js".
        for (const auto& request : server.requests())
            if (request.target == path)
                return true;
        return false;
    }
};

TEST_F(WebSubresourceHookTest, ClaimedRequestsAreAnsweredByTheApplication)
{
    enum class Answer { Respond, Fail, LoadNormally, Released };
    struct Case {
        Answer answer;
        std::string result;
        bool serverAsked;
    };
    for (const Case& c : std::vector<Case>{{Answer::Respond, "app", false}, {Answer::Fail, "error", false},
             {Answer::LoadNormally, "server", true}, {Answer::Released, "server", true}}) {
        server.clearRequests();
        servePage();
        std::vector<ClaimedSubresource> claimed;
        WebSubresourceHook::claim("claimed.js", [&](const ClaimedSubresource& request, auto answer) {
            claimed.push_back(request);
            if (c.answer == Answer::Respond)
                answer->respond("application/javascript", bytes("window.result='app'"));
            else if (c.answer == Answer::Fail)
                answer->fail(Error("test", 1));
            else
                answer->loadNormally();
        });
        // Released after being claimed, so this case shows that the release undoes the claim; the
        // handler must then stay uncalled.
        if (c.answer == Answer::Released)
            WebSubresourceHook::release("claimed.js");
        ASSERT_TRUE(loadAndWait(server.url("/page")));
        ASSERT_TRUE(
            waitFor([&] { return webView->stringByEvaluatingJavaScriptFromString("window.result") != "none"; }));
        EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("window.result"), c.result);
        EXPECT_EQ(serverWasAsked("/dir/claimed.js"), c.serverAsked);
        if (c.answer == Answer::Released) {
            EXPECT_TRUE(claimed.empty());
            continue;
        }
        ASSERT_EQ(claimed.size(), 1u);
        EXPECT_EQ(claimed[0].view, webView.get());
        EXPECT_EQ(claimed[0].request.url().string(), server.url("/dir/claimed.js"));
        EXPECT_EQ(claimed[0].request.valueForHttpHeaderField("Referer"), server.url("/page"));
    }
}

TEST_F(WebSubresourceHookTest, ClaimUrlsAPageWritesItselfFetchNothing)
{
    WebSubresourceHook::claim("claimed.js", [](const ClaimedSubresource&, auto answer) { answer->loadNormally(); });
    server.on("GET", "/leak", heldReply("", "image/png"));
    server.on("GET", "/dir/claimed.js", heldReply("", "application/javascript"));
    // Untagged, wrongly tagged, and tagged for another URL than the one named.
    std::string page = "<script>window.failed = 0</script>";
    constexpr int Images = 100;
    for (int i = 0; i < Images; ++i) {
        // Three kinds take turns: i = 0 names the claimed script and carries no tag, i = 1 names
        // /leak?1 with 64 zeros as its tag, i = 2 names /leak?2 with a computed tag. Each must end
        // in onerror, so failed reaches 100.
        std::string target = server.url(i % 3 ? "/leak?" + std::to_string(i) : "/dir/claimed.js");
        std::string tag = i % 3 == 1 ? std::string(64, '0') : subresourceClaimTag("guessed", target, "");
        std::string claim = std::string(SubresourceClaimScheme) + "://" + SubresourceClaimHost + "/?url=" + target;
        if (i % 3)
            claim += "&tag=" + tag;
        page += "<img src='" + claim + "' onerror='window.failed++'>";
    }
    server.on("GET", "/page", Reply::text(200, page, "text/html"));
    int threadsBefore = threadCount();

    webView->loadRequest(UrlRequest(*Url::parse(server.url("/page"))));
    EXPECT_TRUE(waitFor(
        [&] { return webView->stringByEvaluatingJavaScriptFromString("window.failed") == std::to_string(Images); },
        20));
    EXPECT_FALSE(serverWasAsked("/dir/claimed.js"));
    // A held reply still counts as a request, as the next test relies on, so a single fetch of
    // /leak would make this 2.
    EXPECT_EQ(server.requestCount(), 1u) << "only the page itself";
    EXPECT_LT(threadCount() - threadsBefore, 8);
    server.releaseHeldReplies();
}

TEST_F(WebSubresourceHookTest, NormalLoadsShareAFewWorkerThreads)
{
    WebSubresourceHook::claim("claimed.js", [](const ClaimedSubresource&, auto answer) { answer->loadNormally(); });
    server.on("GET", "/dir/claimed.js", heldReply("window.loaded++", "application/javascript"));
    constexpr int Scripts = 24;
    std::string page = "<script>window.loaded = 0</script>";
    // The differing queries keep the 24 addresses apart, so the engine cannot serve several
    // scripts from one load; the claim covers them all the same.
    for (int i = 0; i < Scripts; ++i)
        page += "<script async src='dir/claimed.js?" + std::to_string(i) + "'></script>";
    server.on("GET", "/page", Reply::text(200, page, "text/html"));

    webView->loadRequest(UrlRequest(*Url::parse(server.url("/page"))));
    // One request is the page; the rest are scripts whose replies are held, each occupying a
    // worker.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() >= 1u + WebSubresourceHook::WorkerCount; }));
    // The engine asks for all of them at once; the others wait their turn.
    waitFor([] { return false; }, 1);
    EXPECT_EQ(server.requestCount(), 1u + WebSubresourceHook::WorkerCount);

    server.releaseHeldReplies();
    ASSERT_TRUE(waitFor(
        [&] { return webView->stringByEvaluatingJavaScriptFromString("window.loaded") == std::to_string(Scripts); }));
    // 1 + 24 = 25: after the release each script was fetched once, and none a second time.
    EXPECT_EQ(server.requestCount(), 1u + Scripts);
}

}
}
