#pragma once

#include "os/core/Date.h"
#include "os/core/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// One logged event of an analytics session: its name, its parameters, when
// it started and, for a timed event, when it ended.
class TallyEvent {
public:
    // A new event started now, numbered with the next value of the event
    // counter (TallyAutoIncrement key 2).
    TallyEvent(std::string name, bool timed = false, std::optional<os::Dictionary> parameters = std::nullopt);

    const std::string& name() const { return m_name; }
    os::Date started() const { return m_started; }
    std::optional<os::Date> ended() const { return m_ended; }
    void setEnded(std::optional<os::Date> ended) { m_ended = ended; }
    bool timed() const { return m_timed; }
    bool automaticallyEnded() const { return m_automaticallyEnded; }
    void setAutomaticallyEnded(bool value) { m_automaticallyEnded = value; }
    const std::optional<os::Dictionary>& parameters() const { return m_parameters; }
    void setParameters(std::optional<os::Dictionary> parameters) { m_parameters = std::move(parameters); }
    int64_t eventLogId() const { return m_eventLogId; }

    // Timed and not ended yet.
    bool isUnterminated() const { return m_timed && !m_ended; }
    // Milliseconds from start to end, as their low 32 bits; 0 unless timed and ended.
    int32_t duration() const;
    // Milliseconds from `sessionStart` to the event's start, as their low 32 bits.
    int32_t startOffsetFromSessionStart(os::Date sessionStart) const;

    // The event's report record (big-endian): ushort number (low 16 bits),
    // string name, ushort parameter count, count x (string key, string
    // value's description), long start offset, long duration (both
    // sign-extended from 32 bits).
    os::Bytes dataRelativeToSessionStart(os::Date sessionStart) const;

    // The keyed-archive form: "name", "started", "ended" (absent when none),
    // "timed", "parameters" (absent when none), "automaticallyEnded",
    // "eventLogId".
    os::Value archive() const;
    // Nullopt when `archive` is not an event's archive (missing name or
    // start, a value of the wrong kind).
    static std::optional<TallyEvent> fromArchive(const os::Value& archive);

private:
    TallyEvent() = default;

    std::string m_name;
    os::Date m_started;
    std::optional<os::Date> m_ended;
    bool m_timed = false;
    bool m_automaticallyEnded = false;
    std::optional<os::Dictionary> m_parameters;
    int64_t m_eventLogId = 0;
};

// The client's numbering: consecutive numbers per counter key, for the
// whole process. Key 1 numbers errors, key 2 events.
class TallyAutoIncrement {
public:
    static constexpr int32_t ErrorCounter = 1;
    static constexpr int32_t EventCounter = 2;

    static TallyAutoIncrement& instance();

    // The counter's last number plus one (1 the first time, and after resetAll).
    int32_t nextCountFor(int32_t key);
    void resetAll();

private:
    std::mutex m_mutex;
    std::map<int32_t, int32_t> m_counters;
};
