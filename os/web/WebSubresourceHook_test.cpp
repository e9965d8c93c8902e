#include "os/web/WebSubresourceHook.h"

#include "os/web/web_test_support.h"

namespace os::test {
namespace {

using test_support::Reply;

Bytes bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

class WebSubresourceHookTest : public WebViewTest {
protected:
    void TearDown() override
    {
        WebSubresourceHook::release("claimed.js");
        WebViewTest::TearDown();
    }
    // Serves a page that loads dir/claimed.js and notes in window.result
    // what ran: "server", "app" or "error".
    void servePage()
    {
        server.on("GET", "/page",
            Reply::text(200,
                "<script>window.result='none'</script>"
                "<script src='dir/claimed.js' onerror=\"window.result='error'\"></script>",
                "text/html"));
        server.on("GET", "/dir/claimed.js", Reply::text(200, "window.result='server'", "application/javascript"));
    }
    bool serverWasAsked(const std::string& path)
    {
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

}
}
