#pragma once

// Photo intake of the synthesis controller: the photo a request takes, made
// from a platform image or from the image picker's result. Each gives an
// empty photo when the image cannot be read (the detection then finds no
// face).

#include "engine/detect/rgba_photo.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"
#include "os/graphics/ImagePickerInfo.h"

#include <cstdint>

namespace engine {

// Renders image's bitmap (as stored, orientation not applied) scaled to
// `size`, or to the image's size in points where a side of `size` is 0:
// RGBA pixels, premultiplied, top row first; sides are whole pixels
// (fractions are dropped). Empty when the size holds no pixels or its bytes
// do not fit an int32.
RgbaPhoto renderImage(const os::Image& image, os::Size size = {});

// The photo of a platform image: its bitmap, scaled down so that its shorter
// side is `textureSize` when it is longer (3000 x 2000 at 512 gives
// 768 x 512).
RgbaPhoto photoFromImage(const os::Image& image, int32_t textureSize);

// The photo of the picker's original image: the crop rectangle (x and y
// exchanged when the bitmap is turned against the displayed image; the whole
// bitmap without one), with rendering and rectangle scaled down together
// when the rectangle's shorter side is longer than `textureSize`. Window
// pixels past the bitmap repeat its edge.
RgbaPhoto photoFromPickerInfo(const os::ImagePickerInfo& info, int32_t textureSize);

// The photo of the picker's edited image, at its size in points.
RgbaPhoto editedPhotoFromPickerInfo(const os::ImagePickerInfo& info);

} // namespace engine
