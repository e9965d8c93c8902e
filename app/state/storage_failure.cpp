/*
 * Turns a failed write into text for the user. The error chain is searched for an errno, which
 * selects a localized sentence that is then filled with the folder. Without an errno the error's
 * own description takes its place, so there is a text in either case.
 */
#include "app/state/storage_failure.h"
#include "app/state/format_text.h"

#include "os/data/Localization.h"
#include "os/data/atomic_file.h"
#include "os/media/media_error.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace app {

namespace {

// FFmpeg gives a system error e as -e; its own errors lie far below.
constexpr int64_t kLowestSystemError = -4095;

// The localized text of `key` with each "%@" replaced by the next of `values`.
std::string filledIn(const char* key, std::initializer_list<std::string_view> values)
{
    return formatText(os::localizedString(key), values);
}

}

std::optional<int> systemErrorOf(const os::Error& error)
{
    // Goes from the outermost error inwards and stops at the first match, so an outer system error
    // hides those beneath it.
    for (const os::Error* cause = &error; cause; cause = cause->underlying.get()) {
        if (cause->domain == os::FileErrorDomain && cause->code > 0)
            return static_cast<int>(cause->code);
        // -28 (ENOSPC on Linux) lies within the range and comes back as 28; FFmpeg's own codes are
        // below -4095 and the search moves on.
        if (cause->domain == os::FFmpegErrorDomain && cause->code < 0 && cause->code >= kLowestSystemError)
            return static_cast<int>(-cause->code);
    }
    return std::nullopt;
}

bool isStorageFailure(const os::Error& error)
{
    return systemErrorOf(error).has_value();
}

std::string storageFailureText(const os::Error& error, const std::filesystem::path& folder)
{
    const std::string where = folder.string();
    const std::optional<int> code = systemErrorOf(error);
    // 0 matches none of the cases, so an error without an errno reaches the default branch, which
    // looks at `code` again before using strerror.
    switch (code.value_or(0)) {
    case EROFS:
        return filledIn("storage read-only", {where});
    case EACCES:
    case EPERM:
        return filledIn("storage not allowed", {where});
    case ENOSPC:
    case EDQUOT:
        return filledIn("storage full", {where});
    default:
        return filledIn("storage failed", {where, code ? std::strerror(*code) : error.localizedDescription()});
    }
}

std::string storageFailureMessage(
    const char* whatFailedKey, const os::Error& error, const std::filesystem::path& folder)
{
    return os::localizedString(whatFailedKey) + " " + storageFailureText(error, folder);
}

}
