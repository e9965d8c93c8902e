// Where tests find the project's files: the test photos of tests/data, the
// source tree (golden images, committed data) and the generated bundle.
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

// The generated bundle: VESPERINE_BUNDLE (set by CTest), else empty, so that
// a test run outside CTest fails on its first missing file instead of
// reading another tree's bundle.
std::string bundleDirectory();

// bundleDirectory()/relativePath.
std::string bundlePath(std::string_view relativePath);

// The face points of tests/data's astronaut photo, work-normalised (eye 0,
// eye 1, mouth), as detection gives them.
inline constexpr float kAstronautPoints[6] = {0.4821f, 0.7949f, 0.3968f, 0.7998f, 0.4358f, 0.7141f};

// True when VESPERINE_UPDATE_GOLDEN is set: golden files are rewritten
// instead of compared.
bool updatingGoldenFiles();

} // namespace test_support
