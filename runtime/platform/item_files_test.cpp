/*
 * Checks the item-file readers and PNG loaders against files written for each test. A picture
 * starts as top-first RGBA bytes, is encoded as a PNG, put behind a header and scrambled, and is
 * then read back through the loaders under test, whose output is compared with the same bytes in
 * reverse row order. Buffers the runtime hands out are held by a small owner that releases them
 * with zuFree. One test swaps in its own allocation hooks to measure the largest block requested,
 * and two call the in-memory decoder directly to control the sizes it is told.
 */
#include "runtime/platform/item_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/data/TemporaryHome.h"
#include "os/graphics/png_test_util.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/platform/item_file_test_util.h"

namespace runtime {
namespace {

using test::Bytes;

// A buffer handed out by the runtime, released with zuFree.
struct Handed {
    uint8_t* bytes = nullptr;
    ~Handed() { zuFree(bytes); }
    // A null buffer gives empty Bytes whatever the count, so a refused load can be compared with
    // Bytes() without reading anything.
    Bytes copy(size_t count) const { return bytes ? Bytes(bytes, bytes + count) : Bytes(); }
};

// The rows of a width x height image of `bytesPerPixel` in reverse order.
Bytes reversedRows(const Bytes& pixels, int width, int height, int bytesPerPixel = 4)
{
    Bytes out;
    const size_t row = size_t(width) * bytesPerPixel;
    // For a 3 x 2 RGBA image a row is 12 bytes: y = 1 copies bytes 12 to 23 first, then y = 0
    // copies bytes 0 to 11.
    for (int y = height - 1; y >= 0; --y)
        out.insert(out.end(), pixels.begin() + y * row, pixels.begin() + (y + 1) * row);
    return out;
}

// GoogleTest builds a new fixture for each test, so each starts with its own TemporaryHome and a
// name such as "missing" stays absent unless that test writes it.
class ItemFilesTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (home.path() / name).string(); }

    // Writes the picture (RGBA, rows top first) as an item file of the PNG type.
    std::string itemFile(
        const std::string& name, const os::test::PngSpec& spec, const Bytes& rgba, int width, int height)
    {
        const Bytes png = os::test::writePng(spec, rgba, width, height);
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and so cannot be
        // used in a function that returns a string.
        EXPECT_FALSE(png.empty());
        const std::string file = path(name);
        EXPECT_TRUE(test::writeItemFile(file, png));
        return file;
    }

    os::TemporaryHome home;
};

TEST_F(ItemFilesTest, WholeFilesAreCountedAndReadWhateverTheirSize)
{
    // The sizes surround the 1024-byte block of countFileBytes: 1023 ends on a short first read,
    // 1024 fills one block and needs a second read that gets nothing, 1025 leaves one byte over,
    // and 4103 is four blocks and 7 bytes.
    for (size_t size : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(1025), size_t(4103)}) {
        Bytes bytes(size);
        for (size_t k = 0; k < size; ++k)
            bytes[k] = uint8_t(k * 13);
        const std::string file = path("f" + std::to_string(size));
        ASSERT_TRUE(test::writeFile(file, bytes));
        EXPECT_EQ(countFileBytes(file.c_str()), int32_t(size));
        // Starts at -1 so that the 0 expected for an empty file has to be written by
        // readWholeFile.
        int32_t length = -1;
        Handed buffer;
        readWholeFile(file.c_str(), &length, &buffer.bytes);
        EXPECT_EQ(length, int32_t(size));
        EXPECT_EQ(buffer.copy(size_t(length)), bytes);
    }
    const std::string missing = path("missing");
    EXPECT_EQ(countFileBytes(missing.c_str()), 0);
    int32_t length = -1;
    Handed buffer;
    readWholeFile(missing.c_str(), &length, &buffer.bytes);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer.bytes, nullptr);
}

TEST_F(ItemFilesTest, ScrambledItemFilesLoseTheirHeader)
{
    // These bytes need not be a PNG, since readWholeScrambledItemFile only restores and strips the
    // header and does not decode.
    const Bytes image = test::patternPixels(50, 1, 3);
    // The header length is spread over its first four bytes, each at most 255: 700 becomes 255,
    // 255, 190, 0, and 1020 is the largest sum they can hold.
    for (int header : {4, 12, 700, 1020}) {
        const std::string file = path("item" + std::to_string(header));
        ASSERT_TRUE(test::writeItemFile(file, image, header));
        int32_t length = -1;
        Handed restored;
        restored.bytes = readWholeScrambledItemFile(file.c_str(), &length);
        EXPECT_EQ(length, int32_t(image.size())) << header;
        EXPECT_EQ(restored.copy(size_t(length)), image) << header;
    }
    // A header as long as the file leaves no image; a missing file none at all.
    Bytes headerOnly(100, 0);
    // The first four bytes add up to 100, the whole file, so the header is not smaller than the
    // file and no image is handed out. The missing file stops earlier, as its counted length is 0.
    headerOnly[0] = 100;
    scrambleResource(headerOnly.data(), 100);
    const std::string file = path("header-only");
    ASSERT_TRUE(test::writeFile(file, headerOnly));
    for (const std::string& name : {file, path("missing")}) {
        int32_t length = -1;
        Handed restored;
        restored.bytes = readWholeScrambledItemFile(name.c_str(), &length);
        EXPECT_EQ(restored.bytes, nullptr) << name;
        EXPECT_EQ(length, 0) << name;
    }
}

// Every PNG type becomes 8-bit RGBA pixels, bottom row first; transparency
// chunks of palette and gray images become the alpha they say. Only RGBA
// files come out of the RGBA-only loaders.
TEST_F(ItemFilesTest, EveryPngTypeLoadsAsRgba)
{
    constexpr int kWidth = 3;
    constexpr int kHeight = 2;
    const Bytes gray = {
        0, 0, 0, 255, 40, 40, 40, 255, 80, 80, 80, 255, 120, 120, 120, 255, 200, 200, 200, 255, 255, 255, 255, 255};
    // Two-bit gray has only four levels, which widen to 8 bits as multiples of 85: 0, 85, 170 and
    // 255.
    const Bytes grayLevels = {
        0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255, 85, 85, 85, 255, 0, 0, 0, 255};
    Bytes grayKeyed = gray;
    // Bytes 16 to 19 are pixel 4, the middle of the bottom row. Gray transparency in a PNG names a
    // single level, so this pixel gets 77, which no other pixel has, and is the only one with
    // alpha 0.
    grayKeyed[16] = grayKeyed[17] = grayKeyed[18] = 77;
    grayKeyed[19] = 0;
    const Bytes grayAlpha = {
        0, 0, 0, 10, 40, 40, 40, 60, 80, 80, 80, 110, 120, 120, 120, 160, 200, 200, 200, 0, 255, 255, 255, 255};
    const Bytes colour = {
        255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255, 200, 100, 50, 255, 90, 180, 45, 255};
    // The first pixel is red with alpha 0 and must come back with its 255 intact, so a loader that
    // premultiplied colour by alpha would fail here.
    const Bytes colourAlpha = {
        255, 0, 0, 0, 0, 255, 0, 40, 0, 0, 255, 128, 10, 20, 30, 200, 200, 100, 50, 255, 90, 180, 45, 7};
    struct Case {
        os::test::PngSpec spec;
        // A reference, so each case must name a picture that outlives the array; the locals above
        // do.
        const Bytes& picture;
    };
    const Case cases[] = {
        {{"gray 8", PNG_COLOR_TYPE_GRAY, 8}, gray},
        {{"gray 2", PNG_COLOR_TYPE_GRAY, 2}, grayLevels},
        {{"gray 8 with transparency", PNG_COLOR_TYPE_GRAY, 8}, grayKeyed},
        {{"gray + alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8}, grayAlpha},
        {{"RGB 8", PNG_COLOR_TYPE_RGB, 8}, colour},
        {{"RGB 16", PNG_COLOR_TYPE_RGB, 16}, colour},
        {{"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8}, colourAlpha},
        {{"RGBA 8", PNG_COLOR_TYPE_RGBA, 8}, colourAlpha},
        {{"RGBA 16", PNG_COLOR_TYPE_RGBA, 16}, colourAlpha},
        {{"RGBA 8 interlaced", PNG_COLOR_TYPE_RGBA, 8, true}, colourAlpha},
    };
    for (const Case& c : cases) {
        const std::string file = itemFile("item", c.spec, c.picture, kWidth, kHeight);
        const size_t size = size_t(kWidth) * kHeight * 4;
        const Bytes bottomUp = reversedRows(c.picture, kWidth, kHeight);

        int32_t width = 0, height = 0;
        Handed pixels;
        ASSERT_EQ(loadItemPngAsRgba(file.c_str(), &width, &height, &pixels.bytes), 1) << c.spec.name;
        EXPECT_EQ(width, kWidth) << c.spec.name;
        EXPECT_EQ(height, kHeight) << c.spec.name;
        EXPECT_EQ(pixels.copy(size), bottomUp) << c.spec.name;

        // What counts is the colour type in the file, not the decoded layout: palette with
        // transparency and gray + alpha also decode to 4 bytes per pixel, yet the RGBA-only
        // loaders refuse them.
        const bool rgba = c.spec.colorType == PNG_COLOR_TYPE_RGBA;
        for (bool flipped : {false, true}) {
            // Cleared for each loader, because width and height must be set after a successful
            // decode even when the colour type is refused and 0 is returned.
            width = height = 0;
            Handed only;
            const int loaded = flipped ? loadItemPngRgbaFlipped(file.c_str(), &width, &height, &only.bytes)
                                       : loadItemPngRgbaOnly(file.c_str(), &width, &height, &only.bytes);
            EXPECT_EQ(loaded, rgba ? 1 : 0) << c.spec.name;
            EXPECT_EQ(width, kWidth) << c.spec.name;
            EXPECT_EQ(height, kHeight) << c.spec.name;
            EXPECT_EQ(only.copy(size), rgba ? (flipped ? c.picture : bottomUp) : Bytes()) << c.spec.name;
        }

        // The green map keeps the decoder's bottom-up rows.
        Handed map;
        ASSERT_EQ(zur_getGfromPngDll11(file.c_str(), &map.bytes, &width, &height), 1) << c.spec.name;
        Bytes green;
        // Green is the second byte of each RGBA pixel, so k runs 1, 5, up to 21 for the six
        // pixels. The loader itself steps by 3 or 4 bytes depending on the decoded layout.
        for (size_t k = 1; k < size; k += 4)
            green.push_back(bottomUp[k]);
        EXPECT_EQ(map.copy(green.size()), green) << c.spec.name;
    }
}

TEST_F(ItemFilesTest, ImagesLargerThanTheDecodeBufferAreRefused)
{
    struct Case {
        int width, height, colorType;
        bool fits;
    };
    // The limit is on bytes, 512 x 512 x 4 = 1,048,576, not on either side: 1024 x 256 RGBA meets
    // it exactly and passes. Gray + alpha counts at 4 bytes per pixel because it is expanded to
    // RGBA, giving 1,050,624 for 512 x 513. RGB counts at 3, so 604 x 578 needs 1,047,336 and
    // fits.
    const Case cases[] = {
        {512, 512, PNG_COLOR_TYPE_RGBA, true},
        {1024, 256, PNG_COLOR_TYPE_RGBA, true},
        {513, 512, PNG_COLOR_TYPE_RGBA, false},
        {512, 513, PNG_COLOR_TYPE_GRAY_ALPHA, false},
        {605, 578, PNG_COLOR_TYPE_RGB, false}, // 1,049,070 bytes as RGB
        {604, 578, PNG_COLOR_TYPE_RGB, true},
    };
    for (const Case& c : cases) {
        const Bytes picture(size_t(c.width) * c.height * 4, 255);
        const std::string file = itemFile("large", {"large", c.colorType, 8}, picture, c.width, c.height);
        int32_t width = 0, height = 0;
        Handed pixels;
        EXPECT_EQ(loadItemPngAsRgba(file.c_str(), &width, &height, &pixels.bytes), c.fits ? 1 : 0)
            << c.width << "x" << c.height;
        EXPECT_EQ(pixels.bytes != nullptr, c.fits);
    }
}

// The largest block the runtime allocates while it is installed.
struct LargestAllocation {
    // Static because the hooks are plain functions with no object to reach; the constructor resets
    // it so that each measurement starts at 0.
    static inline size_t largest = 0;
    static void* allocate(size_t size)
    {
        largest = std::max(largest, size);
        return std::malloc(size);
    }
    static void* allocateZeroed(size_t n, size_t size)
    {
        largest = std::max(largest, n * size);
        return std::calloc(n, size);
    }
    LargestAllocation()
    {
        largest = 0;
        // Static so that the address given to zuSetAllocationHooks stays valid after the
        // constructor returns.
        static const AllocationHooks hooks = {allocate, allocateZeroed, std::free};
        zuSetAllocationHooks(&hooks);
    }
    ~LargestAllocation() { zuSetAllocationHooks(nullptr); }
};

// A picture is decoded into a buffer of its own size, and bytes that are not
// a PNG file are refused before one is made: item pictures are small, and a
// decode buffer of the largest picture for each was a megabyte every time.
TEST_F(ItemFilesTest, TheDecodeBufferIsThePicturesOwnSize)
{
    const Bytes picture(16 * 8 * 4, 200);
    const std::string small = itemFile("small", {"rgba", PNG_COLOR_TYPE_RGBA, 8}, picture, 16, 8);
    const std::string foreign = path("foreign");
    ASSERT_TRUE(test::writeItemFile(foreign, Bytes(600, 'x')));
    for (const auto& [file, largest] : {std::pair{small, size_t(16 * 8 * 4)}, std::pair{foreign, size_t(0)}}) {
        SCOPED_TRACE(file);
        int32_t width = 0, height = 0;
        Handed pixels;
        // Installed only after the files are written, so the blocks measured are those of the
        // load.
        LargestAllocation allocations;
        loadItemPngRgbaOnly(file.c_str(), &width, &height, &pixels.bytes);
        // The scrambled file is itself read into allocated blocks, 612 bytes for the foreign one,
        // so the bound is 1024 in both cases. That is still far below the 1,048,576 bytes of the
        // largest picture.
        EXPECT_LE(LargestAllocation::largest, std::max<size_t>(largest, 1024)) << "at most the picture or the file";
    }
}

// The size is refused from the header: a buffer one byte too small stays as
// it was.
TEST_F(ItemFilesTest, TheDecodeWritesNothingIntoABufferTooSmall)
{
    const Bytes picture = test::patternPixels(4, 4, 4);
    const Bytes png = os::test::writePng({"RGBA", PNG_COLOR_TYPE_RGBA, 8}, picture, 4, 4);
    // The picture needs 4 x 4 x 4 = 64 bytes, so 63 is one short and 64 fits exactly.
    for (size_t size : {size_t(63), size_t(64)}) {
        // The decoder releases its input whatever the result, so each pass needs its own copy from
        // zuMalloc.
        auto* copy = static_cast<uint8_t*>(zuMalloc(png.size()));
        std::copy(png.begin(), png.end(), copy);
        // The buffer really has 64 bytes in both passes and only the size passed on differs, so a
        // stray write would show up as a changed 0xAA.
        Bytes out(64, 0xAA);
        PngDecodeInfo info{};
        // A marker that must survive the refused decode, since info is filled only on success.
        info.width = -1;
        const int result = decodePngFromMemory(copy, int32_t(png.size()), out.data(), size, &info);
        if (size == 63) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(out, Bytes(64, 0xAA));
            EXPECT_EQ(info.width, -1);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(out, reversedRows(picture, 4, 4));
            EXPECT_EQ(info.width, 4);
            EXPECT_EQ(info.height, 4);
            EXPECT_EQ(info.bitDepth, 8);
            EXPECT_EQ(info.colorType, PNG_COLOR_TYPE_RGBA);
            EXPECT_EQ(info.bytesPerPixel, 4);
        }
    }
}

// Every cut of a PNG file, and a file that is no PNG, fails the decode and
// releases what it took.
TEST_F(ItemFilesTest, TruncatedOrForeignBytesFailTheDecode)
{
    const Bytes png = os::test::writePng({"RGB", PNG_COLOR_TYPE_RGB, 8}, test::patternPixels(5, 3, 4), 5, 3);
    // Exactly the 45 bytes the RGB picture decodes to, so a failure below comes from the cut and
    // not from lack of room.
    Bytes out(5 * 3 * 3);
    // Cuts below 8 bytes fail the signature length check and longer ones fail inside libpng. Even
    // a cut after the last row is caught, because the decode goes on to read the end of the file
    // with png_read_end.
    for (size_t length = 0; length < png.size(); ++length) {
        auto* copy = static_cast<uint8_t*>(zuMalloc(png.size()));
        std::copy(png.begin(), png.end(), copy);
        PngDecodeInfo info{};
        ASSERT_EQ(decodePngFromMemory(copy, int32_t(length), out.data(), out.size(), &info), 1) << length;
    }
    PngDecodeInfo info{};
    EXPECT_EQ(decodePngFromMemory(nullptr, 0, out.data(), out.size(), &info), 1);

    const std::string file = path("not-png");
    ASSERT_TRUE(test::writeItemFile(file, Bytes(200, 'x')));
    for (const std::string& name : {file, path("missing")}) {
        int32_t width = 0, height = 0;
        Handed pixels;
        EXPECT_EQ(loadItemPngAsRgba(name.c_str(), &width, &height, &pixels.bytes), 0);
        // The same holder can be passed to all three loaders because each sets the pointer to null
        // first and a failure hands out nothing to release.
        EXPECT_EQ(loadItemPngRgbaOnly(name.c_str(), &width, &height, &pixels.bytes), 0);
        EXPECT_EQ(zur_getGfromPngDll11(name.c_str(), &pixels.bytes, &width, &height), 0);
        EXPECT_EQ(pixels.bytes, nullptr);
    }
}

} // namespace
} // namespace runtime
