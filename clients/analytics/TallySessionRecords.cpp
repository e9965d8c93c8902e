/*
 * Records events, errors and ad impressions into one Contents value, dropping what exceeds the
 * ceilings. An event passes a check of its name and parameters, then the count per name, then the
 * log, and may stop at any of these steps. Timed events are ended later by searching the log, by
 * name or all together when the session ends. Errors and impressions call the change handler, but
 * event methods do not, so events reach an archive only when something else causes a save.
 */
#include "clients/analytics/TallySessionRecords.h"

#include "clients/analytics/TallyUtil.h"

#include <algorithm>

namespace {

const char* textOrNull(const std::optional<std::string>& text)
{
    // The pointer belongs to the optional's string, so it is good only while that string lives
    // unchanged; the callers use it within a single log call.
    return text ? text->c_str() : "(null)";
}

std::string parametersText(const std::optional<os::Dictionary>& parameters)
{
    return parameters ? os::Value(*parameters).description() : "(null)";
}

}

TallySessionRecords::TallySessionRecords(Contents contents, bool eventLoggingEnabled)
    : m_contents(std::move(contents))
    , m_eventLoggingEnabled(eventLoggingEnabled)
{
}

void TallySessionRecords::changed()
{
    // Without a handler this does nothing, so records can be used on their own; calling an empty
    // std::function would throw.
    if (m_changed)
        m_changed();
}

void TallySessionRecords::setEventLoggingEnabled(bool enabled)
{
    TallyUtil::debugLog("TallyAnalytics: Event logging enabled[%d]", enabled ? 1 : 0);
    // Affects later events only: those already logged stay, and with logging off each further
    // event is counted but marks the log incomplete.
    m_eventLoggingEnabled = enabled;
}

void TallySessionRecords::recordEvent(
    std::optional<std::string_view> name, std::optional<os::Dictionary> parameters, bool timed)
{
    std::string nameText = name ? std::string(*name) : "(null)";
    // The text is made up front because the parameters may be moved into the log below, while the
    // last debug line still needs them.
    std::string parameterText = parametersText(parameters);
    TallyUtil::debugLog(
        "TallyAnalytics: Recording event eventName[%s] with parameters[%s]", nameText.c_str(), parameterText.c_str());
    // Ten parameters pass and eleven are refused. A refused event is not even counted, and nothing
    // in this class sets eventLogComplete back to true.
    if (!name || name->empty() || (parameters && parameters->size() > MaxEventParameters)) {
        m_contents.eventLogComplete = false;
        TallyUtil::debugLog("TallyAnalytics: Event eventName[%s] with parameters[%s] not recorded", nameText.c_str(),
            parameterText.c_str());
    } else {
        auto counted = std::find_if(m_contents.eventCounts.begin(), m_contents.eventCounts.end(),
            [&](const auto& entry) { return entry.first == *name; });
        // The ceiling applies to new names only. With 100 names present, a known name still counts
        // up, while a 101st leaves `counted` at the end and so is neither counted nor logged.
        if (counted == m_contents.eventCounts.end() && m_contents.eventCounts.size() < MaxEventNames)
            counted = m_contents.eventCounts.insert(m_contents.eventCounts.end(), {std::string(*name), 0});
        if (counted != m_contents.eventCounts.end()) {
            ++counted->second;
            TallyUtil::debugLog("TallyAnalytics: Event count for eventName[%s] updated to count[%d]", nameText.c_str(),
                counted->second);
        }
        // Counting has already happened here, so the 1001st event of a known name raises its count
        // while the log stays at 1000 and is marked incomplete.
        if (counted != m_contents.eventCounts.end() && m_contents.eventLog.size() < MaxLoggedEvents &&
            m_eventLoggingEnabled) {
            m_contents.eventLog.emplace_back(std::string(*name), timed, std::move(parameters));
            TallyUtil::debugLog("TallyAnalytics: Event log for eventName[%s] updated", nameText.c_str());
        } else {
            m_contents.eventLogComplete = false;
        }
    }
    TallyUtil::debugLog("TallyAnalytics: Recording event eventName[%s] with parameters[%s] complete", nameText.c_str(),
        parameterText.c_str());
}

void TallySessionRecords::endTimedEvent(std::string_view name, std::optional<os::Dictionary> parameters)
{
    // Taken once, so that several running events of the same name all get the same end time.
    os::Date now = os::Date::now();
    for (TallyEvent& event : m_contents.eventLog) {
        if (!event.isUnterminated() || event.name() != name)
            continue;
        event.setEnded(now);
        // Without new parameters the event keeps those it was recorded with.
        if (parameters)
            event.setParameters(parameters);
        TallyUtil::debugLog(
            "TallyAnalytics: event named[%s] ended at %s", event.name().c_str(), now.description().c_str());
    }
}

void TallySessionRecords::endTimedEvents(std::optional<os::Date> endTime)
{
    std::string endText = endTime ? endTime->description() : "(null)";
    TallyUtil::debugLog("TallyAnalytics: ending all unterminated timed events with _endTime[%s]...", endText.c_str());
    for (TallyEvent& event : m_contents.eventLog) {
        // Events ended automatically before are taken again, so a later call moves their end:
        // ended at 10:00 and then at 10:05, they finish with 10:05. Events ended by
        // endTimedEvent() keep their own time.
        if (!event.isUnterminated() && !event.automaticallyEnded())
            continue;
        event.setEnded(endTime);
        event.setAutomaticallyEnded(true);
        TallyUtil::debugLog("TallyAnalytics: forcefully terminated event named[%s]", event.name().c_str());
    }
    TallyUtil::debugLog("TallyAnalytics: ...finished ending un-ended timed events.");
}

void TallySessionRecords::recordError(
    std::optional<std::string> errorId, std::optional<std::string> message, const std::exception* exception)
{
    std::string exceptionText = exception ? TallyUtil::exceptionName(*exception) + ": " + exception->what() : "nil";
    TallyUtil::debugLog("TallyAnalytics: Recording error id[%s] with message[%s] and exception[%s]",
        textOrNull(errorId), textOrNull(message), exceptionText.c_str());
    // The optional string selects the overload that does the recording. A missing exception is
    // kept as the text "nil", not as an empty string.
    recordError(errorId, message, std::optional(exceptionText));
    TallyUtil::debugLog("TallyAnalytics: Recording error id[%s] with message[%s] and exception[%s] complete",
        textOrNull(errorId), textOrNull(message), exceptionText.c_str());
}

void TallySessionRecords::recordError(
    std::optional<std::string> errorId, std::optional<std::string> message, const os::Error* error)
{
    std::string errorText = "nil";
    if (error) {
        // The reason is optional and may be of another kind. "Load failed" with the reason
        // "timeout" gives "Load failed: timeout"; without a string reason it gives "Load failed:
        // (null)".
        const os::Value* reason = error->userInfo.get("localizedFailureReason");
        errorText = error->localizedDescription() + ": " +
            (reason && reason->isString() ? reason->asString() : std::string("(null)"));
    }
    TallyUtil::debugLog("TallyAnalytics: Recording error id[%s] with message[%s] and error[%s]", textOrNull(errorId),
        textOrNull(message), errorText.c_str());
    recordError(errorId, message, std::optional(errorText));
    TallyUtil::debugLog("TallyAnalytics: Recording error id[%s] with message[%s] and error[%s] complete",
        textOrNull(errorId), textOrNull(message), errorText.c_str());
}

void TallySessionRecords::recordError(
    std::optional<std::string> errorId, std::optional<std::string> message, std::optional<std::string> exceptionText)
{
    // Raised for dropped errors too: after 12 errors on a new session the total is 12 and 10 are
    // kept.
    ++m_contents.totalErrorCount;
    if (m_contents.errors.size() < MaxKeptErrors) {
        // A number is drawn only for an error that is kept, so dropped ones do not advance the
        // shared counter.
        int32_t number = TallyAutoIncrement::instance().nextCountFor(TallyAutoIncrement::ErrorCounter);
        m_contents.errors.push_back(
            {number, os::Date::now(), errorId.value_or(""), message.value_or(""), exceptionText.value_or("")});
        TallyUtil::debugLog("TallyAnalytics: Error id[%d] updated", number);
    } else {
        TallyUtil::debugLog("TallyAnalytics: Error id[%s] not recorded", textOrNull(errorId));
    }
    // Called even when the error was not kept, because the total has changed and belongs to the
    // archive.
    changed();
}

void TallySessionRecords::recordAdImpression(
    std::vector<os::Bytes>& list, const os::Bytes& impression, const char* leavingLine)
{
    // The ceiling is checked before the search, so a list of 1000 takes nothing more, not even an
    // impression equal to one it holds, and the handler is not called.
    if (list.size() < MaxAdImpressions) {
        auto equal = std::find(list.begin(), list.end(), impression);
        // Equal bytes reuse their place, so a repeated impression takes no second slot; the
        // handler is still called.
        if (equal != list.end()) {
            *equal = impression;
            TallyUtil::debugLog("TallyAnalytics: Replacing ad impression [%p]", static_cast<const void*>(&*equal));
        } else {
            list.push_back(impression);
            TallyUtil::debugLog("TallyAnalytics: Recording ad impression [%p]", static_cast<const void*>(&list.back()));
        }
        changed();
    } else {
        TallyUtil::debugLog("TallyAnalytics: Impression not recorded because max impression is reached");
    }
    TallyUtil::debugLog("%s", leavingLine);
}

void TallySessionRecords::recordAdImpression(const os::Bytes& impression)
{
    // Each list has its own ceiling: a full app-spot list does not stop impressions from being
    // added here.
    recordAdImpression(
        m_contents.adLog, impression, "TallyAnalytics: Leaving recordAdImpression. Recording ad impression complete.");
}

void TallySessionRecords::recordAppSpotAdImpression(const os::Bytes& impression)
{
    recordAdImpression(m_contents.appSpotAdLog, impression,
        "TallyAnalytics: Leaving recordAppSpotAdImpression. Recording ad impression complete.");
}
