// Helpers shared by the fuzz targets: a check that stops the run with a
// message, and a private scratch directory for readers that take paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// Aborts with "<what>" on standard error when the condition fails, so the
// fuzzer keeps the input as a crash.
void check(bool condition, const char* what);

// A directory of the process's own under TMPDIR (or /tmp), made on first use
// and removed when the process ends.
const std::filesystem::path& scratchDirectory();

// Writes the bytes to the file at `path` (replacing it); aborts when it cannot.
void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size);

// The input as text.
inline std::string_view text(const uint8_t* data, size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

} // namespace fuzz
