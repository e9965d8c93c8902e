#include "app/state/state_files.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Every kind of value the state files hold, nested as they nest it.
os::Value everyKind()
{
    return os::Dictionary{
        {"coins", 2400},
        {"extremes", os::Array{std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}},
        {"ratio", 0.25},
        {"purchased", true},
        {"name", "Görel 日本語 👻 <&>"},
        {"thumbnail", os::Bytes{0, 1, 0xfe, 0xff}},
        {"lastTime", os::Date(347155200.5)},
        {"expires", os::Date::distantFuture()},
        {"faces", os::Array{os::Dictionary{{"parts", os::Array{1, "-1", os::Array{}}}}, os::Dictionary{}}},
    };
}

// State files are written in the binary form, which libplist reads in
// linear time, and read back whole.
TEST(StateFiles, AreWrittenBinaryAndReadBackWhole)
{
    os::TemporaryHome home;
    const std::string path = (home.path() / "state.plist").string();
    ASSERT_TRUE(app::writeStateFile(path, everyKind()));
    const auto bytes = os::readFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");
    const app::StateFile file = app::readStateFile(path, os::Value::Type::Dictionary);
    EXPECT_EQ(file.status, app::StateFile::Status::Read);
    EXPECT_EQ(file.value, everyKind()) << file.value.description();
}

// A file an earlier version wrote in XML still reads.
TEST(StateFiles, FilesOfEarlierVersionsInXmlStillRead)
{
    os::TemporaryHome home;
    const std::string path = (home.path() / "InstallationState.plist").string();
    ASSERT_TRUE(os::writeFileAtomically(path,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>KeyInstallationRS</key>\n\t<integer>1</integer>\n"
        "\t<key>name</key>\n\t<string>Ann &amp; Bob</string>\n</dict>\n</plist>\n"));
    const app::StateFile file = app::readStateFile(path, os::Value::Type::Dictionary);
    EXPECT_EQ(file.status, app::StateFile::Status::Read);
    EXPECT_EQ(file.value, (os::Value(os::Dictionary{{"KeyInstallationRS", 1}, {"name", "Ann & Bob"}})));
}

}
