/*
 * Checks the multipart body from its parts up to the stream that delivers it. Small helpers turn
 * text into shared buffers, drain a stream and find the boundary for given bodies. Seeding the
 * document with 1 makes the numbered boundaries predictable, so they can be compared as whole
 * texts. The stream is tested both as made by a document and on pieces of its own.
 */
#include "clients/feed/HtkMIMEDocument.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<const os::Bytes> partBytes(std::string_view text)
{
    return std::make_shared<const os::Bytes>(text.begin(), text.end());
}

std::string text(const os::Bytes& data)
{
    return std::string(data.begin(), data.end());
}

// Everything the stream delivers, read `capacity` bytes at a time.
std::string readAll(os::InputStream& stream, size_t capacity)
{
    // Relies on read() giving 0 only once nothing is left; a short read in between would not end
    // the loop.
    std::string all;
    std::vector<uint8_t> buffer(capacity);
    stream.open();
    while (int64_t count = stream.read(buffer.data(), buffer.size()))
        all.append(buffer.begin(), buffer.begin() + count);
    return all;
}

std::string boundaryFor(const std::vector<std::string_view>& bodies)
{
    HtkMIMEDocument document;
    document.seedRandomWith(1);
    for (std::string_view body : bodies)
        document.addPartWithHeaders({}, partBytes(body));
    return document.uniqueBoundary();
}

TEST(HtkMIMEPart, HeadersSortedWithoutRegardToCase)
{
    auto part = HtkMIMEPart::partWithHeaders({{"Slug", "a.mov"}, {"content-type", "video/mov"}}, partBytes("b"));
    // Plain byte order would put "Slug" first, since capital S (0x53) comes before small c (0x63).
    EXPECT_EQ(text(*part->header()), "content-type: video/mov\r\nSlug: a.mov\r\n\r\n");
    // Without headers the blank line that ends the block still remains.
    EXPECT_EQ(text(*HtkMIMEPart::partWithHeaders({}, partBytes(""))->header()), "\r\n");
    EXPECT_EQ(part->length(), part->header()->size() + 1);
    // The body is the caller's buffer, shared, not a copy.
    auto body = partBytes("media");
    EXPECT_EQ(HtkMIMEPart::partWithHeaders({}, body)->body(), body);
}

TEST(HtkMIMEDocument, BoundaryOccursInNoPart)
{
    EXPECT_EQ(boundaryFor({"one", "two"}), "END_OF_PART");
    EXPECT_EQ(boundaryFor({"x END_OF_PART x"}), "END_OF_PART_00000001");
    // The body also contains the plain "END_OF_PART" as the start of its text, so the first two
    // candidates are both taken.
    EXPECT_EQ(boundaryFor({"END_OF_PART_00000001"}), "END_OF_PART_00000002");
    // The first part holds the start of a candidate, the second its end: a
    // sequence spanning two parts is no conflict.
    EXPECT_EQ(boundaryFor({"END_OF", "_PART"}), "END_OF_PART");
    // These nine texts contain the unnumbered candidate too, so all ten checks fail. Number 10 is
    // drawn but not used, and 11 and 12 appear as 0000000b and 0000000c.
    std::string everyCandidate;
    for (int number = 1; number <= 9; ++number)
        everyCandidate += "END_OF_PART_0000000" + std::to_string(number) + " ";
    EXPECT_EQ(boundaryFor({everyCandidate}), "0000000b_zindrel_0000000c");
}

TEST(HtkMIMEDocument, UnseededNumbersLeaveTheProcessGeneratorAlone)
{
    // The same seed is set twice: the first run shows which number comes next, the second must
    // still give it after the document has drawn its own.
    srandom(7);
    long expected = ::random();
    srandom(7);
    HtkMIMEDocument document;
    document.addPartWithHeaders({}, partBytes("END_OF_PART"));
    std::string boundary = document.uniqueBoundary();
    // The number itself cannot be foreseen without a seed, so only the prefix and the eight digits
    // are checked.
    EXPECT_EQ(boundary.rfind("END_OF_PART_", 0), 0u);
    EXPECT_EQ(boundary.size(), std::string("END_OF_PART_").size() + 8);
    EXPECT_EQ(::random(), expected);
}

TEST(HtkMIMEDocument, BodyFramingAndLength)
{
    HtkMIMEDocument document;
    document.addPartWithHeaders({{"H", "1"}}, partBytes("b1"));
    // An empty body still gets its separator and header block.
    document.addPartWithHeaders({{"H", "2"}}, partBytes(""));
    document.addPartWithHeaders({{"H", "3"}}, partBytes("b3"));
    std::shared_ptr<HtkGatherInputStream> stream;
    uint64_t length = 0;
    std::string boundary;
    document.generateInputStream(&stream, &length, &boundary);
    const std::string expected = "\r\n--END_OF_PART\r\nH: 1\r\n\r\nb1"
                                 "\r\n--END_OF_PART\r\nH: 2\r\n\r\n"
                                 "\r\n--END_OF_PART\r\nH: 3\r\n\r\nb3"
                                 "\r\n--END_OF_PART--\r\n";
    EXPECT_EQ(boundary, "END_OF_PART");
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(stream->length(), length);
    // Reading single bytes makes the cursor stop at every position, each border between pieces
    // included.
    EXPECT_EQ(readAll(*stream, 1), expected);
    EXPECT_EQ(stream->status(), os::InputStream::Status::AtEnd);
    EXPECT_TRUE(stream->hasBytesAvailable());

    // Each output is filled only when asked for; the stream outlives the
    // document that made it.
    std::shared_ptr<HtkGatherInputStream> second;
    {
        HtkMIMEDocument other;
        other.addPartWithHeaders({{"H", "1"}}, partBytes("b1"));
        other.generateInputStream(&second, nullptr, nullptr);
    }
    // A buffer larger than the body gathers all pieces in one read.
    EXPECT_EQ(readAll(*second, 64 * 1024), "\r\n--END_OF_PART\r\nH: 1\r\n\r\nb1\r\n--END_OF_PART--\r\n");
    // With no parts only the closing line is left, and a null stream or boundary is simply not
    // filled.
    HtkMIMEDocument empty;
    empty.generateInputStream(nullptr, &length, nullptr);
    EXPECT_EQ(length, std::string("\r\n--END_OF_PART--\r\n").size());
}

TEST(HtkGatherInputStream, ReadsAcrossPiecesUntilClosed)
{
    // The empty and the null piece add nothing to the length: 2 + 0 + 0 + 3 = 5.
    auto stream = HtkGatherInputStream::streamWithArray({partBytes("ab"), partBytes(""), nullptr, partBytes("cde")});
    EXPECT_EQ(stream->length(), 5u);
    stream->open();
    uint8_t buffer[4];
    EXPECT_EQ(stream->read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, buffer + 4), "abcd");
    // Four of five bytes are out. Even the short read of the last byte does not mark the end; the
    // read that copies nothing does.
    EXPECT_EQ(stream->status(), os::InputStream::Status::Open);
    EXPECT_EQ(stream->read(buffer, 4), 1);
    EXPECT_EQ(stream->read(buffer, 4), 0);
    EXPECT_EQ(stream->status(), os::InputStream::Status::AtEnd);
    stream->close();
    // After close() an empty read leaves the status at Closed.
    EXPECT_EQ(stream->read(buffer, 4), 0);
    EXPECT_EQ(stream->status(), os::InputStream::Status::Closed);
}

}
