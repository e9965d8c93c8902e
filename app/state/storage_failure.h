#pragma once

// What the user is told when the application cannot write its files: the
// home folder is read-only, not the user's, or on a full disk. Alerts name
// what failed and then the cause with the folder, so a user can act on it.

#include "os/core/Error.h"

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The system error (errno) behind `error`, looked for along its chain of
// underlying errors: a file error (os.file) or a system error of FFmpeg.
// nullopt when the failure did not come from the system.
std::optional<int> systemErrorOf(const os::Error& error);

// Whether `error` comes from the system refusing a write (a read-only or
// full disk, no permission, ...), as opposed to bad data: then the folder
// and the system's reason are what the user must hear.
bool isStorageFailure(const os::Error& error);

// The cause in the user's words, naming `folder`: "Vesperine cannot write in
// FOLDER: the disk is read-only.", "... is not allowed to write in FOLDER.",
// "The disk that holds FOLDER is full.", else the system's words.
std::string storageFailureText(const os::Error& error, const std::filesystem::path& folder);

// An alert's message: the localized sentence `whatFailedKey` and the cause.
std::string storageFailureMessage(
    const char* whatFailedKey, const os::Error& error, const std::filesystem::path& folder);

}
