/*
 * Holds one logged event, turns it into its binary report record and converts it to and from an
 * archive. A new event takes its start time and its number when constructed, while a restored one
 * takes both from the archive. Times are kept as dates and become millisecond offsets only when
 * the record is built, relative to the session start passed in. The numbers come from a
 * process-wide set of counters behind a lock.
 */
#include "clients/analytics/TallyEvent.h"

#include "clients/analytics/TallyProtocolData.h"

TallyEvent::TallyEvent(std::string name, bool timed, std::optional<os::Dictionary> parameters)
    : m_name(std::move(name))
    , m_started(os::Date::now())
    , m_timed(timed)
    , m_parameters(std::move(parameters))
    , m_eventLogId(TallyAutoIncrement::instance().nextCountFor(TallyAutoIncrement::EventCounter))
{
}

int32_t TallyEvent::duration() const
{
    if (!m_timed || !m_ended)
        return 0;
    // Only the low 32 bits survive: 30 days are 2,592,000,000 ms, which comes out as
    // -1,702,967,296.
    return static_cast<int32_t>(TallyProtocolData::timeIntervalFrom(m_started, m_ended));
}

int32_t TallyEvent::startOffsetFromSessionStart(os::Date sessionStart) const
{
    return static_cast<int32_t>(TallyProtocolData::timeIntervalFrom(sessionStart, m_started));
}

os::Bytes TallyEvent::dataRelativeToSessionStart(os::Date sessionStart) const
{
    os::Bytes data;
    TallyProtocolData::appendUshort(static_cast<uint32_t>(m_eventLogId), data);
    TallyProtocolData::appendString(m_name, data);
    // The count must match the pairs appended below, because a reader has no other sign of where
    // they end. An empty dictionary and no dictionary both give 0 here, though the archive keeps
    // them apart.
    TallyProtocolData::appendUshort(m_parameters ? static_cast<uint32_t>(m_parameters->size()) : 0, data);
    if (m_parameters) {
        for (const auto& [key, value] : *m_parameters) {
            TallyProtocolData::appendString(key, data);
            TallyProtocolData::appendString(value.description(), data);
        }
    }
    TallyProtocolData::appendLong(startOffsetFromSessionStart(sessionStart), data);
    TallyProtocolData::appendLong(duration(), data);
    return data;
}

os::Value TallyEvent::archive() const
{
    os::Dictionary archive{{"name", m_name}, {"started", m_started}};
    // Left out while the event is open, so that a timed event comes back from the archive still
    // unterminated.
    if (m_ended)
        archive.set("ended", *m_ended);
    archive.set("timed", m_timed);
    if (m_parameters)
        archive.set("parameters", *m_parameters);
    archive.set("automaticallyEnded", m_automaticallyEnded);
    archive.set("eventLogId", m_eventLogId);
    return archive;
}

std::optional<TallyEvent> TallyEvent::fromArchive(const os::Value& archive)
{
    const os::Value* name = archive.get("name");
    const os::Value* started = archive.get("started");
    const os::Value* ended = archive.get("ended");
    const os::Value* timed = archive.get("timed");
    const os::Value* parameters = archive.get("parameters");
    const os::Value* automaticallyEnded = archive.get("automaticallyEnded");
    const os::Value* eventLogId = archive.get("eventLogId");
    // Only the name and the start are required. Another entry may be absent, but one of the wrong
    // kind rejects the whole archive.
    if (!name || !name->isString() || !started || !started->isDate() || (ended && !ended->isDate()) ||
        (timed && !timed->isBoolean()) || (parameters && !parameters->isDictionary()) ||
        (automaticallyEnded && !automaticallyEnded->isBoolean()) || (eventLogId && !eventLogId->isInteger()))
        return std::nullopt;
    // The private default constructor draws no number from the counter, so restoring events does
    // not disturb the numbering of new ones.
    TallyEvent event;
    event.m_name = name->asString();
    event.m_started = started->asDate();
    if (ended)
        event.m_ended = ended->asDate();
    event.m_timed = timed && timed->asBoolean();
    if (parameters)
        event.m_parameters = parameters->asDictionary();
    event.m_automaticallyEnded = automaticallyEnded && automaticallyEnded->asBoolean();
    event.m_eventLogId = eventLogId ? eventLogId->asInteger() : 0;
    return event;
}

TallyAutoIncrement& TallyAutoIncrement::instance()
{
    static TallyAutoIncrement counters;
    return counters;
}

int32_t TallyAutoIncrement::nextCountFor(int32_t key)
{
    std::lock_guard lock(m_mutex);
    // A key seen for the first time starts at 0 in the map, so its first number is 1. Counting
    // under the lock keeps two threads from getting the same number.
    return ++m_counters[key];
}

void TallyAutoIncrement::resetAll()
{
    std::lock_guard lock(m_mutex);
    // Events that already exist keep their numbers, so later ones can repeat them.
    m_counters.clear();
}
