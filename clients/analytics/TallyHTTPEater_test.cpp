/*
 * Exercises the HTTP sender, its URL builders and the saved form of its answers against a server
 * on the local machine. The request tests register replies by method and path, send through the
 * static methods, then compare both the returned response and the requests the server recorded.
 * Time comes from the fixture's clock, which a test moves by hand, so the time-out and the
 * one-file-per-second naming are checked without real waiting. The builder test needs neither the
 * fixture nor a server.
 */
#include "clients/analytics/TallyHTTPEater.h"

#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyUtil.h"
#include "clients/analytics/tally_test_fixture.h"
#include "os/data/sandbox.h"
#include "os/net/url_error.h"

#include <gtest/gtest.h>
#include <thread>

namespace tally_test {
namespace {

using test_support::LoopbackServer;
using test_support::Reply;
using TallyHTTP = TallyTest;

// A port nothing listens on.
int closedPort()
{
    // The server is destroyed on return, after its port number has been read, so the number
    // belongs to a port that has just been given up.
    LoopbackServer gone;
    return gone.port();
}

TEST_F(TallyHTTP, AnswersStatusBodyHeadersAndErrors)
{
    LoopbackServer server;
    server.on("GET", "/empty", Reply::text(204, "").header("X-Kept", "yes"));
    server.on("POST", "/fail", Reply::text(500, "broken"));

    TallyHTTPResponse empty = TallyHTTPEater::get(server.url("/empty"), os::Dictionary{{"X-Asked", "1"}});
    EXPECT_TRUE(empty.isSuccess());
    EXPECT_EQ(empty.statusCode(), 204);
    // A head arrived, so the body is present but empty. The unreachable case further down has no
    // head and therefore no body at all.
    EXPECT_EQ(empty.body(), os::Bytes());
    ASSERT_TRUE(empty.headers());
    EXPECT_EQ(empty.headers()->get("X-Kept")->asString(), "yes");
    EXPECT_FALSE(empty.error());

    TallyHTTPResponse failed = TallyHTTPEater::post(server.url("/fail"), bytesOf("report"));
    EXPECT_TRUE(failed.isError());
    EXPECT_EQ(failed.statusCode(), 500);
    EXPECT_EQ(failed.body(), bytesOf("broken"));
    // A 500 is still an answer from the server: it makes isError() true through the status alone,
    // while error() is kept for failures of the connection.
    EXPECT_FALSE(failed.error());
    EXPECT_EQ(failed.description(), "status:500 error:(null) body:broken");

    // Requests are recorded in order of arrival, so index 0 is the GET and index 1 the POST. The
    // closed port and the malformed URL come later and are not among them.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("X-Asked"), "1");
    EXPECT_EQ(requests[1].body, "report");
    EXPECT_FALSE(requests[1].header("Cookie"));

    TallyHTTPResponse unreachable = TallyHTTPEater::get("http://127.0.0.1:" + std::to_string(closedPort()) + "/");
    EXPECT_FALSE(unreachable.isSuccess());
    EXPECT_EQ(unreachable.statusCode(), 0);
    EXPECT_FALSE(unreachable.body());
    EXPECT_FALSE(unreachable.headers());
    ASSERT_TRUE(unreachable.error());
    EXPECT_TRUE(os::isUrlError(*unreachable.error(), os::UrlError::CannotConnectToHost));

    TallyHTTPResponse bad = TallyHTTPEater::get("not a url");
    EXPECT_TRUE(os::isUrlError(*bad.error(), os::UrlError::BadUrl));
}

TEST_F(TallyHTTP, RedirectsAreFollowedOnlyWhenTheyKeepTheMethod)
{
    LoopbackServer server;
    server.on("*", "/moved", Reply::redirect(302, "/here"));
    server.on("*", "/kept", Reply::redirect(307, "/here"));
    server.on("*", "/here", Reply::ok("arrived"));

    EXPECT_EQ(TallyHTTPEater::get(server.url("/moved")).body(), bytesOf("arrived"));
    // A report turned into a GET without its body would arrive nowhere.
    TallyHTTPResponse moved = TallyHTTPEater::post(server.url("/moved"), bytesOf("report"));
    // The POST gets the 302 itself back, unlike the GET above, which went on to "/here". A 307
    // obliges the client to repeat the same method and body, so that one is followed.
    EXPECT_EQ(moved.statusCode(), 302);
    TallyHTTPResponse kept = TallyHTTPEater::post(server.url("/kept"), bytesOf("report"));
    EXPECT_EQ(kept.statusCode(), 200);
    // The last recorded request is the one that reached "/here" after the 307, which shows that
    // body and method both survived the hop.
    EXPECT_EQ(server.requests().back().body, "report");
    EXPECT_EQ(server.requests().back().method, "POST");
}

TEST_F(TallyHTTP, SilentServerEndsTheWaitAtTheTimeOut)
{
    LoopbackServer server;
    server.on("POST", "/slow", Reply{.stallBeforeHead = true});
    // sendMethod blocks this thread, so another one has to move the clock. It waits until the
    // server has the request and then advances by 5, the same figure passed to sendMethod, so the
    // time runs out during the wait for the head.
    std::thread clockMover([&] {
        ASSERT_TRUE(server.waitForRequests(1));
        clock.advance(5);
    });
    auto response = TallyHTTPEater::sendMethod(
        "POST", *os::Url::parse(server.url("/slow")), bytesOf("report"), std::nullopt, 5, false);
    clockMover.join();
    // The stalled reply is let go only after sendMethod has returned, otherwise the server could
    // answer and the wait would not end by time-out.
    server.releaseStalls();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 0);
    EXPECT_TRUE(os::isUrlError(*response->error(), os::UrlError::TimedOut));
}

TEST(TallyHTTPBuilders, UrlsAndQueries)
{
    struct Case {
        std::optional<std::string_view> scheme;
        int32_t port;
        std::optional<std::string_view> path;
        std::variant<std::monostate, std::string, os::Dictionary> query;
        const char* url;
    };
    // Port 80 is left out when no scheme is given, 8080 is written, and 0 means no port. An
    // explicit scheme with 443 keeps its port in the text. A string query is appended as it
    // stands.
    const Case cases[] = {
        {std::nullopt, 80, "p", os::Dictionary{{"a", 1}}, "http://h/p?a=1"},
        {std::nullopt, 8080, "p", os::Dictionary{{"a", 1}}, "http://h:8080/p?a=1"},
        {std::nullopt, 0, std::nullopt, {}, "http://h"},
        {"https", 443, "x/y", std::string("k=v&w"), "https://h:443/x/y?k=v&w"},
    };
    for (const Case& c : cases) {
        auto url = TallyHTTPEater::urlWithProtocol(c.scheme, "h", c.port, c.path, c.query);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->string(), c.url);
    }
    EXPECT_FALSE(TallyHTTPEater::urlWithProtocol(std::nullopt, "bad host", 0, std::nullopt));
    EXPECT_EQ(TallyHTTPEater::queryDictionaryToString({}), "");
    // Keys and values are joined without escaping: the space and the "&" inside the first pair
    // come out unchanged.
    EXPECT_EQ(TallyHTTPEater::queryDictionaryToString(os::Dictionary{{"a b", "c&d"}, {"n", 2}}), "a b=c&d&n=2");
}

TEST_F(TallyHTTP, SavedAnswersReadBackAndOnlyTheNewestStay)
{
    TallyHTTPResponse answer(bytesOf("\x01\x02"), 201, os::Dictionary{{"Content-Type", "x/y"}}, std::nullopt);
    ASSERT_TRUE(answer.saveToDisk());
    auto path = TallyHTTPResponse::filePath(static_cast<int64_t>(T.unixTime()));
    EXPECT_EQ(path.parent_path(), os::libraryDirectory() / "TallyFiles");
    // Both spellings of the location must lead to the same file: the bare path and the file URL.
    for (const std::string& url : {path.string(), "file://" + path.string()}) {
        TallyHTTPResponse read = TallyHTTPResponse::readFromURL(url);
        EXPECT_EQ(read.statusCode(), 201);
        EXPECT_EQ(read.body(), answer.body());
        EXPECT_EQ(read.headers(), answer.headers());
    }
    TallyHTTPResponse missing = TallyHTTPResponse::readFromURL(path.string() + "-none");
    EXPECT_EQ(missing.statusCode(), 0);
    EXPECT_FALSE(missing.body());

    // Eight saves, each one second later, follow the first, so nine names are used in all. With
    // five kept, the files for seconds 4 to 8 after the first remain and the first is gone.
    for (int i = 0; i < 8; ++i) {
        clock.advance(1);
        answer.saveToDisk();
    }
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        kept += entry.path().filename().string().starts_with("tallyResponse");
    EXPECT_EQ(kept, TallyHTTPResponse::KeptAnswerFiles);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(TallyHTTPResponse::filePath(static_cast<int64_t>(T.unixTime()) + 8)));

    test_support::EnvironmentScope version("VESPERINE_SYSTEM_VERSION", "5.0");
    // The system version is cached, so it must be forgotten before the override can take effect,
    // and again at the end so that 5.0 does not linger for later tests.
    TallyUtil::resetSystemVersionCache();
    EXPECT_EQ(TallyHTTPResponse::filePath(1).parent_path(), os::cachesDirectory());
    TallyUtil::resetSystemVersionCache();
}

}
}
