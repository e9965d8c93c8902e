/*
 * Tests the cached file against a loopback server, with its copies in a temporary home directory.
 * Each test sets the server's replies, validates through the run loop and compares the outcomes
 * that the recorder gathered with the file on disk and the requests the server saw. A first test
 * checks the date text that the conditional requests are built from.
 */
#include "clients/ads/AdkCachedFile.h"
#include "clients/ads/AdkCachedFileDownload.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/http_date.h"

#include "os/data/TemporaryHome.h"
#include "os/graphics/surface.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using test_support::LoopbackServer;
using test_support::Reply;

// Keeps outcomes in order, so a test sees a missing or doubled report as well as a wrong one.
// `veto` is the answer to every redirect; while it is empty, redirects are followed.
class Recorder : public AdkCachedFileDelegate {
public:
    std::optional<os::Error> cachedFileShouldRedirectToURL(AdkCachedFile&, const os::Url& url) override
    {
        redirects.push_back(url.string());
        return veto;
    }
    void cachedFileDownloadDidEnd(AdkCachedFile&) override { outcomes.push_back("ended"); }
    void cachedFileDownloadDidFail(AdkCachedFile&, const std::optional<os::Error>& error) override
    {
        outcomes.push_back("failed");
        lastError = error;
    }

    std::optional<os::Error> veto;
    std::vector<std::string> redirects;
    std::vector<std::string> outcomes;
    std::optional<os::Error> lastError;
};

class AdkCachedFileTest : public ::testing::Test {
protected:
    // Validates and waits for the outcome.
    void validate(AdkCachedFile& file)
    {
        // Waits for one outcome more than before, since earlier ones stay in the list. A timeout
        // ends only this helper; the test goes on to its own checks.
        size_t before = recorder.outcomes.size();
        file.validate();
        ASSERT_TRUE(test_support::runLoopUntil([&] { return recorder.outcomes.size() > before; }));
    }
    std::shared_ptr<AdkCachedFile> make(std::string_view path)
    {
        return std::make_shared<AdkCachedFile>(&recorder, *os::Url::parse(server.url(path)));
    }

    // The files hold a bare pointer to the recorder. They are locals of the test body, so they are
    // gone before these members are destroyed.
    os::TemporaryHome home;
    LoopbackServer server;
    Recorder recorder;
};

TEST(HttpDateText, WritesEnglishNamesInUtc)
{
    // The fraction is dropped, not rounded: 784887151.9 still ends in second 31.
    EXPECT_EQ(httpDateText(os::Date::fromUnixTime(784887151.9)), "Tue, 15 Nov 1994 08:12:31");
    EXPECT_EQ(httpDateText(os::Date::fromUnixTime(0)), "Thu, 01 Jan 1970 00:00:00");
    EXPECT_EQ(httpDateText(os::Date::fromUnixTime(951782400)), "Tue, 29 Feb 2000 00:00:00");
    // About 31 million years ahead, this time has no HTTP date, and the result is empty.
    EXPECT_EQ(httpDateText(os::Date::fromUnixTime(1e15)), "");
}

TEST_F(AdkCachedFileTest, ServerDateBecomesTheNextConditionalRequest)
{
    server.on("GET", "/core.js",
        Reply::text(200, "var a = 1;", "text/javascript").header("Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"));
    auto file = make("/core.js");
    validate(*file);
    EXPECT_EQ(recorder.outcomes, std::vector<std::string>{"ended"});
    // Nothing is on disk yet, so the first request is unconditional.
    EXPECT_FALSE(server.requests().at(0).header("If-Modified-Since"));
    EXPECT_EQ(file->contentAsString(), "var a = 1;");
    // This is the server's date, which shows that the modification time was changed after the
    // write.
    EXPECT_EQ(file->fileModificationDate(), "Tue, 15 Nov 1994 08:12:31");
    EXPECT_EQ(file->filePath().parent_path().filename(), "127.0.0.1");

    // Unchanged: the copy stays. Gone: the failure keeps the copy too.
    server.on("GET", "/core.js", Reply::text(304, ""));
    validate(*file);
    // The header equals the first answer's "Last-Modified" again, with the zone put back.
    EXPECT_EQ(server.requests().at(1).header("If-Modified-Since"), "Tue, 15 Nov 1994 08:12:31 GMT");
    server.on("GET", "/core.js", Reply::text(404, "gone"));
    validate(*file);
    EXPECT_EQ(recorder.outcomes, (std::vector<std::string>{"ended", "ended", "failed"}));
    // An unwanted status reports a failure without an error, unlike a veto or a failed connection.
    EXPECT_FALSE(recorder.lastError);
    EXPECT_EQ(file->httpStatusCode(), 404);
    EXPECT_EQ(file->contentAsString(), "var a = 1;");
}

TEST_F(AdkCachedFileTest, TwoValidatesMakeOneRequest)
{
    server.on("GET", "/a", Reply::ok("a").inPieces(1, 0.05));
    auto file = make("/a");
    // The download counts as running as soon as this returns, so the call in the helper starts
    // nothing and only waits for the same outcome.
    file->validate();
    validate(*file);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(recorder.outcomes.size(), 1u);
}

TEST_F(AdkCachedFileTest, AVetoedRedirectReportsItsError)
{
    server.on("GET", "/track", Reply::redirect(302, server.url("/next")));
    server.on("GET", "/next", Reply::ok("next"));
    recorder.veto = os::Error::withMessage("Adk", 0, "no");
    auto file = make("/track");
    validate(*file);
    EXPECT_EQ(recorder.redirects, std::vector<std::string>{server.url("/next")});
    EXPECT_EQ(recorder.outcomes, std::vector<std::string>{"failed"});
    ASSERT_TRUE(recorder.lastError);
    EXPECT_EQ(recorder.lastError->domain, "Adk");
    // The destination is the refused target, although the single request shows that it was never
    // fetched.
    EXPECT_EQ(file->httpDestinationURL()->string(), server.url("/next"));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(file->fileExists());

    // Followed, the last request's URL is the destination.
    recorder.veto.reset();
    // The same object can be used again after a failure: the fetch starts over from "/track" and
    // this time follows the redirect.
    validate(*file);
    EXPECT_EQ(recorder.outcomes.back(), "ended");
    EXPECT_EQ(file->contentAsString(), "next");
}

TEST_F(AdkCachedFileTest, URLsNeverShareACopy)
{
    // Two URLs of one host: files of their own (a 32-bit hash could give one
    // name to both, and a tracker deleting its copy would take the other's).
    server.on("GET", "/one", Reply::ok("one"));
    server.on("GET", "/two", Reply::ok("two"));
    auto one = make("/one");
    auto two = make("/two");
    validate(*one);
    validate(*two);
    EXPECT_NE(one->filePath(), two->filePath());
    // Same URL, different prefix: the digest is equal, so the prefix alone separates the paths.
    // Nothing is fetched for this one.
    auto tracked = std::make_shared<AdkCachedFile>(&recorder, *one->sourceURL(), "track-");
    EXPECT_NE(tracked->filePath(), one->filePath());
    two->invalidate();
    EXPECT_EQ(one->contentAsString(), "one");
    EXPECT_FALSE(two->fileExists());
}

TEST_F(AdkCachedFileTest, RequestCarriesAgentCookiesAndCacheBuster)
{
    AdkNetworkUtilities::setUserAgentString("AdPage/1.0");
    server.on("GET", "/c", Reply::ok("c").setCookie("k=v"));
    auto file = make("/c");
    validate(*file);
    size_t before = recorder.outcomes.size();
    // The first answer set the cookie, so only this second request can carry it.
    file->validateWithCacheBuster();
    ASSERT_TRUE(test_support::runLoopUntil([&] { return recorder.outcomes.size() > before; }));
    std::vector<test_support::RecordedRequest> requests = server.requests();
    EXPECT_EQ(requests.at(0).header("User-Agent"), "AdPage/1.0");
    EXPECT_EQ(requests.at(1).header("Cookie"), "k=v");
    // rfind() from position 0 is a test for a prefix. "/c" has no query of its own, so the added
    // item comes first.
    EXPECT_EQ(requests.at(1).query().rfind("unique=", 0), 0u) << requests.at(1).query();
}

TEST_F(AdkCachedFileTest, BodyAboveTheLimitFailsAndWritesNothing)
{
    // One byte above the limit: 8388609 bytes.
    server.on("GET", "/big", Reply::generated(AdkCachedFileDownload::MaximumBodyLength + 1));
    auto file = make("/big");
    validate(*file);
    EXPECT_EQ(recorder.outcomes, std::vector<std::string>{"failed"});
    // The connection itself fails here, so there is an error, unlike after a 404. The body is
    // written only once complete, so no part of it reaches the disk.
    EXPECT_TRUE(recorder.lastError);
    EXPECT_FALSE(file->fileExists());
}

TEST_F(AdkCachedFileTest, ImagesOfDoubleResolution)
{
    std::vector<uint8_t> png = os::Image::fromSurface(os::makeSurface(2, 2))->pngData();
    std::string body(png.begin(), png.end());
    // Both URLs serve the same bytes, so the difference in scale can only come from the name.
    server.on("GET", "/b@2x.png", Reply::text(200, body, "image/png"));
    server.on("GET", "/b.png", Reply::text(200, body, "image/png"));
    auto sharp = make("/b@2x.png");
    auto plain = make("/b.png");
    validate(*sharp);
    validate(*plain);
    ASSERT_TRUE(sharp->contentAsImage());
    ASSERT_TRUE(plain->contentAsImage());
    EXPECT_EQ(sharp->contentAsImage()->scale(), 2.0);
    EXPECT_EQ(plain->contentAsImage()->scale(), 1.0);
}

}
