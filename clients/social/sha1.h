#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1 (FIPS 180-1) and HMAC-SHA1 (RFC 2104), the digest under OAuth 1.0
// HMAC-SHA1 signatures.

namespace oauth {

inline constexpr size_t Sha1DigestLength = 20;
inline constexpr size_t Sha1BlockLength = 64;

struct Sha1Context {
    uint32_t state[5];
    uint64_t bitCount;
    uint8_t buffer[Sha1BlockLength];
};

void sha1_init(Sha1Context& context);
// Adds `length` bytes of `data` to the message.
void sha1_update(Sha1Context& context, const uint8_t* data, size_t length);
// Runs the compression function over one 64-byte block.
void sha1_transform(uint32_t state[5], const uint8_t block[Sha1BlockLength]);
// Writes the 20-byte digest and clears the context (it holds key material
// when it served an HMAC).
void sha1_final(Sha1Context& context, uint8_t digest[Sha1DigestLength]);

// Whether blocks go through the processor's SHA instructions (the default
// where it has them) or the portable code; returns the previous choice.
// Tests run both.
bool sha1_use_processor_instructions(bool use);

// HMAC-SHA1 of `message` under `key`; a key longer than a block is first
// replaced by its SHA-1 digest.
void compute_hmac_sha1(const uint8_t* message, size_t messageLength, const uint8_t* key, size_t keyLength,
    uint8_t digest[Sha1DigestLength]);

}
