#pragma once

#include "os/core/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {

struct ZoneRules;

// A time zone: universal time, a fixed offset from it, the process's local
// zone (TZ), or a zone of the system's zone database by name
// ("Europe/Berlin"). A plain value; copies share the zone's rules.
class TimeZone {
public:
    // Universal time under the name "Universal".
    static TimeZone universal();
    // Named "GMT+0530", "GMT-0800", "GMT" for 0.
    static TimeZone fixedOffset(int secondsEastOfUTC);
    // The local zone of the process, named by localTimeZoneName(); its
    // offsets come from the C library (localtime_r), as Calendar::local().
    static TimeZone local();
    // The zone of that name in the zone database (/usr/share/zoneinfo, or
    // TZDIR). "UTC", "GMT", "Universal", "Zulu" and the "Etc/" forms of them
    // need no file. Returns nullopt for a name the database does not hold, a
    // name that leaves the database folder, or a file that is not a zone.
    static std::optional<TimeZone> named(std::string_view name);

    const std::string& name() const { return m_name; }
    // Seconds east of UTC at `date`.
    int offsetFromUTC(Date date) const;

    // The same zone: equal names and, for fixed offsets, equal offsets.
    bool operator==(const TimeZone& other) const;

private:
    enum class Kind { Fixed, Local, Rules };
    TimeZone(Kind kind, std::string name, int offset, std::shared_ptr<const ZoneRules> rules);

    Kind m_kind;
    std::string m_name;
    int m_offset = 0;
    std::shared_ptr<const ZoneRules> m_rules;
};

// The rules of a zone file in the TZif format (RFC 8536), read from memory:
// its transitions and, for times after the last one, its closing rule.
// Returns null for anything that is not a well-formed zone file. Exposed
// for tests; TimeZone::named is the way to get a zone.
std::shared_ptr<const ZoneRules> parseZoneRules(std::string_view bytes);
// Seconds east of UTC at `unixTime` under `rules`.
int zoneOffsetAt(const ZoneRules& rules, int64_t unixTime);

}
