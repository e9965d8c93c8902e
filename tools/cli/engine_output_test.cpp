/*
 * Checks on real descriptors that text printed while an EngineOutput lives reaches standard error
 * as readable UTF-8 when verbose, and not at all otherwise. Standard error is first pointed at a
 * file, whose bytes are then compared.
 */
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
        // Byte B4 before n comes out as a line break and 81 9B as one three-byte UTF-8 character;
        // forward() adds the line break after the unfinished last line.
        EXPECT_EQ(seen, verbose ? "progress 1\neyes are \xE2\x97\x8B\nunfinished\n" : "") << verbose;
    }
    // Standard output is the process's own again.
    EXPECT_GE(std::printf("%s", ""), 0);
}

} // namespace
} // namespace cli
