/*
 * Checks which paths a bundle tree accepts and what writing it leaves on disk, by building small
 * trees, writing them into a scratch directory and reading the results back. Several tests write
 * two or three trees into the same root in turn, because what a run removes depends on the
 * manifest an earlier run left there. The order of those writes is therefore part of the test.
 */
#include "tools/mkres/BundleTree.h"

#include "tests/support/faces/zip_archives.h"

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

namespace mkres {
namespace {

namespace fs = std::filesystem;
using engine::testing::Bytes;
using engine::testing::readBytes;
using engine::testing::writeBytes;
using test_support::ScratchDirectory;

std::string readText(const std::string& path)
{
    const Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(BundleTree, RefusesPathsThatLeaveTheRoot)
{
    // The list covers an empty path, an absolute one, "." and ".." components, empty components in
    // the middle ("a//b") and at the end ("a/"), and the manifest's own name.
    for (const char* path : {"", "/etc/passwd", "a/../../b", "./a", "a//b", "a/", "..", ".mkres-manifest"}) {
        BundleTree tree;
        EXPECT_THROW(tree.addText(path, "x"), std::invalid_argument) << path;
    }
    BundleTree tree;
    EXPECT_NO_THROW(tree.addText("RIZuz/Synthesis/faceanim.txt", "x"));
}

TEST(BundleTree, WritesFilesAndTheirManifest)
{
    ScratchDirectory dir;
    BundleTree tree;
    // The files are added out of order on purpose: the manifest expected below lists a.bin first,
    // in the order of the tree's map.
    tree.addText("b/c/one.txt", "one");
    tree.add("a.bin", {0, 1, 2});
    std::string error;
    ASSERT_TRUE(tree.writeTo(dir / "bundle", error)) << error;

    EXPECT_EQ(readText(dir / "bundle/b/c/one.txt"), "one");
    EXPECT_EQ(readBytes(dir / "bundle/a.bin"), (Bytes{0, 1, 2}));
    EXPECT_EQ(readText(dir / "bundle/.mkres-manifest"), "a.bin\nb/c/one.txt\n");
    EXPECT_FALSE(fs::exists(dir / "bundle/a.bin.mkres-tmp"));
}

TEST(BundleTree, RewritesOnlyWhatChangedAndRemovesOnlyWhatItWrote)
{
    ScratchDirectory dir;
    const std::string root = dir / "bundle";
    std::string error;
    {
        BundleTree first;
        first.addText("keep.txt", "same");
        first.addText("change.txt", "old");
        first.addText("gone/deep/old.txt", "stale");
        ASSERT_TRUE(first.writeTo(root, error)) << error;
    }
    writeBytes(root + "/gone/mine.txt", {'m'}); // not written by mkres
    writeBytes(root + "/other.txt", {'o'});
    // A stamp a day in the past makes any rewrite of keep.txt visible, even where the file system
    // stores times coarsely.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(root + "/keep.txt", old);

    BundleTree second;
    second.addText("keep.txt", "same");
    second.addText("change.txt", "new");
    second.addText("gone", "a file where a directory was"); // refused: "gone" still holds mine.txt
    EXPECT_FALSE(second.writeTo(root, error));

    // This run starts from whatever the failed write left behind, so it also checks that a failure
    // does not keep a later run from reaching the right files and manifest.
    BundleTree third;
    third.addText("keep.txt", "same");
    third.addText("change.txt", "new");
    ASSERT_TRUE(third.writeTo(root, error)) << error;

    EXPECT_EQ(fs::last_write_time(root + "/keep.txt"), old);
    EXPECT_EQ(readText(root + "/change.txt"), "new");
    EXPECT_FALSE(fs::exists(root + "/gone/deep")); // emptied directory removed with its file
    EXPECT_TRUE(fs::exists(root + "/gone/mine.txt"));
    EXPECT_TRUE(fs::exists(root + "/other.txt"));
    EXPECT_EQ(readText(root + "/.mkres-manifest"), "change.txt\nkeep.txt\n");
}

TEST(BundleTree, AFileMayBecomeADirectory)
{
    ScratchDirectory dir;
    const std::string root = dir / "bundle";
    std::string error;
    BundleTree first;
    first.addText("data", "file");
    ASSERT_TRUE(first.writeTo(root, error)) << error;
    BundleTree second;
    // One path cannot be a file and a directory at once, so the old "data" has to go before
    // data/inner.txt can be written.
    second.addText("data/inner.txt", "now a directory");
    ASSERT_TRUE(second.writeTo(root, error)) << error;
    EXPECT_EQ(readText(root + "/data/inner.txt"), "now a directory");
}

TEST(BundleTree, StagesSharingABundleKeepToTheirOwnFiles)
{
    ScratchDirectory dir;
    const std::string root = dir / "bundle";
    std::string error;
    BundleTree art(BundleTree::stageManifestName("art"));
    art.addText("ui/bg.png", "art");
    art.addText("old.png", "art");
    BundleTree sounds(BundleTree::stageManifestName("sounds"));
    sounds.addText("a.wav", "sound");
    ASSERT_TRUE(art.writeTo(root, error)) << error;
    ASSERT_TRUE(sounds.writeTo(root, error)) << error;

    // A later run of the art stage removes its own old file, not the sound.
    BundleTree artAgain(BundleTree::stageManifestName("art"));
    artAgain.addText("ui/bg.png", "art");
    ASSERT_TRUE(artAgain.writeTo(root, error)) << error;
    EXPECT_FALSE(fs::exists(root + "/old.png"));
    EXPECT_EQ(readText(root + "/a.wav"), "sound");
    EXPECT_EQ(readText(root + "/.mkres-manifest-art"), "ui/bg.png\n");
    EXPECT_EQ(readText(root + "/.mkres-manifest-sounds"), "a.wav\n");
    // Another stage's manifest name is refused too, not just the one this tree keeps.
    EXPECT_THROW(artAgain.addText(".mkres-manifest-sounds", "x"), std::invalid_argument);
}

} // namespace
} // namespace mkres
