// The share screens' social-network posts against a loopback Graph and REST
// server: the parts byte for byte, and which answers count as uploaded.

#include "share/ShareSocialUpload.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

using test_support::LoopbackServer;
using test_support::Reply;

// The bodies are compared byte for byte, so this must equal the boundary the client writes.
const std::string Boundary = "7y3jvBth6iWXoNubGnqkTnTvBzFTvsXCHswo6b1h";

// Each part ends with the boundary that opens the next one, so parts can simply be joined after
// one leading boundary.
std::string textPart(const std::string& name, const std::string& value)
{
    return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" + Boundary + "\r\n";
}

class ShareSocialUploadTest : public ::testing::Test {
protected:
    ShareSocialUploadTest()
    {
        // A token and an expiry date far ahead give the session a login without any sign-in
        // dialog.
        session.setAccessToken("tok");
        session.setExpirationDate(os::Date::distantFuture());
    }

    // Runs the upload to its end; nullopt when it never finished.
    std::optional<bool> run(const std::function<std::unique_ptr<ShareSocialUpload>(ShareSocialUpload::Finished)>& start)
    {
        std::optional<bool> result;
        // The callback writes to a local by reference. The upload is declared after that local and
        // so is destroyed before it.
        auto upload = start([&](share::ShareOutcome outcome) { result = outcome.went(); });
        if (!upload)
            return std::nullopt;
        // Returns at the answer or when the wait gives up; in the second case the result is still
        // empty, which equals neither true nor false in the tests.
        test_support::runLoopUntil([&] { return result.has_value(); });
        return result;
    }

    // The member order matters: the server must exist before its URLs go into the environment, and
    // both variables are set before the session is built. Destruction runs the other way round.
    os::TemporaryHome home;
    LoopbackServer server;
    test_support::EnvironmentScope graph{"VESPERINE_SOCIAL_GRAPH_URL", server.url("/")};
    test_support::EnvironmentScope rest{"VESPERINE_SOCIAL_REST_URL", server.url("/method/")};
    SocialNet session{"418302957716024", nullptr};
};

TEST_F(ShareSocialUploadTest, MoviePostsItsBytesTitleAndCaption)
{
    server.on("POST", "/me/videos", Reply::text(200, "{\"id\":\"7\"}", "text/javascript"));
    os::Bytes movie(5000);
    // The product is cut to a byte, so index 9 gives 279 - 256 = 23. As 31 is odd, 5000 bytes run
    // through all 256 values, including zeros and line ends that a text-based body would spoil.
    for (size_t i = 0; i < movie.size(); ++i)
        movie[i] = static_cast<uint8_t>(i * 31);
    ASSERT_TRUE(os::writeFileAtomically(home.path() / "rs_movie.mov", movie));

    auto uploaded = run([&](ShareSocialUpload::Finished finished) {
        return ShareSocialUpload::uploadMovie(
            session, (home.path() / "rs_movie.mov").string(), "Look & fear", std::move(finished));
    });
    EXPECT_EQ(uploaded, true);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto recorded = server.requests()[0];
    // The text parts come first, with the session's own format, sdk and token fields after the
    // caption. The file comes last, although the upload lists it first.
    std::string expected = "--" + Boundary + "\r\n" + textPart("title", "Vesperine") +
        textPart("description", "Look & fear") + textPart("format", "json") + textPart("sdk", "ios") +
        textPart("sdk_version", "2") + textPart("access_token", "tok") +
        "Content-Disposition: form-data; filename=\"video.mov\"\r\nContent-Type: content/unknown\r\n\r\n" +
        std::string(movie.begin(), movie.end()) + "\r\n--" + Boundary + "\r\n";
    EXPECT_EQ(recorded.body, expected);

    // A file that does not exist must give a null upload, so the empty callback is never needed.
    EXPECT_FALSE(ShareSocialUpload::uploadMovie(session, (home.path() / "gone.mov").string(), "", {}));
}

TEST_F(ShareSocialUploadTest, SnapshotPostsAPngPicture)
{
    server.on("POST", "/method/photos.upload", Reply::text(200, "{\"pid\":\"9\"}", "text/javascript"));
    std::shared_ptr<const os::Image> image = os::BitmapContext::create(4, 6, os::PixelFormat::RGBA)->makeImage();
    auto uploaded = run([&](ShareSocialUpload::Finished finished) {
        return ShareSocialUpload::uploadSnapshot(session, image, "", std::move(finished));
    });
    EXPECT_EQ(uploaded, true);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto recorded = server.requests()[0];
    // Encoded a second time for the comparison, which relies on the same image giving the same PNG
    // bytes.
    auto png = image->pngData();
    EXPECT_NE(
        recorded.body.find("Content-Disposition: form-data; filename=\"picture\"\r\nContent-Type: image/png\r\n\r\n" +
            std::string(png.begin(), png.end()) + "\r\n"),
        std::string::npos);
    // An empty caption is still sent as a part of its own.
    EXPECT_NE(recorded.body.find(textPart("caption", "")), std::string::npos);
}

// Only a 2xx answer with a body counts: an HTML error page reaches the
// request as raw data, which must not read as uploaded.
TEST_F(ShareSocialUploadTest, OnlyA2xxAnswerCountsAsUploaded)
{
    struct Case {
        Reply reply;
        bool uploaded;
    };
    // The last two rows answer with status 200 and still must not count: one body is an error
    // object, the other a bare false.
    const Case cases[] = {
        {Reply::text(200, "{\"id\":\"7\"}", "text/javascript"), true},
        {Reply::text(500, "<html><body>Internal error</body></html>", "text/html"), false},
        {Reply::text(200, "{\"error\":{\"message\":\"Bad\"}}", "text/javascript"), false},
        {Reply::text(200, "false"), false},
    };
    std::shared_ptr<const os::Image> image = os::BitmapContext::create(2, 2, os::PixelFormat::RGBA)->makeImage();
    for (const Case& c : cases) {
        // The same path is registered again for each row, so each upload meets its own reply.
        server.on("POST", "/method/photos.upload", c.reply);
        auto uploaded = run([&](ShareSocialUpload::Finished finished) {
            return ShareSocialUpload::uploadSnapshot(session, image, "x", std::move(finished));
        });
        EXPECT_EQ(uploaded, c.uploaded) << c.reply.body;
    }
}

TEST_F(ShareSocialUploadTest, AnAnswerAfterTheScreenWentReachesNothing)
{
    Reply slow = Reply::text(200, "{}");
    // The delay leaves time to destroy the upload between the request's arrival and its answer.
    slow.delayBeforeHead = 0.2;
    server.on("POST", "/method/photos.upload", slow);
    std::shared_ptr<const os::Image> image = os::BitmapContext::create(2, 2, os::PixelFormat::RGBA)->makeImage();
    bool called = false;
    {
        auto upload =
            ShareSocialUpload::uploadSnapshot(session, image, "x", [&](share::ShareOutcome) { called = true; });
        // Waits until the server has the request; otherwise the upload could go before anything
        // was sent, and the test would prove nothing.
        ASSERT_TRUE(test_support::runLoopUntil([&] { return server.requestCount() == 1; }));
    }
    // The condition is never true, so the loop runs for the full 0.5 seconds, well past the 0.2
    // second delay.
    test_support::runLoopUntil([] { return false; }, 0.5);
    EXPECT_FALSE(called);
}

}
