// Face runtime core: the process-wide error code, the allocation triple every
// runtime buffer goes through, the runtime's assertion, and the render
// context and grid shape the one-time initialisation (runtime_init.h) keeps.
//
// The runtime is procedural code over plain records. A failing call returns
// 0, -1 or null and leaves the reason in `runtimeErrorCode`; a broken
// precondition (a programming error, never bad data) stops the program through
// ZU_ASSERT, which names the function and the failed expression.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runtime {

// Values of `runtimeErrorCode`.
enum RuntimeError : int32_t {
    ZU_ERROR_NONE = 0,
    ZU_ERROR_BAD_ARGUMENT = 1, // bad argument or index
    ZU_ERROR_BAD_MODEL = 2,    // wrong model magic or version, unusable model data
    ZU_ERROR_NO_MEMORY = 3,    // an allocation failed
};

// Last failure of a runtime call. Set by the failing call, cleared only by
// zuInit (runtime_init.h).
extern int32_t runtimeErrorCode;

// Replacement allocator. Each hook that is set replaces its own operation;
// the others stay with the process heap. A block obtained through a hook must
// be released through the release hook, so install and remove the hooks only
// while no runtime buffer is alive.
struct AllocationHooks {
    void* (*allocate)(size_t size);
    void* (*allocateZeroed)(size_t count, size_t size);
    void (*release)(void* block);
};

// Installs the hooks (copied); null restores the process heap for all three.
void zuSetAllocationHooks(const AllocationHooks* hooks);

// Ensures: a block of at least `size` bytes, or null.
void* zuMalloc(size_t size);
// Ensures: count x size zero bytes, or null (also when count x size overflows).
void* zuCalloc(size_t count, size_t size);
// Releases a block from zuMalloc or zuCalloc; null is ignored.
void zuFree(void* block);

// Reports a broken precondition through the process's assertion handler
// (os/core/assertion.h: "Assertion failed: (<expression>), function
// <function>, file <file>, line <line>.") and stops the program. The runtime
// never continues past one, whatever mode the handler is in: the checks guard
// memory that would otherwise be read out of bounds.
[[noreturn]] void zuAssertionFailed(const char* expression, const char* function, const char* file, int line);

// Always checked, whatever the build type.
#define ZU_ASSERT(expression)                                                                                          \
    ((expression) ? static_cast<void>(0) : ::runtime::zuAssertionFailed(#expression, __func__, __FILE__, __LINE__))

// The caller's render state, one per process. The runtime keeps a pointer to
// it (zuInit) and hands it to every GL-backend call.
struct RenderContext {
    int32_t resetDepthTest;  // nonzero: depth test off again after each depth-tested draw
    float viewRotationAngle; // degrees, applied after the projection
    float viewRotationAxis[3];
    float viewTranslation[3]; // applied before the rotation
};

// Shape of the deformation grid (argument of zuInit).
struct GridSpec {
    int32_t columns; // 20 to 80
    int32_t rows;    // 20 to 80
    int32_t flag;    // nonzero: eyelids drawn in four blurred passes
};

// The render context kept by zuInit (null before).
extern RenderContext* runtimeRenderContext;

} // namespace runtime
