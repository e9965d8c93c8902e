/*
 * Marks a file as excluded from backup through an extended attribute holding the single byte 1,
 * and reads that mark back.
 */
#include "os/data/backup_mark.h"

#include <cerrno>
#include <sys/xattr.h>

namespace os {

namespace {

constexpr const char* AttributeName = "user.com.apple.MobileBackup";

bool isUnsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

}

BackupMarkResult setExcludedFromBackup(const std::filesystem::path& path, bool excluded)
{
    int result;
    if (excluded) {
        const char one = 1;
        result = ::setxattr(path.c_str(), AttributeName, &one, 1, 0);
    } else {
        result = ::removexattr(path.c_str(), AttributeName);
        // Clearing a mark that isn't there counts as done.
        if (result != 0 && errno == ENODATA)
            result = 0;
    }
    if (result == 0)
        return BackupMarkResult::Done;
    return isUnsupported(errno) ? BackupMarkResult::Unsupported : BackupMarkResult::Failed;
}

bool isExcludedFromBackup(const std::filesystem::path& path)
{
    char value = 0;
    // A longer value fails with ERANGE and an absent one with ENODATA, so both read as not
    // excluded.
    ssize_t length = ::getxattr(path.c_str(), AttributeName, &value, 1);
    return length == 1 && value == 1;
}

}
