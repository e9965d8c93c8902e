#pragma once

#include <filesystem>

// The do-not-back-up mark of a file: the extended attribute
// "user.com.apple.MobileBackup" holding the single byte 1. File systems
// without extended attributes have no marks: setting one answers
// Unsupported and reading answers "not set"; neither is an error that
// should stop the caller.

namespace os {

enum class BackupMarkResult {
    Done,        // the mark is set (or removed)
    Unsupported, // the file system keeps no extended attributes
    Failed,      // another failure, e.g. no such file or no permission
};

BackupMarkResult setExcludedFromBackup(const std::filesystem::path& path, bool excluded = true);
bool isExcludedFromBackup(const std::filesystem::path& path);

}
