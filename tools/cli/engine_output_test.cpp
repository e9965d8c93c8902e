#include "tools/cli/engine_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"

namespace cli {
namespace {

TEST(ReadableText, EngineBytesBecomeValidUtf8)
{
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain line\n", "plain line\n"}, {"EXPR NUM = 32 at loadFaceModel\xB4n", "EXPR NUM = 32 at loadFaceModel\n"},
        {"failed to write chara data.\xC2\xA5n", "failed to write chara data.\n"},
        {"png_data length:12\x81_n", "png_data length:12\n"},
        {"eyes are \x81\x9B", "eyes are \xE2\x97\x8B"},                    // Shift-JIS circle
        {"\x90\x65\x82\xAA", "\xE8\xA6\xAA\xE3\x81\x8C"},                  // Shift-JIS kanji and kana
        {"kept: \xE2\x97\x8B \xC3\xA9", "kept: \xE2\x97\x8B \xC3\xA9"},    // UTF-8 stays
        {"lone \xFF and \x81", "lone \\xFF and \\x81"}, {"\xC2", "\\xC2"}, // a sequence cut short
        {"\xED\xA0\x80", "\xE6\x81\x9D\\x80"}, // not UTF-8 (a surrogate): read as Shift-JIS where it can be
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readableText(c.bytes), c.text) << c.bytes;
        EXPECT_TRUE(isValidUtf8(readableText(c.bytes))) << c.bytes;
    }
    EXPECT_FALSE(isValidUtf8("\xB4n"));
    EXPECT_FALSE(isValidUtf8("\xE2\x97"));
}

// Runs `body` with standard error sent to a file; returns what reached it.
template<typename Body>
std::string standardErrorOf(const std::filesystem::path& file, Body body)
{
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    body();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    const auto bytes = os::readFile(file);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>";
}

TEST(EngineOutput, CapturedLinesReachStandardErrorOnlyWhenVerbose)
{
    os::TemporaryHome home;
    for (bool verbose : {false, true}) {
        const std::string seen = standardErrorOf(home.path() / "stderr", [&] {
            EngineOutput capture(verbose);
            std::printf("progress 1\xB4n");
            std::fprintf(stderr, "eyes are \x81\x9B\n");
            std::printf("unfinished");
        });
        EXPECT_EQ(seen, verbose ? "progress 1\neyes are \xE2\x97\x8B\nunfinished\n" : "") << verbose;
    }
    // Standard output is the process's own again.
    EXPECT_GE(std::printf("%s", ""), 0);
}

} // namespace
} // namespace cli
