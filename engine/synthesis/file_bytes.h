#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Reads the whole file at `path` into `bytes`. False when it cannot be
// opened or a read fails.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

} // namespace engine
