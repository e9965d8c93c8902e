// The microblog post of a snapshot against a loopback provider that checks
// the OAuth signature from the raw request.

#include "share/microblog_upload.h"

#include "clients/social/microblog/VkMicroblogHTTPURLConnection.h"
#include "clients/social/microblog/base64_data.h"
#include "clients/social/microblog/microblog_test_token_server.h"

#include "os/data/Localization.h"
#include "os/graphics/BitmapContext.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

// Draws a small two-coloured picture in memory, so the test needs no image file.
std::shared_ptr<os::Image> snapshot()
{
    auto context = os::BitmapContext::create(40, 60, os::PixelFormat::RGBA);
    context->fillRect({0, 0, 40, 60}, os::Color{0.6, 0.1, 0.1, 1});
    context->fillRect({10, 10, 20, 30}, os::Color{0.9, 0.9, 0.8, 1});
    return context->makeImage();
}

// Spells the form out by hand, with the boundary as a literal, so that a change to the constant or
// the layout fails the test instead of being followed. The picture goes through the same JPEG and
// Base64 calls as the real form, which relies on one image encoding to the same bytes each time.
std::string expectedBody(const os::Image& image, const std::string& status)
{
    const std::string b = "----------------------------84735939adfad";
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"media_data[]\"; filename=\"tz.jpg\"\r\n" +
        "Content-Type: application/octet-stream\r\n\r\n" +
        microblog::base64EncodingWithLineLength(image.jpegData(1.0), 0) + "\r\n--" + b + "\r\n" +
        "Content-Disposition: form-data; name=\"status\"\r\n\r\n" + status + "\r\n--" + b + "--\r\n";
}

TEST(MicroblogUpload, StatusEndsEachPieceWithABlankAlsoWithoutCaption)
{
    // Built from the localised strings, so the test holds in whatever language they are looked up.
    const std::string tail = os::localizedString("app link") + " " + os::localizedString("hash tag") + " ";
    EXPECT_EQ(share::microblogStatusText("Boo!"), "Boo! " + tail);
    EXPECT_EQ(share::microblogStatusText(""), " " + tail);
}

TEST(MicroblogUpload, SignedPostWithThePictureAndStatusReachesTheServer)
{
    microblog_test::TokenServer provider;
    provider.serve("POST", "/1/statuses/update_with_media.json",
        [](const test_support::RecordedRequest&) { return test_support::Reply::text(200, "{}"); });
    auto image = snapshot();
    auto consumer = std::make_shared<OAConsumer>(microblog_test::ConsumerKey, microblog_test::ConsumerSecret);
    // The plus sign in the secret has to become %2B in the OAuth signing key, so a missed escape
    // would show as a bad signature.
    auto token = std::make_shared<OAToken>("at-1", "ats+1");

    // The first caption has blanks and an ampersand, which a multipart form carries unescaped; the
    // second is empty.
    for (const std::string caption : {"A face & more", ""}) {
        auto request = share::microblogUploadRequest(*image, caption, consumer, token);
        ASSERT_TRUE(request);
        auto connection = VkMicroblogHTTPURLConnection::create(*request, nullptr, 5, 1);
        ASSERT_TRUE(connection);
        // The connection must hand back the two numbers it was created with.
        EXPECT_EQ(connection->requestType(), 5);
        EXPECT_EQ(connection->responseType(), 1);
        // One more than the requests so far, so that the second round waits for its own post and
        // is not satisfied by the first.
        const size_t count = provider.server.requestCount() + 1;
        ASSERT_TRUE(test_support::runLoopUntil([&] { return provider.server.requestCount() == count; }, 10));
        const auto recorded = provider.server.requests().back();
        EXPECT_EQ(recorded.method, "POST");
        EXPECT_EQ(recorded.target, "/1/statuses/update_with_media.json");
        EXPECT_EQ(
            recorded.header("content-type"), "multipart/form-data; boundary=----------------------------84735939adfad");
        EXPECT_EQ(recorded.body, expectedBody(*image, share::microblogStatusText(caption)));
        // The recorded target is only a path, so the scheme that was signed, https, has to be
        // given to the check.
        auto check = test_support::checkOAuthSignature(
            recorded, "https", microblog_test::ConsumerSecret, microblog_test::TokenServer::secretOf);
        EXPECT_TRUE(check.valid) << check.reason;
        EXPECT_EQ(check.fields["oauth_token"], "at-1");
    }
    EXPECT_TRUE(provider.refusals.empty());
}

}
