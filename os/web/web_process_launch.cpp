#include "os/web/web_process_launch.h"

#include "os/core/log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace os {

namespace {

int socketOption(int fd, int option)
{
    int value = 0;
    socklen_t size = sizeof value;
    return getsockopt(fd, SOL_SOCKET, option, &value, &size) == 0 ? value : -1;
}

// Puts a socket that never becomes readable in `fd`'s place. Its other end
// is kept for the rest of the process: were it closed, the socket would be
// at its end again.
bool quiet(int fd)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    const bool replaced = dup3(pair[0], fd, O_CLOEXEC) == fd;
    close(pair[0]);
    if (!replaced) {
        close(pair[1]);
        return false;
    }
    static std::vector<int>* keptEnds = new std::vector<int>;
    keptEnds->push_back(pair[1]);
    return true;
}

} // namespace

bool isFailedLaunchSocket(int fd)
{
    if (socketOption(fd, SO_DOMAIN) != AF_UNIX || socketOption(fd, SO_TYPE) != SOCK_SEQPACKET ||
        socketOption(fd, SO_PASSCRED) != 1)
        return false;
    char byte = 0;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

int stopFailedLaunches(std::vector<GPollFD>& fds)
{
    int stopped = 0;
    for (GPollFD& fd : fds) {
        if (!(fd.revents & (G_IO_IN | G_IO_HUP)) || !isFailedLaunchSocket(fd.fd))
            continue;
        if (!quiet(fd.fd)) {
            log("A web engine process ended as it started, and its launch could not be stopped");
            continue;
        }
        log("A web engine process ended as it started (before it sent its process id); its launch is stopped");
        for (GPollFD& same : fds)
            if (same.fd == fd.fd)
                same.revents = 0;
        ++stopped;
    }
    return stopped;
}

} // namespace os
