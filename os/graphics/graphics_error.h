#pragma once

// Errors of the drawing layer: domain "os.graphics", a code below, and a
// message (localizedDescription) that names the fault, beginning with the
// format for decoder faults ("PNG: data is truncated").

#include "os/core/Error.h"

#include <string>
#include <string_view>

namespace os {

inline constexpr std::string_view GraphicsErrorDomain = "os.graphics";

enum class GraphicsErrorCode : int64_t {
    CannotRead = 1,    // the file is missing or unreadable, or not in the bundle
    UnknownFormat = 2, // the bytes are neither PNG nor JPEG
    Truncated = 3,     // the data ends before the image does
    TooLarge = 4,      // the size asked for or claimed by a header is beyond the limits
    Corrupt = 5,       // any other fault in the data
    EncodeFailed = 6,
    InvalidArgument = 7, // a size of no pixels, a quality outside 0 to 1, no buffer
};

Error graphicsError(GraphicsErrorCode code, std::string message);

} // namespace os
