#include "clients/analytics/TallySession.h"

#include "clients/analytics/TallyProtocolData.h"
#include "clients/analytics/TallyReportEncoder.h"
#include "clients/analytics/TallySession_private.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/TallyUtil.h"
#include "os/core/Calendar.h"
#include "os/core/date_format.h"
#include "os/services/device_info.h"

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace tally {

SessionClassState& sessionState()
{
    static SessionClassState state;
    return state;
}

}

using tally::sessionState;

namespace {

// A value of the archive, checked for its kind; `ok` turns false on a wrong kind.
const os::Value* member(const os::Value& archive, std::string_view key, os::Value::Type type, bool& ok)
{
    const os::Value* value = archive.get(key);
    if (value && value->type() != type)
        ok = false;
    return value && value->type() == type ? value : nullptr;
}

}

TallySession::TallySession(std::string apiKey, std::string appVersion)
    : m_startTime(os::Date::now())
    , m_apiKey(std::move(apiKey))
    , m_appVersion(std::move(appVersion))
    , m_eventLoggingEnabled(true)
    , m_sessionReportsOnCloseEnabled(true)
    , m_sessionReportsOnPauseEnabled(false)
    , m_locale(os::currentLocaleIdentifier())
    , m_timeZone(os::localTimeZoneName())
{
    saveToDisk();
    TallyUtil::debugLog(
        "TallyAnalytics: Initialized session from scratch with startTime[%s]", m_startTime.description().c_str());
}

os::Value TallySession::archive()
{
    m_serializationVersion = 1;
    os::Dictionary archive{{"serializationVersion", m_serializationVersion}, {"startTime", m_startTime}};
    if (m_endTime)
        archive.set("endTime", *m_endTime);
    if (m_pauseTime)
        archive.set("pauseTime", *m_pauseTime);
    archive.set("pauseIntervalMillis", m_totalPauseIntervalMillis);
    os::Dictionary counts;
    for (const auto& [name, count] : m_eventCounts)
        counts.appendNew(name, count);
    archive.set("eventCounts", std::move(counts));
    os::Array events;
    for (const TallyEvent& event : m_eventLog)
        events.push_back(event.archive());
    archive.set("eventLog", std::move(events));
    archive.set("eventLogComplete", m_eventLogComplete);
    os::Array errors;
    for (const TallyKeptError& error : m_errors)
        errors.push_back(os::Array{error.number, error.date, error.errorId, error.message, error.exceptionText});
    archive.set("errors", std::move(errors));
    archive.set("totalErrorCount", m_totalErrorCount);
    archive.set("adLog", os::Array(m_adLog.begin(), m_adLog.end()));
    archive.set("appSpotAdLog", os::Array(m_appSpotAdLog.begin(), m_appSpotAdLog.end()));
    archive.set("latitude", m_latitude);
    archive.set("longitude", m_longitude);
    archive.set("accuracy", static_cast<double>(m_accuracy));
    archive.set("crashed", m_crashed);
    archive.set("apiKey", m_apiKey);
    archive.set("appVersion", m_appVersion);
    if (m_userID)
        archive.set("userID", *m_userID);
    archive.set("pageViewCount", m_pageViewCount);
    archive.set("locale", m_locale);
    archive.set("timeZone", m_timeZone);
    archive.set("internetAvailable", internetAvailable());
    if (m_age)
        archive.set("age", *m_age);
    archive.set("gender", m_gender);
    return archive;
}

std::shared_ptr<TallySession> TallySession::fromArchive(const os::Value& archive)
{
    using Type = os::Value::Type;
    if (!archive.isDictionary())
        return nullptr;
    bool ok = true;
    const os::Value* version = member(archive, "serializationVersion", Type::Integer, ok);
    int64_t serializationVersion = version ? version->asInteger() : 0;
    if (serializationVersion > 1)
        return nullptr;
    auto date = [&](std::string_view key) -> std::optional<os::Date> {
        const os::Value* value = member(archive, key, Type::Date, ok);
        return value ? std::optional(value->asDate()) : std::nullopt;
    };
    auto integer = [&](std::string_view key) -> int64_t {
        const os::Value* value = member(archive, key, Type::Integer, ok);
        return value ? value->asInteger() : 0;
    };
    auto real = [&](std::string_view key) -> double {
        const os::Value* value = archive.get(key);
        if (value && !value->isNumber())
            ok = false;
        return value && value->isNumber() ? value->toReal() : 0;
    };
    auto boolean = [&](std::string_view key) -> bool {
        const os::Value* value = member(archive, key, Type::Boolean, ok);
        return value && value->asBoolean();
    };
    auto text = [&](std::string_view key) -> std::optional<std::string> {
        const os::Value* value = member(archive, key, Type::String, ok);
        return value ? std::optional(value->asString()) : std::nullopt;
    };
    auto array = [&](std::string_view key) -> const os::Array* {
        const os::Value* value = member(archive, key, Type::Array, ok);
        return value ? &value->asArray() : nullptr;
    };

    std::shared_ptr<TallySession> session(new TallySession());
    session->m_serializationVersion = static_cast<int32_t>(serializationVersion);
    auto start = date("startTime");
    if (!start)
        return nullptr;
    session->m_startTime = *start;
    session->m_endTime = date("endTime");
    session->m_pauseTime = date("pauseTime");
    session->m_totalPauseIntervalMillis = integer("pauseIntervalMillis");
    if (const os::Value* counts = member(archive, "eventCounts", Type::Dictionary, ok)) {
        for (const auto& [name, count] : counts->asDictionary()) {
            if (!count.isInteger())
                return nullptr;
            session->m_eventCounts.emplace_back(name, static_cast<int32_t>(count.asInteger()));
        }
    }
    if (const os::Array* events = array("eventLog")) {
        for (const os::Value& archived : *events) {
            auto event = TallyEvent::fromArchive(archived);
            if (!event)
                return nullptr;
            session->m_eventLog.push_back(std::move(*event));
        }
    }
    session->m_eventLogComplete = boolean("eventLogComplete");
    if (const os::Array* errors = array("errors")) {
        for (const os::Value& error : *errors) {
            const os::Array* items = error.isArray() ? &error.asArray() : nullptr;
            if (!items || items->size() != 5 || !(*items)[0].isInteger() || !(*items)[1].isDate() ||
                !(*items)[2].isString() || !(*items)[3].isString() || !(*items)[4].isString())
                return nullptr;
            session->m_errors.push_back({static_cast<int32_t>((*items)[0].asInteger()), (*items)[1].asDate(),
                (*items)[2].asString(), (*items)[3].asString(), (*items)[4].asString()});
        }
    }
    session->m_totalErrorCount = static_cast<int32_t>(integer("totalErrorCount"));
    for (auto [key, list] : {std::pair{"adLog", &session->m_adLog}, {"appSpotAdLog", &session->m_appSpotAdLog}}) {
        if (const os::Array* impressions = array(key)) {
            for (const os::Value& impression : *impressions) {
                if (!impression.isData())
                    return nullptr;
                list->push_back(impression.asData());
            }
        }
    }
    session->m_latitude = real("latitude");
    session->m_longitude = real("longitude");
    session->m_accuracy = static_cast<float>(real("accuracy"));
    session->m_crashed = boolean("crashed");
    session->m_apiKey = text("apiKey").value_or("");
    session->m_appVersion = text("appVersion").value_or("");
    session->m_userID = text("userID");
    session->m_pageViewCount = static_cast<int32_t>(integer("pageViewCount"));
    session->m_locale = text("locale").value_or("");
    session->m_timeZone = text("timeZone").value_or("");
    session->m_internetAvailable = boolean("internetAvailable");
    session->m_gender = static_cast<int32_t>(integer("gender"));
    session->m_age = date("age");
    if (!ok)
        return nullptr;
    return session;
}

void TallySession::setSessionReportsOnCloseEnabled(bool enabled)
{
    TallyUtil::debugLog("TallyAnalytics: Session reports on close enabled[%d]", enabled ? 1 : 0);
    m_sessionReportsOnCloseEnabled = enabled;
}

void TallySession::setSessionReportsOnPauseEnabled(bool enabled)
{
    TallyUtil::debugLog("TallyAnalytics: Session reports on pause enabled[%d]", enabled ? 1 : 0);
    m_sessionReportsOnPauseEnabled = enabled;
}

void TallySession::setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy)
{
    m_latitude = reduceLocationPrecision(latitude);
    m_longitude = reduceLocationPrecision(longitude);
    double mean =
        (std::abs(static_cast<double>(horizontalAccuracy)) + std::abs(static_cast<double>(verticalAccuracy))) / 2;
    m_accuracy = static_cast<float>(reduceLocationPrecision(mean));
    TallyUtil::debugLog("TallyAnalytics: New location set with lat[%f] long[%f] accuracy[%f]", m_latitude, m_longitude,
        static_cast<double>(m_accuracy));
    saveToDisk();
}

std::string TallySession::userID() const
{
    return m_userID.value_or("");
}

void TallySession::setUserID(std::optional<std::string> userID)
{
    TallyUtil::debugLog("TallyAnalytics: Set userID[%s]", userID ? userID->c_str() : "(null)");
    m_userID = std::move(userID);
}

void TallySession::maybeIncrementPageView()
{
    auto& state = sessionState();
    os::Date now = os::Date::now();
    std::lock_guard lock(state.pageViewMutex);
    // Whole microseconds, the dates' own precision: 0.3 s apart is not more than 0.3 s.
    if (state.lastPageViewDate && std::llround(now.timeIntervalSince(*state.lastPageViewDate) * 1e6) <= 300000)
        return;
    setPageViewCount(pageViewCount() + 1);
    state.lastPageViewDate = now;
}

std::string TallySession::getAgentVersion()
{
    return std::to_string(AgentVersion);
}

std::string TallySession::devicePlatform()
{
    return os::deviceMachineName();
}

int32_t TallySession::deviceMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<int32_t>(static_cast<int64_t>(pages) * pageSize / 1048576);
}

int64_t TallySession::deviceCPUFrequency()
{
    std::ifstream file("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    int64_t kilohertz = 0;
    if (!(file >> kilohertz) || kilohertz < 0)
        return 0;
    return kilohertz * 1000;
}

os::Bytes TallySession::data() const
{
    return TallyReportEncoder::sessionRecord(*this);
}

int64_t TallySession::sessionLength() const
{
    if (!m_endTime)
        return -1;
    return TallyProtocolData::timeIntervalFrom(m_startTime, m_endTime);
}

int64_t TallySession::timeIntervalSinceSessionStart(os::Date date) const
{
    return TallyProtocolData::timeIntervalFrom(m_startTime, date);
}

bool TallySession::saveToDisk()
{
    return TallyStoredFiles::writeCurrentSessionArchive(archive());
}
