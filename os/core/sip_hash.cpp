/*
 * Computes a 64-bit keyed hash. sipHash24 mixes the key into four state words, compresses the
 * input eight bytes at a time, then a last word that carries the length, and folds the state
 * together after four more rounds. processKeyedHash supplies a random key, so its values have no
 * meaning in another process and must not be stored for one.
 */
#include "os/core/sip_hash.h"

#include <bit>
#include <cstring>
#include <random>

namespace os {

namespace {

uint64_t readLittleEndian64(const uint8_t* bytes)
{
    uint64_t value = 0;
    // Runs from the top byte down so that bytes[0] ends up lowest, whatever the host's byte order.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

struct SipState {
    uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void compress(uint64_t word)
    {
        v3 ^= word;
        round();
        round();
        v0 ^= word;
    }
};

SipHashKey randomKey()
{
    std::random_device random;
    SipHashKey key;
    for (size_t i = 0; i < key.size(); i += 4) {
        const uint32_t word = random();
        std::memcpy(key.data() + i, &word, 4);
    }
    return key;
}

}

uint64_t sipHash24(const SipHashKey& key, std::string_view bytes)
{
    const uint64_t k0 = readLittleEndian64(key.data());
    const uint64_t k1 = readLittleEndian64(key.data() + 8);
    SipState state{
        k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};

    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Rounds down to whole words: 15 bytes give 8, leaving 7 for the last word.
    const size_t whole = bytes.size() / 8 * 8;
    for (size_t i = 0; i < whole; i += 8)
        state.compress(readLittleEndian64(data + i));

    // The last word: the remaining bytes, and the length's low byte on top.
    uint64_t last = static_cast<uint64_t>(bytes.size() & 0xFF) << 56;
    // At most seven bytes remain, filling bits 0 to 55, so they cannot overlap the length in the
    // top byte.
    for (size_t i = whole; i < bytes.size(); ++i)
        last |= static_cast<uint64_t>(data[i]) << (8 * (i - whole));
    state.compress(last);

    state.v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i)
        state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

uint64_t processKeyedHash(std::string_view bytes)
{
    // A local static is initialized once, even when several threads make the first call together.
    static const SipHashKey key = randomKey();
    return sipHash24(key, bytes);
}

}
