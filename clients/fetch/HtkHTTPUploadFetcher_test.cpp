#include "clients/fetch/HtkHTTPUploadFetcher.h"

#include "clients/fetch/HtkHTTPFetcherService.h"
#include "clients/fetch/fetch_test_support.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "os/net/url_error.h"
#include "tests/support/ResumableUploadServer.h"

#include <gtest/gtest.h>

using fetch_test::FetchOutcome;
using fetch_test::movieBytes;
using fetch_test::TestAuthorizer;
using test_support::Reply;
using test_support::ResumableUploadServer;
using test_support::runLoopUntil;

namespace {

// Copies by iterator range, so zero bytes inside the movie do not cut the text short when it is
// compared with the server's copy.
std::string textOf(const os::Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Builds the answer to a chunk of an upload that is not complete yet. The range names the last
// byte held, counted from 0, so `bytes=0-499999` means 500,000 bytes; without the header the
// server holds none.
Reply resumeIncomplete(std::optional<std::string> range = std::nullopt)
{
    Reply reply;
    reply.status = 308;
    reply.reason = "Resume Incomplete";
    if (range)
        reply.header("Range", *range);
    return reply;
}

// An upload of `length` bytes of movieBytes with the entry XML as the
// initial body, through a service whose authorizer signs the initial
// request.
struct Upload {
    // The blocks set here capture `this`, so an Upload has to stay at the address where it was
    // built and outlive the fetching that begin() starts.
    Upload(ResumableUploadServer& uploads, size_t length, uint64_t chunkSize)
        : data(movieBytes(length))
        , service(HtkHTTPFetcherService::create())
    {
        service->setAuthorizer(std::make_shared<TestAuthorizer>(std::vector<std::string>{"tok"}));
        os::UrlRequest request(*os::Url::parse(uploads.initialUrl()));
        request.setValue("rs_movie.mov", "Slug");
        fetcher = HtkHTTPUploadFetcher::uploadFetcherWithRequest(request, data, "video/mov", chunkSize, service);
        fetcher->setPostData(os::Bytes(entry.begin(), entry.end()));
        // Keeps the running total of each report, so that a test can check their order, but just
        // the latest expected total.
        fetcher->setSentDataBlock([this](int64_t, int64_t total, int64_t expected) {
            totals.push_back(total);
            expectedTotal = expected;
        });
        // A cleared location is recorded as "(none)", so that the clearing shows up as an entry of
        // its own.
        fetcher->setLocationChangeBlock([this](const std::optional<os::Url>& location) {
            locations.push_back(location ? location->string() : "(none)");
        });
    }

    // For tests that act while the upload is under way or move a virtual clock; run() also waits
    // for the end.
    std::shared_ptr<FetchOutcome> begin() { return fetch_test::beginRecording(*fetcher); }
    std::shared_ptr<FetchOutcome> run()
    {
        auto outcome = begin();
        // EXPECT and not ASSERT, which needs a function returning void. After a timeout the caller
        // still gets the outcome, though unfinished.
        EXPECT_TRUE(fetch_test::waitFor(*outcome));
        return outcome;
    }

    const std::string entry = "<entry xmlns='http://www.w3.org/2005/Atom'><title>rs_movie</title></entry>";
    std::shared_ptr<const os::Bytes> data;
    std::shared_ptr<HtkHTTPFetcherService> service;
    std::shared_ptr<HtkHTTPUploadFetcher> fetcher;
    std::vector<int64_t> totals;
    int64_t expectedTotal = 0;
    std::vector<std::string> locations;
};

// Runs the loop under a virtual clock, moving the clock on while nothing
// arrives (a chunk waiting to be retried), until `done()` holds.
bool driveUntil(os::VirtualClock& clock, const std::function<bool()>& done)
{
    // Each step gives the traffic 0.05 s to arrive before the clock moves by 0.5 s. 400 steps
    // cover at most 200 s of virtual waiting, so a stuck upload fails its test instead of hanging
    // it.
    for (int step = 0; step < 400 && !done(); ++step) {
        if (!runLoopUntil(done, 0.05))
            os::RunLoop::current()->advanceVirtualTime(clock, 0.5);
    }
    // Asked once more, because the last clock step may itself have finished the work.
    return done();
}

// Members are built in order and destroyed in reverse, so the trust scope is in place before the
// server is built and outlasts it.
class UploadTest : public ::testing::Test {
protected:
    test_support::TrustedAuthorityScope m_trust;
    ResumableUploadServer m_uploads;
};

}

// Chunks of 1,000,000 would leave 2,000 of the 10,002,000 bytes for an eleventh PUT; the tenth
// takes them along and carries 1,002,000. With the POST that makes 11 requests.
TEST_F(UploadTest, InitialRequestThenChunksWithTheLastRemainderAbsorbed)
{
    Upload upload(m_uploads, 10'002'000, 1'000'000);
    auto outcome = upload.run();

    auto requests = m_uploads.server().requests();
    ASSERT_EQ(requests.size(), 11u);
    const auto& initial = requests[0];
    EXPECT_EQ(initial.method, "POST");
    EXPECT_EQ(initial.header("X-Upload-Content-Length"), "10002000");
    EXPECT_EQ(initial.header("X-Upload-Content-Type"), "video/mov");
    EXPECT_EQ(initial.header("Authorization"), "Bearer tok");
    EXPECT_EQ(initial.body, upload.entry);
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, "PUT");
        EXPECT_FALSE(requests[i].header("Authorization"));
        EXPECT_EQ(requests[i].header("Content-Type"), "video/mov");
    }
    auto ranges = m_uploads.contentRanges();
    EXPECT_EQ(ranges.front(), "bytes 0-999999/10002000");
    EXPECT_EQ(ranges.back(), "bytes 9000000-10001999/10002000");
    EXPECT_EQ(requests.back().body.size(), 1'002'000u);

    // One call for the whole upload, not one for each chunk, and it brings the final answer's
    // status and body.
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->text(), "<entry/>");
    EXPECT_EQ(upload.fetcher->statusCode(), 201);
    EXPECT_EQ(m_uploads.sessionBytes(m_uploads.server().url(requests[1].target)), textOf(*upload.data));
    // Progress grows to the initial body and the movie; the location is
    // told when it comes and when it is cleared at the end.
    ASSERT_FALSE(upload.totals.empty());
    EXPECT_TRUE(std::is_sorted(upload.totals.begin(), upload.totals.end()));
    EXPECT_EQ(upload.totals.back(), int64_t(upload.entry.size() + 10'002'000));
    EXPECT_EQ(upload.expectedTotal, int64_t(upload.entry.size() + 10'002'000));
    EXPECT_EQ(upload.locations, (std::vector<std::string>{m_uploads.server().url(requests[1].target), "(none)"}));
}

// Each case answers the first PUT with a different 308 and looks at where the second one starts.
// With 500,000 bytes held it covers 500000-1499999, a full chunk from the new offset; with no
// Range header it starts again at 0.
TEST_F(UploadTest, ResumeIncompleteAnswersMoveTheNextChunk)
{
    // Created before the uploads, so this session gets number 1, the path that the check on
    // secondTarget looks for.
    std::string moved = m_uploads.createSession(3'000'000);
    struct Case {
        Reply first;
        std::string secondRange;
        bool toMovedLocation;
    };
    const Case cases[] = {
        {resumeIncomplete("bytes=0-499999"), "bytes 500000-1499999/3000000", false},
        {resumeIncomplete(), "bytes 0-999999/3000000", false},
        {resumeIncomplete().header("Location", moved), "bytes 0-999999/3000000", true},
    };
    // PUT numbers and content ranges run on through the cases, hence this offset. clearRequests()
    // empties just the request list, where the second PUT therefore stays at index 2, behind the
    // POST and the first PUT.
    int putsBefore = 0;
    for (const auto& c : cases) {
        m_uploads.failPut(putsBefore + 1, c.first);
        Upload upload(m_uploads, 3'000'000, 1'000'000);
        auto outcome = upload.run();
        // The message is evaluated only when the check fails, and then there is an error to
        // describe.
        EXPECT_FALSE(outcome->error) << c.secondRange << " " << outcome->error->description();
        auto ranges = m_uploads.contentRanges();
        // failPut counts from 1 and `ranges` from 0, so this index is the second PUT of the
        // current upload.
        EXPECT_EQ(ranges.at(putsBefore + 1), c.secondRange);
        std::string secondTarget = m_uploads.server().requests().at(2).target;
        EXPECT_EQ(secondTarget == "/resumable/session/1", c.toMovedLocation) << secondTarget;
        if (c.toMovedLocation) {
            // The location from the POST, the moved one, and the clearing at the end.
            ASSERT_EQ(upload.locations.size(), 3u);
            EXPECT_EQ(upload.locations[1], moved);
        }
        putsBefore = static_cast<int>(ranges.size());
        m_uploads.server().clearRequests();
    }
}

// Three chunks bring 3,000,000 bytes and the fourth fails. The fetcher then asks for the offset
// and goes on from the answer: at 3000000 where the server did not keep the chunk, at 4000000
// where it kept the bytes although its answer was cut off.
TEST_F(UploadTest, FailedChunksAskForTheOffsetAndGoOn)
{
    struct Case {
        const char* name;
        Reply fault;
        bool keepBytes;
        const char* continueFrom;
    };
    // An answer cut off mid-body (a close before any answer on a kept-alive
    // connection is retried by the transport itself).
    Reply closing = Reply::ok(std::string(100, 'x')).closingAfter(10);
    const Case cases[] = {
        {"503", Reply::text(503, "busy"), false, "bytes 3000000-3999999/6000000"},
        {"closed", closing, true, "bytes 4000000-4999999/6000000"},
    };
    int putsBefore = 0;
    for (const auto& c : cases) {
        // The retry delay passes by driveUntil moving this clock on, not by real waiting.
        os::VirtualClockScope clock;
        m_uploads.failPut(putsBefore + 4, c.fault, c.keepBytes);
        Upload upload(m_uploads, 6'000'000, 1'000'000);
        // Without retries a lost connection ends the upload, as
        // AnswersThatCannotBeFollowedEndTheUpload shows.
        upload.fetcher->setRetryEnabled(true);
        auto outcome = upload.begin();
        ASSERT_TRUE(driveUntil(clock.clock(), [&] { return outcome->finished(); })) << c.name;
        EXPECT_FALSE(outcome->error) << c.name;
        auto ranges = m_uploads.contentRanges();
        // Indexes count from 0, so + 4 is the fifth PUT, the offset query, and + 5 is the chunk
        // that follows it.
        EXPECT_EQ(ranges.at(putsBefore + 4), "bytes */6000000") << c.name;
        EXPECT_EQ(ranges.at(putsBefore + 5), c.continueFrom) << c.name;
        EXPECT_EQ(outcome->calls, 1);
        putsBefore = static_cast<int>(ranges.size());
    }
}

TEST_F(UploadTest, AfterADroppedConnectionTheServerIsAskedBeforeAnyChunkGoesAgain)
{
    // The server takes the second chunk and closes without an answer: the
    // chunk must not go again unasked (it may already be there).
    os::VirtualClockScope clock;
    Reply dropped;
    dropped.closeWithoutAnswer = true;
    // The last argument makes the server keep the bytes. It then holds 2,000,000, so the chunk
    // after the query starts at 2000000 and nothing is sent twice.
    m_uploads.failPut(2, dropped, true);
    Upload upload(m_uploads, 3'000'000, 1'000'000);
    upload.fetcher->setRetryEnabled(true);
    auto outcome = upload.begin();
    ASSERT_TRUE(driveUntil(clock.clock(), [&] { return outcome->finished(); }));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(m_uploads.contentRanges(),
        (std::vector<std::string>{"bytes 0-999999/3000000", "bytes 1000000-1999999/3000000", "bytes */3000000",
            "bytes 2000000-2999999/3000000"}));
}

// The second chunk reaches the server but its answer is held back, so the pause falls in the
// middle of a chunk. The fetcher cannot know that the bytes were kept, which is why resuming
// begins with an offset query and not with the same chunk.
TEST_F(UploadTest, PauseAbandonsTheChunkAndResumeAsksWhereTheServerStands)
{
    Reply stalled = resumeIncomplete("bytes=0-1999999");
    stalled.stallBeforeHead = true;
    m_uploads.failPut(2, stalled, true);
    Upload upload(m_uploads, 3'000'000, 1'000'000);
    auto outcome = upload.begin();
    // Waits for the second PUT to arrive; a pause before that could leave the server with
    // 1,000,000 bytes and change the ranges expected at the end.
    ASSERT_TRUE(runLoopUntil([&] { return m_uploads.putCount() == 2; }));
    upload.fetcher->pauseFetching();
    EXPECT_TRUE(upload.fetcher->isPaused());
    EXPECT_FALSE(upload.fetcher->chunkFetcher());
    // Let go only after the pause, when no chunk fetcher is left to take the answer as progress.
    m_uploads.server().releaseStalls();
    upload.fetcher->resumeFetching();
    ASSERT_TRUE(fetch_test::waitFor(*outcome));
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(m_uploads.contentRanges(),
        (std::vector<std::string>{"bytes 0-999999/3000000", "bytes 1000000-1999999/3000000", "bytes */3000000",
            "bytes 2000000-2999999/3000000"}));
}

// The saved location does not tell how much the server holds, so the upload opens with an offset
// query. The new session holds nothing and the chunks start at 0. The remainder of 500,000 bytes,
// half a chunk, goes in a PUT of its own, unlike the 2,000 bytes absorbed in the first test.
TEST_F(UploadTest, ARestartFromASavedLocationSendsNoInitialRequest)
{
    os::TemporaryHome home;
    auto path = os::temporaryDirectory() / "movie.mov";
    auto data = movieBytes(2'500'000);
    ASSERT_TRUE(os::writeFileAtomically(path, std::span<const uint8_t>(*data)));
    std::string location = m_uploads.createSession(data->size());
    auto fetcher = HtkHTTPUploadFetcher::uploadFetcherWithLocation(
        *os::Url::parse(location), os::FileHandle::forReadingAtPath(path), "video/mov", 1'000'000, nullptr);
    auto outcome = fetch_test::fetch(*fetcher);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(m_uploads.contentRanges(),
        (std::vector<std::string>{"bytes */2500000", "bytes 0-999999/2500000", "bytes 1000000-1999999/2500000",
            "bytes 2000000-2499999/2500000"}));
    EXPECT_EQ(m_uploads.sessionBytes(location), textOf(*data));
    for (const auto& request : m_uploads.server().requests())
        EXPECT_EQ(request.method, "PUT");
}

// Retries are left off, so a fault on the first PUT is final: no second PUT follows, the error is
// delivered once, and the location is kept, which a later restart would need.
TEST_F(UploadTest, AnswersThatCannotBeFollowedEndTheUpload)
{
    struct Case {
        const char* name;
        std::vector<Reply> puts;
        int64_t code;
        std::string domain;
        int putsSent;
        bool locationKept;
    };
    Reply closing = Reply::ok(std::string(100, 'x')).closingAfter(10);
    // The upload has 3,000,000 bytes, so 2999999 is the last index a range can name;
    // `bytes=0-3000000` claims one byte more than there is.
    const Case cases[] = {
        {"range past the end", {resumeIncomplete("bytes=0-3000000")}, kHtkHTTPFetcherErrorUploadProtocol,
            std::string(kHtkHTTPFetcherErrorDomain), 1, true},
        // 5,000 bytes more than the first chunk had.
        {"range past the bytes sent", {resumeIncomplete("bytes=0-1004999")}, kHtkHTTPFetcherErrorUploadProtocol,
            std::string(kHtkHTTPFetcherErrorDomain), 1, true},
        {"server error", {Reply::text(500, "broken")}, 500, std::string(kHtkHTTPFetcherStatusDomain), 1, true},
        {"connection lost", {closing}, static_cast<int64_t>(os::UrlError::NetworkConnectionLost),
            std::string(os::UrlErrorDomain), 1, true},
    };
    int putsBefore = 0;
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.puts.size(); ++i)
            m_uploads.failPut(putsBefore + static_cast<int>(i) + 1, c.puts[i]);
        Upload upload(m_uploads, 3'000'000, 1'000'000);
        auto outcome = upload.run();
        ASSERT_TRUE(outcome->error) << c.name;
        EXPECT_EQ(outcome->error->domain, c.domain) << c.name;
        EXPECT_EQ(outcome->error->code, c.code) << c.name;
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(m_uploads.putCount() - putsBefore, c.putsSent) << c.name;
        EXPECT_EQ(upload.fetcher->locationURL().has_value(), c.locationKept) << c.name;
        putsBefore = m_uploads.putCount();
    }
}

// Servers that answer every PUT with a 308 and never take the upload: the
// upload ends with a protocol error after a bounded number of requests,
// waiting longer and longer between them.
TEST_F(UploadTest, ServersThatNeverMoveOnEndTheUploadInBoundedRequests)
{
    struct Case {
        const char* name;
        std::function<Reply(int put)> answer;
        // The exact number of PUTs expected, chunks and offset queries together.
        int puts;
    };
    // The movie is a single chunk of 1,000 bytes, so `bytes=0-999` is all of it. The alternating
    // server reports 200 bytes on odd PUTs and 100 on even ones: an offset that changes with each
    // answer still does not keep the upload going.
    const Case cases[] = {
        // Holds every byte yet never answers the last chunk: offset queries
        // would follow each other for ever.
        {"holds all", [](int) { return resumeIncomplete("bytes=0-999"); }, 7},
        {"alternates", [](int put) { return resumeIncomplete(put % 2 ? "bytes=0-199" : "bytes=0-99"); }, 7},
        {"holds nothing", [](int) { return resumeIncomplete(); }, 6},
    };
    for (const auto& c : cases) {
        os::VirtualClockScope clock;
        test_support::LoopbackServer server(test_support::LoopbackServer::Transport::Https);
        server.on("POST", "/initial", Reply::ok().header("Location", server.url("/session")));
        int puts = 0;
        // Stores nothing; the answer depends only on the number of the PUT, counted from 1.
        server.on("PUT", "/session", [&](const test_support::RecordedRequest&) { return c.answer(++puts); });
        os::UrlRequest request(*os::Url::parse(server.url("/initial")));
        auto fetcher =
            HtkHTTPUploadFetcher::uploadFetcherWithRequest(request, movieBytes(1000), "video/mov", 1000, nullptr);
        fetcher->setPostData(os::Bytes{'<', 'e', '/', '>'});
        auto outcome = fetch_test::beginRecording(*fetcher);
        // Read under the virtual clock that driveUntil moves, so the check at the end of the loop
        // measures virtual seconds.
        os::Date start = os::Date::now();
        ASSERT_TRUE(driveUntil(clock.clock(), [&] { return outcome->finished(); })) << c.name;
        EXPECT_EQ(outcome->errorCode(), kHtkHTTPFetcherErrorUploadProtocol) << c.name;
        EXPECT_NE(outcome->error->localizedDescription().find("answers in a row"), std::string::npos) << c.name;
        EXPECT_EQ(outcome->calls, 1);
        // One request is the POST; the others are PUTs.
        EXPECT_EQ(server.requestCount() - 1, size_t(c.puts)) << c.name;
        // Waits of 0.5, 1, 2 and 4 s before the last four requests.
        EXPECT_GE(os::Date::now().timeIntervalSince(start), 7.5) << c.name;
    }
}

// An error status comes through as it is. A success without a Location header leaves nowhere to
// send the chunks and is reported as status 501. Neither leads to a PUT.
TEST_F(UploadTest, InitialRequestFailuresClearTheLocation)
{
    struct Case {
        Reply initial;
        int64_t code;
    };
    for (const auto& c : {Case{Reply::text(500, "no"), 500}, Case{Reply::ok("no location"), 501}}) {
        m_uploads.setInitialReply(c.initial);
        Upload upload(m_uploads, 100'000, 50'000);
        auto outcome = upload.run();
        EXPECT_EQ(outcome->errorCode(), c.code);
        EXPECT_EQ(outcome->error->domain, kHtkHTTPFetcherStatusDomain);
        EXPECT_FALSE(upload.fetcher->locationURL());
        EXPECT_EQ(m_uploads.putCount(), 0);
    }
}

// A sign-in that cannot be renewed ends the upload with the authorizer's
// error: nothing is sent and the caller is not left waiting.
TEST_F(UploadTest, AnAuthorizationThatFailsEndsTheUpload)
{
    Upload upload(m_uploads, 100'000, 50'000);
    auto authorizer = std::make_shared<TestAuthorizer>(std::vector<std::string>{"tok"});
    authorizer->refuseWith(os::urlError(os::UrlError::CannotConnectToHost));
    // The Upload constructor has already made the fetcher while the service had the first
    // authorizer, so the refusing one is set on both.
    upload.service->setAuthorizer(authorizer);
    upload.fetcher->setAuthorizer(authorizer);
    auto outcome = upload.run();
    ASSERT_TRUE(outcome->error);
    EXPECT_TRUE(os::isUrlError(*outcome->error, os::UrlError::CannotConnectToHost));
    EXPECT_EQ(m_uploads.server().requestCount(), 0u);
}

TEST_F(UploadTest, FilesThatCannotBeReadOrAreTooLargeEndTheUploadClearly)
{
    os::TemporaryHome home;
    auto path = os::temporaryDirectory() / "movie.mov";
    ASSERT_TRUE(os::writeFileAtomically(path, std::string_view("0123456789")));
    os::UrlRequest request(*os::Url::parse(m_uploads.initialUrl()));

    // A handle that cannot read: the chunk is never sent without its bytes.
    auto unreadable = HtkHTTPUploadFetcher::uploadFetcherWithRequest(
        request, os::FileHandle::forWritingAtPath(path), "video/mov", 50'000, nullptr);
    unreadable->setPostData(os::Bytes{'<', 'e', '/', '>'});
    auto outcome = fetch_test::fetch(*unreadable);
    EXPECT_EQ(outcome->error->domain, os::FileErrorDomain);
    EXPECT_EQ(outcome->error->code, EBADF);
    // The POST succeeded before the read failed, so there is a location although no PUT was sent.
    EXPECT_TRUE(unreadable->locationURL());
    EXPECT_EQ(m_uploads.putCount(), 0);

    // More than an upload may hold (a sparse file): refused before anything is sent.
    auto huge = os::FileHandle::createUnique(os::temporaryDirectory(), "huge");
    // Extends the file to 5,000,000,000 bytes without writing them; the limit is 4,294,967,295,
    // the largest 32-bit count.
    ASSERT_TRUE(huge->truncateFileAtOffset(5'000'000'000ull));
    // Drops the POST of the unreadable file, so that the count of 0 at the end speaks for the
    // large file alone.
    m_uploads.server().clearRequests();
    auto tooLarge = HtkHTTPUploadFetcher::uploadFetcherWithRequest(request, huge, "video/mov", 50'000, nullptr);
    tooLarge->setPostData(os::Bytes{'<', 'e', '/', '>'});
    // Starts as true, so that a false afterwards can only come from beginRecording.
    bool begun = true;
    auto refused = fetch_test::beginRecording(*tooLarge, &begun);
    EXPECT_FALSE(begun);
    EXPECT_EQ(refused->errorCode(), kHtkHTTPFetcherErrorUploadTooLarge);
    EXPECT_EQ(refused->error->localizedDescription(),
        "The upload of 5000000000 bytes is larger than the 4294967295 bytes an upload may have");
    EXPECT_EQ(m_uploads.server().requestCount(), 0u);
}

// Movie bytes, a file and a saved location are each tried. The result is null instead of a fetcher
// whose chunks would never move the offset.
TEST_F(UploadTest, AChunkSizeOfZeroIsRefused)
{
    os::TemporaryHome home;
    auto path = os::temporaryDirectory() / "movie.mov";
    ASSERT_TRUE(os::writeFileAtomically(path, std::string_view("0123456789")));
    os::UrlRequest request(*os::Url::parse(m_uploads.initialUrl()));
    auto file = os::FileHandle::forReadingAtPath(path);
    EXPECT_FALSE(HtkHTTPUploadFetcher::uploadFetcherWithRequest(request, movieBytes(10), "video/mov", 0, nullptr));
    EXPECT_FALSE(HtkHTTPUploadFetcher::uploadFetcherWithRequest(request, file, "video/mov", 0, nullptr));
    EXPECT_FALSE(HtkHTTPUploadFetcher::uploadFetcherWithLocation(request.url(), file, "video/mov", 0, nullptr));
}

TEST_F(UploadTest, WithoutSentDataReportsProgressComesAfterEachAnswer)
{
    // The switch is static and so shared by the tests of this process; it has to be set back once
    // the upload is over, or later tests would run without sent data reports too.
    HtkHTTPFetcher::setSupportsSentDataCallbackForTesting(false);
    Upload upload(m_uploads, 3'000'000, 1'000'000);
    auto outcome = upload.run();
    HtkHTTPFetcher::setSupportsSentDataCallbackForTesting(true);
    EXPECT_FALSE(outcome->error);
    int64_t entry = static_cast<int64_t>(upload.entry.size());
    // One total for each answer: the entry after the POST, then 1,000,000 more after each of the
    // three PUTs.
    EXPECT_EQ(upload.totals, (std::vector<int64_t>{entry, entry + 1'000'000, entry + 2'000'000, entry + 3'000'000}));
}
