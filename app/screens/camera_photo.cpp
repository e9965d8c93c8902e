/*
 * Builds the upright photo in one pass over its own pixels. cameraPhotoFromFrame works out the
 * reduced size and two lookup tables, one for columns and one for rows, then finds for each photo
 * pixel the frame pixel it shows. Turning, mirroring, reducing and the byte swap thus happen
 * together, without an image in between. shotOrientation yields one of the four orientation values
 * the mapping is written for.
 */
#include "app/screens/camera_photo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace app {

namespace {

// Frame column (or row) of each reduced column (or row): the nearest pixel.
std::vector<int32_t> nearestIndices(int32_t reduced, int32_t original, float factor)
{
    std::vector<int32_t> indices(static_cast<size_t>(reduced));
    // The cast drops the fraction: with factor 1.40625, index 3 gives 4.21875 and so 4. The min
    // keeps float rounding from carrying an index past the frame's edge.
    for (int32_t i = 0; i < reduced; ++i)
        indices[size_t(i)] = std::min(static_cast<int32_t>(factor * float(i)), original - 1);
    return indices;
}

} // namespace

int32_t shotOrientation(int32_t deviceOrientation)
{
    switch (deviceOrientation) {
    case kShotPortraitUpsideDown:
    case kShotLandscapeLeft:
    case kShotLandscapeRight:
        return deviceOrientation;
    default:
        return kShotPortrait;
    }
}

CameraPhoto cameraPhotoFromFrame(const uint8_t* frame, int32_t width, int32_t height, int32_t bytesPerRow,
    int32_t orientation, bool frontCamera, int32_t shortSide, bool keepBgra)
{
    CameraPhoto photo;
    // Rows may be longer than width * 4 (padding) but not shorter, or one row's pixels would
    // overlap the next.
    if (!frame || width <= 0 || height <= 0 || bytesPerRow < width * 4 || shortSide <= 0)
        return photo;

    // Reduction: W x H, sampled to the nearest frame pixel.
    int32_t W = width;
    int32_t H = height;
    float factor = 1;
    // Only shrinks: 1280 x 720 at short side 512 has factor 1.40625 and becomes 910 x 512.
    if (std::min(width, height) > shortSide) {
        factor = float(std::min(width, height)) / float(shortSide);
        W = static_cast<int32_t>(float(width) / factor);
        H = static_cast<int32_t>(float(height) / factor);
    }
    const std::vector<int32_t> frameColumn = nearestIndices(W, width, factor);
    const std::vector<int32_t> frameRow = nearestIndices(H, height, factor);

    const bool quarterTurn = orientation == kShotPortrait || orientation == kShotPortraitUpsideDown;
    const int32_t outWidth = quarterTurn ? H : W;
    const int32_t outHeight = quarterTurn ? W : H;
    photo.bytes.reset(static_cast<uint8_t*>(std::calloc(size_t(outWidth) * outHeight, 4)));
    if (!photo.bytes)
        return photo;
    // Set only once the memory is there, so a failed photo stays 0 x 0.
    photo.width = outWidth;
    photo.height = outHeight;

    uint8_t* out = photo.bytes.get();
    for (int32_t y = 0; y < outHeight; ++y) {
        for (int32_t x = 0; x < outWidth; ++x) {
            // The reduced pixel (column, row) this one shows.
            int32_t column;
            int32_t row;
            // frontCamera flips just the row: left to right in the quarter turns, where the row
            // follows x, and top to bottom in the landscape cases, where it follows y.
            switch (orientation) {
            case kShotPortraitUpsideDown:
                column = W - 1 - y;
                row = frontCamera ? H - 1 - x : x;
                break;
            case kShotLandscapeLeft:
                column = x;
                row = frontCamera ? H - 1 - y : y;
                break;
            case kShotLandscapeRight:
                column = W - 1 - x;
                row = frontCamera ? y : H - 1 - y;
                break;
            default:
                column = y;
                row = frontCamera ? x : H - 1 - x;
                break;
            }
            const uint8_t* source =
                frame + size_t(frameRow[size_t(row)]) * size_t(bytesPerRow) + size_t(frameColumn[size_t(column)]) * 4;
            uint8_t* destination = out + (size_t(y) * outWidth + x) * 4;
            if (keepBgra) {
                std::memcpy(destination, source, 4);
            } else {
                destination[0] = source[2];
                destination[1] = source[1];
                destination[2] = source[0];
                destination[3] = source[3];
            }
        }
    }
    return photo;
}

}
