#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TallyPageViewDelegate;
namespace os {
class ViewController;
}

// The usage-analytics agent: the one class the application talks to.
//
// The application calls startSession once at launch with its analytics key:
//
//   TallyAnalytics::startSession("K7MW3QPZ9XRT2VHD5LNB");
//
// From then on the agent follows the application's activity notifications
// (os/core/application_notifications.h) by itself: a session pauses when
// the application resigns active, continues or is replaced by a new one
// when it becomes active again, and ends when it terminates; at each step
// the sessions are kept on disk and sent to the analytics service as one
// binary report. Every call is made on the main thread; none lets an
// exception through (failures go to TallyUtil::handleException).
//
// The report endpoint is "<scheme>://<host>/aas.do"; the host is
// configuration (service setting "analyticsHost", environment
// VESPERINE_ANALYTICS_HOST, e.g. "stats.example.org" or "127.0.0.1:8443"),
// HTTPS unless secure transport is switched off.
class TallyAnalytics {
public:
    // ---- Start and the session's life ----

    // Starts the agent: the heartbeat, the object cache, the first session
    // (a session an earlier run left unfinished is stored as crashed) and
    // its start-up send on a thread of its own; then follows the activity
    // notifications. A second call shows an alert and does nothing else.
    static void startSession(std::string_view apiKey);
    static void createAndSendSession();
    // The activity handlers (also reachable directly).
    static void pauseSession();
    static void resumeSession();
    static void endSession();
    static void stopBackgroundTask();

    // ---- Recording into the current session (dropped without one) ----

    static void logEvent(std::string_view name);
    static void logEvent(std::string_view name, os::Dictionary parameters);
    static void logEvent(std::string_view name, bool timed);
    static void logEvent(std::string_view name, os::Dictionary parameters, bool timed);
    static void endTimedEvent(std::string_view name, std::optional<os::Dictionary> parameters);
    static void logError(std::string_view errorId, std::string_view message, const std::exception* exception);
    static void logError(std::string_view errorId, std::string_view message, const os::Error* error);
    static void logPageView();
    // Counts every screen a navigation controller shows, or every tab a
    // tab-bar controller selects, as a page view of the current session;
    // null for another kind of controller.
    static std::shared_ptr<TallyPageViewDelegate> logAllPageViews(os::ViewController& controller);
    static void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);

    // ---- Settings (kept for the process; applied to every new session) ----

    static void setUserID(std::string userID);
    static void setGender(std::string gender);
    static void setAge(int32_t age);
    static void setEventLoggingEnabled(bool enabled);
    static void setSessionReportsOnCloseEnabled(bool enabled);
    static void setSessionReportsOnPauseEnabled(bool enabled);
    // Refused while a session is current (with an alert when debug logging is on).
    static void setAppVersion(std::string version);
    static void setSessionContinueSeconds(int32_t seconds);
    static void setMaxSessionsSaved(int32_t maximum);
    static void setServerURL(std::string url);
    // Chooses the HTTPS (on) or plain HTTP (off) endpoint as the server URL.
    static void setSecureTransportEnabled(bool enabled);
    // A file URL whose saved answer stands in for the service.
    static void setSavedResponseURL(std::string url);
    static void setAppCircleEnabled(bool enabled);
    static void setVideoAdsEnabled(bool enabled);
    static void setAppSpotEnabled(bool enabled);
    static void setReEngageEnabled(bool enabled);
    static void setShowErrorInLogEnabled(bool enabled);
    static void setDebugLogEnabled(bool enabled);

    static std::optional<std::string> appVersion();
    // The URL set, else the HTTPS endpoint of the configured host.
    static std::string serverURL();
    static std::optional<std::string> savedResponseURL();
    static bool appCircleEnabled();
    static bool videoAdsEnabled();
    static bool appSpotEnabled();
    static bool reEngageEnabled();
    static bool udidEnabled() { return true; }
    static bool sendUsageInfo() { return true; }
    static std::string getTallyAgentVersion();
    static int32_t sessionContinueSeconds();

    // Shows the agent's alerts (title, message, button); the application
    // sets it to its user interface's alert. Without one the message is logged.
    using AlertPresenter = std::function<void(const std::string&, const std::string&, const std::string&)>;
    static void setAlertPresenter(AlertPresenter presenter);

    // Forgets everything the agent holds for the process (a new process, for
    // tests): waits for the sends under way, stops following notifications.
    static void resetProcessState();
};
