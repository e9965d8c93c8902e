/*
 * Checks the decoder against data that zlib itself compressed in each framing, and against damaged
 * or mislabelled input. packed() builds the inputs and decodedInPieces() plays the connection's
 * part, alternating add() and decode() until the input is used up or refused. Each case runs with
 * several piece sizes, as the result must not depend on where the input is cut.
 */
#include "os/net/ContentDecoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

using os::net_detail::ContentDecoder;

namespace {

// `text` compressed with zlib's deflate in the framing `windowBits` asks for
// (31 gzip, 15 zlib, -15 raw).
os::Bytes packed(const std::string& text, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // The bound depends on the framing, so it is asked for after deflateInit2(). A buffer of that
    // size lets the single Z_FINISH call below complete.
    os::Bytes out(deflateBound(&stream, text.size()));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Feeds `input` in pieces of `pieceSize` and decodes at most `maximum` bytes
// a call, as a transfer does; nullopt when the decoder refuses the input.
std::optional<std::string> decodedInPieces(
    ContentDecoder::Coding coding, const os::Bytes& input, size_t pieceSize, size_t maximum)
{
    ContentDecoder decoder(coding);
    std::string text;
    os::Bytes out;
    for (size_t at = 0; at < input.size(); at += pieceSize) {
        decoder.add(std::span(input).subspan(at, std::min(pieceSize, input.size() - at)));
        // One piece may swell to many outputs, so decoding goes on while input remains. Empty
        // output with input left means the decoder waits for more: a lone first byte of "deflate"
        // can't yet show whether a zlib header follows. Without the break this would loop forever.
        while (decoder.hasInput()) {
            if (!decoder.decode(out, maximum))
                return std::nullopt;
            EXPECT_LE(out.size(), maximum);
            if (out.empty())
                break;
            text.append(out.begin(), out.end());
        }
    }
    return text;
}

}

TEST(ContentDecoder, DecodesEveryFramingInBoundedPieces)
{
    // The long run packs very small, so a few input bytes yield far more than one call may return:
    // 300007 bytes at 4096 a call take at least 74 calls. The different ending shows that the tail
    // arrives too.
    const std::string text = std::string(300000, 'a') + "the end";
    os::Bytes twoMembers = packed("first ", 31);
    const os::Bytes second = packed("second", 31);
    twoMembers.insert(twoMembers.end(), second.begin(), second.end());
    os::Bytes trailed = packed(text, 31);
    // The newline is not 0x1f, the first byte of a gzip member, so the decoder must end the body
    // there and drop the rest.
    trailed.insert(trailed.end(), {'\n', '\0', '\0'});
    os::Bytes corrupt = packed(text, 31);
    corrupt[corrupt.size() / 2] ^= 0x55;
    // Byte 12 lies just behind the 10-byte gzip header, so the compressed data is damaged and not
    // the header.
    corrupt[12] ^= 0xFF;

    // In the zlib case the data starts with 0x78 0xDA: the low four bits of the first byte are 8,
    // and 0x78DA = 30938 = 31 * 998, so it is recognised as zlib. The raw case has to fail that
    // test.
    struct Case {
        const char* name;
        ContentDecoder::Coding coding;
        os::Bytes input;
        std::optional<std::string> expected;
    } cases[] = {
        {"gzip", ContentDecoder::Coding::Gzip, packed(text, 31), text},
        {"gzip of two members", ContentDecoder::Coding::Gzip, twoMembers, "first second"},
        {"gzip with bytes after it", ContentDecoder::Coding::Gzip, trailed, text},
        {"deflate in a zlib stream", ContentDecoder::Coding::Deflate, packed(text, 15), text},
        {"raw deflate", ContentDecoder::Coding::Deflate, packed(text, -15), text},
        {"damaged gzip", ContentDecoder::Coding::Gzip, corrupt, std::nullopt},
        {"gzip said, plain sent", ContentDecoder::Coding::Gzip, os::Bytes(text.begin(), text.end()), std::nullopt},
    };
    for (const auto& c : cases) {
        // Single bytes split every header and trailer, 1000 cuts at arbitrary places, and the full
        // size gives all input at once.
        for (size_t piece : {size_t(1), size_t(1000), c.input.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            // nullopt equals only nullopt, so a refusal can't pass for an empty text.
            EXPECT_EQ(decodedInPieces(c.coding, c.input, piece, 4096), c.expected);
        }
    }
    // Case and surrounding blanks don't matter, and the "x-" form counts as gzip.
    EXPECT_EQ(ContentDecoder::codingOf(" X-GZip "), ContentDecoder::Coding::Gzip);
    EXPECT_EQ(ContentDecoder::codingOf("deflate"), ContentDecoder::Coding::Deflate);
    EXPECT_EQ(ContentDecoder::codingOf("identity"), std::nullopt);
    EXPECT_EQ(ContentDecoder::codingOf("br"), std::nullopt);
}
