/*
 * Drives the agent through application notifications and direct calls, then checks the reports a
 * test server received, the current session in memory and the session files on disk. Time moves
 * only when a test advances the fixture's clock, so lengths and pauses come out as exact
 * milliseconds. Start-up and pause reports leave on other threads and have to be waited for, while
 * the report at termination is sent on the calling thread. A relaunch is played by
 * resetProcessState, which forgets what is held in memory but leaves the files for the next start
 * to find.
 */
#include "clients/analytics/TallyAnalytics.h"

#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallyHeartBeater.h"
#include "clients/analytics/TallyReportSender.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/tally_test_fixture.h"
#include "os/core/NotificationCenter.h"
#include "os/core/application_notifications.h"
#include "os/data/atomic_file.h"
#include "os/services/background_task.h"

#include <gtest/gtest.h>

namespace tally_test {
namespace {

using test_support::Reply;

class TallyLifecycle : public TallyServerTest {
protected:
    void post(std::string_view name) { os::NotificationCenter::defaultCenter().post(std::string(name)); }
    // Waits until the sends under way ended; the reports received so far.
    std::vector<Report> sent()
    {
        TallyReportSender::waitForDetachedSends();
        // The list is cumulative over the test, so an index names a send: in the first test, 0 is
        // the start-up, 1 and 2 are the pauses, 3 is the second session's start-up and 4 is the
        // termination.
        return reports();
    }
};

TEST_F(TallyLifecycle, SessionsPauseContinueAndEndWithTheApplication)
{
    // The key is passed with blanks in it, yet the session and the report must both carry exactly
    // ApiKey.
    TallyAnalytics::startSession("K7MW 3QPZ9XRT 2VHD5LNB");
    auto session = TallyCurrentSession::currentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->origin().apiKey, ApiKey);
    EXPECT_TRUE(TallyHeartBeater::instance());
    // The start-up send: no saved session yet.
    auto received = sent();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].sessions.size(), 0u);
    EXPECT_EQ(received[0].apiKey, ApiKey);
    EXPECT_EQ(received[0].currentSessionStart, TMillis);
    EXPECT_TRUE(TallyStoredFiles::sentSession());

    // The first activation after the launch changes nothing.
    post(os::ApplicationDidBecomeActiveNotification);
    EXPECT_EQ(TallyCurrentSession::currentSession(), session);

    TallyAnalytics::logEvent("level", os::Dictionary{{"n", 1}}, true);
    clock.advance(3);
    post(os::ApplicationWillResignActiveNotification);
    received = sent();
    ASSERT_EQ(received.size(), 2u);
    ASSERT_EQ(received[1].sessions.size(), 1u);
    EXPECT_EQ(received[1].sessions[0].length, 3000);
    // The pause ended the timed event.
    EXPECT_EQ(received[1].sessions[0].events.at(0).duration, 3000);
    // The background task opened for the pause has to be closed once its send is over, which
    // sent() has just waited for.
    EXPECT_EQ(os::openBackgroundTaskCount(), 0);

    // Back after 5 s: the same session, 5 s of pause.
    clock.advance(5);
    post(os::ApplicationDidBecomeActiveNotification);
    EXPECT_EQ(TallyCurrentSession::currentSession(), session);
    // The pause runs from second 3 to second 8 after the start, hence 5000 ms.
    EXPECT_EQ(session->times().totalPauseIntervalMillis(), 5000);
    // A second activation without a pause keeps it too.
    clock.advance(30);
    post(os::ApplicationDidBecomeActiveNotification);
    EXPECT_EQ(TallyCurrentSession::currentSession(), session);

    // Away for 11 s: a new session; its start-up send carries the old one.
    post(os::ApplicationWillResignActiveNotification);
    sent();
    clock.advance(11);
    post(os::ApplicationDidBecomeActiveNotification);
    auto second = TallyCurrentSession::currentSession();
    ASSERT_NE(second, session);
    received = sent();
    ASSERT_EQ(received.size(), 4u);
    ASSERT_EQ(received[3].sessions.size(), 1u);
    EXPECT_EQ(received[3].sessions[0].startTime, TMillis);
    EXPECT_EQ(received[3].sessions[0].pauseTotal, 5000);
    // The steps add up to the new start: 3 + 5 + 30 + 11 = 49 s after the first one.
    EXPECT_EQ(received[3].currentSessionStart, TMillis + 49000);
    // The start-up send succeeded, so the session it carried has left the saved list.
    EXPECT_TRUE(TallyStoredFiles::savedSessions().empty());
    // Event numbers start again in the new session.
    TallyAnalytics::logEvent("again");
    EXPECT_EQ(second->records().eventLog().at(0).eventLogId(), 1);

    // The end sends the saved sessions and the current one, on this thread.
    server.on("POST", "/aas.do", Reply::text(500, "down"));
    // Puts the first session back in the list the last send emptied, so that the final report has
    // a saved session to carry ahead of the current one.
    TallyStoredFiles::setSavedSessions({session->data()});
    clock.advance(2);
    post(os::ApplicationWillTerminateNotification);
    // Reads reports() without waiting: if the termination send ran on another thread, the fifth
    // report could still be absent here.
    received = reports();
    ASSERT_EQ(received.size(), 5u);
    ASSERT_EQ(received[4].sessions.size(), 2u);
    EXPECT_EQ(received[4].sessions[1].startTime, TMillis + 49000);
    EXPECT_EQ(received[4].sessions[1].length, 2000);
    EXPECT_FALSE(TallyCurrentSession::currentSession());
    // The server answered 500, so nothing counts as delivered: the saved session stays and the
    // ended one joins it.
    EXPECT_EQ(TallyStoredFiles::savedSessions().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(TallyStoredFiles::currentSessionFilePath()));
    // Nothing is recorded without a session.
    TallyAnalytics::logEvent("dropped");
}

TEST_F(TallyLifecycle, RelaunchReportsTheSessionAnEarlierRunLeftBehind)
{
    TallyAnalytics::startSession(ApiKey);
    TallyAnalytics::logEvent("before the crash");
    // The cast chooses between the std::exception and os::Error overloads; a bare nullptr would be
    // ambiguous.
    TallyAnalytics::logError("E", "m", static_cast<const std::exception*>(nullptr));
    sent();
    // The process dies: nothing ends the session.
    TallyAnalytics::resetProcessState();
    clock.advance(60);

    // The reset also forgot the transport setting, and without this the agent would go back to
    // HTTPS, which the plain HTTP test server does not speak.
    TallyAnalytics::setSecureTransportEnabled(false);
    TallyAnalytics::startSession(ApiKey);
    auto received = sent();
    ASSERT_EQ(received.size(), 2u);
    ASSERT_EQ(received[1].sessions.size(), 1u);
    EXPECT_EQ(received[1].sessions[0].startTime, TMillis);
    // The error was recorded with no pause or end after it, so it must already have been in the
    // session's file when the process state was dropped.
    EXPECT_EQ(received[1].sessions[0].totalErrors, 1);
    EXPECT_EQ(received[1].currentSessionStart, TMillis + 60000);
}

// A kill between storing the former session and replacing its file leaves
// the file behind: the next launch recovers the session again, and it must
// still be in the saved list once.
TEST_F(TallyLifecycle, ACrashedSessionIsStoredOnceHoweverOftenItIsRecovered)
{
    TallyAnalytics::setAppVersion("1.0");
    // Calling this directly instead of startSession avoids the start-up send, whose success would
    // empty the saved list that the loop counts.
    auto crashed = TallyCurrentSession::createActiveTallySession(ApiKey);
    crashed->records().recordEvent("before the crash");
    crashed->saveToDisk();
    const auto currentFile = TallyStoredFiles::currentSessionFilePath();
    // The bytes are kept because recovery removes the file once the saved list holds its session;
    // each launch writes them back to play the interrupted removal.
    const auto left = os::readFile(currentFile);
    ASSERT_TRUE(left);
    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE(launch);
        TallyAnalytics::resetProcessState();
        clock.advance(60);
        ASSERT_TRUE(os::writeFileAtomically(currentFile, *left));
        // The version has to be set after the reset, which forgets it, and before the session is
        // created, since it is refused while one is current.
        TallyAnalytics::setAppVersion("1.0");
        auto next = TallyCurrentSession::createActiveTallySession(ApiKey);
        auto saved = TallyStoredFiles::savedSessions();
        // From the second launch on, the list already holds this session, so the count stays at 1
        // only if the new record replaces the old one.
        ASSERT_EQ(saved.size(), 1u);
        SessionRecord stored = decodeSessionRecord(saved[0]);
        EXPECT_EQ(stored.startTime, TMillis);
        EXPECT_EQ(stored.eventCounts, (std::vector<std::pair<std::string, int32_t>>{{"before the crash", 1}}));
        EXPECT_NE(next->times().startTime(), crashed->times().startTime());
    }
}

TEST_F(TallyLifecycle, SettingsReachEverySession)
{
    TallyAnalytics::setUserID("early");
    TallyAnalytics::setGender("m");
    TallyAnalytics::setAge(0);
    TallyAnalytics::setSessionReportsOnPauseEnabled(false);
    TallyAnalytics::logEvent("before the start");
    TallyAnalytics::setAppVersion("2.5");
    TallyAnalytics::startSession(ApiKey);
    auto session = TallyCurrentSession::currentSession();
    EXPECT_EQ(session->user().userID(), "early");
    EXPECT_EQ(session->user().gender(), 1);
    // An age of 0 counts as not given, so the session has no age at all.
    EXPECT_FALSE(session->user().age());
    // The event logged before the start had no session to go to and was dropped, not held back for
    // this one.
    EXPECT_TRUE(session->records().eventCounts().empty());
    EXPECT_EQ(session->origin().appVersion, "2.5");
    // Refused while a session is current.
    TallyAnalytics::setAppVersion("3.0");
    EXPECT_EQ(TallyAnalytics::appVersion(), "2.5");

    // Reports on pause off: a pause archives but sends nothing.
    sent();
    post(os::ApplicationWillResignActiveNotification);
    // The single report is the one from the start-up; the pause added none.
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_TRUE(TallyStoredFiles::readCurrentSessionFile()->times().pauseTime());

    TallyAnalytics::setSessionContinueSeconds(1);
    // Two seconds away exceeds the limit of 1 s just set, so the activation replaces the session
    // instead of continuing it.
    clock.advance(2);
    post(os::ApplicationDidBecomeActiveNotification);
    auto next = TallyCurrentSession::currentSession();
    ASSERT_NE(next, session);
    EXPECT_EQ(next->user().userID(), "early");
    EXPECT_EQ(next->origin().appVersion, "2.5");
    EXPECT_FALSE(next->reportSwitches().sessionReportsOnPauseEnabled());

    EXPECT_EQ(TallyAnalytics::getTallyAgentVersion(), "89");
    TallyAnalytics::setServerURL("http://example.invalid/x");
    TallyAnalytics::setSecureTransportEnabled(true);
    TallyAnalytics::setSecureTransportEnabled(false);
    // Switching the transport overwrites the URL set by hand, and the last switch, to plain HTTP,
    // decides the result.
    EXPECT_EQ(TallyAnalytics::serverURL(), "http://127.0.0.1:" + std::to_string(server.port()) + "/aas.do");
}

TEST_F(TallyLifecycle, SecondStartIsRefusedWithAnAlert)
{
    std::vector<std::string> alerts;
    TallyAnalytics::setAlertPresenter(
        [&](const std::string& title, const std::string& message, const std::string& button) {
            alerts.push_back(title + "|" + message + "|" + button);
        });
    TallyAnalytics::startSession(ApiKey);
    auto session = TallyCurrentSession::currentSession();
    TallyAnalytics::startSession("ANOTHER");
    EXPECT_EQ(TallyCurrentSession::currentSession(), session);
    // The entry begins with a bar because the alert's title is empty.
    EXPECT_EQ(alerts,
        std::vector<std::string>{"|startSession has been called already. It should only be called once.|Cancel"});
    // The refused call sent nothing: the one report belongs to the first start.
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(TallyLifecycle, PauseSendCarriesTheSessionAsItWasAtThePause)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    TallyAnalytics::startSession(ApiKey);
    // Lets the start-up send finish first, so that the blocking handler installed next holds up
    // only the pause report.
    sent();
    server.on("POST", "/aas.do", [&](const test_support::RecordedRequest&) {
        std::unique_lock lock(mutex);
        // Waiting on the flag, not just on the signal, means a release that comes before the wait
        // is not lost.
        released.wait(lock, [&] { return release; });
        return Reply::ok();
    });
    post(os::ApplicationWillResignActiveNotification);
    ASSERT_TRUE(server.waitForRequests(2));
    // The session changes while its pause report is on the way.
    post(os::ApplicationDidBecomeActiveNotification);
    // No time passed since the pause, so this event goes into the same session whose report is
    // being held.
    TallyAnalytics::logEvent("after the pause");
    {
        std::lock_guard lock(mutex);
        // The flag changes under the mutex, so the handler cannot test it, find it false and then
        // miss the notification.
        release = true;
    }
    released.notify_all();
    auto received = sent();
    ASSERT_EQ(received.size(), 2u);
    // The late event must not show up: the report holds the session's state at the pause, not a
    // live view of it.
    EXPECT_TRUE(received[1].sessions.at(0).events.empty());
}

}
}
