// The service with the entry and feed classes: posted entries with media
// (the upload fetcher or one multipart request), feed pages followed by
// their "next" links, and the service's error documents.

#include "clients/fetch/service/SynServiceBase.h"

#include "clients/feed/SynClassRegistry.h"
#include "clients/feed/SynEntryBase.h"
#include "clients/feed/SynFeedBase.h"
#include "clients/fetch/HtkHTTPUploadFetcher.h"
#include "clients/fetch/fetch_test_support.h"
#include "clients/fetch/service/service_test_support.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/ResumableUploadServer.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

using service_test::Outcome;
using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;
using test_support::ResumableUploadServer;
using test_support::runLoopUntil;

namespace {

// An entry with media in memory and no upload location, so that the chunk size of the service
// alone decides between the upload fetcher and a multipart request. The length sets the byte
// ranges the tests expect.
std::shared_ptr<SynEntryBase> movieEntry(size_t length)
{
    auto entry = SynEntryBase::entry();
    entry->setTitleWithString("rs_movie");
    entry->setUploadData(fetch_test::movieBytes(length));
    entry->setUploadMIMEType("video/mov");
    entry->setUploadSlug("rs_movie.mov");
    return entry;
}

// Registers the feed classes for each test, since some fetches name no object class and leave the
// choice to the root element of the answer. Members are destroyed in reverse order, so the service
// goes before the trust scope and the temporary directory.
class SynServicePostingTest : public testing::Test {
protected:
    SynServicePostingTest() { registerFeedClasses(); }

    os::TemporaryHome home;
    test_support::TrustedAuthorityScope trust;
    std::shared_ptr<SynServiceBase> service = SynServiceBase::create();
};

TEST_F(SynServicePostingTest, MediaGoThroughTheUploadFetcherInChunksOfAtLeast50000)
{
    ResumableUploadServer uploads;
    // Not 0, so the upload fetcher is chosen, and below the minimum, so the chunks become 50000
    // bytes.
    service->setServiceUploadChunkSize(1);
    std::vector<uint64_t> totals;
    // The handler receives running totals, not the size of each step, so the last entry is the
    // complete amount.
    service->setServiceUploadProgressHandler(
        [&](SynServiceTicketBase&, uint64_t delivered, uint64_t) { totals.push_back(delivered); });
    auto entry = movieEntry(120'000);
    Outcome outcome;
    auto ticket = service->fetchObjectWithURL({.url = *os::Url::parse(uploads.initialUrl()),
        .objectClass = &SynEntryBase::staticClass(),
        .objectToPost = entry,
        .httpMethod = "POST",
        .completionHandler = outcome.handler()});
    ASSERT_TRUE(ticket);
    // Checked while the ticket is fresh: the type of the fetcher shows which way
    // attachPostedObject took.
    EXPECT_TRUE(std::dynamic_pointer_cast<HtkHTTPUploadFetcher>(ticket->objectFetcher()));
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error) << outcome.error->description();

    const auto requests = uploads.server().requests();
    ASSERT_GE(requests.size(), 1u);
    const auto& initial = requests[0];
    // The first request carries the entry's XML alone and announces the media by length; the media
    // bytes follow in the chunks.
    const std::string xml = entry->XMLDocument()->XMLData();
    EXPECT_EQ(initial.body, xml);
    EXPECT_EQ(initial.header("Slug"), "rs_movie.mov");
    EXPECT_EQ(initial.header("Content-Length"), std::to_string(xml.size()));
    EXPECT_EQ(initial.header("X-Upload-Content-Length"), "120000");
    // 120000 bytes in chunks of 50000 make two full chunks and a rest of 20000. Both ends of a
    // range are inclusive, hence 0-49999.
    EXPECT_EQ(uploads.contentRanges(),
        (std::vector<std::string>{"bytes 0-49999/120000", "bytes 50000-99999/120000", "bytes 100000-119999/120000"}));
    ASSERT_FALSE(totals.empty());
    // Progress counts the XML of the first request together with the media, so the final total is
    // larger than 120000.
    EXPECT_EQ(totals.back(), xml.size() + 120'000);
}

// The chunk size is left as the service was created with it. The expectations hold only if
// attachPostedObject then takes the plain fetcher and puts XML and media into a single body.
TEST_F(SynServicePostingTest, WithoutChunksMediaGoInOneMultipartRequest)
{
    LoopbackServer server;
    server.on(
        "POST", "/feed", Reply::text(201, "<entry xmlns='http://www.w3.org/2005/Atom'/>", "application/atom+xml"));
    auto entry = movieEntry(3000);
    Outcome outcome;
    service->fetchObjectWithURL({.url = *os::Url::parse(server.url("/feed")),
        .objectToPost = entry,
        .httpMethod = "POST",
        .completionHandler = outcome.handler()});
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto request = server.requests()[0];
    EXPECT_NE(request.header("Content-Type").value_or("").find("multipart/related"), std::string::npos);
    // The announced length has to cover the whole multipart body, XML, media and boundaries
    // together.
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
    // This is the entry's title, so finding it shows that the XML part is in the body beside the
    // media.
    EXPECT_NE(request.body.find("rs_movie"), std::string::npos);
}

// Without a URL there is no request, and makeUploadFetcher can only take the branch with location
// and file handle. The marker is used as the chunk size because it is not 0 and so selects the
// upload fetcher.
TEST_F(SynServicePostingTest, AnUploadLocationNeedsNoURL)
{
    ResumableUploadServer uploads;
    service->setServiceUploadChunkSize(SynServiceBase::StandardUploadChunkSizeMarker);
    // The session is opened for exactly the 5000 bytes that are written to the file below.
    const auto location = uploads.createSession(5000);
    auto entry = SynEntryBase::entry();
    auto file = os::FileHandle::createUnique(home.path(), "movie");
    ASSERT_TRUE(file);
    const auto bytes = fetch_test::movieBytes(5000);
    ASSERT_TRUE(file->writeData(*bytes));
    // The handle is not moved back after the write, yet the session is expected to receive the
    // file from its first byte.
    entry->setUploadFileHandle(file);
    entry->setUploadMIMEType("video/mov");
    entry->setUploadLocationURL(os::Url::parse(location));
    Outcome outcome;
    ASSERT_TRUE(service->fetchObjectWithURL({.objectToPost = entry, .completionHandler = outcome.handler()}));
    ASSERT_TRUE(outcome.wait());
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(uploads.sessionBytes(location), std::string(bytes->begin(), bytes->end()));

    // Neither a URL nor a location: fetchObjectWithURL returns null at its first check, before a
    // ticket exists, and the handler must not be called.
    Outcome nothing;
    EXPECT_FALSE(
        service->fetchObjectWithURL({.objectToPost = SynEntryBase::entry(), .completionHandler = nothing.handler()}));
    EXPECT_EQ(nothing.calls, 0);
}

// The first page plus 26 followed links make 27 pages, and two entries on each make 54.
TEST_F(SynServicePostingTest, NextLinksGatherTwentySevenPagesIntoOneFeed)
{
    LoopbackServer server(LoopbackServer::Transport::Http);
    // Thirty pages are on offer and only the last lacks a link, so the gathering stops at the
    // limit and not because the links run out.
    for (int page = 1; page <= 30; ++page) {
        std::string xml = "<feed xmlns='http://www.w3.org/2005/Atom'>";
        if (page < 30)
            xml += "<link rel='next' href='" + server.url("/p" + std::to_string(page + 1)) + "'/>";
        xml += "<entry><id>p" + std::to_string(page) + "a</id></entry><entry><id>p" + std::to_string(page) +
            "b</id></entry></feed>";
        server.on("GET", "/p" + std::to_string(page), Reply::text(200, xml, "application/atom+xml"));
    }
    service->setServiceShouldFollowNextLinks(true);
    Outcome outcome;
    auto ticket = service->fetchPublicFeedWithURL(
        *os::Url::parse(server.url("/p1")), &SynFeedBase::staticClass(), outcome.handler());
    ASSERT_TRUE(ticket);
    // Up to 60 seconds, since 27 requests run one after the other.
    ASSERT_TRUE(runLoopUntil([&] { return outcome.calls > 0; }, 60));
    // The callbacks move from page to page and run once, with the accumulated feed.
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(server.requestCount(), 27u);
    auto feed = std::dynamic_pointer_cast<SynFeedBase>(outcome.object);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->entries().size(), 54u);
    // Page 27 still linked to page 28. That link is removed before delivery, so the caller is not
    // offered more pages.
    EXPECT_FALSE(feed->nextLink());

    // Written out once the pages and the ticket are gone.
    ticket.reset();
    outcome.object.reset();
    // With the ticket gone, the feed has to hold on to whatever its entries need to be written.
    // p27b is the last entry within the limit and p28a the first beyond it.
    const std::string written = feed->XMLDocument()->XMLData();
    EXPECT_NE(written.find("p27b"), std::string::npos);
    EXPECT_EQ(written.find("p28a"), std::string::npos);
    EXPECT_EQ(written.find("next"), std::string::npos);
}

TEST_F(SynServicePostingTest, ErrorDocumentsFillTheUserInformation)
{
    LoopbackServer server(LoopbackServer::Transport::Http);
    const std::string document = "<errors xmlns='http://schemas.vesperine.org/feed/2012'><error><domain>feed</domain>"
                                 "<code>InvalidEntry</code><internalReason>Bad title</internalReason></error></errors>";
    // Mixed case and a charset parameter check that the content type is compared in lower case and
    // by its beginning only. The stub answers POST although the call below names no method.
    server.on("POST", "/feed", Reply::text(400, document, "Application/Vnd.Provider.Syn.Error+XML; charset=UTF-8"));
    Outcome outcome;
    service->fetchObjectWithURL({.url = *os::Url::parse(server.url("/feed")),
        .objectToPost = SynEntryBase::entry(),
        .completionHandler = outcome.handler()});
    ASSERT_TRUE(outcome.wait());
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 400);
    const auto& info = outcome.error->userInfo.asDictionary();
    ASSERT_TRUE(info.contains(kSynServiceServerErrorsKey));
    const auto& errors = info.get(kSynServiceServerErrorsKey)->asArray();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].asDictionary().get("code")->asString(), "InvalidEntry");
    // The readable reason is made from domain, code and internal reason of the main error. The
    // failure reason is the same text in parentheses.
    EXPECT_EQ(info.get(kSynServiceErrorKey)->asString(), "feed error InvalidEntry: \"Bad title\"");
    EXPECT_EQ(info.get(kSynServiceFailureReasonKey)->asString(), "(feed error InvalidEntry: \"Bad title\")");
    // This entry comes from the fetcher's own error, and shows that earlier user information is
    // extended and not replaced.
    EXPECT_TRUE(info.contains(kHtkHTTPFetcherStatusDataKey));
}

}
