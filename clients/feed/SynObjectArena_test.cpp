#include "clients/feed/SynObjectArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Requests across the first blocks: odd sizes that push the next one out
// of alignment, one that just fits or just misses a block's end, and ones
// past the largest block, which get blocks of their own while the block
// being filled goes on.
TEST(SynObjectArena, EveryAllocationIsAlignedAndKeepsItsBytes)
{
    struct Request {
        size_t bytes;
        size_t alignment;
    };
    const Request requests[] = {{1, 1}, {24, 8}, {3, 1}, {40, 16}, {4000, 8}, {17, 2}, {100, 16}, {8192, 8},
        {SynObjectArena::LargestBlockSize + 1, 16}, {8, 8}, {3 * SynObjectArena::LargestBlockSize, 8}, {56, 8},
        {SynObjectArena::LargestBlockSize, 16}, {1, 4}};
    SynObjectArena arena;
    struct Made {
        std::byte* start;
        size_t bytes;
        std::byte fill;
    };
    std::vector<Made> made;
    for (size_t k = 0; k < std::size(requests); ++k) {
        for (int repeat = 0; repeat < 40; ++repeat) {
            const auto [bytes, alignment] = requests[k];
            auto* start = static_cast<std::byte*>(arena.allocate(bytes, alignment));
            ASSERT_NE(start, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % alignment, 0u) << bytes << " aligned to " << alignment;
            const auto fill = static_cast<std::byte>(made.size() % 251 + 1);
            std::memset(start, static_cast<int>(fill), bytes);
            made.push_back({start, bytes, fill});
        }
    }
    for (const auto& [start, bytes, fill] : made) {
        for (size_t offset : {size_t(0), bytes / 2, bytes - 1})
            ASSERT_EQ(start[offset], fill) << "an allocation of " << bytes << " bytes was overwritten";
    }
}

// The objects made in an arena keep it; it goes with the last of them.
TEST(SynObjectArena, LivesAsLongAsAnObjectMadeInIt)
{
    auto arena = std::make_shared<SynObjectArena>();
    std::weak_ptr<SynObjectArena> watch = arena;
    auto first = makeSharedInArena<std::string>(arena);
    auto second = makeSharedInArena<std::vector<int>>(arena);
    EXPECT_GT(arena->capacity(), 0u);
    arena.reset();
    first.reset();
    EXPECT_FALSE(watch.expired());
    second->assign(1000, 7);
    EXPECT_EQ(second->at(999), 7);
    second.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_NE(makeSharedInArena<std::string>(nullptr), nullptr);
}

}
