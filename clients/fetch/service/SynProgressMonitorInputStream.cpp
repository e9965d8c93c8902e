/*
 * Wraps another input stream and reports what is read from it. Each read() passes through to the
 * wrapped stream, adds to the count, then calls the monitor and read selectors on the thread that
 * created the object, directly or through that thread's run loop. Without a wrapped stream it acts
 * as an empty, unopened one.
 */
#include "clients/fetch/service/SynProgressMonitorInputStream.h"

std::shared_ptr<SynProgressMonitorInputStream> SynProgressMonitorInputStream::inputStreamWithStream(
    std::shared_ptr<os::InputStream> stream, uint64_t length)
{
    // Uses new because the constructor is not open to make_shared.
    return std::shared_ptr<SynProgressMonitorInputStream>(new SynProgressMonitorInputStream(std::move(stream), length));
}

SynProgressMonitorInputStream::SynProgressMonitorInputStream(std::shared_ptr<os::InputStream> stream, uint64_t length)
    : m_inputStream(std::move(stream))
    , m_thread(os::Thread::current())
    , m_dataSize(length)
{
}

void SynProgressMonitorInputStream::open()
{
    if (m_inputStream)
        m_inputStream->open();
}

int64_t SynProgressMonitorInputStream::read(uint8_t* buffer, size_t maxLength)
{
    if (!m_inputStream)
        return 0;
    const int64_t count = m_inputStream->read(buffer, maxLength);
    // The end of the stream and errors go back unchanged and are not reported.
    if (count <= 0)
        return count;
    m_numBytesRead += static_cast<uint64_t>(count);
    if (m_monitorDelegate.expired())
        return count;

    const bool onCreatingThread = m_thread == os::Thread::current();
    if (m_monitorSelector) {
        // Fixed now, since further reads may raise the count before a queued call runs: reads of
        // 100 and 50 bytes report 100, then 150.
        const uint64_t soFar = m_numBytesRead;
        const uint64_t total = m_dataSize;
        // Holds the stream alive until the call runs, and checks the delegate again because it may
        // be gone by then.
        auto call = [self = shared_from_this(), soFar, total] {
            if (!self->m_monitorDelegate.expired() && self->m_monitorSelector)
                self->m_monitorSelector(*self, soFar, total);
        };
        if (onCreatingThread)
            call();
        else
            deliver(std::move(call));
    }
    if (m_readSelector) {
        if (onCreatingThread) {
            invokeReadSelectorWithBuffer(buffer, static_cast<uint64_t>(count));
        } else {
            // The buffer is the caller's and may be reused once read() returns, so a queued call
            // needs its own bytes.
            auto copy = std::make_shared<os::Bytes>(buffer, buffer + count);
            deliver(
                [self = shared_from_this(), copy] { self->invokeReadSelectorWithBuffer(copy->data(), copy->size()); });
        }
    }
    return count;
}

void SynProgressMonitorInputStream::deliver(std::function<void()> call)
{
    os::RunLoop::Modes modes = m_runLoopModes;
    // With no modes set, the call is delivered in the default mode.
    if (modes.empty())
        modes = {std::string(os::RunLoop::DefaultMode)};
    os::performOnThread(m_thread, std::move(call), false, modes);
}

void SynProgressMonitorInputStream::invokeReadSelectorWithBuffer(const uint8_t* bytes, uint64_t length)
{
    if (!m_monitorDelegate.expired() && m_readSelector)
        m_readSelector(*this, bytes, length);
}

void SynProgressMonitorInputStream::close()
{
    if (m_inputStream)
        m_inputStream->close();
}

os::InputStream::Status SynProgressMonitorInputStream::status() const
{
    return m_inputStream ? m_inputStream->status() : Status::NotOpen;
}

std::optional<os::Error> SynProgressMonitorInputStream::error() const
{
    return m_inputStream ? m_inputStream->error() : std::nullopt;
}

std::optional<uint64_t> SynProgressMonitorInputStream::length() const
{
    return m_inputStream ? m_inputStream->length() : std::nullopt;
}
