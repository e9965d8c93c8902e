/*
 * Renames an unreadable file within its own directory and logs the outcome, telling failure by an
 * unchanged returned path instead of throwing.
 */
#include "os/data/damaged_file.h"

#include "os/core/log.h"

#include <string>
#include <system_error>

namespace os {

std::filesystem::path moveDamagedFileAside(
    const std::filesystem::path& path, std::string_view what, std::string_view reason)
{
    std::filesystem::path aside = path;
    aside += ".damaged";
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    // A string_view need not end in a zero character, which %s relies on, so both texts are
    // copied.
    std::string whatText(what);
    std::string reasonText(reason);
    if (error) {
        logWarning("%s %s could not be read (%s) nor moved aside: %s", whatText.c_str(), path.c_str(),
            reasonText.c_str(), error.message().c_str());
        return path;
    }
    logWarning("%s %s could not be read (%s); moved aside to %s", whatText.c_str(), path.c_str(), reasonText.c_str(),
        aside.c_str());
    return aside;
}

}
