/*
 * Creates descriptor sources, guards their event mask with a lock, and passes ready events to the
 * callback.
 */
#include "os/core/FileDescriptorSource.h"

#include "os/core/RunLoop.h"

namespace os {

std::shared_ptr<FileDescriptorSource> FileDescriptorSource::create(int fd, short events, Callback callback)
{
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<FileDescriptorSource>(new FileDescriptorSource(fd, events, std::move(callback)));
}

short FileDescriptorSource::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

void FileDescriptorSource::setEvents(short events)
{
    changeAndWake([&] { m_events = events; });
}

void FileDescriptorSource::dispatch(short readyEvents)
{
    // An invalidated source drops the events instead of calling its callback.
    if (!isValid())
        return;
    m_callback(readyEvents);
}

}
