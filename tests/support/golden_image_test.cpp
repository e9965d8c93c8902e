/*
 * Two small PNGs whose pictures differ in one pixel serve as old and new renderings, and the old
 * one is also re-encoded with an extra chunk. matchesGolden then runs in update mode over three
 * starting states of the golden file. The verdict comes from the file's bytes, since comparing
 * pictures could not tell a kept file from one rewritten with the same picture. The working
 * folder's name holds the process id, so test processes running side by side do not share it.
 */
#include "tests/support/golden_image.h"

#include "os/graphics/Image.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace test_support {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;

Bytes bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The same PNG with a text chunk after its header: the same picture in
// other bytes, as another encoder writes it.
Bytes withTextChunk(const Bytes& png)
{
    // The s suffix keeps the NUL that parts keyword from text in a tEXt chunk; a plain literal
    // would end at "Comment". The size is 7 + 1 + 12 = 20, which fits the single length byte set
    // below.
    const std::string text = "Comment\0same picture"s;
    Bytes chunk = {0, 0, 0, uint8_t(text.size()), 't', 'E', 'X', 't'};
    chunk.insert(chunk.end(), text.begin(), text.end());
    // A PNG chunk's CRC covers its type and data but not its length, hence the 4 bytes skipped.
    const uLong crc = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
    for (int shift : {24, 16, 8, 0})
        chunk.push_back(uint8_t(crc >> shift));
    Bytes out = png;
    // Signature 8, then IHDR's length 4, type 4, data 13 and CRC 4: offset 33. IHDR must stay the
    // first chunk.
    const size_t afterHeader = 8 + 4 + 4 + 13 + 4;
    out.insert(out.begin() + afterHeader, chunk.begin(), chunk.end());
    return out;
}

RgbaPicture picture(uint8_t red)
{
    RgbaPicture p{4, 2, {}};
    for (int i = 0; i < p.width * p.height; ++i)
        p.pixels.insert(p.pixels.end(), {200, 30, 40, 255});
    // Pixel 5 is column 1 of row 1 in the 4-wide picture. A red of 200 leaves the picture uniform.
    p.pixels[5 * 4] = red;
    return p;
}

// An update rewrites a golden file only when its picture changes: a file
// that shows the picture already keeps its bytes, whatever encoder wrote it.
TEST(GoldenImage, AnUpdateRewritesAGoldenFileOnlyWhenItsPictureChanges)
{
    const fs::path folder = fs::temp_directory_path() / ("golden_image_test_" + std::to_string(getpid()));
    fs::create_directories(folder);
    ASSERT_TRUE(writeOpaquePng(picture(200), (folder / "old.png").string()));
    ASSERT_TRUE(writeOpaquePng(picture(90), (folder / "new.png").string()));
    const Bytes oldPicture = withTextChunk(bytesOf(folder / "old.png"));
    ASSERT_TRUE(os::Image::fromData(oldPicture)) << "the changed encoding is a PNG";

    struct Case {
        const char* rendering;
        std::optional<Bytes> golden;
        bool rewritten;
    } cases[] = {
        {"old.png", oldPicture, false},
        {"new.png", oldPicture, true},
        {"new.png", std::nullopt, true},
    };
    EnvironmentScope update{"VESPERINE_UPDATE_GOLDEN", "1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rendering) + (c.golden ? " over the old picture" : " with no golden file"));
        const fs::path golden = folder / "golden.png";
        // The golden file of the case before must not decide this one.
        fs::remove(golden);
        if (c.golden)
            writeBytes(golden, *c.golden);
        const auto rendering = os::Image::fromFile((folder / c.rendering).string());
        ASSERT_TRUE(rendering);

        EXPECT_TRUE(matchesGolden(*rendering, "golden.png", 0, folder.string()));

        EXPECT_EQ(bytesOf(golden) == rendering->pngData(), c.rewritten);
        EXPECT_EQ(bytesOf(golden) == oldPicture, !c.rewritten);
    }
    fs::remove_all(folder);
    fs::remove(screenshotPath("golden.png"));
}

} // namespace
} // namespace test_support
