/*
 * Decodes a binary report into plain records and throws as soon as the bytes do not fit.
 * decodeReport() runs one Reader over everything but the last four bytes, hands the same Reader to
 * readSession() for each session, and finally compares those four bytes with a CRC-32 of the rest.
 * Numbers have their high byte first; texts and data blocks start with a two-byte length, lists
 * with a two-byte count. Fields carry no tags, so the order of the reads is the format: one read
 * moved or left out shifts all that follow.
 */
#pragma once

// Reads analytics reports back field by field, independently of the
// encoder, for the tests of the client and of the loopback server's side.

#include "os/core/Value.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tally_test {

// The standard CRC-32 (ISO-HDLC), bit by bit.
inline uint32_t crc32Bitwise(const uint8_t* bytes, size_t count)
{
    // The register starts as all ones and is inverted at the end, so leading zero bytes change the
    // result. No input at all gives ~0xFFFFFFFF = 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // Works from the lowest bit up. 0 - (crc & 1) is all ones when the bit shifted out is 1
        // and zero otherwise, so the polynomial is applied only for a 1 bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A cursor over part of a buffer that it only refers to, so the buffer must outlive it. Reads move
// the cursor forward and check the bytes left first; it never passes m_end.
class Reader {
public:
    // The default end is cut down to the buffer's size. The offset is not adjusted and must not
    // lie past the end, because need() subtracts the two as unsigned numbers.
    explicit Reader(const os::Bytes& bytes, size_t offset = 0, size_t end = SIZE_MAX)
        : m_bytes(bytes)
        , m_offset(offset)
        , m_end(std::min(end, bytes.size()))
    {
    }

    size_t offset() const { return m_offset; }
    bool atEnd() const { return m_offset == m_end; }

    // High byte first: the bytes 01 02 give 1 << 8 | 2 = 258. The size may be 8 at most, since a
    // ninth byte would push the first one out.
    uint64_t unsignedValue(size_t size)
    {
        // Checks the whole size before taking a byte, so a read that fails here leaves the cursor
        // where it was.
        need(size);
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value = value << 8 | m_bytes[m_offset++];
        return value;
    }
    bool boolean()
    {
        uint64_t value = unsignedValue(1);
        // Any byte but 0 or 1 is refused, which also shows early that the reads have fallen out of
        // step with the data.
        if (value > 1)
            throw std::runtime_error("boolean byte " + std::to_string(value));
        return value == 1;
    }
    // The cast brings back the sign: the byte FF reads as -1.
    int8_t byte() { return static_cast<int8_t>(unsignedValue(1)); }
    uint16_t ushort() { return static_cast<uint16_t>(unsignedValue(2)); }
    int32_t int32() { return static_cast<int32_t>(unsignedValue(4)); }
    int64_t int64() { return static_cast<int64_t>(unsignedValue(8)); }
    float float32()
    {
        uint32_t bits = static_cast<uint32_t>(unsignedValue(4));
        float value;
        // Takes over the bit pattern, where a cast would convert the number: 0x3F800000 must
        // become 1.0, not 1065353216.
        std::memcpy(&value, &bits, 4);
        return value;
    }
    double float64()
    {
        uint64_t bits = unsignedValue(8);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    std::string string()
    {
        size_t length = ushort();
        // Must come before the iterators are formed, or a wrong length would reach past the range,
        // even into the checksum.
        need(length);
        std::string text(m_bytes.begin() + m_offset, m_bytes.begin() + m_offset + length);
        m_offset += length;
        return text;
    }
    os::Bytes shortData()
    {
        size_t length = ushort();
        need(length);
        os::Bytes data(m_bytes.begin() + m_offset, m_bytes.begin() + m_offset + length);
        m_offset += length;
        return data;
    }

private:
    void need(size_t size) const
    {
        // Compares by subtraction, as m_offset + size could overflow. The difference cannot wrap
        // while the cursor stays at or before the end.
        if (m_end - m_offset < size)
            throw std::runtime_error("report ends at byte " + std::to_string(m_offset));
    }

    const os::Bytes& m_bytes;
    size_t m_offset;
    size_t m_end;
};

struct EventRecord {
    uint16_t number = 0;
    std::string name;
    // A list of pairs rather than a map keeps the order sent and any repeated key.
    std::vector<std::pair<std::string, std::string>> parameters;
    int64_t startOffset = 0;
    int64_t duration = 0;
};

struct ErrorRecord {
    uint16_t number = 0;
    int64_t time = 0;
    std::string errorId;
    std::string message;
    std::string exceptionText;
};

// The fields stand in the order of their bytes, except size, which is worked out after reading.
struct SessionRecord {
    uint16_t serializationVersion = 0;
    std::string appVersion;
    int64_t startTime = 0;
    int64_t length = 0;
    int64_t pauseTotal = 0;
    std::string locale;
    std::string timeZone;
    bool internetAvailable = false;
    std::string userID;
    bool locationFlag = false;
    double latitude = 0;
    double longitude = 0;
    float accuracy = 0;
    int32_t pageViews = 0;
    int8_t gender = 0;
    // Empty when the flag byte before it is 0; the record then has no bytes for the year.
    std::optional<int64_t> birthYear;
    std::vector<std::pair<std::string, int32_t>> eventCounts;
    std::vector<EventRecord> events;
    bool eventLogComplete = false;
    // A number of its own in the record; it is not compared with the count of errors listed below.
    int32_t totalErrors = 0;
    std::vector<ErrorRecord> errors;
    uint16_t adImpressions = 0;
    uint16_t appSpotImpressions = 0;
    size_t size = 0; // bytes of the record
};

// Reads one session record (ad impressions must be absent: their bytes
// carry no length of their own).
inline SessionRecord readSession(Reader& reader)
{
    // The reader may already stand behind earlier sessions, so the record's size is the distance
    // from here.
    size_t start = reader.offset();
    SessionRecord session;
    session.serializationVersion = reader.ushort();
    session.appVersion = reader.string();
    session.startTime = reader.int64();
    session.length = reader.int64();
    session.pauseTotal = reader.int64();
    session.locale = reader.string();
    session.timeZone = reader.string();
    session.internetAvailable = reader.boolean();
    session.userID = reader.string();
    session.locationFlag = reader.boolean();
    // Latitude, longitude and accuracy are read whatever the flag says: their 8 + 8 + 4 = 20 bytes
    // are part of every record.
    session.latitude = reader.float64();
    session.longitude = reader.float64();
    session.accuracy = reader.float32();
    session.pageViews = reader.int32();
    session.gender = reader.byte();
    if (reader.boolean())
        session.birthYear = reader.int64();
    // The count is read once, as the loop starts, and a count of zero skips the body. The lists
    // below work the same way.
    for (uint16_t count = reader.ushort(); count > 0; --count) {
        // Read into a variable first because C++ leaves the order of a call's arguments open. With
        // both reads inside the call, the number could be taken before the name.
        std::string name = reader.string();
        session.eventCounts.emplace_back(name, reader.int32());
    }
    for (uint16_t count = reader.ushort(); count > 0; --count) {
        EventRecord event;
        event.number = reader.ushort();
        event.name = reader.string();
        for (uint16_t parameters = reader.ushort(); parameters > 0; --parameters) {
            // Key before value, kept in order by a separate statement for the same reason as
            // above.
            std::string key = reader.string();
            event.parameters.emplace_back(key, reader.string());
        }
        event.startOffset = reader.int64();
        event.duration = reader.int64();
        session.events.push_back(event);
    }
    session.eventLogComplete = reader.boolean();
    session.totalErrors = reader.int32();
    for (uint16_t count = reader.ushort(); count > 0; --count) {
        ErrorRecord error;
        error.number = reader.ushort();
        error.time = reader.int64();
        error.errorId = reader.string();
        error.message = reader.string();
        error.exceptionText = reader.string();
        session.errors.push_back(error);
    }
    session.adImpressions = reader.ushort();
    if (session.adImpressions)
        throw std::runtime_error("ad impressions cannot be read back");
    // Here too only a count of zero can be followed further, as the reader would not know where
    // the entries end.
    session.appSpotImpressions = reader.ushort();
    if (session.appSpotImpressions)
        throw std::runtime_error("app-spot impressions cannot be read back");
    session.size = reader.offset() - start;
    return session;
}

// For a record that stands alone: bytes left over are an error here, while within a report they
// belong to the next session.
inline SessionRecord decodeSessionRecord(const os::Bytes& bytes)
{
    Reader reader(bytes);
    SessionRecord session = readSession(reader);
    if (!reader.atEnd())
        throw std::runtime_error("bytes after the session record");
    return session;
}

struct Report {
    uint16_t version = 0;
    // Holds one number when that number is 0, otherwise three.
    std::vector<uint16_t> adRequestBlock;
    int64_t imageCacheTime = 0;
    std::vector<int64_t> storedImages;
    uint16_t deviceFamily = 0;
    uint16_t agentVersion = 0;
    int64_t reportTime = 0;
    std::string apiKey;
    std::string appVersion;
    os::Bytes macBasedIdentifier; // type 2
    os::Bytes macIdentifier;      // type 4
    std::string pasteboardIdentifier;
    int8_t pasteboardStatus = 0;
    int64_t firstUseTime = 0;
    int64_t currentSessionStart = 0;
    std::vector<std::pair<std::string, std::string>> deviceInformation;
    std::vector<SessionRecord> sessions;
    uint32_t checksum = 0;
};

// Parses a whole report; throws std::runtime_error on any fault, a wrong
// checksum included.
inline Report decodeReport(const os::Bytes& bytes)
{
    // Without this check size() - 4 would wrap round for a shorter input. Exactly four bytes pass,
    // then fail at the first read.
    if (bytes.size() < 4)
        throw std::runtime_error("report too short");
    // Ends before the checksum, so no field can take its bytes by mistake.
    Reader reader(bytes, 0, bytes.size() - 4);
    Report report;
    report.version = reader.ushort();
    report.adRequestBlock.push_back(reader.ushort());
    if (report.adRequestBlock[0] != 0) {
        report.adRequestBlock.push_back(reader.ushort());
        report.adRequestBlock.push_back(reader.ushort());
    }
    report.imageCacheTime = reader.int64();
    // Each image takes nine bytes: a mark that must be 1, then the eight-byte id.
    for (uint16_t count = reader.ushort(); count > 0; --count) {
        if (reader.byte() != 1)
            throw std::runtime_error("stored image without its mark");
        report.storedImages.push_back(reader.int64());
    }
    report.deviceFamily = reader.ushort();
    report.agentVersion = reader.ushort();
    report.reportTime = reader.int64();
    report.apiKey = reader.string();
    report.appVersion = reader.string();
    // The identifiers are fixed in number and order, types 2, 4 and 3. Each type number is checked
    // before its value is read, so a changed order fails here instead of filling the wrong fields.
    if (reader.ushort() != 3)
        throw std::runtime_error("identifier count");
    if (reader.ushort() != 2)
        throw std::runtime_error("identifier type 2 expected");
    report.macBasedIdentifier = reader.shortData();
    if (reader.ushort() != 4)
        throw std::runtime_error("identifier type 4 expected");
    report.macIdentifier = reader.shortData();
    if (reader.ushort() != 3)
        throw std::runtime_error("identifier type 3 expected");
    report.pasteboardIdentifier = reader.string();
    report.pasteboardStatus = reader.byte();
    report.firstUseTime = reader.int64();
    report.currentSessionStart = reader.int64();
    for (uint16_t count = reader.ushort(); count > 0; --count) {
        std::string key = reader.string();
        report.deviceInformation.emplace_back(key, reader.string());
    }
    // All sessions share the one reader, each starting where the one before it ended.
    for (uint16_t count = reader.ushort(); count > 0; --count)
        report.sessions.push_back(readSession(reader));
    if (!reader.atEnd())
        throw std::runtime_error("bytes after the last session record");
    Reader tail(bytes, bytes.size() - 4);
    report.checksum = static_cast<uint32_t>(tail.unsignedValue(4));
    // Covers every byte before the checksum. It comes last, so a report that is also malformed
    // fails with the message of the field that did not fit.
    if (report.checksum != crc32Bitwise(bytes.data(), bytes.size() - 4))
        throw std::runtime_error("checksum does not match");
    return report;
}

}
