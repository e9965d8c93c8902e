#include "clients/feed/SynObjectArena.h"

#include "os/core/assertion.h"

#include <algorithm>
#include <cstdint>

void* SynObjectArena::allocate(size_t bytes, size_t alignment)
{
    OS_ASSERT(alignment <= alignof(std::max_align_t) && (alignment & (alignment - 1)) == 0);
    const size_t padding = static_cast<size_t>(-reinterpret_cast<uintptr_t>(m_next)) & (alignment - 1);
    if (!m_next || padding + bytes > m_left)
        return addBlock(bytes);
    std::byte* start = m_next + padding;
    m_next = start + bytes;
    m_left -= padding + bytes;
    return start;
}

// A new block for an allocation of `bytes` (heap blocks are aligned for any
// type), which it hands out at its start. One larger than the largest size
// is made for that allocation alone, and the block being filled stays.
std::byte* SynObjectArena::addBlock(size_t bytes)
{
    const size_t grown = m_blocks.empty() ? FirstBlockSize : std::min(m_capacity, LargestBlockSize);
    const size_t size = std::max(grown, bytes);
    auto& block = m_blocks.emplace_back(new std::byte[size]);
    m_capacity += size;
    if (size > LargestBlockSize && m_next)
        return block.get();
    m_next = block.get() + bytes;
    m_left = size - bytes;
    return block.get();
}
