/*
 * Reads and writes property-list files, turning the reader's errors into the three outcomes
 * callers act on. Reading leaves a damaged file where it is; the caller moves it away with
 * setDamagedStateFileAside before writing a fresh one. Only a file over the size limit is moved
 * during the read itself.
 */
#include "app/state/state_files.h"

#include "os/core/log.h"
#include "os/data/atomic_file.h"
#include "os/data/damaged_file.h"
#include "os/data/property_list.h"

#include <cerrno>

namespace app {

StateFile readStateFile(const std::string& path, os::Value::Type expected)
{
    os::Error error;
    auto value = os::readPropertyList(path, &error);
    // Has to come before the general failure branch, which would report this file as Damaged.
    if (!value && error.domain == os::PropertyListErrorDomain && error.code == os::PropertyListTooLarge) {
        // Readable, only not at launch speed: kept aside for the user rather
        // than overwritten, and the application starts as without it.
        os::moveDamagedFileAside(path, "state file", error.localizedDescription());
        return {StateFile::Status::Missing, {}};
    }
    if (!value) {
        // Only ENOENT means Missing. Any other failure, such as a refused permission, is reported
        // as Damaged, so an existing file is not mistaken for a first start.
        bool missing = error.domain == os::FileErrorDomain && error.code == ENOENT;
        return {missing ? StateFile::Status::Missing : StateFile::Status::Damaged, {}};
    }
    if (value->type() != expected)
        return {StateFile::Status::Damaged, {}};
    return {StateFile::Status::Read, std::move(*value)};
}

bool writeStateFile(const std::string& path, const os::Value& value, os::Error* error)
{
    // Kept locally so the log has its text even when the caller passes no `error`.
    os::Error failure;
    if (os::writePropertyList(path, value, os::PropertyListFormat::Binary, &failure))
        return true;
    os::logWarning("cannot write %s: %s", path.c_str(), failure.localizedDescription().c_str());
    os::setError(error, std::move(failure));
    return false;
}

void setDamagedStateFileAside(const std::string& path, const char* what)
{
    os::moveDamagedFileAside(path, what, "not a property list of the expected kind");
}

}
