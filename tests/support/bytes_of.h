#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The bytes of `text`, for tests that hand text to byte-taking interfaces.
inline std::vector<uint8_t> bytesOf(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The text of `bytes`, for tests that compare what a byte-giving interface
// gave with text.
inline std::string textOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

}
