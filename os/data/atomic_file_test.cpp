/*
 * Exercises whole-file writes, the streaming writer and moves against real files in a temporary
 * home directory. The usual pattern is to put known content at a target, run an operation that
 * succeeds, is interrupted or is refused, then check the target's content, the error code and the
 * number of directory entries, which exposes leftover temporaries. Interruptions come from a hook
 * that is shared by the whole process, so a test that installs it must remove it before its next
 * ordinary write or move.
 */
#include "os/data/atomic_file.h"

#include "os/data/TemporaryHome.h"
#include "tests/support/ScratchDirectory.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace os {
namespace {

// A file that can't be read gives "<missing>" while an empty one gives "", so the checks can tell
// a lost file from one truncated to nothing.
std::string contentOf(const std::filesystem::path& path)
{
    auto bytes = readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

// Counts direct children, hidden ones included, so a randomly named temporary is noticed too; what
// lies inside subdirectories is not counted.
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
    // Writing no bytes is still a replacement: the file remains, with length zero.
    ASSERT_TRUE(writeFileAtomically(path, ""));
    EXPECT_EQ(contentOf(path), "");
    EXPECT_EQ(entriesIn(home.path()), 1u); // no temporary file left behind
}

// A replaceable write (a cache's) skips the flushes, not the atomicity.
TEST(AtomicFile, InterruptedWriteLeavesTheOldFileIntact)
{
    for (Durability durability : {Durability::Durable, Durability::Replaceable}) {
        // A fresh directory for each durability keeps the entry count at one and the first write a
        // creation.
        TemporaryHome home;
        auto path = home.path() / "ModelDataTable.plist";
        ASSERT_TRUE(writeFileAtomically(path, "old content", nullptr, durability));

        std::filesystem::path interruptedAt;
        // The lambda holds a reference to a local of this pass, so it has to be removed before the
        // pass ends.
        setAtomicWriteInterruption([&](const std::filesystem::path& target) {
            interruptedAt = target;
            return false;
        });
        Error error;
        EXPECT_FALSE(writeFileAtomically(path, "new content that never lands", &error, durability));
        // Removed before the checks: left in place, it would make the next pass's first write fail
        // with EINTR.
        setAtomicWriteInterruption(nullptr);

        // The hook is told the final path, not the temporary's.
        EXPECT_EQ(interruptedAt, path);
        EXPECT_EQ(error.domain, FileErrorDomain);
        EXPECT_EQ(error.code, EINTR);
        EXPECT_EQ(contentOf(path), "old content");
        EXPECT_EQ(entriesIn(home.path()), 1u);
    }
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
    // 0600 differs from what a new file would get under a common umask (0666 minus 022 is 0644),
    // so a replacement that dropped the old mode would show.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(writeFileAtomically(path, "b"));
    struct stat info { };
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The temporary file is as readable as the file will be from the moment it
// is made: content killed half-written is never more open than its target.
TEST(AtomicFileWriter, TemporariesHaveTheTargetsModeFromTheStart)
{
    TemporaryHome home;
    // The umask can be read only by setting it, so it is set to an arbitrary value and put back at
    // once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct Case {
        // Empty when no file stands at the target before the write.
        std::optional<mode_t> existing;
        FileAccess access;
        std::string_view suffix;
        mode_t expected;
    };
    // With a umask of 022 the second case expects 0666 & ~022 = 0644; the first expects 0640,
    // which shows that the mode came from the existing file and not from the umask.
    const Case cases[] = {
        {0640, FileAccess::Shared, "", 0640},
        {std::nullopt, FileAccess::Shared, "", 0666 & ~mask},
        {0644, FileAccess::OwnerOnly, "", 0600},
        {std::nullopt, FileAccess::OwnerOnly, "", 0600},
        // A stale "<target>.writing" open to all is made anew.
        {0644, FileAccess::OwnerOnly, ".writing", 0600},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Each case has its own name, file0 to file4, so the cases without an existing file really
        // start with none.
        auto path = home.path() / ("file" + std::to_string(index++));
        SCOPED_TRACE(path.filename().string());
        if (c.existing) {
            ASSERT_TRUE(writeFileAtomically(path, "old"));
            ASSERT_EQ(::chmod(path.c_str(), *c.existing), 0);
        }
        if (!c.suffix.empty()) {
            // For the last case this is "file4.writing", the very name the writer will use for its
            // temporary.
            auto stale = path.string() + std::string(c.suffix);
            ASSERT_TRUE(writeFileAtomically(stale, "stale"));
            ASSERT_EQ(::chmod(stale.c_str(), 0666), 0);
        }
        AtomicFileWriter out;
        ASSERT_TRUE(out.open(path, nullptr, c.suffix, c.access));
        struct stat info { };
        // Checked before any content is written, because a mode corrected later would leave a
        // moment when others could read it.
        ASSERT_EQ(::stat(out.temporaryPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.expected);
        ASSERT_TRUE(out.write("new") && out.commit());
        // Checked again after the rename, since the target takes over the temporary's mode.
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.expected);
    }
}

TEST(AtomicFileWriter, StreamedContentLandsOnlyAtTheCommit)
{
    TemporaryHome home;
    auto path = home.path() / "rs_movie.mov";
    ASSERT_TRUE(writeFileAtomically(path, "old movie"));

    // Written in pieces through the writer, or whole by a library that opens
    // the temporary file by name; with a random or a fixed temporary name.
    struct Case {
        std::string_view suffix;
        bool byName;
    } cases[] = {{{}, false}, {".writing", false}, {{}, true}, {".writing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + (c.byName ? " by name" : " in pieces"));
        AtomicFileWriter out;
        ASSERT_TRUE(out.open(path, nullptr, c.suffix));
        // The temporary has to lie beside the target, because a rename can't cross file systems.
        EXPECT_EQ(out.temporaryPath().parent_path(), home.path());
        if (!c.suffix.empty()) {
            EXPECT_EQ(out.temporaryPath(), home.path() / "rs_movie.mov.writing");
        }
        if (c.byName) {
            // Opening with "wb" empties and rewrites the same file through a second descriptor
            // while the writer keeps its own.
            FILE* file = std::fopen(out.temporaryPath().c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs("new movie", file);
            // Closing pushes the buffered text into the file; before that a commit could publish
            // it empty.
            std::fclose(file);
        } else {
            ASSERT_TRUE(out.write("new "));
            ASSERT_TRUE(out.write("movie"));
        }
        EXPECT_EQ(contentOf(path), "old movie");
        ASSERT_TRUE(out.commit());
        EXPECT_FALSE(out.isOpen());
        EXPECT_EQ(contentOf(path), "new movie");
        EXPECT_EQ(entriesIn(home.path()), 1u);
        // Puts the old content back so that the next case again has something to tell apart from
        // "new movie".
        ASSERT_TRUE(writeFileAtomically(path, "old movie"));
    }
}

TEST(AtomicFileWriter, UncommittedOrInterruptedWritesLeaveTheTargetAndNothingBeside)
{
    TemporaryHome home;
    auto path = home.path() / "rs_movie_sound.wav";
    ASSERT_TRUE(writeFileAtomically(path, "old sound"));
    struct Case {
        const char* name;
        // How the writer's life ends; "destroyed" does nothing here and leaves the work to the
        // destructor.
        std::function<void(AtomicFileWriter&)> end;
    } cases[] = {
        {"destroyed", [](AtomicFileWriter&) {}},
        {"discarded", [](AtomicFileWriter& out) { out.discard(); }},
        {"interrupted",
            [](AtomicFileWriter& out) {
                // Installed after open and write have succeeded, so it is the commit that gets
                // interrupted.
                setAtomicWriteInterruption([](const std::filesystem::path&) { return false; });
                Error error;
                EXPECT_FALSE(out.commit(&error));
                setAtomicWriteInterruption(nullptr);
                EXPECT_EQ(error.code, EINTR);
            }},
    };
    for (const Case& c : cases) {
        {
            AtomicFileWriter out;
            ASSERT_TRUE(out.open(path, nullptr, ".writing"));
            ASSERT_TRUE(out.write("half a so"));
            // The writer goes out of scope right after this, so the checks below see the directory
            // with the destructor already run.
            c.end(out);
        }
        EXPECT_EQ(contentOf(path), "old sound") << c.name;
        EXPECT_EQ(entriesIn(home.path()), 1u) << c.name;
    }

    Error error;
    AtomicFileWriter out;
    EXPECT_FALSE(out.open(home.path() / "missing/dir/file", &error));
    EXPECT_EQ(error.code, ENOENT);
    // A failed open leaves the writer closed, with nothing to discard.
    EXPECT_FALSE(out.isOpen());
}

TEST(AtomicFileWriter, MovesReplaceTheTargetWithinAndAcrossFileSystems)
{
    TemporaryHome home;
    auto from = home.path() / "face.data";
    auto to = home.path() / "out.data";
    ASSERT_TRUE(writeFileAtomically(from, "package"));
    ASSERT_TRUE(writeFileAtomically(to, "older package"));
    ASSERT_TRUE(moveFileAtomically(from, to));
    EXPECT_EQ(contentOf(to), "package");
    EXPECT_FALSE(std::filesystem::exists(from));

    Error error;
    // The source went away with the first move, so this one fails with ENOENT and must not disturb
    // the target.
    EXPECT_FALSE(moveFileAtomically(from, to, &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(contentOf(to), "package");

    // The test hook interrupts a move too, before anything moved.
    ASSERT_TRUE(writeFileAtomically(from, "newer package"));
    setAtomicWriteInterruption([](const std::filesystem::path&) { return false; });
    EXPECT_FALSE(moveFileAtomically(from, to, &error));
    setAtomicWriteInterruption(nullptr);
    EXPECT_EQ(error.code, EINTR);
    EXPECT_EQ(contentOf(to), "package");
    EXPECT_EQ(contentOf(from), "newer package");
    // Cleared away so that the last check can expect "out.data" as the sole entry.
    std::filesystem::remove(from);

    // Shared memory is another file system where it exists.
    struct stat homeInfo {
    }, shmInfo{};
    // The device numbers are compared only once both stat calls have succeeded. A skip ends the
    // test here, after the moves within one file system have been checked.
    if (::stat("/dev/shm", &shmInfo) != 0 || ::stat(home.path().c_str(), &homeInfo) != 0 ||
        shmInfo.st_dev == homeInfo.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    const test_support::ScratchDirectory shm("/dev/shm");
    const std::filesystem::path elsewhere = shm / "face.data";
    // Long enough that a copy through a smaller buffer takes several rounds, and a copy cut short
    // would differ.
    ASSERT_TRUE(writeFileAtomically(elsewhere, std::string(200000, 'p')));
    EXPECT_TRUE(moveFileAtomically(elsewhere, to, &error)) << error.localizedDescription();
    EXPECT_EQ(contentOf(to), std::string(200000, 'p'));
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_EQ(entriesIn(home.path()), 1u);
}

// What stands at the target decides what a write does: a regular file is
// replaced, a symbolic link written through (the link stays, its file gets
// the content), anything else refused and left as it was.
TEST(AtomicFile, WritesThroughLinksAndReplacesOnlyRegularFiles)
{
    TemporaryHome home;
    const auto dir = home.path();
    std::filesystem::create_directory(dir / "real");
    ASSERT_TRUE(writeFileAtomically(dir / "real/file", "old"));
    // A relative link is resolved from the directory that holds it, not from the process's working
    // directory.
    std::filesystem::create_symlink("real/file", dir / "link");
    std::filesystem::create_symlink("link", dir / "link-to-link");
    std::filesystem::create_symlink(dir / "real/new-file", dir / "dangling");
    // A link can be made before its target exists, which is what allows two links to point at each
    // other.
    std::filesystem::create_symlink("loop-b", dir / "loop-a");
    std::filesystem::create_symlink("loop-a", dir / "loop-b");
    std::filesystem::create_directory(dir / "folder");
    // Nothing reads from this pipe, so opening it for plain blocking writing would hang the test
    // instead of giving an error.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A link whose end is a device: the refusal must judge what the link leads to, not the link
    // itself.
    std::filesystem::create_symlink("/dev/null", dir / "device");

    struct Case {
        const char* target;
        const char* writtenFile; // null: refused
        // Compared only for refused targets; 0 elsewhere.
        int error;
    };
    const Case cases[] = {
        {"real/file", "real/file", 0},
        {"link", "real/file", 0},
        {"link-to-link", "real/file", 0},
        {"dangling", "real/new-file", 0},
        {"loop-a", nullptr, ELOOP},
        {"folder", nullptr, EISDIR},
        {"pipe", nullptr, EINVAL},
        {"device", nullptr, EINVAL},
    };
    using Write = std::function<bool(const std::filesystem::path&, const std::string&, Error*)>;
    // The three ways to write share one signature, so each runs against the same table of targets
    // and must give the same outcome.
    const std::pair<const char*, Write> writes[] = {
        {"writeFileAtomically",
            [](const std::filesystem::path& path, const std::string& text, Error* error) {
                return writeFileAtomically(path, text, error);
            }},
        {"AtomicFileWriter",
            [](const std::filesystem::path& path, const std::string& text, Error* error) {
                AtomicFileWriter out;
                return out.open(path, error, ".writing") && out.write(text, error) && out.commit(error);
            }},
        {"moveFileAtomically",
            [&](const std::filesystem::path& path, const std::string& text, Error* error) {
                const auto source = dir / "real/source";
                // The first write doesn't report into `error`, so the code checked later comes
                // from the move. A refused move leaves the source behind, and the next case
                // overwrites it.
                return writeFileAtomically(source, text) && moveFileAtomically(source, path, error);
            }},
    };
    for (const auto& [how, write] : writes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(how) + " to " + c.target);
            // Unique to each way and target: three cases end in "real/file", and content left by
            // an earlier one must not pass for a new write.
            const std::string text = std::string(how) + " " + c.target;
            Error error;
            const bool written = write(dir / c.target, text, &error);
            EXPECT_EQ(written, c.writtenFile != nullptr);
            if (c.writtenFile) {
                EXPECT_EQ(contentOf(dir / c.writtenFile), text);
                continue;
            }
            EXPECT_EQ(error.code, c.error) << error.localizedDescription();
            // The message has to name the path the caller gave.
            EXPECT_NE(error.localizedDescription().find(c.target), std::string::npos);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
        EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
        EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "device"));
        // Left over from the last refused move; for the other two ways there is nothing to remove,
        // which is not an error.
        std::filesystem::remove(dir / "real/source");
        // Makes "dangling" lead nowhere again, so the next way must create the file too.
        std::filesystem::remove(dir / "real/new-file");
    }
    EXPECT_EQ(entriesIn(dir / "real"), 1u) << "no temporary file left beside the targets";
    EXPECT_EQ(entriesIn(dir / "folder"), 0u);
}

}
}
