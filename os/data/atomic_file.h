#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

// Whole-file reads and crash-safe whole-file writes.

namespace os {

// Domain of the errors below; the code is the errno value.
inline constexpr std::string_view FileErrorDomain = "os.file";

// Writes `bytes` as the new content of `path`: into a temporary file in the
// same directory, flushed to the disk (fsync), then renamed over `path`, and
// the directory flushed. A reader sees either the old content or the new,
// never a mix; a failure at any step leaves the old file as it was and
// removes the temporary file. The directory must exist. New files get mode
// 0666 minus the umask; an existing file keeps its mode.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, Error* error = nullptr);

// The whole content of `path`, or nullopt with the error.
std::optional<Bytes> readFile(const std::filesystem::path& path, Error* error = nullptr);

// Test hook: called in writeFileAtomically after the temporary file was
// written and flushed and before the rename; returning false makes the write
// stop there as if interrupted (it fails with EINTR). Null removes the hook.
void setAtomicWriteInterruption(std::function<bool(const std::filesystem::path& target)> hook);

}
