#pragma once

#include "os/core/RunLoopItem.h"

#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>

namespace os {

class RunLoop;

// A file descriptor watched by a run loop: while the loop runs in one of the
// source's modes and the descriptor is ready for one of `events` (POLLIN,
// POLLOUT), the loop calls the callback on its thread with the ready events
// (which may include POLLERR, POLLHUP, POLLNVAL). Level-triggered: the
// callback is called again on the next pass while the descriptor stays
// ready. The source does not own the descriptor.
class FileDescriptorSource : public RunLoopItem {
public:
    using Callback = std::function<void(short readyEvents)>;

    static std::shared_ptr<FileDescriptorSource> create(int fd, short events, Callback callback);

    int fd() const { return m_fd; }
    short events() const;
    // Changes the events watched; wakes the loop so it sees the change.
    void setEvents(short events);

private:
    friend class RunLoop;
    FileDescriptorSource(int fd, short events, Callback callback)
        : m_fd(fd)
        , m_callback(std::move(callback))
        , m_events(events)
    {
    }
    void dispatch(short readyEvents);

    const int m_fd;
    Callback m_callback;
    short m_events;
};

}
