/*
 * Builds the text that lists three device identifiers for a report. Two are SHA-1 digests over the
 * hardware address of en0, one of them with a prefix and the platform added. The third is a random
 * text read from a named pasteboard and accepted only if its length and its appended checksum are
 * right; otherwise a new one is made, stored with its checksum and returned. Nothing is held in
 * memory between calls, so only the pasteboard keeps the third identifier stable.
 */
#include "clients/analytics/TallyDeviceIdentifiers.h"

#include "clients/analytics/TallyAgentFacts.h"
#include "clients/analytics/TallySession.h"

#include "os/core/utf16.h"
#include "os/core/uuid.h"
#include "os/services/Pasteboard.h"
#include "os/services/digest.h"
#include "os/services/network_interfaces.h"

#include <charconv>
#include <cstdio>

namespace {

// Characters of the identifier ("ID" and a UUID) and of its checksum digits.
constexpr size_t IdentifierLength = 38;
constexpr size_t ChecksumDigits = 8;
// The top bit is set, so a single subtraction per step always brings the remainder below the
// divisor. The type is 64 bits wide so that the difference can go negative.
constexpr int64_t ChecksumDivisor = 0xB2733599;

constexpr size_t MaximumAddressBytes = 6;

// The whole text must be digits. from_chars takes no plus sign or 0x prefix and stops at the first
// other character, so the end check refuses a text such as "12G4".
std::optional<uint32_t> readHexDigits(std::string_view digits)
{
    uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

}

std::string TallyDeviceIdentifiers::interfaceAddressText()
{
    for (const os::LinkLevelAddress& address : os::linkLevelAddresses()) {
        if (address.interfaceName != "en0" || !address.ethernet)
            continue;
        std::string text;
        // The text has room for six bytes; a longer address keeps its first six.
        size_t count = std::min(address.hardwareAddress.size(), MaximumAddressBytes);
        for (size_t i = 0; i < count; ++i) {
            // Room for a colon, two digits and the terminating zero.
            char pair[4];
            std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", address.hardwareAddress[i]);
            text += pair;
        }
        return text;
    }
    return {};
}

os::Bytes TallyDeviceIdentifiers::getMACBasedUID()
{
    // Without an address the prefix and the platform are still hashed, so a digest does not show
    // that an address was found.
    return hashData("IPHONE" + interfaceAddressText() + TallyAgentFacts::devicePlatform());
}

os::Bytes TallyDeviceIdentifiers::getMACUID()
{
    return hashData(interfaceAddressText());
}

std::string TallyDeviceIdentifiers::getCFUUIDBasedUIDAndStatus(int32_t& status)
{
    auto pasteboard = os::Pasteboard::named(std::string(PasteboardName), true);
    pasteboard->setPersistent(true);
    auto stored = pasteboard->dataForType(PasteboardType);
    if (!stored) {
        status = 1;
    } else {
        std::string text(stored->begin(), stored->end());
        // Requires 38 + 8 = 46 UTF-16 units, so the prefix and the substring taken below are in
        // range. Text that is not valid UTF-8 gets the same status as a wrong length.
        if (!os::isValidUTF8(text) || os::utf16Length(text) != IdentifierLength + ChecksumDigits) {
            status = 4;
        } else {
            std::string identifier = os::utf16Prefix(text, IdentifierLength);
            auto digits = readHexDigits(os::utf16Substring(text, IdentifierLength, ChecksumDigits));
            if (digits && *digits == generateCFUUIDBasedUIDChecksum(identifier)) {
                status = 2;
                return identifier;
            }
            status = 3;
        }
    }
    // Reached with status 1, 3 or 4. Damaged text is not repaired but overwritten, so the device
    // gets a new identifier.
    std::string identifier = generateCFUUIDBasedUID();
    std::string withChecksum = getCFUUIDBasedUIDWithChecksum(identifier);
    pasteboard->setData(os::Bytes(withChecksum.begin(), withChecksum.end()), std::string(PasteboardType));
    return identifier;
}

std::string TallyDeviceIdentifiers::generateCFUUID()
{
    return os::newUUIDString();
}

std::string TallyDeviceIdentifiers::generateCFUUIDBasedUID()
{
    return "ID" + generateCFUUID();
}

std::string TallyDeviceIdentifiers::getCFUUIDBasedUIDWithChecksum(std::string_view identifier)
{
    char digits[ChecksumDigits + 1];
    // The zero padding matters: 0x0331C01E must become "0331C01E", since seven digits would make
    // 45 characters and fail the length check on the next read.
    std::snprintf(digits, sizeof digits, "%08X", generateCFUUIDBasedUIDChecksum(identifier));
    return std::string(identifier) + digits;
}

uint32_t TallyDeviceIdentifiers::generateCFUUIDBasedUIDChecksum(std::string_view identifier)
{
    // A division of the identifier's bits by the divisor, 32 bits at a time
    // from the most significant bit on, with a carry that stands for a 33rd.
    std::vector<uint8_t> bits;
    bits.reserve(identifier.size() * 8);
    for (unsigned char byte : identifier) {
        for (int shift = 7; shift >= 0; --shift)
            bits.push_back((byte >> shift) & 1);
    }
    if (bits.size() < 32)
        return 0;
    bool carry = false;
    int64_t remainder = 0;
    for (size_t i = 0; i + 32 <= bits.size(); ++i) {
        int64_t word = carry ? int64_t(1) << 32 : 0;
        for (size_t k = 0; k < 32; ++k)
            word |= int64_t(bits[i + k]) << (31 - k);
        remainder = word - ChecksumDivisor;
        if (remainder < 0) {
            // The window moves on by one bit, so its top bit would be lost; the carry keeps it as
            // bit 32 of the next word. A set carry makes the word larger than the divisor, so this
            // branch is only entered with the carry clear.
            carry = carry || bits[i];
            continue;
        }
        carry = (remainder >> 31) & 1;
        // The difference replaces the window's bits, so the next step divides what is left over.
        for (size_t k = 0; k < 32; ++k)
            bits[i + k] = (remainder >> (31 - k)) & 1;
    }
    // If the last step did not subtract, this is the negative difference modulo 2^32: "abcd" gives
    // 0x61626364 - 0xB2733599, returned as 0xAEEF2DCB. Any change to the result would make
    // identifiers already stored fail their check.
    return static_cast<uint32_t>(remainder);
}

os::Bytes TallyDeviceIdentifiers::hashData(std::string_view bytes)
{
    auto digest = os::sha1Digest(bytes);
    return os::Bytes(digest.begin(), digest.end());
}

std::string TallyDeviceIdentifiers::hashDataToHexString(const uint8_t* bytes, size_t count)
{
    return os::lowercaseHex(std::span(bytes, count));
}

std::string TallyDeviceIdentifiers::tallyIDsList()
{
    os::Bytes type2 = getMACBasedUID();
    os::Bytes type4 = getMACUID();
    int32_t status = 0;
    // The status is dropped here, but the call may still write a new identifier to the pasteboard.
    return "2:" + hashDataToHexString(type2.data(), type2.size()) +
        ",4:" + hashDataToHexString(type4.data(), type4.size()) + ",3:" + getCFUUIDBasedUIDAndStatus(status);
}
