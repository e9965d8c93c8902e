// Test helper: allocation hooks that fail the n-th runtime allocation and
// keep track of the blocks still alive, to check that every failure path
// releases what it allocated.
#pragma once

#include <cstdlib>
#include <set>

#include "runtime/lib/runtime_core.h"

namespace runtime::test {

struct FailingHeap {
    static inline int remaining = 0; // allocations that still succeed; then one fails
    static inline std::set<void*> live;
    static void* keep(void* block)
    {
        if (block)
            live.insert(block);
        return block;
    }
    static void* allocate(size_t size) { return remaining-- == 0 ? nullptr : keep(std::malloc(size)); }
    static void* allocateZeroed(size_t count, size_t size)
    {
        return remaining-- == 0 ? nullptr : keep(std::calloc(count, size));
    }
    static void release(void* block)
    {
        live.erase(block);
        std::free(block);
    }
};

// Installs the failing hooks for its lifetime.
struct FailingHeapScope {
    FailingHeapScope()
    {
        static const AllocationHooks hooks = {FailingHeap::allocate, FailingHeap::allocateZeroed, FailingHeap::release};
        zuSetAllocationHooks(&hooks);
    }
    ~FailingHeapScope() { zuSetAllocationHooks(nullptr); }
};

} // namespace runtime::test
