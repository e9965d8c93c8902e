#pragma once

// The pixel work of taking a photo in for a new face and of shifting a
// saved face's photo for its re-creation. Buffers are RGBA, 4 bytes a pixel,
// rows top first without gaps; the detection input is a photo the synthesis
// controller takes.

#include "app/state/ImageUtil.h"
#include "engine/detect/rgba_photo.h"

#include <cstdint>

namespace os {
class Image;
}

namespace app {

// Side of the detection's input square.
inline constexpr int32_t kDetectionSide = 512;
// The tallest photo the image picker's photos are drawn at.
inline constexpr int32_t kPickedPhotoMaxHeight = 1024;

struct PixelSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The size a picked photo is drawn at: a height above 1024 becomes 1024 and
// the width shrinks by the same factor (s = 1024 / height in single
// precision, both sides truncated); a wider-than-high photo may keep a width
// above 1024. Other sizes are kept.
PixelSize cappedPickedPhotoSize(PixelSize photo);

// The 512 x 512 detection input, sampled to the nearest pixel with one scale
// for both axes taken from the height (H / 512): the photo's whole height
// fills the rows, the columns sample a band as wide as the photo is high
// around its horizontal centre, edge columns repeating where the photo is
// narrower. The four bytes of a pixel are copied as they are.
// Requires: width and height above 0 and `photo` holding them.
// Ensures: a 512 x 512 photo.
engine::RgbaPhoto resampleForDetection(const uint8_t* photo, int32_t width, int32_t height);

// The detection input of a photo the image picker gave: the photo drawn as
// stored at cappedPickedPhotoSize (at its points' size when that is empty),
// then resampleForDetection. A photo drawn at its bitmap's own size is
// sampled straight from the bitmap, since the drawing would copy it pixel
// for pixel: the same bytes without the photo-sized copy.
// Ensures: a 512 x 512 photo, or an empty one when the photo cannot be
// drawn.
engine::RgbaPhoto pickedPhotoDetectionInput(const os::Image& photo);

// A copy of the picture moved by (dx, dy) pixels: pixel (row i, column j)
// is the old pixel (row i + dy, column j + dx), each index held inside the
// picture, so edge rows and columns repeat. Null when memory is short or the
// size is empty.
PixelBytes shiftedImage(const uint8_t* bytes, int32_t width, int32_t height, int32_t dx, int32_t dy);

// Mirrors the picture left to right, in place.
void invertImageHorizontal(uint8_t* bytes, int32_t width, int32_t height);

}
