// Where tests find the project's files: the test photos of tests/data and
// the source tree (golden images, committed data).
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// The test data folder: VESPERINE_TEST_DATA (set by CTest), else tests/data
// of the tree the tests were built from.
std::string testDataDirectory();

// testDataDirectory()/name.
std::string testDataPath(std::string_view name);

// The source tree: VESPERINE_SOURCE_DIR (set by CTest), else the tree the
// tests were built from.
std::string sourceDirectory();

// sourceDirectory()/relativePath.
std::string sourcePath(std::string_view relativePath);

// True when VESPERINE_UPDATE_GOLDEN is set: golden files are rewritten
// instead of compared.
bool updatingGoldenFiles();

} // namespace test_support
