#include "os/data/atomic_file.h"

#include "os/data/TemporaryHome.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace os {
namespace {

std::string contentOf(const std::filesystem::path& path)
{
    auto bytes = readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

size_t entriesIn(const std::filesystem::path& directory)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(directory), {}));
}

TEST(AtomicFile, WritesAndReplacesWholeFiles)
{
    TemporaryHome home;
    auto path = home.path() / "state.plist";
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    EXPECT_EQ(contentOf(path), "first");
    ASSERT_TRUE(writeFileAtomically(path, "second, longer"));
    EXPECT_EQ(contentOf(path), "second, longer");
    ASSERT_TRUE(writeFileAtomically(path, ""));
    EXPECT_EQ(contentOf(path), "");
    EXPECT_EQ(entriesIn(home.path()), 1u); // no temporary file left behind
}

TEST(AtomicFile, InterruptedWriteLeavesTheOldFileIntact)
{
    TemporaryHome home;
    auto path = home.path() / "ModelDataTable.plist";
    ASSERT_TRUE(writeFileAtomically(path, "old content"));

    std::filesystem::path interruptedAt;
    setAtomicWriteInterruption([&](const std::filesystem::path& target) {
        interruptedAt = target;
        return false;
    });
    Error error;
    EXPECT_FALSE(writeFileAtomically(path, "new content that never lands", &error));
    setAtomicWriteInterruption(nullptr);

    EXPECT_EQ(interruptedAt, path);
    EXPECT_EQ(error.domain, FileErrorDomain);
    EXPECT_EQ(error.code, EINTR);
    EXPECT_EQ(contentOf(path), "old content");
    EXPECT_EQ(entriesIn(home.path()), 1u);
}

TEST(AtomicFile, ReportsFailuresAndKeepsTheMode)
{
    TemporaryHome home;
    Error error;
    EXPECT_FALSE(writeFileAtomically(home.path() / "missing/dir/file", "x", &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_NE(error.localizedDescription().find("missing/dir/file"), std::string::npos);
    EXPECT_FALSE(readFile(home.path() / "absent", &error));
    EXPECT_EQ(error.code, ENOENT);

    auto path = home.path() / "keychain";
    ASSERT_TRUE(writeFileAtomically(path, "a"));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(writeFileAtomically(path, "b"));
    struct stat info { };
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}
}
