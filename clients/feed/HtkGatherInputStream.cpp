/*
 * Moves a cursor, made of a piece index and an offset within that piece, over shared buffers and
 * copies what it passes into the caller's buffer.
 */
#include "clients/feed/HtkGatherInputStream.h"

#include <algorithm>
#include <cstring>

std::shared_ptr<HtkGatherInputStream> HtkGatherInputStream::streamWithArray(Pieces pieces)
{
    return std::make_shared<HtkGatherInputStream>(std::move(pieces));
}

HtkGatherInputStream::HtkGatherInputStream(Pieces pieces)
    : m_pieces(std::move(pieces))
{
    for (const auto& piece : m_pieces)
        m_length += piece ? piece->size() : 0;
}

int64_t HtkGatherInputStream::read(uint8_t* buffer, size_t maxLength)
{
    size_t copied = 0;
    while (copied < maxLength && m_index < m_pieces.size()) {
        const os::Bytes* piece = m_pieces[m_index].get();
        // A null piece counts as empty, as it does in the constructor's total.
        size_t available = piece ? piece->size() - m_offset : 0;
        size_t count = std::min(available, maxLength - copied);
        if (count > 0)
            std::memcpy(buffer + copied, piece->data() + m_offset, count);
        copied += count;
        m_offset += count;
        // Also true at once for an empty or null piece, which is thus stepped over instead of
        // holding the loop forever.
        if (m_offset == (piece ? piece->size() : 0)) {
            m_offset = 0;
            ++m_index;
        }
    }
    // Closed is final: a later empty read must not turn it into AtEnd.
    if (copied == 0 && status() != Status::Closed)
        setStatus(Status::AtEnd);
    return static_cast<int64_t>(copied);
}

void HtkGatherInputStream::close()
{
    InputStream::close();
    m_pieces.clear();
    m_index = 0;
    m_offset = 0;
}
