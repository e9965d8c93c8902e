/*
 * Checks the recursive file search and the localised text lookup against small trees and a strings
 * table built in scratch directories. The search tests cover the order of matches, starting points
 * that give nothing, and a link that leads back to the root.
 */
#include "engine/synthesis/Utility.h"

#include "os/data/Localization.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/environment.h"
#include "tests/support/faces/zip_archives.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using engine::testing::writeBytes;
using test_support::ScratchDirectory;

void touch(const std::string& path)
{
    writeBytes(path, {'x'});
}

TEST(Utility, FindsFilesDepthFirstInsideDirectoriesBeforeTheirNames)
{
    ScratchDirectory root;
    touch(root / "deep/a/b/x.png");
    touch(root / "inner/x.png/x.png");
    // Nothing inside this x.png matches, so the directory itself is the expected answer.
    fs::create_directories(root / "dironly/x.png/empty");
    fs::create_directories(root / "empty");
    // Here a holds only the wrong type, so the search must leave it and go on to b.
    touch(root / "later/a/x.txt");
    touch(root / "later/b/x.png");

    struct Case {
        std::string directory;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {root / "deep", root / "deep/a/b/x.png"},
        {root / "deep/", root / "deep/a/b/x.png"},
        {root / "inner", root / "inner/x.png/x.png"},
        {root / "dironly", root / "dironly/x.png"},
        {root / "later", root / "later/b/x.png"},
        {root / "empty", std::nullopt},
        {root / "missing", std::nullopt},
        {root / "deep/a/b/x.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utility::pathForDirectoryRecursivelyNameOfType(c.directory, "x", "png"), c.expected) << c.directory;
    }
    EXPECT_EQ(Utility::pathForDirectoryRecursivelyFileName(root / "later", "x.txt"), root / "later/a/x.txt");
}

TEST(Utility, LinkedDirectoryLoopsEndTheSearch)
{
    ScratchDirectory root;
    fs::create_directories(root / "a");
    // The link in a leads back to the root, which the search has already recorded as visited.
    fs::create_directory_symlink(root.path(), root / "a/loop");
    EXPECT_EQ(Utility::pathForDirectoryRecursivelyFileName(root.path(), "x.png"), std::nullopt);
    // Since a sorts before z, the loop is met first; the search must come back from it and still
    // find this file.
    touch(root / "z/x.png");
    EXPECT_EQ(Utility::pathForDirectoryRecursivelyFileName(root.path(), "x.png"), root / "z/x.png");
}

TEST(Utility, LocalizedStringsComeFromTheMainBundlesDefaultTable)
{
    os::TemporaryHome home;
    ScratchDirectory bundle;
    const std::string table = "\"Processing\" = \"Working\";\n\"cancel\" = \"Stop\";\n";
    writeBytes(bundle / "en.lproj/Localizable.strings", std::vector<uint8_t>(table.begin(), table.end()));
    {
        test_support::EnvironmentScope bundleVariable("VESPERINE_BUNDLE", bundle.path());
        // Reset after the variable is set, so that the lookups below read the scratch bundle.
        os::Localization::resetShared();

        EXPECT_EQ(Utility::localizedStringForKey("Processing"), "Working");
        EXPECT_EQ(Utility::localizedStringForKey("cancel"), "Stop");
        EXPECT_EQ(Utility::localizedStringForKey("Processing5"), "Processing5");
    }
    // Reset again outside the scope, so that this bundle's strings are not left for later tests.
    os::Localization::resetShared();
}

} // namespace
