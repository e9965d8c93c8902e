#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

// Whole-file reads and crash-safe whole-file writes.

namespace os {

// Domain of the errors below; the code is the errno value.
inline constexpr std::string_view FileErrorDomain = "os.file";

// How far a write goes before it counts as done. Durable: the file and the
// directory are flushed to the disk, so the new content survives a crash or
// a power cut (state files, the user's documents). Replaceable: renamed
// without flushing, for data that can be made again (caches): after a crash
// the file may be missing or empty, never a mix of old and new, and its reader
// must check it; hundreds of small files are then not slowed by hundreds of
// flushes.
enum class Durability { Durable, Replaceable };

// Who may read the file a write makes. Shared: a new file gets mode 0666
// minus the umask, an existing one keeps its mode. OwnerOnly: the file is
// readable and writable by its owner alone (0600), whatever stood there:
// for secrets (sign-in tokens, keys).
//
// Either way the temporary file has the final mode from the moment it is
// made, so content killed half-written is never more readable than the
// file it was to replace. A temporary left by a killed process is removed
// by the first write of a later process into that directory (a writer
// holds a lock on its own temporary while it lives, so no live write loses
// its file).
enum class FileAccess { Shared, OwnerOnly };

// Writes `bytes` as the new content of `path`: into a temporary file in the
// same directory, flushed to the disk (fsync), then renamed over `path`, and
// the directory flushed. A reader sees either the old content or the new,
// never a mix; a failure at any step leaves the old file as it was and
// removes the temporary file. The directory must exist. The mode follows
// `access` (above). A symbolic link at
// `path` is written through: the file it leads to is replaced (or made), and
// the link stays. Anything else that is not a regular file (a directory, a
// device, a pipe, a socket) is never replaced: the write fails (EISDIR,
// EINVAL), as it does for links that loop (ELOOP).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, Error* error = nullptr,
    Durability durability = Durability::Durable, FileAccess access = FileAccess::Shared);
bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, Error* error = nullptr,
    Durability durability = Durability::Durable, FileAccess access = FileAccess::Shared);

// The streaming form of writeFileAtomically, for content written in pieces or
// by a library that writes a file itself (movies, sounds, archives): the
// content goes into a temporary file beside the target, and commit() flushes
// it, renames it over the target and flushes the directory. Until then
// readers see the old file (or none). A writer that is discarded, or
// destroyed without a successful commit, removes its temporary file, so a
// failed write leaves the target as it was and nothing beside it.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file for `target`, whose directory must exist:
    // with an empty suffix a new hidden file with a random name beside it,
    // otherwise "<target><suffix>" (emptied when it is there: a library may
    // have opened it by name already), in either case with the mode the
    // target will have (FileAccess). A target that is a
    // symbolic link is written through (target() is then where the link
    // leads); one that is not a regular file is refused, as by
    // writeFileAtomically.
    // Requires: not open. Ensures: true, or false with the error.
    bool open(const std::filesystem::path& target, Error* error = nullptr, std::string_view temporarySuffix = {},
        FileAccess access = FileAccess::Shared);

    bool isOpen() const { return m_fd >= 0; }
    const std::filesystem::path& target() const { return m_target; }
    // Where the content goes until the commit. Libraries that open files by
    // name may open and rewrite it; the writer's descriptor stays valid.
    const std::filesystem::path& temporaryPath() const { return m_temporary; }
    // The temporary file's descriptor, for libraries that write to one; it
    // stays the writer's (the library must not close it).
    int fd() const { return m_fd; }

    // Appends `bytes` at the descriptor's position. Ensures: true, or false
    // with the error (the writer stays open; discard or destroy it).
    bool write(std::string_view bytes, Error* error = nullptr);
    bool write(std::span<const uint8_t> bytes, Error* error = nullptr);

    // Flushes the temporary file to the disk, renames it over the target
    // and flushes the directory (Replaceable: renames without the flushes).
    // Requires: open. Ensures: true with the writer closed; or false with the
    // error, the temporary file removed and the target as it was.
    bool commit(Error* error = nullptr, Durability durability = Durability::Durable);

    // Closes and removes the temporary file; the target stays as it was.
    void discard();

private:
    int m_fd = -1;
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
};

// Moves the finished file `from` to `to`, replacing the regular file there
// (through a symbolic link, as writeFileAtomically; anything else at `to` is
// refused, and `from` stays): a rename,
// or where the two lie on different file systems a copy written as with
// AtomicFileWriter, then `from` removed. A reader of `to` sees the old file or
// the new one, never a part. Ensures: true; or false with the error, `to` as
// it was and `from` still in place.
bool moveFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to, Error* error = nullptr);

// The whole content of `path`, or nullopt with the error.
std::optional<Bytes> readFile(const std::filesystem::path& path, Error* error = nullptr);

// Test hook: called in writeFileAtomically (and AtomicFileWriter::commit) after the temporary file was
// written and flushed and before the rename, and in moveFileAtomically before
// it moves anything; returning false makes the write or move stop there as if
// interrupted (it fails with EINTR). Null removes the hook.
void setAtomicWriteInterruption(std::function<bool(const std::filesystem::path& target)> hook);

}
