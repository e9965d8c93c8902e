/*
 * Runs whole requests against a local HTTP server and checks both ends: what the server recorded
 * and what the delegate heard, in order. runRequest() starts a request and turns the run loop
 * until one of the two final delegate calls sets the done flag; the test then compares the events,
 * the result and the error that the delegate kept. The tests cover a picture upload, several kinds
 * of answer, a connection that cannot be made, and a file body.
 */
#include "clients/social/SNRequest.h"

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "os/net/HttpUrlResponse.h"
#include "os/net/url_error.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/bytes_of.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

using test_support::LoopbackServer;
using test_support::Reply;
using test_support::textOf;

// Keeps the calls as plain strings, such as "loading", "response 200", "raw true", "load", so a
// test can compare their whole order at once. Only the two final calls set done, which ends the
// wait in runRequest(). One object serves one request, since nothing resets it.
struct ServedRequestDelegate : SNRequestDelegate {
    std::vector<std::string> events;
    os::Value loaded;
    std::optional<os::Error> error;
    // Takes the value of loading() inside requestDidLoad; it stays false when the request fails.
    bool loadingDuringReport = false;
    bool done = false;

    void requestLoading(SNRequest&) override { events.push_back("loading"); }
    void requestDidReceiveResponse(SNRequest&, const os::HttpUrlResponse& response) override
    {
        events.push_back("response " + std::to_string(response.statusCode()));
    }
    void requestDidLoadRawResponse(SNRequest&, const os::Bytes& body) override
    {
        events.push_back("raw " + textOf(body));
    }
    void requestDidLoad(SNRequest& request, const os::Value& result) override
    {
        events.push_back("load");
        loaded = result;
        loadingDuringReport = request.loading();
        done = true;
    }
    void requestDidFailWithError(SNRequest&, const os::Error& failure) override
    {
        events.push_back("fail " + std::to_string(failure.code));
        error = failure;
        done = true;
    }
};

// Starts a request nobody else holds (as the session does when it drops its
// last one) and waits for its report.
void runRequest(ServedRequestDelegate& delegate, std::shared_ptr<SNParams> params, std::string method, std::string url)
{
    // The returned pointer is a temporary that dies with this statement, so from then on the
    // request lives through its connection. It holds the delegate as a raw pointer, which
    // therefore has to outlive the run.
    SNRequest::getRequestWithParams(std::move(params), std::move(method), &delegate, std::move(url))->connect();
    ASSERT_TRUE(test_support::runLoopUntil([&] { return delegate.done; }));
}

TEST(SNRequestLoopback, PostsCaptionAndPicture)
{
    LoopbackServer server;
    // The answer is JSON under another content type: parsing goes by the body's text and does not
    // look at this header.
    server.on("POST", "/me/photos", Reply::text(200, "{\"id\":\"1015\"}", "text/javascript"));
    auto image = os::BitmapContext::create(3, 2, os::PixelFormat::RGBA)->makeImage();
    // The picture stands second among strings, and the values hold characters that need escaping,
    // so both the reordering and the escaping show in the checks below.
    auto params = std::make_shared<SNParams>(SNParams{{"caption", "Me & my face / 2"}, {"picture", image},
        {"format", "json"}, {"sdk", "ios"}, {"sdk_version", "2"}, {"access_token", "AAA|b=c"}});
    ServedRequestDelegate delegate;
    runRequest(delegate, params, "POST", server.url("/me/photos"));

    EXPECT_EQ(delegate.events, (std::vector<std::string>{"loading", "response 200", "raw {\"id\":\"1015\"}", "load"}));
    EXPECT_EQ(delegate.loaded, (os::Value(os::Dictionary{{"id", "1015"}})));
    // The connection is dropped only after the report, so the delegate still sees the request as
    // loading.
    EXPECT_TRUE(delegate.loadingDuringReport);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& recorded = requests[0];
    // The picture is absent and the strings keep their order. In the values a space becomes %20,
    // "&" %26, "/" %2F, "|" %7C and "=" %3D.
    EXPECT_EQ(recorded.query(),
        "caption=Me%20%26%20my%20face%20%2F%202&format=json&sdk=ios&sdk_version=2&access_token=AAA%7Cb%3Dc");
    EXPECT_EQ(recorded.header("User-Agent"), "SocialNetConnect");
    EXPECT_EQ(
        recorded.header("Content-Type"), "multipart/form-data; boundary=7y3jvBth6iWXoNubGnqkTnTvBzFTvsXCHswo6b1h");
    // The delimiter after each part; the very first boundary line has no line break before it.
    const std::string b = "\r\n--7y3jvBth6iWXoNubGnqkTnTvBzFTvsXCHswo6b1h\r\n";
    std::string expected = "--7y3jvBth6iWXoNubGnqkTnTvBzFTvsXCHswo6b1h\r\n";
    // The body carries the values unescaped, so the caption stays "Me & my face / 2" here while
    // the query has it in percent escapes.
    for (const char* name : {"caption", "format", "sdk", "sdk_version", "access_token"})
        expected += std::string("Content-Disposition: form-data; name=\"") + name + "\"\r\n\r\n" +
            std::get<std::string>(*params->get(name)) + b;
    // The upload comes last, and its key is sent as the file name, not as a field name.
    expected += "Content-Disposition: form-data; filename=\"picture\"\r\nContent-Type: image/png\r\n\r\n" +
        textOf(image->pngData()) + b;
    EXPECT_EQ(recorded.body, expected);
}

TEST(SNRequestLoopback, AnswersAndFailures)
{
    LoopbackServer server;
    server.on("GET", "/true", Reply::text(200, "true"));
    server.on("GET", "/method/photos.upload", Reply::text(200, "{\"error_code\":190,\"error_msg\":\"Expired\"}"));
    // The status does not decide the outcome: this 400 fails because of its "error" key, while the
    // 502 below, which is no JSON, loads as raw bytes.
    server.on("GET", "/graph", Reply::text(400, "{\"error\":{\"type\":\"OAuthException\",\"message\":\"Bad\"}}"));
    server.on("GET", "/html", Reply::text(502, "<html>Bad gateway</html>", "text/html"));

    struct Case {
        std::string path;
        std::vector<std::string> events;
        // Left at its default in the failing cases, where requestDidLoad never runs.
        os::Value loaded;
    };
    const Case cases[] = {
        {"/true", {"response 200", "raw true", "load"}, os::Dictionary{{"result", "true"}}},
        {"/method/photos.upload", {"response 200", "raw {\"error_code\":190,\"error_msg\":\"Expired\"}", "fail 190"},
            {}},
        {"/graph", {"response 400", "raw {\"error\":{\"type\":\"OAuthException\",\"message\":\"Bad\"}}", "fail 10000"},
            {}},
        {"/html", {"response 502", "raw <html>Bad gateway</html>", "load"},
            os::Bytes{'<', 'h', 't', 'm', 'l', '>', 'B', 'a', 'd', ' ', 'g', 'a', 't', 'e', 'w', 'a', 'y', '<', '/',
                'h', 't', 'm', 'l', '>'}},
    };
    for (const Case& c : cases) {
        ServedRequestDelegate delegate;
        runRequest(delegate, std::make_shared<SNParams>(), "GET", server.url(c.path));
        // Each case starts with this event, so the table lists only what follows it.
        std::vector<std::string> expected = {"loading"};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(delegate.events, expected) << c.path;
        EXPECT_EQ(delegate.loaded, c.loaded) << c.path;
        // Runs for the failing cases alone. The user info is the parsed answer, hence a
        // dictionary.
        if (delegate.error) {
            EXPECT_EQ(delegate.error->domain, "socialNetErrDomain");
            EXPECT_TRUE(delegate.error->userInfo.isDictionary());
        }
    }
}

TEST(SNRequestLoopback, ConnectionFailureReportsOnlyTheError)
{
    int port;
    {
        // The server is gone at the end of this block. Its port number remains, with no server of
        // this test behind it.
        LoopbackServer closed;
        port = closed.port();
    }
    ServedRequestDelegate delegate;
    runRequest(delegate, std::make_shared<SNParams>(), "GET", "http://127.0.0.1:" + std::to_string(port) + "/me");
    // One "loading" and one failure: neither a response nor a raw body is reported. The kind of
    // failure is checked through the error below, not through the event's text.
    ASSERT_EQ(delegate.events.size(), 2u);
    EXPECT_EQ(delegate.events[0], "loading");
    ASSERT_TRUE(delegate.error);
    EXPECT_TRUE(os::isUrlError(*delegate.error, os::UrlError::CannotConnectToHost)) << delegate.error->description();
}

TEST(SNRequestLoopback, AMovieFileGoesWithItsLengthAndOneThatIsGoneFailsTheRequest)
{
    LoopbackServer server;
    server.on("POST", "/me/videos", Reply::text(200, "{\"id\":\"7\"}", "text/javascript"));
    const test_support::ScratchDirectory directory;
    std::vector<uint8_t> movie(3'000'000);
    // The pattern i * 31 alone repeats every 256 bytes. Adding i >> 9 shifts it by one for each
    // 512-byte block (byte 0 is 0, byte 512 is 1), so a swapped or repeated block shows up.
    for (size_t i = 0; i < movie.size(); ++i)
        movie[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    // The file is set before the title but is expected after it, as uploads follow the strings.
    auto params = std::make_shared<SNParams>(
        SNParams{{"video.mov", SNParams::File{directory.write("video.mov", movie)}}, {"title", "Vesperine"}});
    ServedRequestDelegate delegate;
    runRequest(delegate, params, "POST", server.url("/me/videos"));
    EXPECT_EQ(delegate.events.back(), "load");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string b = "\r\n--7y3jvBth6iWXoNubGnqkTnTvBzFTvsXCHswo6b1h\r\n";
    const std::string expected = "--7y3jvBth6iWXoNubGnqkTnTvBzFTvsXCHswo6b1h\r\n"
                                 "Content-Disposition: form-data; name=\"title\"\r\n\r\nVesperine" +
        b + "Content-Disposition: form-data; filename=\"video.mov\"\r\nContent-Type: content/unknown\r\n\r\n" +
        textOf(movie) + b;
    // The whole length, file included, is announced in the header although the file is read only
    // while sending.
    EXPECT_EQ(requests[0].header("Content-Length"), std::to_string(expected.size()));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary data.
    EXPECT_TRUE(requests[0].body == expected);

    ServedRequestDelegate gone;
    // Replaces the file of the existing entry with a path where nothing was written.
    // generatePostBody() then returns null, and connect() reports the error without making a
    // connection.
    params->set("video.mov", SNParams::File{directory / "gone.mov"});
    runRequest(gone, params, "POST", server.url("/me/videos"));
    // The code is the system's own error number, passed through and not wrapped in the social
    // network's error domain.
    EXPECT_EQ(gone.events, (std::vector<std::string>{"loading", "fail " + std::to_string(ENOENT)}));
    ASSERT_TRUE(gone.error);
    EXPECT_NE(gone.error->localizedDescription().find("gone.mov"), std::string::npos);
    // Still only the first run's request: the failed one never reached the server.
    EXPECT_EQ(server.requests().size(), 1u);
}

}
