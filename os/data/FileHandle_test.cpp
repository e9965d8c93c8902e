/*
 * Checks FileHandle against real files in a temporary directory: unique creation and its
 * permissions, then a write, cut, seek and read sequence, then the failures. Where an error code
 * is checked, it is compared with the system's errno value.
 */
#include "os/data/FileHandle.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Keeps a failed read apart from an empty one, which is what the end of the file gives.
std::string text(const std::optional<os::Bytes>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(failed)";
}

std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}

TEST(FileHandle, CreatesUniqueFilesOnlyTheUserCanRead)
{
    os::TemporaryHome home;
    std::set<std::filesystem::path> paths;
    for (int i = 0; i < 3; ++i) {
        auto handle = os::FileHandle::createUnique(os::temporaryDirectory(), "download_");
        ASSERT_TRUE(handle);
        EXPECT_TRUE(handle->path().filename().string().starts_with("download_"));
        EXPECT_EQ(std::filesystem::status(handle->path()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        paths.insert(handle->path());
    }
    EXPECT_EQ(paths.size(), 3u);

    os::Error error;
    EXPECT_FALSE(os::FileHandle::createUnique(home.path() / "missing", "x", &error));
    EXPECT_EQ(error.domain, os::FileErrorDomain);
    EXPECT_EQ(error.code, ENOENT);
}

TEST(FileHandle, WritesSeeksReadsAndTruncates)
{
    os::TemporaryHome home;
    auto handle = os::FileHandle::createUnique(os::temporaryDirectory(), "f");
    ASSERT_TRUE(handle->writeData(bytesOf("hello world")));
    EXPECT_EQ(handle->offsetInFile(), 11u);
    ASSERT_TRUE(handle->truncateFileAtOffset(5));
    EXPECT_EQ(handle->offsetInFile(), 5u);
    // The offset went back to 5 with the cut, so the file now holds "hello!", 6 bytes.
    ASSERT_TRUE(handle->writeData(bytesOf("!")));

    // A second open has its own offset, independent of the writer's.
    auto reader = os::FileHandle::forReadingAtPath(handle->path());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->seekToEndOfFile(), 6u);
    ASSERT_TRUE(reader->seekToFileOffset(1));
    EXPECT_EQ(text(reader->readData(3)), "ell");
    // The offset is 4 after "ell", so only 2 of the 100 bytes asked for remain.
    EXPECT_EQ(text(reader->readData(100)), "o!");
    EXPECT_EQ(text(reader->readData(100)), "");

    // Writing to a file opened for reading fails with the system's reason.
    os::Error error;
    EXPECT_FALSE(reader->writeData(bytesOf("x"), &error));
    EXPECT_EQ(error.code, EBADF);
    reader->closeFile();
    // A closed handle refuses the write before any system call.
    EXPECT_FALSE(reader->writeData(bytesOf("x"), &error));
    EXPECT_FALSE(os::FileHandle::forWritingAtPath(home.path() / "none", &error));
    EXPECT_EQ(error.code, ENOENT);
}
