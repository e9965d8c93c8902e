#pragma once

// Extraction of zip archives opened with minizip's reader (unzOpen). Used by
// the synthesis set-up for its template archives and by the application for
// the sample face.
//
// Every routine writes into an explicit target directory and never changes
// the process's working directory, so other threads may keep using relative
// paths while an archive is unpacked. Progress and errors are printed on
// standard output as plain lines.

#include <cstdint>
#include <cstdio>

#include <minizip/unzip.h>

namespace engine {

// The status of a failed write in the target directory (minizip's UNZ_ERRNO).
constexpr int32_t kExtractWriteError = UNZ_ERRNO;

// Extracts every entry of `archive`, in archive order, under `targetDirectory`.
// withoutPath != 0 writes each file under its name without the stored
// directories (directory entries are skipped); withoutPath == 0 keeps the
// stored directories and creates them, refusing entries that would land
// outside the target directory. overwrite != 0 replaces existing files;
// overwrite == 0 asks on `answers` (y, n or A for all) before replacing one.
// `password` is null for unencrypted entries.
// Stops at the first entry that fails. Returns 0 when every entry was
// extracted, otherwise the failing status: a minizip code, or
// kExtractWriteError when a file could not be created or written in the
// target directory (errno then says why: a full or read-only disk, ...).
// The archive stays open; the caller closes it.
int32_t extract_all_entries(unzFile archive, const char* targetDirectory, int32_t withoutPath, int32_t overwrite,
    const char* password, std::FILE* answers = stdin);

// Extracts the archive's current entry under `targetDirectory` (see
// extract_all_entries). The data goes to a temporary file beside the target
// that replaces it only once the entry was read whole and its CRC matched, so
// a damaged entry never destroys an existing file. *overwrite becomes 1 when
// the user answers A. Returns 0 or the failing status.
int32_t extract_current_entry(unzFile archive, const char* targetDirectory, int32_t* withoutPath, int32_t* overwrite,
    const char* password, std::FILE* answers = stdin);

// Sets the access and modification time of `path` to the entry's local date.
// The DOS date is not used; `date` carries the same moment broken down.
void set_file_date(const char* path, uint32_t dosDate, tm_unz date);

// Creates every directory of `path` (mode 0775). Returns 1 when the whole
// path exists afterwards, 0 for an empty path or when a directory could not
// be created because its parent is missing.
int32_t make_directory_path(const char* path);

} // namespace engine
