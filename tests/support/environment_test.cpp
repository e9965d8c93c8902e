/*
 * Runs EnvironmentScope through a table of starting, inner and changed values of one variable,
 * then uses it to steer the test data path helpers. Both tests change the real environment of the
 * process.
 */
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/test_data.h"

namespace test_support {
namespace {

std::optional<std::string> valueOf(const char* name)
{
    // Copied at once, as a later setenv or unsetenv may invalidate getenv's pointer.
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(EnvironmentScope, SetsForTheScopeAndRestoresWhatWasThere)
{
    constexpr const char* kName = "VESPERINE_TEST_SCOPE_VARIABLE";
    struct Case {
        std::optional<std::string> before, inside, changed;
    } cases[] = {
        {std::nullopt, "a", "b"}, {std::nullopt, std::nullopt, "b"}, {"old", "a", std::nullopt},
        {"old", std::nullopt, "c"}, {"", "a", "b"}, // set but empty is not the same as unset
    };
    for (const Case& c : cases) {
        c.before ? ::setenv(kName, c.before->c_str(), 1) : ::unsetenv(kName);
        {
            EnvironmentScope scope(kName, c.inside);
            EXPECT_EQ(valueOf(kName), c.inside);
            scope.set(c.changed);
            EXPECT_EQ(valueOf(kName), c.changed);
        }
        // The inner block has ended, so the destructor has run. In the third row "old" becomes
        // "a", then unset, and must return as "old": set() leaves the saved value alone.
        EXPECT_EQ(valueOf(kName), c.before);
    }
    ::unsetenv(kName);
}

TEST(TestData, LooksInTheEnvironmentFirstThenInTheTreeItWasBuiltFrom)
{
    {
        EnvironmentScope data("VESPERINE_TEST_DATA", "/data/here");
        EnvironmentScope source("VESPERINE_SOURCE_DIR", "/source/here");
        EXPECT_EQ(testDataPath("astronaut.png"), "/data/here/astronaut.png");
        EXPECT_EQ(sourcePath("tests/golden/a.png"), "/source/here/tests/golden/a.png");
    }
    // Removes even values inherited from the caller's shell, so the lookup must fall back to the
    // built-from tree.
    EnvironmentScope data("VESPERINE_TEST_DATA", std::nullopt);
    EnvironmentScope source("VESPERINE_SOURCE_DIR", std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(testDataPath("LICENSES.md"))) << testDataPath("LICENSES.md");
    EXPECT_TRUE(std::filesystem::exists(sourcePath("tests/support/test_data.h")));
}

} // namespace
} // namespace test_support
