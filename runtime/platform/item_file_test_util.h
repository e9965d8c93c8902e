// Test helper: item files as the bundle stores them, a header whose first
// four bytes add up to its length followed by the image file, all of it
// scrambled.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/resource_scramble.h"
#include "runtime/platform/tga_test_util.h"

namespace runtime::test {

// The item file of `image` behind a header of `headerLength` bytes (4 to
// 1020).
inline Bytes scrambledItemFile(const Bytes& image, int headerLength = 12)
{
    Bytes file(size_t(headerLength), 0);
    for (int k = 0, left = headerLength; k < 4; ++k, left -= 255)
        file[k] = uint8_t(std::clamp(left, 0, 255));
    file.insert(file.end(), image.begin(), image.end());
    scrambleResource(file.data(), int32_t(file.size()));
    return file;
}

inline bool writeItemFile(const std::string& path, const Bytes& image, int headerLength = 12)
{
    return writeFile(path, scrambledItemFile(image, headerLength));
}

} // namespace runtime::test
