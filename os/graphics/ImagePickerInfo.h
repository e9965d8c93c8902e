#pragma once

// What the image picker hands its delegate when the user has picked a
// photo: the photo as it came from the library or the camera, and, when the
// picker let the user move and scale it, the part chosen (as its own image)
// and that part's rectangle in the photo, in pixels.

#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"

#include <memory>
#include <optional>

namespace os {

struct ImagePickerInfo {
    std::shared_ptr<Image> originalImage;
    std::shared_ptr<Image> editedImage;
    std::optional<Rect> cropRect;
};

} // namespace os
