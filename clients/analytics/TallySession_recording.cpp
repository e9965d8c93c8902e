// What a session records: gender, age, events, timed events, errors and ad
// impressions, each within its ceiling.
#include "clients/analytics/TallySession.h"

#include "clients/analytics/TallyUtil.h"
#include "os/core/Calendar.h"
#include "os/data/Bundle.h"
#include "os/data/property_list.h"

#include <algorithm>
#include <cmath>

namespace {

// The pointer belongs to the optional passed in and is good only while that lives unchanged, so
// use it within the logging call.
const char* textOrNull(const std::optional<std::string>& text)
{
    return text ? text->c_str() : "(null)";
}

std::string parametersText(const std::optional<os::Dictionary>& parameters)
{
    return parameters ? os::Value(*parameters).description() : "(null)";
}

}

void TallySession::setGender(std::string_view gender)
{
    // Only the exact lowercase letters match. "M" or an empty string gives -1, which also
    // overwrites a gender set earlier.
    m_gender = gender == "m" ? 1 : gender == "f" ? 0 : -1;
    TallyUtil::debugLog("given gender [%s], _gender = [%d]", std::string(gender).c_str(), m_gender);
}

void TallySession::setAge(int32_t age)
{
    // An age outside 1 to 150 leaves the earlier value in place.
    if (age < 1 || age > 150)
        return;
    os::Calendar calendar = os::Calendar::local();
    int birthYear = calendar.components(os::Date::now()).year - age;
    // The stored value is a date and not a number of years: 30 given in 2013 becomes 1 January
    // 1983 in the local calendar.
    m_age = calendar.date({birthYear, 1, 1});
    TallyUtil::debugLog("TallyAnalytics: set age to [%s]", m_age->description().c_str());
}

void TallySession::setEventLoggingEnabled(bool enabled)
{
    TallyUtil::debugLog("TallyAnalytics: Event logging enabled[%d]", enabled ? 1 : 0);
    // This stops new entries in the event log only. recordEvent goes on counting names, and
    // entries already logged stay.
    m_eventLoggingEnabled = enabled;
}

// Keeps two records: a count per name and a log of single events in order. The count can grow
// while the log does not, and whenever an event misses the log m_eventLogComplete turns false;
// nothing here turns it back.
void TallySession::recordEvent(
    std::optional<std::string_view> name, std::optional<os::Dictionary> parameters, bool timed)
{
    std::string nameText = name ? std::string(*name) : "(null)";
    // Built up front because the parameters are moved into the log below, while the closing log
    // line still needs their text.
    std::string parameterText = parametersText(parameters);
    TallyUtil::debugLog(
        "TallyAnalytics: Recording event eventName[%s] with parameters[%s]", nameText.c_str(), parameterText.c_str());
    // Exactly MaxEventParameters entries are accepted. One more rejects the whole event, so it is
    // neither counted nor logged.
    if (!name || name->empty() || (parameters && parameters->size() > MaxEventParameters)) {
        m_eventLogComplete = false;
        TallyUtil::debugLog("TallyAnalytics: Event eventName[%s] with parameters[%s] not recorded", nameText.c_str(),
            parameterText.c_str());
    } else {
        auto counted = std::find_if(
            m_eventCounts.begin(), m_eventCounts.end(), [&](const auto& entry) { return entry.first == *name; });
        // When the name list is full a new name is left at end() and dropped, while known names
        // still count. The iterator is taken from insert because growing the vector invalidates
        // the old one.
        if (counted == m_eventCounts.end() && m_eventCounts.size() < MaxEventNames)
            counted = m_eventCounts.insert(m_eventCounts.end(), {std::string(*name), 0});
        if (counted != m_eventCounts.end()) {
            ++counted->second;
            TallyUtil::debugLog("TallyAnalytics: Event count for eventName[%s] updated to count[%d]", nameText.c_str(),
                counted->second);
        }
        // A name that got no count gets no log entry either, so a logged event has its name among
        // the counts.
        if (counted != m_eventCounts.end() && m_eventLog.size() < MaxLoggedEvents && m_eventLoggingEnabled) {
            m_eventLog.emplace_back(std::string(*name), timed, std::move(parameters));
            TallyUtil::debugLog("TallyAnalytics: Event log for eventName[%s] updated", nameText.c_str());
        } else {
            m_eventLogComplete = false;
        }
    }
    TallyUtil::debugLog("TallyAnalytics: Recording event eventName[%s] with parameters[%s] complete", nameText.c_str(),
        parameterText.c_str());
}

void TallySession::endTimedEvent(std::string_view name, std::optional<os::Dictionary> parameters)
{
    os::Date now = os::Date::now();
    // Ends every open event of this name and not just the latest, all with the same time.
    for (TallyEvent& event : m_eventLog) {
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

// Takes the end from m_endTime, so that has to be set before the call.
void TallySession::endTimedEvents()
{
    std::string endText = m_endTime ? m_endTime->description() : "(null)";
    TallyUtil::debugLog("TallyAnalytics: ending all unterminated timed events with _endTime[%s]...", endText.c_str());
    for (TallyEvent& event : m_eventLog) {
        // Events ended by name are skipped. Those this method ended before are taken again, so a
        // later session end moves their end along.
        if (!event.isUnterminated() && !event.automaticallyEnded())
            continue;
        event.setEnded(m_endTime);
        // The mark is what lets a later call recognise the event and extend it.
        event.setAutomaticallyEnded(true);
        TallyUtil::debugLog("TallyAnalytics: forcefully terminated event named[%s]", event.name().c_str());
    }
    TallyUtil::debugLog("TallyAnalytics: ...finished ending un-ended timed events.");
}

void TallySession::recordError(
    std::optional<std::string> errorId, std::optional<std::string> message, const std::exception* exception)
{
    // Gives for example "std::runtime_error: disk on fire". A null pointer becomes the text "nil",
    // which is stored like any other.
    std::string exceptionText = exception ? TallyUtil::exceptionName(*exception) + ": " + exception->what() : "nil";
    TallyUtil::debugLog("TallyAnalytics: Recording error id[%s] with message[%s] and exception[%s]",
        textOrNull(errorId), textOrNull(message), exceptionText.c_str());
    // The optional string selects the overload that does the counting and storing.
    recordError(errorId, message, std::optional(exceptionText));
    TallyUtil::debugLog("TallyAnalytics: Recording error id[%s] with message[%s] and exception[%s] complete",
        textOrNull(errorId), textOrNull(message), exceptionText.c_str());
}

void TallySession::recordError(
    std::optional<std::string> errorId, std::optional<std::string> message, const os::Error* error)
{
    std::string errorText = "nil";
    if (error) {
        const os::Value* reason = error->userInfo.get("localizedFailureReason");
        // The reason is used only when it is a string; otherwise the text ends in "(null)", as in
        // "no luck: (null)".
        errorText = error->localizedDescription() + ": " +
            (reason && reason->isString() ? reason->asString() : std::string("(null)"));
    }
    TallyUtil::debugLog("TallyAnalytics: Recording error id[%s] with message[%s] and error[%s]", textOrNull(errorId),
        textOrNull(message), errorText.c_str());
    recordError(errorId, message, std::optional(errorText));
    TallyUtil::debugLog("TallyAnalytics: Recording error id[%s] with message[%s] and error[%s] complete",
        textOrNull(errorId), textOrNull(message), errorText.c_str());
}

void TallySession::recordError(
    std::optional<std::string> errorId, std::optional<std::string> message, std::optional<std::string> exceptionText)
{
    // Counted before the ceiling is checked, so the total includes errors that are not kept.
    // Eleven errors with room for ten give a total of 11 and the first ten records.
    ++m_totalErrorCount;
    if (m_errors.size() < MaxKeptErrors) {
        // A number is drawn only for an error that is kept, so dropped ones leave no gaps.
        int32_t number = TallyAutoIncrement::instance().nextCountFor(TallyAutoIncrement::ErrorCounter);
        m_errors.push_back(
            {number, os::Date::now(), errorId.value_or(""), message.value_or(""), exceptionText.value_or("")});
        TallyUtil::debugLog("TallyAnalytics: Error id[%d] updated", number);
    } else {
        TallyUtil::debugLog("TallyAnalytics: Error id[%s] not recorded", textOrNull(errorId));
    }
    // Saved on both branches, since the total has changed even when the error was dropped.
    saveToDisk();
}

void TallySession::recordAdImpression(
    std::vector<os::Bytes>& list, const os::Bytes& impression, const char* leavingLine)
{
    // The ceiling is tested first, so a full list turns away even an impression it already holds.
    if (list.size() < MaxAdImpressions) {
        // Equal bytes keep their one place in the list instead of taking a second one.
        auto equal = std::find(list.begin(), list.end(), impression);
        if (equal != list.end()) {
            *equal = impression;
            TallyUtil::debugLog("TallyAnalytics: Replacing ad impression [%p]", static_cast<const void*>(&*equal));
        } else {
            list.push_back(impression);
            TallyUtil::debugLog("TallyAnalytics: Recording ad impression [%p]", static_cast<const void*>(&list.back()));
        }
        saveToDisk();
    } else {
        TallyUtil::debugLog("TallyAnalytics: Impression not recorded because max impression is reached");
    }
    TallyUtil::debugLog("%s", leavingLine);
}

void TallySession::recordAdImpression(const os::Bytes& impression)
{
    recordAdImpression(
        m_adLog, impression, "TallyAnalytics: Leaving recordAdImpression. Recording ad impression complete.");
}

void TallySession::recordAppSpotAdImpression(const os::Bytes& impression)
{
    recordAdImpression(m_appSpotAdLog, impression,
        "TallyAnalytics: Leaving recordAppSpotAdImpression. Recording ad impression complete.");
}

double TallySession::reduceLocationPrecision(double value)
{
    // Cuts towards zero on both sides: 35.68999 gives 35.689 and -139.69199 gives -139.691.
    double scaled = std::trunc(value * 1000);
    // NaN has to leave here, because clamp would pass it through and converting it to an integer
    // is undefined.
    if (std::isnan(scaled))
        return 0;
    // Truncated to 32 bits as an integer conversion would; out-of-range values saturate.
    scaled = std::clamp(scaled, -2147483648.0, 2147483647.0);
    return static_cast<int32_t>(scaled) / 1000.0;
}

os::Dictionary TallySession::iTunesMetadataPlist()
{
    // The property list is looked for beside the bundle's root directory, not inside it.
    auto path = os::Bundle::main().root().parent_path() / "iTunesMetadata.plist";
    auto metadata = os::readPropertyList(path);
    if (!metadata || !metadata->isDictionary())
        return {};
    // A missing or null entry becomes an empty string, so once the list is read all four keys are
    // present.
    auto textOf = [](const os::Value* value) { return value && !value->isNull() ? value->description() : ""; };
    const os::Value* downloadInfo = metadata->get("com.apple.iTunesStore.downloadInfo");
    return os::Dictionary{{"store.id", textOf(metadata->get("itemId"))},
        {"pur.date", textOf(downloadInfo ? downloadInfo->get("purchaseDate") : nullptr)},
        {"pur.price", textOf(metadata->get("price"))}, {"rel.date", textOf(metadata->get("releaseDate"))}};
}
