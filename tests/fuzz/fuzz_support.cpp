#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace fuzz {

namespace {

// Standard error as it was when the program started: the fuzzer may close
// the code's own output (-close_fd_mask), and a failed check must still say
// what failed.
const int reportDescriptor = ::dup(STDERR_FILENO);

}

void check(bool condition, const char* what)
{
    if (condition)
        return;
    const std::string line = std::string("fuzz check failed: ") + what + "\n";
    if (::write(reportDescriptor >= 0 ? reportDescriptor : STDERR_FILENO, line.data(), line.size()) < 0)
        std::perror("fuzz check");
    std::abort();
}

namespace {

struct Scratch {
    std::filesystem::path path;
    Scratch()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vesperine-fuzz-XXXXXX";
        check(::mkdtemp(pattern.data()) != nullptr, "cannot make a scratch directory");
        path = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}

const std::filesystem::path& scratchDirectory()
{
    static Scratch scratch;
    return scratch.path;
}

void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    check(out.good(), "cannot write an input file");
}

} // namespace fuzz
