/*
 * Runs the sender against a loopback server and checks what becomes of the saved list, the current
 * session and the ad parsers. The fixture starts each test with one saved record, marked by an
 * event "earlier", and a second session that is current. Faulty answers, time-outs and overlapping
 * sends are then played through the server's replies, with Gate holding an answer back while the
 * test acts. Tests that start a detached send wait for it before they look at the results.
 */
#include "clients/analytics/TallyReportSender.h"

#include "clients/analytics/TallyHTTPEater.h"
#include "clients/analytics/TallyReportEncoder.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/tally_test_fixture.h"
#include "os/data/atomic_file.h"
#include "os/data/keyed_archive.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace tally_test {
namespace {

using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;

// Holds the service's answers until the test lets them go.
class Gate {
public:
    // The reply is copied into the handler, but the gate is held by pointer, so the gate must live
    // as long as requests can arrive. Once opened it stays open, and later requests are answered
    // at once.
    LoopbackServer::Handler handler(Reply reply)
    {
        return [this, reply](const RecordedRequest&) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_open; });
            return reply;
        };
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Opens the gate when a failed ASSERT leaves the test early, so that no server thread is left
    // waiting on it.
    ~Gate() { open(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class TallySending : public TallyServerTest {
protected:
    TallySending()
    {
        // The current session has no events, so the event name "earlier" tells the two records
        // apart in a decoded report.
        auto earlier = makeCurrentSession();
        earlier->records().recordEvent("earlier");
        savedRecord = earlier->data();
        clock.advance(1);
        session = makeCurrentSession();
        // Set last, so the list holds exactly this one record whatever making the sessions did to
        // it.
        TallyStoredFiles::setSavedSessions({savedRecord});
    }

    void startUpSend()
    {
        TallyReportSender::sendSessionsToServerForAppCircle(TallyReportEncoder::currentReportHeader());
    }

    std::shared_ptr<TallySession> session;
    os::Bytes savedRecord;
};

TEST_F(TallySending, ServerFaultsLeaveTheSavedList)
{
    struct Case {
        const char* what;
        Reply reply;
        bool accepted;
    };
    // Acceptance depends on a whole answer with a success status, not on what the body says: ten
    // bytes of garbage with 200 count as accepted, while a 200 that breaks off after 100 of its
    // 5000 bytes does not.
    const Case cases[] = {
        {"500", Reply::text(500, "down"), false},
        {"302 to a page that answers", Reply::redirect(302, "/elsewhere"), false},
        {"closed without answer", Reply{.closeWithoutAnswer = true}, false},
        {"garbage 200", Reply::text(200, std::string("\x00\xff\x13garbage", 10), "application/octet-stream"), true},
        {"200 cut off inside its body", Reply::ok(std::string(5000, 'a')).closingAfter(100), false},
        {"200 announcing more than it sends", Reply{.body = "short", .announcedLength = 5000}, false},
        {"200 with 512 MiB", Reply::generated(uint64_t(512) << 20), false},
        {"200 with a gzip bomb", Reply::gzipped(std::string(8 << 20, '\0')), false},
    };
    // Lets the redirect's target answer well, so that the 302 case fails only because the report
    // itself was not accepted where it was posted.
    server.on("*", "/elsewhere", Reply::ok());
    for (const Case& c : cases) {
        // Filled again for each case, since an accepted answer empties the list.
        TallyStoredFiles::setSavedSessions({savedRecord});
        server.on("POST", "/aas.do", c.reply);
        startUpSend();
        EXPECT_EQ(TallyStoredFiles::savedSessions().empty(), c.accepted) << c.what;
        EXPECT_EQ(session->internetAvailable(), c.accepted) << c.what;
    }

    // Nothing listens: the records stay, and the report goes again later.
    TallyStoredFiles::setSavedSessions({savedRecord});
    // The temporary server is gone at the end of this statement, which leaves a port number that
    // nothing listens on.
    int port = LoopbackServer().port();
    TallyAnalytics::setServerURL("http://127.0.0.1:" + std::to_string(port) + "/aas.do");
    startUpSend();
    EXPECT_EQ(TallyStoredFiles::savedSessions().size(), 1u);
    EXPECT_FALSE(session->internetAvailable());
}

TEST_F(TallySending, SilentServerHoldsNoSendPastItsTimeOut)
{
    server.on("POST", "/aas.do", Reply{.stallBeforeHead = true});
    struct Case {
        const char* what;
        std::function<void()> send;
        double timeOut;
    };
    const Case cases[] = {
        {"end of session", [] { TallyReportSender::sendSessionsToServerForEndOfSession(); }, 5},
        {"start-up", [this] { startUpSend(); }, 20},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        os::Date before = os::Date::now();
        // The send blocks this thread, so another one moves the clock, and only once the request
        // has reached the server. The time-out then passes on the test's clock without a real wait
        // of 5 or 20 s.
        std::thread clockMover([&] {
            ASSERT_TRUE(server.waitForRequests(1));
            clock.advance(c.timeOut);
        });
        c.send();
        clockMover.join();
        server.releaseStalls();
        EXPECT_NEAR(os::Date::now().timeIntervalSince(before), c.timeOut, 1e-6) << c.what;
        // The list stays for two different reasons: the end-of-session send does not apply its
        // answer, and the start-up send got none to accept.
        EXPECT_EQ(TallyStoredFiles::savedSessions(), std::vector<os::Bytes>{savedRecord}) << c.what;
    }
}

TEST_F(TallySending, OneSendAtATime)
{
    Gate gate;
    server.on("POST", "/aas.do", gate.handler(Reply::ok()));
    TallyReportSender::detachSendThread([this] { startUpSend(); }, "first");
    // Once the request has arrived, the first send surely holds the network lock, so the next call
    // must be turned away.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(TallyReportSender::sendSessionsToServer({true, false, {}, session->data(), {}}));
    gate.open();
    TallyReportSender::waitForDetachedSends();
    EXPECT_EQ(server.requestCount(), 1u);
    // The lock is free again and the gate still open, so the same call now runs and is answered at
    // once.
    EXPECT_TRUE(TallyReportSender::sendSessionsToServer({true, false, {}, session->data(), {}}));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(TallySending, AcceptedReportRemovesOnlyTheRecordsItCarried)
{
    Gate gate;
    server.on("POST", "/aas.do", gate.handler(Reply::ok()));
    TallyReportSender::detachSendThread([this] { startUpSend(); }, "start-up");
    ASSERT_TRUE(server.waitForRequests(1));
    // A session ends while the report is on its way.
    session->saveSession();
    gate.open();
    TallyReportSender::waitForDetachedSends();
    EXPECT_EQ(TallyStoredFiles::savedSessions(), std::vector<os::Bytes>{session->data()});
    ASSERT_EQ(reports().at(0).sessions.size(), 1u);
    EXPECT_EQ(reports().at(0).sessions[0].eventCounts.at(0).first, "earlier");
}

TEST_F(TallySending, APauseReportSentAfterItsSessionWasStoredCarriesTheSessionOnce)
{
    // The application pauses and then ends before the pause report's thread
    // gets the network: the session is in the saved list by then.
    os::Bytes pausedRecord = session->data();
    clock.advance(2);
    // The stored record now differs from pausedRecord, as it has an end. The sender must still see
    // both as the same session, which a comparison of whole records would miss.
    session->endSession();
    TallyReportSender::sendSessionsToServerForSessionPause(
        {session->origin().apiKey, session->origin().appVersion, session->times().startTime()}, pausedRecord);
    ASSERT_FALSE(reports().empty());
    auto sessions = reports().back().sessions;
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].eventCounts.at(0).first, "earlier");
    // 2000 ms is the later state from the saved list; the paused record had no end. Together with
    // the count of 2 this shows that the paused record was dropped.
    EXPECT_EQ(sessions[1].length, 2000);
}

TEST_F(TallySending, SendsWithTimeOutAndTheSavedAnswerLeaveTheListAlone)
{
    TallyReportSender::sendSessionsToServerForEndOfSession();
    auto received = reports();
    ASSERT_EQ(received.size(), 1u);
    // The saved record and the current session. Only the saved one is on the list afterwards,
    // because a send with time-out neither removes nor stores records.
    EXPECT_EQ(received[0].sessions.size(), 2u);
    EXPECT_EQ(TallyStoredFiles::savedSessions().size(), 1u);
    EXPECT_FALSE(TallyStoredFiles::sentSession());
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/octet-stream");

    // A saved answer stands in for the service: nothing is posted.
    TallyHTTPResponse answer(bytesOf(""), 200, os::Dictionary{}, std::nullopt);
    answer.saveToDisk();
    // The file is named by the clock's time in seconds. The clock does not move between the save
    // and this line, so both mean the same file.
    TallyAnalytics::setSavedResponseURL(
        "file://" + TallyHTTPResponse::filePath(static_cast<int64_t>(os::Date::now().unixTime())).string());
    startUpSend();
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(TallyStoredFiles::savedSessions().empty());
}

// A parser that reads blocks of a fixed size (or answers where it is told).
class FixedParser : public TallyAdParser {
public:
    explicit FixedParser(int64_t consumed)
        : m_consumed(consumed)
    {
    }
    const uint8_t* parseData(const uint8_t* bytes, int64_t length) override
    {
        // Keeps the length of each call, so a test can see both how often the parser ran and where
        // the cursor stood.
        calls.push_back(length);
        return bytes + m_consumed;
    }
    std::vector<int64_t> calls;

private:
    int64_t m_consumed;
};

TEST_F(TallySending, AdBlocksGoToTheirParsersUntilTheWalkCannotGoOn)
{
    // The sizes include the two tag bytes: 4 fits 0102aaaa and 3 fits 0201bb.
    FixedParser circle(4);
    FixedParser spot(3);
    FixedParser stuck(0);
    FixedParser wild(1000);
    TallyReportSender::setAppCircleAdParser(&circle);
    TallyReportSender::setAppSpotAdParser(&spot);
    struct Case {
        const char* what;
        const char* body;
        TallyAdKinds kinds;
        std::vector<int64_t> circleCalls;
        std::vector<int64_t> spotCalls;
    };
    // The lengths show where each walk ended. With one byte left, the parser sees 5 bytes, takes
    // 4, and the last cannot hold a tag. With the video parser missing, app-circle sees all 8
    // bytes once, and the second block is never reached. A block whose kind is off is not skipped,
    // so the app-spot block behind it stays unread.
    const Case cases[] = {
        {"two blocks", "0102aaaa 0201bb", {.appCircle = true, .appSpot = true}, {7}, {3}},
        {"kind switched off", "0102aaaa 0201bb", {.appSpot = true}, {}, {}},
        {"unknown tag", "0999 0102aaaa", {.appCircle = true}, {}, {}},
        {"one byte left", "0102aaaa 01", {.appCircle = true}, {5}, {}},
        {"video parser missing", "0102aaaa 0102aaaa", {.appCircle = true, .video = true}, {8}, {}},
    };
    for (const Case& c : cases) {
        circle.calls.clear();
        spot.calls.clear();
        TallyReportSender::parseAdBlocks(fromHex(c.body), c.kinds);
        EXPECT_EQ(circle.calls, c.circleCalls) << c.what;
        EXPECT_EQ(spot.calls, c.spotCalls) << c.what;
    }

    // A parser that does not move, or answers outside the body, ends the walk.
    for (FixedParser* parser : {&stuck, &wild}) {
        TallyReportSender::setAppSpotAdParser(parser);
        // Three equal blocks, so a walk that went on after the bad answer would show as more than
        // one call.
        TallyReportSender::parseAdBlocks(fromHex("0201bb 0201bb 0201bb"), {.appSpot = true});
        EXPECT_EQ(parser->calls.size(), 1u);
    }
    // The slots point at locals of this test and have to be emptied before those go out of scope.
    TallyReportSender::setAppCircleAdParser(nullptr);
    TallyReportSender::setAppSpotAdParser(nullptr);
}

TEST_F(TallySending, AcceptedAnswerOfAStartUpSendWithAdsIsParsed)
{
    FixedParser spot(3);
    TallyReportSender::setAppSpotAdParser(&spot);
    TallyAnalytics::setAppSpotEnabled(true);
    // The length is given explicitly because the body is raw bytes: one app-spot block of tag 02
    // 01 and one byte more. The parser is handed all 3, tag included.
    server.on("POST", "/aas.do", Reply::text(200, std::string("\x02\x01\xbb", 3), "application/octet-stream"));
    startUpSend();
    EXPECT_EQ(spot.calls, std::vector<int64_t>{3});
    EXPECT_EQ(reports().at(0).adRequestBlock, (std::vector<uint16_t>{3, 0, 1}));
    TallyReportSender::setAppSpotAdParser(nullptr);
}

}
}
