/*
 * Checks the password sign-in request in two ways: by reading the fetcher's body, URL and
 * credential without starting it, and by sending it to a loopback server. The second test needs
 * the run loop to turn until the completion handler has set its flag.
 */
#include "clients/fetch/service/SynAuthenticationFetcher.h"

#include "os/data/TemporaryHome.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

using test_support::LoopbackServer;
using test_support::Reply;
using test_support::runLoopUntil;

namespace {

// Gives an empty string when the fetcher has no body.
std::string bodyOf(const HtkHTTPFetcher& fetcher)
{
    const auto& data = fetcher.postData();
    return data ? std::string(data->begin(), data->end()) : std::string();
}

TEST(SynAuthenticationFetcher, BodiesEscapeEveryValueButTheExtraKeys)
{
    // The empty domain and account type select the defaults. In the password, '&' becomes %26, '='
    // becomes %3D and the space %20, so it cannot break the form into extra fields.
    auto fetcher = SynAuthenticationFetcher::authTokenFetcherWithUsername("ann@example.com", "p&ss=w rd", "videosite",
        "My App-1.0", "", "", {{"logintoken", "t/1"}, {"logincaptcha", "a b"}}, {});
    ASSERT_TRUE(fetcher);
    EXPECT_EQ(bodyOf(*fetcher),
        "Email=ann%40example.com&Passwd=p%26ss%3Dw%20rd&source=My%20App-1.0&service=videosite"
        "&accountType=HOSTED_OR_PROVIDER&logintoken=t%2F1&logincaptcha=a%20b");
    EXPECT_EQ(fetcher->mutableRequest()->url().string(), "https://accounts.vesperine.org/accounts/ClientLogin");
    EXPECT_TRUE(fetcher->isRetryEnabled());
    ASSERT_TRUE(fetcher->credential());
    EXPECT_EQ(fetcher->credential()->user, "ann@example.com");

    // The colon decides the scheme: "localhost:8080" gets http, while a bare "localhost" gets
    // https like any other host.
    struct Case {
        const char* domain;
        const char* url;
    } cases[] = {
        {"localhost:8080", "http://localhost:8080/accounts/ClientLogin"},
        {"localhost", "https://localhost/accounts/ClientLogin"},
        {"login.example", "https://login.example/accounts/ClientLogin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SynAuthenticationFetcher::signInURLString(c.domain), c.url);

    // An empty name or password gives a null fetcher.
    EXPECT_FALSE(SynAuthenticationFetcher::authTokenFetcherWithUsername("", "pw", "s", "a", "", "", {}, {}));
    EXPECT_FALSE(SynAuthenticationFetcher::authTokenFetcherWithUsername("ann", "", "s", "a", "", "", {}, {}));
}

TEST(SynAuthenticationFetcher, PostsTheFormToALoopbackSignInHost)
{
    os::TemporaryHome home;
    LoopbackServer server;
    server.on("POST", "/accounts/ClientLogin", Reply::text(200, "SID=x\nAuth=T\n"));
    // The port is chosen at run time, and the "localhost:" prefix makes the request plain http,
    // which this server speaks.
    auto fetcher = SynAuthenticationFetcher::authTokenFetcherWithUsername("ann", "pw", "videosite", "app",
        "localhost:" + std::to_string(server.port()), "HOSTED", {},
        {{"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_TRUE(fetcher);
    std::string answer;
    bool done = false;
    fetcher->beginFetchWithCompletionHandler([&](const HtkHTTPFetcher::Data& data, const os::Error* error) {
        EXPECT_FALSE(error);
        answer = data ? std::string(data->begin(), data->end()) : "";
        done = true;
    });
    // The handler writes to locals of this test, so they are read only after it has run.
    ASSERT_TRUE(runLoopUntil([&] { return done; }));
    EXPECT_EQ(answer, "SID=x\nAuth=T\n");
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, "Email=ann&Passwd=pw&source=app&service=videosite&accountType=HOSTED");
}

}
