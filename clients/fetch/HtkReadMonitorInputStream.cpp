/*
 * Wraps a stream and shows a delegate the bytes that read() brought, without changing what the
 * reader gets. read() does the inner read first, then calls invokeReadSelector directly or posts
 * it to the thread kept in m_thread; the other stream methods just forward.
 */
#include "clients/fetch/HtkReadMonitorInputStream.h"

std::shared_ptr<HtkReadMonitorInputStream> HtkReadMonitorInputStream::inputStreamWithStream(
    std::shared_ptr<os::InputStream> stream)
{
    // make_shared cannot reach the private constructor. A shared_ptr has to own the wrapper for
    // shared_from_this() in read() to work.
    return std::shared_ptr<HtkReadMonitorInputStream>(new HtkReadMonitorInputStream(std::move(stream)));
}

HtkReadMonitorInputStream::HtkReadMonitorInputStream(std::shared_ptr<os::InputStream> stream)
    : m_inputStream(std::move(stream))
    , m_thread(os::Thread::current())
{
}

void HtkReadMonitorInputStream::open()
{
    m_inputStream->open();
}

int64_t HtkReadMonitorInputStream::read(uint8_t* buffer, size_t maxLength)
{
    int64_t count = m_inputStream->read(buffer, maxLength);
    if (count <= 0 || m_readDelegate.expired() || !m_readSelector)
        return count;
    if (m_thread == os::Thread::current()) {
        invokeReadSelector(buffer, count);
        return count;
    }
    auto copy = std::make_shared<os::Bytes>(buffer, buffer + count);
    // Holds the wrapper itself, so that it still exists when the delivery runs, even if the reader
    // has let go of it.
    auto delivery = [self = shared_from_this(), copy] {
        self->invokeReadSelector(copy->data(), static_cast<int64_t>(copy->size()));
    };
    if (m_runLoopModes.empty())
        os::performOnThread(m_thread, std::move(delivery), false);
    else
        os::performOnThread(m_thread, std::move(delivery), false, m_runLoopModes);
    return count;
}

void HtkReadMonitorInputStream::invokeReadSelector(const uint8_t* bytes, int64_t length)
{
    // Looked up again because the delegate may have gone since read() posted; the lock keeps it
    // alive during the call.
    auto delegate = m_readDelegate.lock();
    if (delegate && m_readSelector)
        m_readSelector(*this, bytes, length);
}

void HtkReadMonitorInputStream::close()
{
    m_inputStream->close();
}

os::InputStream::Status HtkReadMonitorInputStream::status() const
{
    return m_inputStream->status();
}

std::optional<os::Error> HtkReadMonitorInputStream::error() const
{
    return m_inputStream->error();
}

std::optional<uint64_t> HtkReadMonitorInputStream::length() const
{
    return m_inputStream->length();
}
