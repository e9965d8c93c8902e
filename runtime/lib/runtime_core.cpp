/*
 * Holds the runtime's shared error code and render context pointer, and sends each allocation or
 * release to its hook if one is set, otherwise to the process heap.
 */
#include "runtime/lib/runtime_core.h"

#include <cstdlib>

#include "os/core/assertion.h"

namespace runtime {

int32_t runtimeErrorCode = ZU_ERROR_NONE;
RenderContext* runtimeRenderContext = nullptr;

namespace {
AllocationHooks allocationHooks = {};
} // namespace

void zuSetAllocationHooks(const AllocationHooks* hooks)
{
    allocationHooks = hooks ? *hooks : AllocationHooks{};
}

void* zuMalloc(size_t size)
{
    if (allocationHooks.allocate)
        return allocationHooks.allocate(size);
    return std::malloc(size);
}

void* zuCalloc(size_t count, size_t size)
{
    // Dividing tests for overflow without causing it, and runs before the hook, so a hook only
    // gets a product that fits size_t.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    if (allocationHooks.allocateZeroed)
        return allocationHooks.allocateZeroed(count, size);
    return std::calloc(count, size);
}

void zuFree(void* block)
{
    if (!block)
        return;
    if (allocationHooks.release)
        allocationHooks.release(block);
    else
        std::free(block);
}

void zuAssertionFailed(const char* expression, const char* function, const char* file, int line)
{
    os::assertionFailed(expression, function, file, line);
    // Keeps the noreturn promise when the handler returns.
    std::abort();
}

} // namespace runtime
