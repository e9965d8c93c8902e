/*
 * Checks the stream against real files in a scratch directory by reading it to its end and
 * comparing the text. One test varies the read size over a mix of memory and file parts; the other
 * changes a file between appending and reading. Read errors are folded into the text after a "!",
 * so one string comparison covers both the bytes delivered and the failure.
 */
#include "os/net/PartsInputStream.h"

#include "tests/support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Reads the stream to its end in reads of `block` bytes; the text read, and
// "!" followed by the error's message when a read failed.
std::string readAll(os::PartsInputStream& stream, size_t block)
{
    stream.open();
    std::string text;
    std::vector<uint8_t> buffer(block);
    for (;;) {
        int64_t count = stream.read(buffer.data(), buffer.size());
        if (count < 0)
            return text + "!" + stream.error().value_or(os::Error()).localizedDescription();
        if (count == 0)
            return text;
        text.append(buffer.begin(), buffer.begin() + count);
    }
}

TEST(PartsInputStream, BytesAndFilesGoInOrderWhateverTheReadSize)
{
    const test_support::ScratchDirectory directory;
    // The shift by i >> 8 keeps the pattern from repeating every 256 bytes, so a block that is
    // skipped or sent twice would show.
    std::string movie(70'000, '\0');
    for (size_t i = 0; i < movie.size(); ++i)
        movie[i] = static_cast<char>(i * 7 + (i >> 8));
    const auto moviePath = directory.write("movie.mov", std::vector<uint8_t>(movie.begin(), movie.end()));
    const auto emptyPath = directory.write("empty", {});
    const std::string expected = "head" + movie + "middle" + "tail";
    // The body has 4 + 70000 + 6 + 4 = 70014 bytes: the small sizes stop inside parts, 65536 needs
    // a second read, and 1 << 20 has room for everything.
    for (size_t block : {1, 3, 4096, 65536, 1 << 20}) {
        os::PartsInputStream stream;
        stream.appendBytes("he");
        stream.appendBytes("ad");
        ASSERT_TRUE(stream.appendFile(moviePath));
        stream.appendBytes("middle");
        ASSERT_TRUE(stream.appendFile(emptyPath));
        stream.appendBytes(std::string_view("tail"));
        EXPECT_EQ(stream.length(), expected.size());
        EXPECT_FALSE(stream.bytesInMemory());
        EXPECT_EQ(readAll(stream, block), expected) << "reads of " << block;
        EXPECT_EQ(stream.status(), os::InputStream::Status::AtEnd);
    }

    // Two appends join into one part and the empty file adds none, so the body can still be had
    // from memory.
    os::PartsInputStream inMemory;
    inMemory.appendBytes("a");
    inMemory.appendBytes("b");
    ASSERT_TRUE(inMemory.appendFile(emptyPath));
    EXPECT_EQ(inMemory.bytesInMemory(), (os::Bytes{'a', 'b'}));
}

TEST(PartsInputStream, AFileThatGoesOrShrinksFailsTheReadAndOneThatGrowsSendsWhatWasCounted)
{
    const test_support::ScratchDirectory directory;
    os::Error error;
    os::PartsInputStream missing;
    EXPECT_FALSE(missing.appendFile(directory / "none.mov", &error));
    EXPECT_NE(error.localizedDescription().find("none.mov"), std::string::npos) << error.localizedDescription();
    EXPECT_EQ(missing.length(), 0u);

    struct Case {
        const char* name;
        std::function<void(const std::string& path)> change;
        std::string read;
    };
    // With reads of 2 bytes, the removed file fails after "<" was copied, so that byte arrives
    // first. The shrunk one gives "<a" and "bc" before its end is found too early.
    const Case cases[] = {
        {"removed", [](const std::string& path) { std::filesystem::remove(path); },
            "<!cannot open " + directory / "movie.mov" + ": No such file or directory"},
        {"shrunk", [](const std::string& path) { std::filesystem::resize_file(path, 3); },
            "<abc!" + directory / "movie.mov" + " became shorter while it was sent"},
        {"grown", [](const std::string& path) { std::filesystem::resize_file(path, 9); }, "<abcdef>"},
    };
    for (const auto& c : cases) {
        const auto path = directory.write("movie.mov", {'a', 'b', 'c', 'd', 'e', 'f'});
        os::PartsInputStream stream;
        stream.appendBytes("<");
        ASSERT_TRUE(stream.appendFile(path));
        stream.appendBytes(">");
        // The change comes after appendFile() has counted 6 bytes, so the length stays 1 + 6 + 1 =
        // 8 in each case.
        c.change(path);
        EXPECT_EQ(readAll(stream, 2), c.read) << c.name;
        EXPECT_EQ(stream.length(), 8u) << c.name;
    }
}

}
