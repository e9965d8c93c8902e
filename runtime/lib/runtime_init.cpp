/*
 * Clears the error before the grid step can fail; a refused grid skips the movement tables but
 * keeps the new context.
 */
#include "runtime/lib/runtime_init.h"

#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_movement.h"

namespace runtime {

int zuInit(RenderContext* context, const GridSpec* spec)
{
    runtimeErrorCode = ZU_ERROR_NONE;
    runtimeRenderContext = context;
    if (!initGridTables(spec))
        return 0;
    buildMovementTables();
    return 1;
}

} // namespace runtime
