#pragma once

// The camera screen's photo from a grabbed frame: reduced to a short side of
// 512 pixels and turned upright for the way the device was held.

#include "app/state/ImageUtil.h"

#include <cstdint>

namespace app {

// How the device was held when the frame was grabbed: 1 portrait, 2 upside
// down, 3 and 4 the two landscape ways.
enum CameraShotOrientation : int32_t {
    kShotPortrait = 1,
    kShotPortraitUpsideDown = 2,
    kShotLandscapeLeft = 3,
    kShotLandscapeRight = 4,
};

struct CameraPhoto {
    PixelBytes bytes;
    int32_t width = 0;
    int32_t height = 0;
};

// `frame` is width x height B, G, R, A pixels, rows `bytesPerRow` apart, as
// the camera's sensor gives them. Reduces it (nearest pixel) so that its
// short side is `shortSide` when it is longer, turns it for `orientation`
// (portrait and upside down give a quarter turn; a front camera's photo is
// mirrored as the camera sees it) and hands it out as R, G, B, A rows (B,
// G, R, A with `keepBgra`), top row first. Requires width and height above
// 0. Empty bytes when memory is short.
CameraPhoto cameraPhotoFromFrame(const uint8_t* frame, int32_t width, int32_t height, int32_t bytesPerRow,
    int32_t orientation, bool frontCamera, int32_t shortSide = 512, bool keepBgra = false);

// The orientation a shot is taken with: the device's when it is held upside
// down or sideways, portrait otherwise (lying flat, unknown).
int32_t shotOrientation(int32_t deviceOrientation);

}
