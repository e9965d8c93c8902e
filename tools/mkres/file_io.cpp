/*
 * Wraps the os layer's whole-file read and atomic write, turning a failure into one sentence with
 * the path and the reason.
 */
#include "tools/mkres/file_io.h"

#include "os/data/atomic_file.h"

#include <string_view>

namespace mkres {

bool readSourceFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& error)
{
    os::Error readError;
    auto read = os::readFile(path, &readError);
    if (!read) {
        error = "cannot read " + path.string() + ": " + readError.description();
        return false;
    }
    // Assigned only after a successful read, so a failure leaves the caller's bytes as they were;
    // success leaves `error` untouched.
    bytes = std::move(*read);
    return true;
}

bool writeOutputFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    os::Error writeError;
    if (!os::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &writeError)) {
        error = "cannot write " + path.string() + ": " + writeError.description();
        return false;
    }
    return true;
}

} // namespace mkres
