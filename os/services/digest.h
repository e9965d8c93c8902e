#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Message digests of the platform's crypto library.

namespace os {

using Sha1Digest = std::array<uint8_t, 20>;
using Md5Digest = std::array<uint8_t, 16>;

Sha1Digest sha1Digest(std::span<const uint8_t> bytes);
Sha1Digest sha1Digest(std::string_view bytes);

// RFC 1321 MD5, through the crypto library's digest interface.
Md5Digest md5Digest(std::span<const uint8_t> bytes);
Md5Digest md5Digest(std::string_view bytes);

// Two lower-case hexadecimal digits per byte.
std::string lowercaseHex(std::span<const uint8_t> bytes);

}
