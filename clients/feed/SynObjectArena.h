#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// The memory the objects of one parse are made in. The root of a parse
// (SynObject::objectWithXMLElement with a service version) makes an arena,
// and the root and every object parsed under it are allocated from it with
// std::allocate_shared and SynArenaAllocator: one after the other in a few
// large blocks instead of one heap block each, so a feed of thousands of
// objects costs a few hundred allocations, and freeing it gives back a few
// hundred blocks.
//
// Lifetime. The control block of every object made in an arena holds a
// copy of its allocator, and the allocator holds the arena
// (std::shared_ptr). So the arena, with all its blocks, lives until the
// last object made in it is gone, whatever happens to the document or to
// the feed it was parsed for: a caller that keeps one entry of a dropped
// feed keeps reading valid memory, and the whole arena goes back to the
// heap when that entry goes. An object's destructor still runs when its
// last owner lets go (its strings and lists go back at once); only its own
// bytes wait for the arena.
//
// Threads. The thread that parses is the only one that allocates; after
// the parse the arena only changes through its shared count, which
// std::shared_ptr keeps safe from any thread.
class SynObjectArena {
public:
    SynObjectArena() = default;
    SynObjectArena(const SynObjectArena&) = delete;
    SynObjectArena& operator=(const SynObjectArena&) = delete;

    // Requires: `alignment` a power of two no greater than
    // alignof(std::max_align_t). Ensures: `bytes` bytes so aligned, valid
    // until the arena goes and never handed out again.
    void* allocate(size_t bytes, size_t alignment);
    // The bytes of all blocks taken from the heap so far.
    size_t capacity() const { return m_capacity; }

    // Blocks grow from the first size to the largest, doubling: a parse of
    // one element takes a small block, a feed a few hundred large ones. The
    // largest stays below glibc's threshold for mapping a block of its own,
    // so freed blocks stay in the heap for the next parse like any others.
    static constexpr size_t FirstBlockSize = 4 * 1024;
    static constexpr size_t LargestBlockSize = 64 * 1024;

private:
    std::byte* addBlock(size_t bytes);

    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::byte* m_next = nullptr;
    size_t m_left = 0;
    size_t m_capacity = 0;
};

// The allocator std::allocate_shared takes to make an object (with its
// control block) in an arena. Giving back is left to the arena as a whole.
template<class T>
class SynArenaAllocator {
public:
    using value_type = T;

    explicit SynArenaAllocator(std::shared_ptr<SynObjectArena> arena)
        : m_arena(std::move(arena))
    {
    }
    template<class U>
    SynArenaAllocator(const SynArenaAllocator<U>& other)
        : m_arena(other.arena())
    {
    }

    T* allocate(size_t count) { return static_cast<T*>(m_arena->allocate(count * sizeof(T), alignof(T))); }
    void deallocate(T*, size_t) { }

    const std::shared_ptr<SynObjectArena>& arena() const { return m_arena; }
    template<class U>
    bool operator==(const SynArenaAllocator<U>& other) const
    {
        return m_arena == other.arena();
    }

private:
    std::shared_ptr<SynObjectArena> m_arena;
};

// A new T made in `arena`, or on the heap without one.
template<class T>
std::shared_ptr<T> makeSharedInArena(const std::shared_ptr<SynObjectArena>& arena)
{
    if (arena)
        return std::allocate_shared<T>(SynArenaAllocator<T>(arena));
    return std::make_shared<T>();
}
