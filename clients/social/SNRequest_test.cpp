/*
 * Checks the parts of a request that need no network: the query, the multipart body and the
 * reading of answers. No test calls connect(); answers go straight into handleResponseData(),
 * which reports to a recording delegate, or into parseJsonResponse(), whose result and error are
 * looked at directly. Bodies are read through the stream that a connection would send and compared
 * as whole strings, so a change of a single byte in the format fails a test.
 */
#include "clients/social/SNRequest.h"

#include "os/core/log.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/bytes_of.h"

#include <gtest/gtest.h>

namespace {

using test_support::bytesOf;
using test_support::textOf;

// Records what a request tells its delegate, one line per message.
struct RecordingDelegate : SNRequestDelegate {
    std::vector<std::string> events;
    os::Value loaded;
    os::Error error;

    void requestLoading(SNRequest&) override { events.push_back("loading"); }
    void requestDidReceiveResponse(SNRequest&, const os::HttpUrlResponse&) override { events.push_back("response"); }
    void requestDidLoadRawResponse(SNRequest&, const os::Bytes& body) override
    {
        events.push_back("raw " + textOf(body));
    }
    void requestDidLoad(SNRequest&, const os::Value& result) override
    {
        events.push_back("load");
        loaded = result;
    }
    void requestDidFailWithError(SNRequest&, const os::Error& failure) override
    {
        events.push_back("fail " + std::to_string(failure.code));
        error = failure;
    }
};

// The whole multipart body of a request, read as it would be sent.
std::string postBodyText(const SNRequest& request)
{
    // Each call builds a new stream from the current parameters, so a test can change them and ask
    // again on the same request.
    auto body = request.generatePostBody();
    if (!body)
        return "(no body)";
    body->open();
    std::string text;
    uint8_t buffer[4096];
    // Reads in pieces of up to 4096 bytes until a count of zero or less. Appending by range keeps
    // zero bytes, which a C string would end at.
    for (int64_t count; (count = body->read(buffer, sizeof buffer)) > 0;)
        text.append(buffer, buffer + count);
    return text;
}

// Nothing is drawn: the tests only need some image, and compare the body with what its own
// pngData() gives.
std::shared_ptr<const os::Image> smallImage()
{
    auto context = os::BitmapContext::create(2, 1, os::PixelFormat::RGBA);
    return context->makeImage();
}

TEST(SNRequest, SerializeURL)
{
    // Two strings and two uploads; the second key holds reserved characters to show that keys,
    // unlike values, are not escaped.
    SNParams params{{"caption", "a&b=c/d e"}, {"k&=/ y", "v"}, {"picture", smallImage()}, {"blob", os::Bytes{1}}};
    os::LogCapture log;
    EXPECT_EQ(SNRequest::serializeURL("https://graph.example/me/photos", params, "POST"),
        "https://graph.example/me/photos?caption=a%26b%3Dc%2Fd%20e&k&=/ y=v");
    // For a POST the uploads are skipped silently, since the multipart body carries them.
    EXPECT_TRUE(log.lines().empty());

    // The base URL has a query already, so "&" joins. The accented letter is two bytes in UTF-8
    // and gives two escapes, %C3%A9, and "!" becomes %21.
    EXPECT_EQ(SNRequest::serializeURL("https://api.example/method/x?a=1", SNParams{{"b", "caf\xc3\xa9!"}}),
        "https://api.example/method/x?a=1&b=caf%C3%A9%21");
    EXPECT_EQ(SNRequest::serializeURL("https://graph.example/me", SNParams{}), "https://graph.example/me?");

    EXPECT_EQ(SNRequest::serializeURL("https://graph.example/me", params, "GET"),
        "https://graph.example/me?caption=a%26b%3Dc%2Fd%20e&k&=/ y=v");
    // One line for each upload left out, "picture" and "blob"; the URL itself is the same as for
    // the POST.
    EXPECT_EQ(log.lines(),
        (std::vector<std::string>{"can not use GET to upload a file", "can not use GET to upload a file"}));
}

TEST(SNRequest, MultipartBodyIsByteExact)
{
    auto image = smallImage();
    // Uploads and strings alternate here, while the expected body has caption and format first,
    // then picture and video.mov. The blob holds a zero byte, 255 and a line break, which must
    // pass through unchanged.
    auto params = std::make_shared<SNParams>(SNParams{{"picture", image}, {"caption", "Hello \xe6\x97\xa5"},
        {"video.mov", os::Bytes{0, 255, 13, 10}}, {"format", "json"}});
    auto request = SNRequest::getRequestWithParams(params, "POST", nullptr, "https://graph.example/me/photos");
    const std::string b = "7y3jvBth6iWXoNubGnqkTnTvBzFTvsXCHswo6b1h";
    // The blob's text is built with an explicit length of 4, because its leading zero byte would
    // otherwise end the string at once.
    std::string expected = "--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"caption\"\r\n\r\nHello \xe6\x97\xa5\r\n--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"format\"\r\n\r\njson\r\n--" + b + "\r\n" +
        "Content-Disposition: form-data; filename=\"picture\"\r\nContent-Type: image/png\r\n\r\n" +
        textOf(image->pngData()) + "\r\n--" + b + "\r\n" +
        "Content-Disposition: form-data; filename=\"video.mov\"\r\nContent-Type: content/unknown\r\n\r\n" +
        std::string("\0\xff\r\n", 4) + "\r\n--" + b + "\r\n";
    EXPECT_EQ(postBodyText(*request), expected);

    // The blob from a file: the same bytes, read while the body is sent.
    const test_support::ScratchDirectory directory;
    // The request shares this object, so the change reaches it without setParams(). Replacing the
    // value also keeps the entry's place after the picture.
    params->set("video.mov", SNParams::File{directory.write("video.mov", {0, 255, 13, 10})});
    // With no in-memory form, connect() would hand this body to the connection as a stream.
    EXPECT_FALSE(request->generatePostBody()->bytesInMemory());
    EXPECT_EQ(postBodyText(*request), expected);

    // Only string parameters: the body ends after the last one's delimiter.
    request->setParams(std::make_shared<SNParams>(SNParams{{"a", "1"}}));
    EXPECT_EQ(postBodyText(*request),
        "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + b + "\r\n");
}

TEST(SNRequest, AnswerBodies)
{
    struct Case {
        std::string body;
        std::vector<std::string> events;
        os::Value loaded;
        // Zero marks a case that succeeds and skips the error checks below.
        int64_t code;
    };
    const os::Value graphError =
        os::Dictionary{{"error", os::Dictionary{{"type", "OAuthException"}, {"message", "Invalid token"}}}};
    // The last four bodies yield no JSON array or object and so load as their own bytes: a bare
    // number, HTML, a string with a byte that is not valid UTF-8, and nothing at all. The case
    // with both "id" and "error_reason" shows that a result is withheld when an error stands
    // beside it.
    const Case cases[] = {
        {"true", {"load"}, os::Dictionary{{"result", "true"}}, 0},
        {"false", {"fail 10000"}, {}, 10000},
        {"{\"error_code\":190,\"error_msg\":\"Invalid OAuth 2.0 Access Token\"}", {"fail 190"}, {}, 190},
        {"{\"error\":{\"type\":\"OAuthException\",\"message\":\"Invalid token\"}}", {"fail 10000"}, {}, 10000},
        {"{\"error_msg\":\"Denied\"}", {"fail 10000"}, {}, 10000},
        {"{\"id\":\"42\",\"error_reason\":\"user_denied\"}", {"fail 10000"}, {}, 10000},
        {"{\"id\":\"10150\"}", {"load"}, os::Dictionary{{"id", "10150"}}, 0},
        {"[1,\"x\"]", {"load"}, os::Array{1, "x"}, 0},
        {"42", {"load"}, bytesOf("42"), 0},
        {"<html><body>Moved</body></html>", {"load"}, bytesOf("<html><body>Moved</body></html>"), 0},
        {"\"caf\xe9\"", {"load"}, bytesOf("\"caf\xe9\""), 0},
        {"", {"load"}, os::Bytes{}, 0},
    };
    for (const Case& c : cases) {
        RecordingDelegate delegate;
        // Null parameters are allowed and become an empty set.
        auto request = SNRequest::getRequestWithParams(nullptr, "GET", &delegate, "https://graph.example/me");
        request->handleResponseData(bytesOf(c.body));
        // The raw body is reported before any parsing, so this event comes first even for an
        // answer that fails.
        std::vector<std::string> expected = {"raw " + c.body};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(delegate.events, expected) << c.body;
        // In a failing case both sides are the default value, which shows that no result was
        // delivered.
        EXPECT_EQ(delegate.loaded, c.loaded) << c.body;
        if (c.code) {
            EXPECT_EQ(delegate.error.domain, "socialNetErrDomain");
            EXPECT_EQ(delegate.error.code, c.code) << c.body;
        }
    }
}

TEST(SNRequest, ErrorCarriesTheAnswerAsUserInfo)
{
    auto request = SNRequest::getRequestWithParams(nullptr, "GET", nullptr, "https://graph.example/me");
    os::Error error;
    // The code comes as the string "17" and is converted to the number 17, while the user info
    // keeps the answer's string.
    EXPECT_FALSE(request->parseJsonResponse(bytesOf("{\"error_code\":\"17\",\"error_msg\":\"limit\"}"), &error));
    EXPECT_EQ(error.code, 17);
    EXPECT_EQ(error.userInfo, (os::Value(os::Dictionary{{"error_code", "17"}, {"error_msg", "limit"}})));

    // The same error object is used again, and the new failure replaces what the last one stored.
    EXPECT_FALSE(request->parseJsonResponse(bytesOf("false"), &error));
    EXPECT_EQ(error.userInfo, (os::Value(os::Dictionary{{"error_msg", "This operation can not be completed"}})));

    // A result with an error message comes back together with the error.
    error = {};
    // handleResponseData() would report only the error of such an answer; a direct caller gets
    // both.
    std::optional<os::Value> result = request->parseJsonResponse(bytesOf("{\"a\":1,\"error_msg\":\"m\"}"), &error);
    EXPECT_TRUE(result);
    EXPECT_EQ(error.code, 10000);
    // Without an error slot the answers that carry an error still give none.
    EXPECT_FALSE(request->parseJsonResponse(bytesOf("{\"error\":1}")));
}

}
