/*
 * Checks scrambling, restoring and the file reader against one another, with no table of expected
 * scrambled bytes. The key stream is obtained by scrambling zeros, and the tests of its period, of
 * addition and of restoring zeros compare against that copy. Random input comes from fixed seeds,
 * so a failure repeats. The file tests scramble in memory, write the result to a scratch directory
 * and read it back.
 */
#include "runtime/platform/resource_scramble.h"

#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace runtime {
namespace {

// Key-stream period: high byte, low byte and remainder by 43 of the position.
constexpr int32_t kPeriod = 256 * 256 * 43;

std::vector<uint8_t> randomBytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

// Adding the stream to zeros leaves the stream itself. This holds only while scrambling is
// addition modulo 256, which the test with ones below confirms.
std::vector<uint8_t> keyStream(int32_t length)
{
    std::vector<uint8_t> stream(length, 0);
    scrambleResource(stream.data(), length);
    return stream;
}

TEST(ResourceScrambleTest, DescrambleUndoesScramble)
{
    const std::vector<uint8_t> original = randomBytes(300000, 7);
    std::vector<uint8_t> bytes = original;
    scrambleResource(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Without this check, two functions that do nothing would pass the round trip.
    EXPECT_NE(bytes, original);
    descrambleResource(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(bytes, original);
}

TEST(ResourceScrambleTest, KeyStreamDependsOnThePositionOnly)
{
    // 43 shares no factor with 65536, so the three parts line up again only after 65536 * 43 =
    // 2818048 bytes; the extra 4096 are the window compared there.
    const std::vector<uint8_t> stream = keyStream(kPeriod + 4096);
    // It repeats with the full period and not with any of its factors.
    EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + 4096, stream.begin() + kPeriod));
    for (int32_t shorter : {256, 43, 256 * 43, 256 * 256})
        EXPECT_FALSE(std::equal(stream.begin(), stream.begin() + 4096, stream.begin() + shorter)) << shorter;
    // Scrambling adds the stream byte by byte, modulo 256.
    std::vector<uint8_t> ones(1000, 1);
    scrambleResource(ones.data(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(ones[i], static_cast<uint8_t>(stream[i] + 1)) << i;
}

TEST(ResourceScrambleTest, RestoringZerosGivesTheNegatedStream)
{
    const std::vector<uint8_t> stream = keyStream(5000);
    std::vector<uint8_t> zeros(5000, 0);
    descrambleResource(zeros.data(), 5000);
    // A stream byte of 1 gives 255; a stream byte of 0 gives 256, which the cast wraps to 0.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(zeros[i], static_cast<uint8_t>(256 - stream[i])) << i;
    // Restoring twice is not the identity.
    descrambleResource(zeros.data(), 5000);
    EXPECT_NE(zeros, std::vector<uint8_t>(5000, 0));
}

TEST(ResourceScrambleTest, ReturnsTheHeaderLength)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t header;
    };
    // The bytes listed are the restored ones, hence the scrambling first. 3 + 2 + 1 + 4 = 10
    // leaves out the 9s that follow, and 4 * 255 = 1020 shows that the sum must not wrap at a
    // byte.
    for (const Case& c : std::vector<Case>{
             {{3, 2, 1, 4, 9, 9, 9, 9, 9, 9, 0x89, 'P'}, 10},
             {{255, 255, 255, 255, 0}, 1020},
             {{0, 0, 0, 0}, 0},
             {{1, 2, 3}, -1}, // too short to hold a header
             {{}, -1},
         }) {
        std::vector<uint8_t> bytes = c.bytes;
        const int32_t length = static_cast<int32_t>(bytes.size());
        scrambleResource(bytes.data(), length);
        EXPECT_EQ(descrambleResource(bytes.data(), length), c.header);
        EXPECT_EQ(bytes, c.bytes);
    }
}

class ScrambledFileTest : public ::testing::Test {
protected:
    std::string write(const std::vector<uint8_t>& bytes)
    {
        const std::string path = (dir / "item.dll").string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return path;
    }

    // Must stay declared before dir, whose initialiser calls scratch.path().
    test_support::ScratchDirectory scratch;
    const std::filesystem::path dir{scratch.path()};
};

TEST_F(ScrambledFileTest, ReadsAndRestoresAFile)
{
    std::vector<uint8_t> original = randomBytes(2000, 3);
    // Fixes the header sum at 8, whatever the random bytes were.
    original[0] = 8, original[1] = 0, original[2] = 0, original[3] = 0;
    std::vector<uint8_t> scrambled = original;
    scrambleResource(scrambled.data(), 2000);
    const std::string path = write(scrambled);

    std::vector<uint8_t> buffer(2000);
    EXPECT_EQ(readScrambledResource(path.c_str(), buffer.data(), 2000), 8);
    EXPECT_EQ(buffer, original);
}

TEST_F(ScrambledFileTest, MissingOrShortFilesFail)
{
    std::vector<uint8_t> buffer(100);
    EXPECT_EQ(readScrambledResource((dir / "missing.dll").c_str(), buffer.data(), 100), -1);
    const std::string path = write(std::vector<uint8_t>(99, 1));
    EXPECT_EQ(readScrambledResource(path.c_str(), buffer.data(), 100), -1);
    // The 99 bytes in the file are enough for this read, so -1 comes from the length below 4
    // alone.
    EXPECT_EQ(readScrambledResource(path.c_str(), buffer.data(), 3), -1);
}

} // namespace
} // namespace runtime
