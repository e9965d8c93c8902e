#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Message digests of the platform's crypto library.

namespace os {

using Sha1Digest = std::array<uint8_t, 20>;

Sha1Digest sha1Digest(std::span<const uint8_t> bytes);
Sha1Digest sha1Digest(std::string_view bytes);

// Two lower-case hexadecimal digits per byte.
std::string lowercaseHex(std::span<const uint8_t> bytes);

}
