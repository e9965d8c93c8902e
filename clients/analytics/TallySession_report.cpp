// The binary report: its header, one record per session, the CRC-32.
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallySession_private.h"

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
constexpr uint32_t IdentifierCount = 3;

enum IdentifierType : uint32_t { MacBasedIdentifier = 2, PasteboardIdentifier = 3, MacIdentifier = 4 };

void appendAdRequestBlock(TallyAdKinds adKinds, os::Bytes& data)
{
    if (!adKinds.any()) {
        P::appendUshort(0, data);
        return;
    }
    P::appendUshort(3, data);
    // One value can go out here, so the order of the tests is a priority: reengage, then video,
    // then appCircle. With video and appCircle both set it writes 3. The appSpot kind has its own
    // field and does not compete.
    P::appendUshort(adKinds.reengage ? 5 : adKinds.video ? 3 : adKinds.appCircle ? 1 : 0, data);
    P::appendUshort(adKinds.appSpot ? 1 : 0, data);
}

// Without a cache it still writes a zero timestamp and a zero count, so the fields after it keep
// their meaning.
void appendImageCache(const TallyImageCache* cache, os::Bytes& data)
{
    P::appendLong(cache ? cache->cacheUpdateTimestamp() : 0, data);
    // The ids are fetched once, so the count written and the entries that follow come from the
    // same list.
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
    // Sizes go through an integer first, so a width of 320 is sent as "320" and not "320.000000".
    const std::pair<std::string, std::string> pairs[] = {
        {"device.model.1", TallySession::devicePlatform()},
        {"device.os.version", os::deviceSystemVersion()},
        {"scr.width", std::to_string(static_cast<int64_t>(screen.width))},
        {"scr.height", std::to_string(static_cast<int64_t>(screen.height))},
    };
    P::appendUshort(std::size(pairs), data);
    for (const auto& [key, value] : pairs) {
        P::appendString(key, data);
        P::appendString(value, data);
    }
}

}

// The fields carry no tags, so their order and widths are the format itself. The first three also
// form the key that recordIdentity cuts out; changing them means changing that function too.
os::Bytes TallySession::data() const
{
    os::Bytes data;
    P::appendUshort(static_cast<uint32_t>(m_serializationVersion), data);
    P::appendString(m_appVersion, data);
    P::appendTimestamp(m_startTime, data);
    // A session that has not ended is written with length -1.
    P::appendLong(sessionLength(), data);
    P::appendLong(m_totalPauseIntervalMillis, data);
    P::appendString(m_locale, data);
    P::appendString(m_timeZone, data);
    P::appendBoolean(internetAvailable(), data);
    P::appendString(userID(), data);
    P::appendBoolean(true, data);
    P::appendDouble(m_latitude, data);
    P::appendDouble(m_longitude, data);
    P::appendFloat(m_accuracy, data);
    P::appendInt(m_pageViewCount, data);
    P::appendByte(m_gender, data);
    // The flag tells a reader whether a timestamp follows, as the field is left out when no age is
    // set.
    P::appendBoolean(m_age.has_value(), data);
    if (m_age)
        P::appendTimestamp(*m_age, data);

    P::appendUshort(static_cast<uint32_t>(m_eventCounts.size()), data);
    for (const auto& [name, count] : m_eventCounts) {
        P::appendString(name, data);
        P::appendInt(count, data);
    }
    P::appendUshort(static_cast<uint32_t>(m_eventLog.size()), data);
    for (const TallyEvent& event : m_eventLog) {
        os::Bytes record = event.dataRelativeToSessionStart(m_startTime);
        data.insert(data.end(), record.begin(), record.end());
    }
    P::appendBoolean(m_eventLogComplete, data);

    // The total and the number of kept errors are separate fields, for example 11 followed by 10.
    P::appendInt(m_totalErrorCount, data);
    P::appendUshort(static_cast<uint32_t>(m_errors.size()), data);
    for (const TallyKeptError& error : m_errors) {
        P::appendUshort(static_cast<uint32_t>(error.number), data);
        P::appendTimestamp(error.date, data);
        P::appendString(error.errorId, data);
        P::appendString(error.message, data);
        P::appendString(error.exceptionText, data);
    }
    // Each list gets its own count, even when empty, and the order of the two is what tells them
    // apart.
    for (const std::vector<os::Bytes>* impressions : {&m_adLog, &m_appSpotAdLog}) {
        P::appendUshort(static_cast<uint32_t>(impressions->size()), data);
        for (const os::Bytes& impression : *impressions)
            data.insert(data.end(), impression.begin(), impression.end());
    }
    return data;
}

// The result is a view into the record and must not outlive or survive a change to it. It is empty
// when the bytes are too short.
std::span<const uint8_t> tally::recordIdentity(const os::Bytes& record)
{
    // A ushort version, the application version as a ushort length and its
    // bytes, the start time as a long: as data() writes them.
    if (record.size() < 4)
        return {};
    // The length is read high byte first. An application version of "1.0" gives 2 + 2 + 3 + 8 = 15
    // bytes.
    size_t length = 2 + 2 + size_t(record[2] << 8 | record[3]) + 8;
    if (record.size() < length)
        return {};
    return {record.data(), length};
}

std::vector<os::Bytes>::iterator tally::findSession(std::vector<os::Bytes>& records, const os::Bytes& record)
{
    // An empty identity must match nothing; otherwise two records that are both too short would
    // compare as the same session.
    std::span<const uint8_t> identity = tally::recordIdentity(record);
    if (identity.empty())
        return records.end();
    return std::find_if(records.begin(), records.end(), [&](const os::Bytes& other) {
        std::span<const uint8_t> otherIdentity = tally::recordIdentity(other);
        // Passing both ends makes different lengths unequal instead of reading past the shorter
        // one.
        return std::equal(identity.begin(), identity.end(), otherIdentity.begin(), otherIdentity.end());
    });
}

int64_t TallySession::sessionLength() const
{
    if (!m_endTime)
        return -1;
    return P::timeIntervalFrom(m_startTime, m_endTime);
}

int64_t TallySession::timeIntervalSinceSessionStart(os::Date date) const
{
    return P::timeIntervalFrom(m_startTime, date);
}

// Without a current session the header holds only default values.
TallyReportHeader TallySession::currentReportHeader()
{
    auto session = currentSession();
    if (!session)
        return {};
    return {session->apiKey(), session->appVersion(), session->startTime()};
}

os::Bytes TallySession::dataForSessions(
    const std::vector<os::Bytes>& records, const TallyReportHeader& header, TallyAdKinds adKinds)
{
    os::Bytes data;
    P::appendUshort(ReportVersion, data);
    // The image cache is set up before appendImageCache asks for the instance below. When no ad
    // kind is wanted, whatever instance already exists is used, or none.
    if (adKinds.any()) {
        auto fileCache = TallyFileCache::createInstanceWithApiKey(header.apiKey, getAgentVersion());
        TallyImageCache::createInstanceWithFileCache(fileCache);
    }
    appendAdRequestBlock(adKinds, data);
    appendImageCache(TallyImageCache::instance().get(), data);

    P::appendUshort(TallyUtil::isIPad() ? TabletFamily : PhoneFamily, data);
    P::appendUshort(AgentVersion, data);
    P::appendTimestamp(os::Date::now(), data);
    P::appendString(header.apiKey, data);
    P::appendString(header.appVersion, data);

    // This count must agree with the identifier blocks that follow, each a type and then its
    // value.
    P::appendUshort(IdentifierCount, data);
    P::appendUshort(MacBasedIdentifier, data);
    P::appendShortData(getMACBasedUID(), data);
    P::appendUshort(MacIdentifier, data);
    P::appendShortData(getMACUID(), data);
    int32_t status = 0;
    // The call also fills in the status, which goes out as an extra byte after this identifier
    // only.
    std::string pasteboardIdentifier = getCFUUIDBasedUIDAndStatus(status);
    P::appendUshort(PasteboardIdentifier, data);
    P::appendString(pasteboardIdentifier, data);
    P::appendByte(status, data);

    P::appendTimestamp(initialTimestamp(header.currentSessionStart), data);
    P::appendTimestamp(header.currentSessionStart, data);
    appendDeviceInformation(data);

    P::appendUshort(static_cast<uint32_t>(records.size()), data);
    // The records are already encoded by data() and are copied as they stand.
    for (const os::Bytes& record : records)
        data.insert(data.end(), record.begin(), record.end());
    // Has to come last, since the checksum covers the bytes present at this moment and anything
    // added later would fall outside it.
    appendSessionsDataChecksum(data);
    return data;
}

void TallySession::appendSessionsDataChecksum(os::Bytes& data)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes the length as a 32-bit count: feed larger buffers in pieces.
    for (size_t done = 0; done < data.size();) {
        uInt piece = static_cast<uInt>(std::min<size_t>(data.size() - done, 1u << 30));
        // Passing the previous result back in makes the pieces give the same checksum as one pass.
        // Empty data keeps the initial value.
        crc = crc32(crc, data.data() + done, piece);
        done += piece;
    }
    // uLong may be 64 bits wide; the casts keep the low 32 bits, where the checksum is.
    P::appendInt(static_cast<int32_t>(static_cast<uint32_t>(crc)), data);
}
