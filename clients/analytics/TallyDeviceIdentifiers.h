#pragma once

#include "os/core/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The three identifiers a report names the device by: two SHA-1 digests
// built from the hardware address of the primary network interface (types
// 2 and 4), and a random identifier made once and kept on a persistent
// named pasteboard under a 32-bit checksum of the client's own (type 3),
// with the status of what was found there. Computed afresh for each report.
//
// Threads: any; the pasteboard serialises its own access.
class TallyDeviceIdentifiers {
public:
    // The pasteboard that keeps the identifier of type 3, and its item type.
    static constexpr std::string_view PasteboardName = "org.vesperine.tally.uid";
    static constexpr std::string_view PasteboardType = "org.vesperine.tally.uid.text";

    // "XX:XX:..." of the interface "en0" (link level, Ethernet type); empty without one.
    static std::string interfaceAddressText();
    // SHA-1 of "IPHONE", the address text and the model.
    static os::Bytes getMACBasedUID();
    // SHA-1 of the address text.
    static os::Bytes getMACUID();
    // The identifier kept on the pasteboard, and the status of what was
    // found there: 1 nothing, 2 intact, 3 checksum wrong, 4 wrong length
    // (for 1, 3 and 4 a new identifier is stored).
    static std::string getCFUUIDBasedUIDAndStatus(int32_t& status);
    static std::string generateCFUUID();
    static std::string generateCFUUIDBasedUID();
    static std::string getCFUUIDBasedUIDWithChecksum(std::string_view identifier);
    static uint32_t generateCFUUIDBasedUIDChecksum(std::string_view identifier);
    static os::Bytes hashData(std::string_view bytes);
    static std::string hashDataToHexString(const uint8_t* bytes, size_t count);
    static std::string tallyIDsList();
};
