/*
 * Creates a session, turns it into a keyed archive and back, and writes that archive as the
 * current session's file. archive() and fromArchive() mirror each other key by key, so a key, kind
 * or element order changed in one has to change in the other. Errors and impressions taken by
 * m_records come back through its change handler to saveToDisk(), which archives the whole session
 * anew. A new session is written at once; reading one back writes nothing.
 */
#include "clients/analytics/TallySession.h"

#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallyReportEncoder.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/TallyUtil.h"
#include "os/core/Calendar.h"
#include "os/core/date_format.h"

namespace {

// A value of the archive, checked for its kind; `ok` turns false on a wrong kind.
const os::Value* member(const os::Value& archive, std::string_view key, os::Value::Type type, bool& ok)
{
    const os::Value* value = archive.get(key);
    // An absent key and a wrong kind both give null, but only the wrong kind clears `ok`. Callers
    // can so use a default for a missing value and still refuse the archive as a whole.
    if (value && value->type() != type)
        ok = false;
    return value && value->type() == type ? value : nullptr;
}

}

TallySession::TallySession(std::string apiKey, std::string appVersion)
    : m_origin{std::move(apiKey), std::move(appVersion), os::currentLocaleIdentifier(), os::localTimeZoneName()}
    , m_times(os::Date::now(), std::nullopt, std::nullopt, 0)
    , m_records({}, true)
    , m_reportSwitches(true, false)
{
    // Capturing `this` is sound because the handler lives in a member and goes away with the
    // session. The atomic member keeps the session from being copied or moved, which would leave
    // the pointer behind.
    m_records.setChangeHandler([this] { saveToDisk(); });
    saveToDisk();
    TallyUtil::debugLog("TallyAnalytics: Initialized session from scratch with startTime[%s]",
        m_times.startTime().description().c_str());
}

TallySession::TallySession() = default;

os::Value TallySession::archive()
{
    // Archiving changes the session, so this method is not const: a session read from an archive
    // without a version holds 0 until it is archived again.
    m_serializationVersion = 1;
    const TallySessionRecords::Contents& recorded = m_records.contents();
    os::Dictionary archive{{"serializationVersion", m_serializationVersion}, {"startTime", m_times.startTime()}};
    // Times, user ID and age are left out when unset, and fromArchive() reads a missing key as
    // unset.
    if (auto endTime = m_times.endTime())
        archive.set("endTime", *endTime);
    if (auto pauseTime = m_times.pauseTime())
        archive.set("pauseTime", *pauseTime);
    archive.set("pauseIntervalMillis", m_times.totalPauseIntervalMillis());
    os::Dictionary counts;
    for (const auto& [name, count] : recorded.eventCounts)
        counts.appendNew(name, count);
    archive.set("eventCounts", std::move(counts));
    os::Array events;
    for (const TallyEvent& event : recorded.eventLog)
        events.push_back(event.archive());
    archive.set("eventLog", std::move(events));
    archive.set("eventLogComplete", recorded.eventLogComplete);
    os::Array errors;
    // The five items have no keys, so fromArchive() checks them by position and by the exact size
    // of 5.
    for (const TallyKeptError& error : recorded.errors)
        errors.push_back(os::Array{error.number, error.date, error.errorId, error.message, error.exceptionText});
    archive.set("errors", std::move(errors));
    archive.set("totalErrorCount", recorded.totalErrorCount);
    archive.set("adLog", os::Array(recorded.adLog.begin(), recorded.adLog.end()));
    archive.set("appSpotAdLog", os::Array(recorded.appSpotAdLog.begin(), recorded.appSpotAdLog.end()));
    archive.set("latitude", m_location.latitude());
    archive.set("longitude", m_location.longitude());
    archive.set("accuracy", static_cast<double>(m_location.accuracy()));
    archive.set("crashed", m_crashed);
    archive.set("apiKey", m_origin.apiKey);
    archive.set("appVersion", m_origin.appVersion);
    if (m_user.hasUserID())
        archive.set("userID", m_user.userID());
    archive.set("pageViewCount", m_pageViewCount);
    archive.set("locale", m_origin.locale);
    archive.set("timeZone", m_origin.timeZone);
    archive.set("internetAvailable", internetAvailable());
    if (auto age = m_user.age())
        archive.set("age", *age);
    archive.set("gender", m_user.gender());
    return archive;
}

// Scalars of a wrong kind are noted in `ok` and refused at the end, while a bad element inside a
// list or a missing start time returns null at once. The start time is the one value an archive
// must have; other missing keys get defaults.
std::shared_ptr<TallySession> TallySession::fromArchive(const os::Value& archive)
{
    using Type = os::Value::Type;
    if (!archive.isDictionary())
        return nullptr;
    bool ok = true;
    const os::Value* version = member(archive, "serializationVersion", Type::Integer, ok);
    // A missing version counts as 0 and is accepted, as is 1; from 2 on the archive is refused
    // before anything else is read.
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
    // Accepts whatever isNumber() accepts instead of one exact kind, unlike the other readers, so
    // it looks the value up itself and does not go through member().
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

    // The default constructor is private, so std::make_shared could not call it. It also writes no
    // file, which the public constructor does.
    std::shared_ptr<TallySession> session(new TallySession());
    session->m_serializationVersion = static_cast<int32_t>(serializationVersion);
    auto start = date("startTime");
    if (!start)
        return nullptr;
    auto endTime = date("endTime");
    auto pauseTime = date("pauseTime");
    session->m_times = TallySessionTimes(*start, endTime, pauseTime, integer("pauseIntervalMillis"));
    TallySessionRecords::Contents recorded;
    if (const os::Value* counts = member(archive, "eventCounts", Type::Dictionary, ok)) {
        for (const auto& [name, count] : counts->asDictionary()) {
            if (!count.isInteger())
                return nullptr;
            recorded.eventCounts.emplace_back(name, static_cast<int32_t>(count.asInteger()));
        }
    }
    if (const os::Array* events = array("eventLog")) {
        for (const os::Value& archived : *events) {
            auto event = TallyEvent::fromArchive(archived);
            if (!event)
                return nullptr;
            recorded.eventLog.push_back(std::move(*event));
        }
    }
    // A missing key reads as false here, although fresh Contents start with true: without the key
    // the log is not claimed to be complete.
    recorded.eventLogComplete = boolean("eventLogComplete");
    if (const os::Array* errors = array("errors")) {
        for (const os::Value& error : *errors) {
            const os::Array* items = error.isArray() ? &error.asArray() : nullptr;
            if (!items || items->size() != 5 || !(*items)[0].isInteger() || !(*items)[1].isDate() ||
                !(*items)[2].isString() || !(*items)[3].isString() || !(*items)[4].isString())
                return nullptr;
            recorded.errors.push_back({static_cast<int32_t>((*items)[0].asInteger()), (*items)[1].asDate(),
                (*items)[2].asString(), (*items)[3].asString(), (*items)[4].asString()});
        }
    }
    recorded.totalErrorCount = static_cast<int32_t>(integer("totalErrorCount"));
    // Both impression lists have the same form, so one loop fills them, pairing each key with the
    // vector it belongs to.
    for (auto [key, list] : {std::pair{"adLog", &recorded.adLog}, {"appSpotAdLog", &recorded.appSpotAdLog}}) {
        if (const os::Array* impressions = array(key)) {
            for (const os::Value& impression : *impressions) {
                if (!impression.isData())
                    return nullptr;
                list->push_back(impression.asData());
            }
        }
    }
    // Event logging is not archived, hence the false: a session read back counts events but does
    // not log them until logging is switched on.
    session->m_records = TallySessionRecords(std::move(recorded), false);
    // This has to follow the assignment above, which replaces the whole records object including
    // its handler. The raw pointer is deliberate in effect: a shared_ptr stored inside the
    // session's own member would keep the session alive forever.
    session->m_records.setChangeHandler([raw = session.get()] { raw->saveToDisk(); });
    double latitude = real("latitude");
    double longitude = real("longitude");
    session->m_location = TallyLocation(latitude, longitude, static_cast<float>(real("accuracy")));
    session->m_crashed = boolean("crashed");
    session->m_origin.apiKey = text("apiKey").value_or("");
    session->m_origin.appVersion = text("appVersion").value_or("");
    auto userID = text("userID");
    session->m_pageViewCount = static_cast<int32_t>(integer("pageViewCount"));
    session->m_origin.locale = text("locale").value_or("");
    session->m_origin.timeZone = text("timeZone").value_or("");
    // Missing reads as false, whereas a new session starts with true.
    session->m_internetAvailable = boolean("internetAvailable");
    int32_t gender = static_cast<int32_t>(integer("gender"));
    session->m_user = TallyUserProfile(std::move(userID), gender, date("age"));
    // Every keyed read has to come before this check. An integer under "apiKey", for example,
    // first yields an empty string and clears `ok`, and only here is the session dropped.
    if (!ok)
        return nullptr;
    return session;
}

void TallySession::setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy)
{
    // The file is written on each call, even when the location is the same as before.
    m_location.set(latitude, longitude, horizontalAccuracy, verticalAccuracy);
    saveToDisk();
}

void TallySession::maybeIncrementPageView()
{
    // The time of the last counted view is kept outside the session, so a view counted for one
    // session can hold back the next one's. The new count is not saved here; it reaches the file
    // with the next saveToDisk().
    if (TallyCurrentSession::countPageView(os::Date::now()))
        ++m_pageViewCount;
}

os::Bytes TallySession::data() const
{
    return TallyReportEncoder::sessionRecord(*this);
}

bool TallySession::saveToDisk()
{
    // Writes the complete session each time, not just what changed. The callers in this file
    // ignore the result, so after a failed write the session goes on in memory and the next change
    // tries again.
    return TallyStoredFiles::writeCurrentSessionArchive(archive());
}
