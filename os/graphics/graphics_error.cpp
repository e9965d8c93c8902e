/*
 * Builds the drawing layer's errors, putting code and message under its one domain.
 */
#include "os/graphics/graphics_error.h"

namespace os {

Error graphicsError(GraphicsErrorCode code, std::string message)
{
    return Error::withMessage(std::string(GraphicsErrorDomain), static_cast<int64_t>(code), std::move(message));
}

} // namespace os
