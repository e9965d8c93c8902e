/*
 * Computes SHA-1 digests of messages fed in pieces, and HMAC-SHA1 on top of them. A context goes
 * through sha1_init, any number of sha1_update calls and sha1_final, which wipes it, so it needs
 * sha1_init before it is used again. Whole blocks go to transformBlocks, where a process-wide flag
 * picks the SHA instructions or the portable rounds. Both read and leave the five state words in
 * the same form, so they can take turns within one message.
 */
#include "clients/social/sha1.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string.h>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define OAUTH_SHA1_HAVE_SHA_EXTENSIONS 1
#endif

namespace oauth {

namespace {

// `bits` must lie between 1 and 31, since a shift of a 32-bit value by 32 is undefined. The
// callers use 1, 5 and 30.
inline uint32_t rotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// Putting the word together byte by byte makes the result independent of the machine's byte order
// and of the alignment of `bytes`.
inline uint32_t loadBigEndian(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

inline void storeBigEndian(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

// The 80 rounds in four stretches of 20, each with its own function and
// constant; five rounds per step so that the five working words rotate by
// renaming instead of moves.
void transformPortable(uint32_t state[5], const uint8_t* block)
{
    // A ring of the latest 16 schedule words stands in for the full 80, since each new word
    // depends on none older than 16 rounds.
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = loadBigEndian(block + 4 * i);
    auto schedule = [&w](int t) {
        if (t < 16)
            return w[t];
        // Modulo 16 the indexes mean t-3, t-8, t-14 and t-16: round 16 mixes w[13], w[8], w[2] and
        // w[0] and overwrites w[0]. The call therefore has to be made exactly once per round and
        // in rising order.
        uint32_t next = rotateLeft(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        w[t & 15] = next;
        return next;
    };

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#define OAUTH_SHA1_ROUND(a, b, c, d, e, f, k, t)                                                                       \
    e += rotateLeft(a, 5) + (f) + (k) + schedule(t);                                                                   \
    b = rotateLeft(b, 30);
// The word written as e in one line is named a in the next, and after five lines each name is back
// on its own word, so the loops can repeat the step unchanged.
#define OAUTH_SHA1_FIVE(F, k, t)                                                                                       \
    OAUTH_SHA1_ROUND(a, b, c, d, e, F(b, c, d), k, t)                                                                  \
    OAUTH_SHA1_ROUND(e, a, b, c, d, F(a, b, c), k, t + 1)                                                              \
    OAUTH_SHA1_ROUND(d, e, a, b, c, F(e, a, b), k, t + 2)                                                              \
    OAUTH_SHA1_ROUND(c, d, e, a, b, F(d, e, a), k, t + 3)                                                              \
    OAUTH_SHA1_ROUND(b, c, d, e, a, F(c, d, e), k, t + 4)
#define OAUTH_SHA1_CHOOSE(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define OAUTH_SHA1_PARITY(x, y, z) ((x) ^ (y) ^ (z))
#define OAUTH_SHA1_MAJORITY(x, y, z) (((x) & (y)) | ((x) & (z)) | ((y) & (z)))
    for (int t = 0; t < 20; t += 5) {
        OAUTH_SHA1_FIVE(OAUTH_SHA1_CHOOSE, 0x5A827999u, t)
    }
    for (int t = 20; t < 40; t += 5) {
        OAUTH_SHA1_FIVE(OAUTH_SHA1_PARITY, 0x6ED9EBA1u, t)
    }
    for (int t = 40; t < 60; t += 5) {
        OAUTH_SHA1_FIVE(OAUTH_SHA1_MAJORITY, 0x8F1BBCDCu, t)
    }
    for (int t = 60; t < 80; t += 5) {
        OAUTH_SHA1_FIVE(OAUTH_SHA1_PARITY, 0xCA62C1D6u, t)
    }
#undef OAUTH_SHA1_ROUND
#undef OAUTH_SHA1_FIVE
#undef OAUTH_SHA1_CHOOSE
#undef OAUTH_SHA1_PARITY
#undef OAUTH_SHA1_MAJORITY
    // The block's result is added to the state it started from, which chains the blocks together.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

#ifdef OAUTH_SHA1_HAVE_SHA_EXTENSIONS

// The processor's SHA instructions: each sha1rnds4 runs four rounds, with
// the round function chosen by its immediate (one per stretch of 20), and
// sha1msg1/sha1msg2 extend the message schedule four words at a time.
template<int Group>
__attribute__((target("sha,sse4.1"))) inline void fourRounds(
    __m128i& abcd, __m128i& previous, __m128i& e0, __m128i (&w)[4])
{
    // The four vectors form a ring of 16 schedule words: group 4 computes words 16 to 19 and puts
    // them over words 0 to 3 in w[0].
    constexpr int current = Group % 4;
    if constexpr (Group >= 4) {
        // w[current] holds the words of Group - 4.
        w[current] = _mm_sha1msg2_epu32(
            _mm_xor_si128(_mm_sha1msg1_epu32(w[current], w[(Group + 1) % 4]), w[(Group + 2) % 4]), w[(Group + 3) % 4]);
    }
    // Group 0 gets E ready-made in e0. Later groups derive it from the state four rounds back,
    // whose A, rotated by 30, is the present E; that is why `previous` is saved just before the
    // rounds run.
    __m128i e = Group == 0 ? _mm_add_epi32(e0, w[0]) : _mm_sha1nexte_epu32(previous, w[current]);
    previous = abcd;
    // The immediate must be a compile-time constant, hence the template parameter: groups 0 to 4
    // give 0 and groups 15 to 19 give 3.
    abcd = _mm_sha1rnds4_epu32(abcd, e, Group / 5);
}

// The comma fold runs the groups strictly from first to last, which the shared schedule ring and
// `previous` depend on.
template<int... Groups>
__attribute__((target("sha,sse4.1"))) inline void eightyRounds(
    __m128i& abcd, __m128i& previous, __m128i& e0, __m128i (&w)[4], std::integer_sequence<int, Groups...>)
{
    (fourRounds<Groups>(abcd, previous, e0, w), ...);
}

__attribute__((target("sha,sse4.1"))) void transformBlocksWithShaExtensions(
    uint32_t state[5], const uint8_t* data, size_t blocks)
{
    // Reverses all 16 bytes, which turns the big-endian words into native ones and also puts the
    // first word into the highest lane, where the SHA instructions expect it.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1B reverses the four lanes, so that state[0] lies highest; the same shuffle restores the
    // order at the end.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks; --blocks, data += Sha1BlockLength) {
        const __m128i savedAbcd = abcd;
        const __m128i savedE = e0;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
        __m128i previous = abcd;
        eightyRounds(abcd, previous, e0, w, std::make_integer_sequence<int, 20>{});
        // `previous` is the state before the last four rounds, so its rotated A is the final E,
        // and the E saved at the block's start is added in the same instruction.
        e0 = _mm_sha1nexte_epu32(previous, savedE);
        abcd = _mm_add_epi32(abcd, savedAbcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#endif

bool processorHasShaExtensions()
{
#ifdef OAUTH_SHA1_HAVE_SHA_EXTENSIONS
    // Asked of the processor itself: not every compiler knows "sha" as a
    // feature name of __builtin_cpu_supports.
    constexpr unsigned Sse41Bit = 1u << 19; // leaf 1, ecx
    constexpr unsigned ShaBit = 1u << 29;   // leaf 7, ebx
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Both features are required because the accelerated functions are compiled for both. A leaf
    // the processor does not offer makes the query return 0 and so counts as no support.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & Sse41Bit))
        return false;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & ShaBit);
#else
    return false;
#endif
}

// Relaxed access is enough: the flag guards no other data, and a change between two blocks alters
// the speed but not the digest.
std::atomic<bool> useShaExtensions{processorHasShaExtensions()};

void transformBlocks(uint32_t state[5], const uint8_t* data, size_t blocks)
{
#ifdef OAUTH_SHA1_HAVE_SHA_EXTENSIONS
    if (useShaExtensions.load(std::memory_order_relaxed)) {
        transformBlocksWithShaExtensions(state, data, blocks);
        return;
    }
#endif
    for (; blocks; --blocks, data += Sha1BlockLength)
        transformPortable(state, data);
}

}

bool sha1_use_processor_instructions(bool use)
{
    // Asking for the instructions on a processor without them leaves the portable code chosen.
    return useShaExtensions.exchange(use && processorHasShaExtensions());
}

void sha1_init(Sha1Context& context)
{
    context.state[0] = 0x67452301u;
    context.state[1] = 0xEFCDAB89u;
    context.state[2] = 0x98BADCFEu;
    context.state[3] = 0x10325476u;
    context.state[4] = 0xC3D2E1F0u;
    context.bitCount = 0;
}

void sha1_transform(uint32_t state[5], const uint8_t block[Sha1BlockLength])
{
    transformBlocks(state, block, 1);
}

void sha1_update(Sha1Context& context, const uint8_t* data, size_t length)
{
    // An empty piece may come with a null pointer, which must not reach memcpy.
    if (!length)
        return;
    // The fill of the buffer is not stored but derived from the bit count, so it has to be read
    // before the count is raised.
    size_t buffered = (context.bitCount >> 3) % Sha1BlockLength;
    context.bitCount += uint64_t(length) << 3;
    if (buffered) {
        // With 60 bytes buffered and 10 more coming, 4 complete the block and the other 6 end up
        // at the start of the buffer.
        size_t take = std::min(length, Sha1BlockLength - buffered);
        std::memcpy(context.buffer + buffered, data, take);
        data += take;
        length -= take;
        if (buffered + take < Sha1BlockLength)
            return;
        transformBlocks(context.state, context.buffer, 1);
    }
    size_t blocks = length / Sha1BlockLength;
    transformBlocks(context.state, data, blocks);
    data += blocks * Sha1BlockLength;
    length -= blocks * Sha1BlockLength;
    // The buffer is free here: it was either empty on entry or has just been run through the
    // transform.
    if (length)
        std::memcpy(context.buffer, data, length);
}

void sha1_final(Sha1Context& context, uint8_t digest[Sha1DigestLength])
{
    uint64_t bitCount = context.bitCount;
    size_t buffered = (bitCount >> 3) % Sha1BlockLength;
    // There is room for this byte, because a full buffer is transformed at once and at most 63
    // bytes are ever waiting.
    context.buffer[buffered++] = 0x80;
    // The last 8 bytes of the final block belong to the length. A 55-byte message just fits with
    // its 0x80, while one of 56 bytes fills this block with zeros and needs another.
    if (buffered > Sha1BlockLength - 8) {
        std::memset(context.buffer + buffered, 0, Sha1BlockLength - buffered);
        transformBlocks(context.state, context.buffer, 1);
        buffered = 0;
    }
    std::memset(context.buffer + buffered, 0, Sha1BlockLength - 8 - buffered);
    storeBigEndian(context.buffer + 56, uint32_t(bitCount >> 32));
    storeBigEndian(context.buffer + 60, uint32_t(bitCount));
    transformBlocks(context.state, context.buffer, 1);
    for (int i = 0; i < 5; ++i)
        storeBigEndian(digest + 4 * i, context.state[i]);
    // explicit_bzero is used because the compiler may drop a plain memset of memory that is not
    // read afterwards.
    explicit_bzero(&context, sizeof context);
}

void compute_hmac_sha1(const uint8_t* message, size_t messageLength, const uint8_t* key, size_t keyLength,
    uint8_t digest[Sha1DigestLength])
{
    // Starting from zeros pads a short key, or the 20-byte digest of a long one, to the full
    // block.
    uint8_t keyBlock[Sha1BlockLength] = {};
    Sha1Context context;
    if (keyLength > Sha1BlockLength) {
        sha1_init(context);
        sha1_update(context, key, keyLength);
        sha1_final(context, keyBlock);
    } else if (keyLength) {
        std::memcpy(keyBlock, key, keyLength);
    }

    uint8_t pad[Sha1BlockLength];
    for (size_t i = 0; i < Sha1BlockLength; ++i)
        pad[i] = keyBlock[i] ^ 0x36;
    uint8_t inner[Sha1DigestLength];
    sha1_init(context);
    sha1_update(context, pad, Sha1BlockLength);
    sha1_update(context, message, messageLength);
    sha1_final(context, inner);

    for (size_t i = 0; i < Sha1BlockLength; ++i)
        pad[i] = keyBlock[i] ^ 0x5C;
    sha1_init(context);
    sha1_update(context, pad, Sha1BlockLength);
    sha1_update(context, inner, Sha1DigestLength);
    sha1_final(context, digest);
    explicit_bzero(keyBlock, sizeof keyBlock);
    // The pad is the key block XORed with a constant and would give the key away, so it is wiped
    // as well.
    explicit_bzero(pad, sizeof pad);
}

}
