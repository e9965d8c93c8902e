/*
 * Builds small bundles in a scratch directory and checks how Bundle finds files, directories and
 * Info.plist values in them. The last test instead checks how the main bundle's root is chosen,
 * first from the environment variable and then from the program's own location.
 */
#include "os/data/Bundle.h"

#include "os/data/TemporaryHome.h"
#include "os/data/property_list.h"
#include "tests/support/environment.h"

#include <fstream>
#include <gtest/gtest.h>

namespace os {
namespace {

TEST(Bundle, FindsResourcesByNameTypeAndDirectory)
{
    TemporaryHome scratch;
    auto root = scratch.path() / "bundle";
    std::filesystem::create_directories(root / "RIZuz/Synthesis/Template");
    std::ofstream(root / "faceanim.txt") << "x";
    std::ofstream(root / "RIZuz/Synthesis/Template/zm.data.zip") << "x";
    std::ofstream(root / "README") << "x";
    Bundle bundle(root);

    struct Case {
        const char* name;
        const char* type;
        const char* directory;
        const char* expected; // relative to the root, or null when not found
    };
    // The rows cover a type with and without its dot, a name that already holds a dot, a directory
    // with a leading slash, a directory as the resource itself, and the misses: wrong place, wrong
    // type, empty name.
    const Case cases[] = {
        {"faceanim", "txt", "", "faceanim.txt"},
        {"faceanim", ".txt", "", "faceanim.txt"},
        {"faceanim.txt", "", "", "faceanim.txt"},
        {"README", "", "", "README"},
        {"zm.data", "zip", "RIZuz/Synthesis/Template", "RIZuz/Synthesis/Template/zm.data.zip"},
        {"zm.data", "zip", "/RIZuz/Synthesis/Template", "RIZuz/Synthesis/Template/zm.data.zip"},
        {"Template", "", "RIZuz/Synthesis", "RIZuz/Synthesis/Template"},
        {"zm.data", "zip", "", nullptr},
        {"faceanim", "png", "", nullptr},
        {"", "txt", "", nullptr},
    };
    for (auto& c : cases) {
        auto path = bundle.pathForResource(c.name, c.type, c.directory);
        if (!c.expected) {
            EXPECT_FALSE(path) << c.name << "." << c.type;
            continue;
        }
        ASSERT_TRUE(path) << c.name << "." << c.type;
        EXPECT_EQ(*path, root / c.expected);
    }
    // This folder was not created above; its path comes back all the same.
    EXPECT_EQ(bundle.pathForDirectory("RIZuz/Recognition"), root / "RIZuz/Recognition");
}

TEST(Bundle, InfoDictionaryValues)
{
    TemporaryHome scratch;
    Bundle bundle(scratch.path());
    EXPECT_EQ(bundle.infoDictionaryValue("CFBundleVersion"), std::nullopt);
    writePropertyList(scratch.path() / "Info.plist", Dictionary{{"CFBundleVersion", "1.0"}}, PropertyListFormat::Xml);
    EXPECT_EQ(bundle.infoDictionaryValue("CFBundleVersion"), Value("1.0"));
    EXPECT_EQ(bundle.infoDictionaryValue("CFBundleIdentifier"), std::nullopt);
    // Opening the stream empties the old file, so only a broken document is left and the key found
    // before is gone.
    std::ofstream(scratch.path() / "Info.plist") << "<plist";
    EXPECT_EQ(bundle.infoDictionaryValue("CFBundleVersion"), std::nullopt);
}

TEST(Bundle, MainBundleComesFromTheEnvironmentOrBesideTheProgram)
{
    // The path need not exist, as main() takes a non-empty variable unchecked.
    test_support::EnvironmentScope bundleVariable("VESPERINE_BUNDLE", "/some/where");
    EXPECT_EQ(Bundle::main().root(), "/some/where");
    bundleVariable.set(std::nullopt);
    auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    auto root = Bundle::main().root();
    // Which of the three applies depends on where the test program was built.
    EXPECT_TRUE(root == program || root == program / "bundle" || root == program.parent_path() / "bundle") << root;
}

}
}
