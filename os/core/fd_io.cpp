/*
 * Calls write until the view, shortened by each accepted count, is empty.
 */
#include "os/core/fd_io.h"

#include <cerrno>
#include <unistd.h>

namespace os {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // Without this, writes that accept nothing would loop forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}
