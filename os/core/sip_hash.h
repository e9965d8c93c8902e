#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// SipHash-2-4 (Aumasson and Bernstein), a keyed hash of byte strings. With a
// key the input cannot know, inputs cannot be chosen to collide, so a hash
// index of keys from files or network answers keeps its lookups short
// whatever those keys are.

namespace os {

using SipHashKey = std::array<uint8_t, 16>;

// The 64-bit SipHash-2-4 of `bytes` under `key`.
uint64_t sipHash24(const SipHashKey& key, std::string_view bytes);

// sipHash24 under a key drawn at random once per process.
uint64_t processKeyedHash(std::string_view bytes);

}
