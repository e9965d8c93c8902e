/*
 * Builds paths from directories that are looked up in the environment at each call, so a changed
 * variable takes effect at once. Paths are joined without checking that they exist.
 */
#include "tests/support/test_data.h"

#include <cstdlib>

namespace test_support {
namespace {

std::string fromEnvironment(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    return value && *value ? std::string(value) : fallback;
}

} // namespace

std::string testDataDirectory()
{
    return fromEnvironment("VESPERINE_TEST_DATA", std::string(VESPERINE_BUILT_FROM) + "/tests/data");
}

std::string testDataPath(std::string_view name)
{
    return testDataDirectory() + "/" + std::string(name);
}

std::string sourceDirectory()
{
    return fromEnvironment("VESPERINE_SOURCE_DIR", VESPERINE_BUILT_FROM);
}

std::string sourcePath(std::string_view relativePath)
{
    return sourceDirectory() + "/" + std::string(relativePath);
}

std::string bundleDirectory()
{
    return fromEnvironment("VESPERINE_BUNDLE", "");
}

std::string bundlePath(std::string_view relativePath)
{
    return bundleDirectory() + "/" + std::string(relativePath);
}

bool updatingGoldenFiles()
{
    // Presence alone counts here, so even an empty value or "0" turns updating on.
    return std::getenv("VESPERINE_UPDATE_GOLDEN") != nullptr;
}

} // namespace test_support
