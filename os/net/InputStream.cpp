/*
 * Holds the open and close states that streams share, and a stream over bytes in memory that moves
 * an offset forward with each read. A stream opens once: after close(), open() changes nothing.
 */
#include "os/net/InputStream.h"

#include <algorithm>
#include <cstring>

namespace os {

void InputStream::open()
{
    if (m_status == Status::NotOpen)
        m_status = Status::Open;
}

void InputStream::close()
{
    m_status = Status::Closed;
}

DataInputStream::DataInputStream(std::shared_ptr<const Bytes> data)
    : m_data(data ? std::move(data) : std::make_shared<const Bytes>())
{
}

DataInputStream::DataInputStream(Bytes data)
    : m_data(std::make_shared<const Bytes>(std::move(data)))
{
}

int64_t DataInputStream::read(uint8_t* buffer, size_t maxLength)
{
    // AtEnd passes this check and copies nothing, giving 0; a closed stream also gives 0, an
    // unopened one -1.
    if (status() != Status::Open && status() != Status::AtEnd)
        return status() == Status::Closed ? 0 : -1;
    size_t count = std::min(maxLength, m_data->size() - m_offset);
    if (count > 0)
        std::memcpy(buffer, m_data->data() + m_offset, count);
    m_offset += count;
    if (m_offset == m_data->size())
        setStatus(Status::AtEnd);
    return static_cast<int64_t>(count);
}

}
