#pragma once

// Helpers of the trainers' tests.

#include <cstdlib>
#include <string>

namespace train {

// A file of the project's test photos (VESPERINE_TEST_DATA).
inline std::string testData(const std::string& name)
{
    const char* dir = std::getenv("VESPERINE_TEST_DATA");
    return std::string(dir ? dir : "tests/data") + "/" + name;
}

} // namespace train
