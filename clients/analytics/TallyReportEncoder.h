#pragma once

#include "os/core/Date.h"
#include "os/core/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TallySession;

// The ad kinds a report may ask the analytics service for.
struct TallyAdKinds {
    bool appCircle = false;
    bool video = false;
    bool appSpot = false;
    bool reengage = false;

    bool any() const { return appCircle || video || appSpot || reengage; }
};

// What a report says of the agent and the application besides the session
// records: taken from the current session on the thread that starts a send,
// so that a sending thread never reads the live session.
struct TallyReportHeader {
    std::string apiKey;
    std::string appVersion;
    std::optional<os::Date> currentSessionStart;
};

// The binary report (big-endian; see the decoder in the tests for the
// layout): a header naming the agent, the application and the device, the
// session records back to back, and a CRC-32 of it all.
//
// Threads: any; a report is built from records and a header taken before,
// never from the live session.
class TallyReportEncoder {
public:
    static constexpr int32_t ReportVersion = 22;

    // One session's record.
    static os::Bytes sessionRecord(const TallySession& session);
    // The whole report: header, the records back to back, CRC-32. The header
    // values of the agent and application come from `header`; the device's
    // identifiers, first-use time and image cache are read here.
    static os::Bytes dataForSessions(
        const std::vector<os::Bytes>& records, const TallyReportHeader& header, TallyAdKinds adKinds);
    // The report header of the current session (none: empty texts, no start).
    static TallyReportHeader currentReportHeader();
    // Appends the CRC-32 (ISO-HDLC, as zlib computes it) of the whole buffer, big-endian.
    static void appendSessionsDataChecksum(os::Bytes& data);

    // The leading bytes of a record that name its session: the format
    // version, the application version and the start time. Empty for a
    // record too short to hold them.
    static std::span<const uint8_t> recordIdentity(const os::Bytes& record);
    // Where `records` holds a record of the session `record` belongs to, or
    // records.end().
    static std::vector<os::Bytes>::iterator findSession(std::vector<os::Bytes>& records, const os::Bytes& record);
};
