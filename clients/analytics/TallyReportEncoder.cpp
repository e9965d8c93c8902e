/*
 * Builds the binary report in two stages. A session is first flattened into a self-contained
 * record; later any number of records are joined behind a header that describes agent, application
 * and device, and a checksum closes the buffer. Since the stages share nothing but bytes, a stored
 * record can be matched to its session by comparing its leading fields without decoding the rest.
 * Lists are written as a count followed by their entries, so the order and width of every field
 * are part of the format.
 */
#include "clients/analytics/TallyReportEncoder.h"

#include "clients/analytics/TallyAgentFacts.h"
#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallyDeviceIdentifiers.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyStoredFiles.h"

#include "clients/analytics/TallyFileCache.h"
#include "clients/analytics/TallyImageCache.h"
#include "clients/analytics/TallyProtocolData.h"
#include "clients/analytics/TallyUtil.h"
#include "os/services/device_info.h"

#include <zlib.h>

namespace {

using P = TallyProtocolData;

constexpr uint32_t PhoneFamily = 2;
constexpr uint32_t TabletFamily = 8;
// Must equal the number of identifiers that dataForSessions writes, because a reader relies on it
// to know where they end.
constexpr uint32_t IdentifierCount = 3;

// The values are written into the report as type tags, so they must not be renumbered.
enum IdentifierType : uint32_t { MacBasedIdentifier = 2, PasteboardIdentifier = 3, MacIdentifier = 4 };

// With no ad kind the block is a single zero ushort; otherwise it is three ushorts, so its length
// depends on the first.
void appendAdRequestBlock(TallyAdKinds adKinds, os::Bytes& data)
{
    if (!adKinds.any()) {
        P::appendUshort(0, data);
        return;
    }
    P::appendUshort(3, data);
    // Only one of these three kinds is sent, the first that is set in this order: with video and
    // appCircle both on the value is 3. With appSpot alone it is 0, and the next field carries the
    // 1.
    P::appendUshort(adKinds.reengage ? 5 : adKinds.video ? 3 : adKinds.appCircle ? 1 : 0, data);
    P::appendUshort(adKinds.appSpot ? 1 : 0, data);
}

// Without a cache this writes a zero timestamp and a zero count, ten bytes, so the fields after it
// stay in place.
void appendImageCache(const TallyImageCache* cache, os::Bytes& data)
{
    P::appendLong(cache ? cache->cacheUpdateTimestamp() : 0, data);
    // The ids are fetched once, so the count and the entries come from the same list.
    std::vector<int64_t> ids = cache ? cache->storedIds() : std::vector<int64_t>();
    P::appendUshort(static_cast<uint32_t>(ids.size()), data);
    for (int64_t id : ids) {
        P::appendByte(1, data);
        P::appendLong(id, data);
    }
}

void appendDeviceInformation(os::Bytes& data)
{
    os::Size screen = os::mainScreenSize();
    const std::pair<std::string, std::string> pairs[] = {
        {"device.model.1", TallyAgentFacts::devicePlatform()},
        {"device.os.version", os::deviceSystemVersion()},
        {"scr.width", std::to_string(static_cast<int64_t>(screen.width))},
        {"scr.height", std::to_string(static_cast<int64_t>(screen.height))},
    };
    // The count is taken from the table, so a pair added there is counted without further change.
    P::appendUshort(std::size(pairs), data);
    for (const auto& [key, value] : pairs) {
        P::appendString(key, data);
        P::appendString(value, data);
    }
}

}

os::Bytes TallyReportEncoder::sessionRecord(const TallySession& session)
{
    const TallySessionTimes& times = session.times();
    const TallyLocation& location = session.location();
    const TallyUserProfile& user = session.user();
    const TallySessionRecords& records = session.records();
    os::Bytes data;
    // Version, application version and start time must stay the first three fields in this form:
    // recordIdentity finds them by position, and findSession compares their bytes.
    P::appendUshort(static_cast<uint32_t>(session.serializationVersion()), data);
    P::appendString(session.origin().appVersion, data);
    P::appendTimestamp(times.startTime(), data);
    P::appendLong(times.sessionLength(), data);
    P::appendLong(times.totalPauseIntervalMillis(), data);
    P::appendString(session.origin().locale, data);
    P::appendString(session.origin().timeZone, data);
    P::appendBoolean(session.internetAvailable(), data);
    P::appendString(user.userID(), data);
    P::appendBoolean(true, data);
    P::appendDouble(location.latitude(), data);
    P::appendDouble(location.longitude(), data);
    P::appendFloat(location.accuracy(), data);
    P::appendInt(session.pageViewCount(), data);
    P::appendByte(user.gender(), data);
    // The flag tells a reader whether the 8-byte date follows; without an age nothing is written
    // after it.
    P::appendBoolean(user.age().has_value(), data);
    if (auto age = user.age())
        P::appendTimestamp(*age, data);

    P::appendUshort(static_cast<uint32_t>(records.eventCounts().size()), data);
    for (const auto& [name, count] : records.eventCounts()) {
        P::appendString(name, data);
        P::appendInt(count, data);
    }
    P::appendUshort(static_cast<uint32_t>(records.eventLog().size()), data);
    for (const TallyEvent& event : records.eventLog()) {
        // An event stores its start relative to the session, so it needs the same start time that
        // was written near the top of this record.
        os::Bytes record = event.dataRelativeToSessionStart(times.startTime());
        data.insert(data.end(), record.begin(), record.end());
    }
    P::appendBoolean(records.eventLogComplete(), data);

    // The total is kept apart from the number of errors listed after it, so the two may differ.
    P::appendInt(records.totalErrorCount(), data);
    P::appendUshort(static_cast<uint32_t>(records.errors().size()), data);
    for (const TallyKeptError& error : records.errors()) {
        P::appendUshort(static_cast<uint32_t>(error.number), data);
        P::appendTimestamp(error.date, data);
        P::appendString(error.errorId, data);
        P::appendString(error.message, data);
        P::appendString(error.exceptionText, data);
    }
    // The two logs follow each other, each with its own count. Impressions are already encoded and
    // are copied as they are, with no length in front.
    for (const std::vector<os::Bytes>* impressions : {&records.adLog(), &records.appSpotAdLog()}) {
        P::appendUshort(static_cast<uint32_t>(impressions->size()), data);
        for (const os::Bytes& impression : *impressions)
            data.insert(data.end(), impression.begin(), impression.end());
    }
    return data;
}

std::span<const uint8_t> TallyReportEncoder::recordIdentity(const os::Bytes& record)
{
    // A ushort version, the application version as a ushort length and its
    // bytes, the start time as a long: as sessionRecord writes them.
    if (record.size() < 4)
        return {};
    // For the application version "1.0" the length bytes are 00 03, which makes 2 + 2 + 3 + 8 = 15
    // bytes.
    size_t length = 2 + 2 + size_t(record[2] << 8 | record[3]) + 8;
    // A record whose stated length runs past its end has no identity, so nothing is read outside
    // the buffer.
    if (record.size() < length)
        return {};
    // This is a view into `record`, valid only while that buffer lives and is not changed.
    return {record.data(), length};
}

std::vector<os::Bytes>::iterator TallyReportEncoder::findSession(
    std::vector<os::Bytes>& records, const os::Bytes& record)
{
    std::span<const uint8_t> identity = recordIdentity(record);
    // Without this test an empty identity would equal that of any other record too short to have
    // one.
    if (identity.empty())
        return records.end();
    // Lengths are compared along with the bytes, so an identity never matches one that it is
    // merely the beginning of.
    return std::find_if(records.begin(), records.end(), [&](const os::Bytes& other) {
        std::span<const uint8_t> otherIdentity = recordIdentity(other);
        return std::equal(identity.begin(), identity.end(), otherIdentity.begin(), otherIdentity.end());
    });
}

TallyReportHeader TallyReportEncoder::currentReportHeader()
{
    auto session = TallyCurrentSession::currentSession();
    // With no session the header stays at its defaults, and its missing start is later written as
    // timestamp 0.
    if (!session)
        return {};
    return {session->origin().apiKey, session->origin().appVersion, session->times().startTime()};
}

os::Bytes TallyReportEncoder::dataForSessions(
    const std::vector<os::Bytes>& records, const TallyReportHeader& header, TallyAdKinds adKinds)
{
    os::Bytes data;
    P::appendUshort(ReportVersion, data);
    // The image cache has to be set up before appendImageCache reads the shared instance below.
    // Without ad kinds, whatever instance exists is used, or none.
    if (adKinds.any()) {
        auto fileCache = TallyFileCache::createInstanceWithApiKey(header.apiKey, TallyAgentFacts::getAgentVersion());
        TallyImageCache::createInstanceWithFileCache(fileCache);
    }
    appendAdRequestBlock(adKinds, data);
    appendImageCache(TallyImageCache::instance().get(), data);

    P::appendUshort(TallyUtil::isIPad() ? TabletFamily : PhoneFamily, data);
    P::appendUshort(TallyAgentFacts::AgentVersion, data);
    P::appendTimestamp(os::Date::now(), data);
    P::appendString(header.apiKey, data);
    P::appendString(header.appVersion, data);

    // Each identifier is a type tag and a counted value. The pasteboard one is text and has a
    // status byte after it, which the other two lack.
    P::appendUshort(IdentifierCount, data);
    P::appendUshort(MacBasedIdentifier, data);
    P::appendShortData(TallyDeviceIdentifiers::getMACBasedUID(), data);
    P::appendUshort(MacIdentifier, data);
    P::appendShortData(TallyDeviceIdentifiers::getMACUID(), data);
    // The call below fills in `status`, so it has to run before the byte is written.
    int32_t status = 0;
    std::string pasteboardIdentifier = TallyDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(status);
    P::appendUshort(PasteboardIdentifier, data);
    P::appendString(pasteboardIdentifier, data);
    P::appendByte(status, data);

    P::appendTimestamp(TallyStoredFiles::initialTimestamp(header.currentSessionStart), data);
    P::appendTimestamp(header.currentSessionStart, data);
    appendDeviceInformation(data);

    // Records carry no length of their own, so a reader finds the second only by reading the first
    // through to its end.
    P::appendUshort(static_cast<uint32_t>(records.size()), data);
    for (const os::Bytes& record : records)
        data.insert(data.end(), record.begin(), record.end());
    // The checksum must come last: it covers every byte before it, from the report version on, and
    // anything appended later would be left out.
    appendSessionsDataChecksum(data);
    return data;
}

void TallyReportEncoder::appendSessionsDataChecksum(os::Bytes& data)
{
    // A null buffer makes zlib return the starting value for a new checksum.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes the length as a 32-bit count: feed larger buffers in pieces.
    for (size_t done = 0; done < data.size();) {
        // Each call continues from the previous value, so the result equals one pass over the
        // whole buffer. Pieces of at most 1 GiB fit zlib's count: 2.5 GiB takes three calls.
        uInt piece = static_cast<uInt>(std::min<size_t>(data.size() - done, 1u << 30));
        crc = crc32(crc, data.data() + done, piece);
        done += piece;
    }
    // The casts keep the 32 bits unchanged. The loop has finished by now, so these four bytes are
    // not part of the sum.
    P::appendInt(static_cast<int32_t>(static_cast<uint32_t>(crc)), data);
}
