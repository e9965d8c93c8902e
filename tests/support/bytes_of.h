#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace test_support {

// The bytes of `text`, for tests that hand text to byte-taking interfaces.
inline std::vector<uint8_t> bytesOf(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

}
