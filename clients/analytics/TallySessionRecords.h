#pragma once

#include "clients/analytics/TallyEvent.h"
#include "os/core/Date.h"
#include "os/core/Error.h"
#include "os/core/Value.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One error kept by a session.
struct TallyKeptError {
    int32_t number = 0; // from TallyAutoIncrement's error counter
    os::Date date;
    std::string errorId;
    std::string message;
    std::string exceptionText;

    bool operator==(const TallyKeptError&) const = default;
};

// What a session records: counted and logged events (plain and timed),
// errors and ad impressions, each within its ceiling. What falls beyond a
// ceiling is dropped; an event that is not logged marks the log incomplete.
// Errors and impressions that change the records call the change handler
// (the session archives itself there).
class TallySessionRecords {
public:
    static constexpr size_t MaxEventNames = 100;
    static constexpr size_t MaxLoggedEvents = 1000;
    static constexpr size_t MaxEventParameters = 10;
    static constexpr size_t MaxKeptErrors = 10;
    static constexpr size_t MaxAdImpressions = 1000;

    // The records as an archive holds them.
    struct Contents {
        std::vector<std::pair<std::string, int32_t>> eventCounts;
        std::vector<TallyEvent> eventLog;
        bool eventLogComplete = true;
        std::vector<TallyKeptError> errors;
        int32_t totalErrorCount = 0;
        std::vector<os::Bytes> adLog;
        std::vector<os::Bytes> appSpotAdLog;
    };

    // The event-logging switch is not archived: a session read back starts with it off.
    TallySessionRecords() = default;
    TallySessionRecords(Contents contents, bool eventLoggingEnabled);

    // Called after an error or an impression changed the records.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    void setEventLoggingEnabled(bool enabled);
    bool eventLoggingEnabled() const { return m_eventLoggingEnabled; }

    // Counts the event and logs it, within the limits: a missing or empty
    // name or more than 10 parameters refuses it; a new name beyond 100 is
    // neither counted nor logged; beyond 1000 logged events (or with event
    // logging off) it is only counted. Whatever is not logged marks the
    // event log incomplete.
    void recordEvent(std::optional<std::string_view> name, std::optional<os::Dictionary> parameters = std::nullopt,
        bool timed = false);
    // Ends every unterminated event of that name now (replacing the
    // parameters when given).
    void endTimedEvent(std::string_view name, std::optional<os::Dictionary> parameters = std::nullopt);
    // Ends every unterminated or automatically ended event at `endTime`
    // (the session's end).
    void endTimedEvents(std::optional<os::Date> endTime);

    // Counts the error and keeps it while fewer than 10 are kept; calls the
    // change handler. The exception text of an exception is "<type>:
    // <what>", of an error its description and failure reason, "nil"
    // without either.
    void recordError(
        std::optional<std::string> errorId, std::optional<std::string> message, const std::exception* exception);
    void recordError(std::optional<std::string> errorId, std::optional<std::string> message, const os::Error* error);
    void recordError(std::optional<std::string> errorId, std::optional<std::string> message,
        std::optional<std::string> exceptionText);
    // Adds the impression (replacing an equal one in place) while the list
    // holds fewer than 1000, then calls the change handler.
    void recordAdImpression(const os::Bytes& impression);
    void recordAppSpotAdImpression(const os::Bytes& impression);

    const Contents& contents() const { return m_contents; }
    const std::vector<std::pair<std::string, int32_t>>& eventCounts() const { return m_contents.eventCounts; }
    const std::vector<TallyEvent>& eventLog() const { return m_contents.eventLog; }
    bool eventLogComplete() const { return m_contents.eventLogComplete; }
    const std::vector<TallyKeptError>& errors() const { return m_contents.errors; }
    int32_t totalErrorCount() const { return m_contents.totalErrorCount; }
    const std::vector<os::Bytes>& adLog() const { return m_contents.adLog; }
    const std::vector<os::Bytes>& appSpotAdLog() const { return m_contents.appSpotAdLog; }

private:
    void recordAdImpression(std::vector<os::Bytes>& list, const os::Bytes& impression, const char* leavingLine);
    void changed();

    Contents m_contents;
    bool m_eventLoggingEnabled = false;
    std::function<void()> m_changed;
};
