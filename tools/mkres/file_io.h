#pragma once

// Whole-file reads and writes for the generator's stages, with the failure
// worded for the generator's error line.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkres {

// Ensures: true with `bytes` the file's contents; false with `error` naming
// the file and the reason.
bool readSourceFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error);

// Writes `bytes` through os::writeFileAtomically. Ensures: true, or false
// with `error` naming the file and the reason.
bool writeOutputFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace mkres
