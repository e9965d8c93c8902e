/*
 * Checks the frame-to-photo conversion by numbering the pixels of small frames and reading the
 * numbers back from the photo. numberedFrame writes the numbers into the red bytes and rowsOf
 * collects them row by row, so an expected photo can be written as a small table. Further tests
 * cover the link with the sensor layout, the reduced sizes and the choice of orientation.
 */
#include "app/screens/camera_photo.h"

#include "os/media/VideoFrameSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A frame whose pixel (column c, row r) carries 10 r + c in its red byte,
// in the sensor's B, G, R, A.
os::PixelBuffer numberedFrame(int width, int height)
{
    os::PixelBuffer frame(width, height);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            uint8_t* p = frame.baseAddress() + (size_t(r) * width + c) * 4;
            // The number wraps at 256, which matters only for frames larger than the tables. Blue
            // and green are left as the buffer came, and the blue check in the first test counts
            // on blue being 0.
            p[2] = uint8_t(10 * r + c);
            p[3] = 255;
        }
    }
    return frame;
}

// The numbers of the photo's rows (its red bytes, R, G, B, A).
std::vector<std::vector<int>> rowsOf(const app::CameraPhoto& photo)
{
    std::vector<std::vector<int>> rows(size_t(photo.height));
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x)
            rows[size_t(y)].push_back(photo.bytes[(size_t(y) * photo.width + x) * 4]);
    }
    return rows;
}

// Both sides of the frame are below the default short side of 512, so no reduction interferes and
// each number appears exactly once.
TEST(CameraPhoto, TurnsTheFrameForTheWayTheDeviceIsHeld)
{
    using Rows = std::vector<std::vector<int>>;
    struct Case {
        int32_t orientation;
        bool front;
        Rows rows;
    };
    // The frame is 3 x 2: 0 1 2 / 10 11 12.
    const Case cases[] = {
        {app::kShotPortrait, false, {{10, 0}, {11, 1}, {12, 2}}},
        {app::kShotPortrait, true, {{0, 10}, {1, 11}, {2, 12}}},
        {app::kShotPortraitUpsideDown, false, {{2, 12}, {1, 11}, {0, 10}}},
        {app::kShotPortraitUpsideDown, true, {{12, 2}, {11, 1}, {10, 0}}},
        {app::kShotLandscapeLeft, false, {{0, 1, 2}, {10, 11, 12}}},
        {app::kShotLandscapeLeft, true, {{10, 11, 12}, {0, 1, 2}}},
        {app::kShotLandscapeRight, false, {{12, 11, 10}, {2, 1, 0}}},
        {app::kShotLandscapeRight, true, {{2, 1, 0}, {12, 11, 10}}},
    };
    const os::PixelBuffer frame = numberedFrame(3, 2);
    for (const Case& c : cases) {
        app::CameraPhoto photo =
            app::cameraPhotoFromFrame(frame.baseAddress(), 3, 2, frame.bytesPerRow(), c.orientation, c.front);
        // Stops here on an empty photo, since rowsOf and the byte checks index into the bytes.
        ASSERT_TRUE(photo.bytes);
        EXPECT_EQ(rowsOf(photo), c.rows) << "orientation " << c.orientation << (c.front ? " front" : " back");
        // Blue and red change places: the photo is R, G, B, A.
        EXPECT_EQ(photo.bytes[2], 0);
        EXPECT_EQ(photo.bytes[3], 255);
    }
}

// For kShotPortrait the photo's top left pixel is read from column 0, last row of the sensor
// frame. The numbers come back in reading order only if turnToSensorLayout is the exact inverse of
// that turn.
TEST(CameraPhoto, AnUprightPictureSeenByTheBackCameraInPortraitComesOutUpright)
{
    const os::PixelBuffer upright = numberedFrame(4, 3);
    os::PixelBuffer sensor(3, 4);
    os::turnToSensorLayout(upright, sensor);
    app::CameraPhoto photo =
        app::cameraPhotoFromFrame(sensor.baseAddress(), 3, 4, sensor.bytesPerRow(), app::kShotPortrait, false);
    EXPECT_EQ(rowsOf(photo), (std::vector<std::vector<int>>{{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}}));
}

TEST(CameraPhoto, ReducesTheShortSideTo512)
{
    struct Case {
        int width, height;
        int32_t orientation;
        int photoWidth, photoHeight;
    };
    // 1920 / 2.109375 is 910.2, cut to 910. A short side of 480 or exactly 512 is not above the
    // limit, so those frames keep their size and only the quarter turn swaps width and height.
    const Case cases[] = {
        {1280, 720, app::kShotPortrait, 512, 910},
        {1920, 1080, app::kShotLandscapeLeft, 910, 512},
        {640, 480, app::kShotLandscapeLeft, 640, 480},
        {640, 480, app::kShotPortrait, 480, 640},
        {512, 512, app::kShotLandscapeRight, 512, 512},
    };
    for (const Case& c : cases) {
        const os::PixelBuffer frame = numberedFrame(c.width, c.height);
        app::CameraPhoto photo = app::cameraPhotoFromFrame(
            frame.baseAddress(), c.width, c.height, frame.bytesPerRow(), c.orientation, false);
        EXPECT_EQ(photo.width, c.photoWidth) << c.width << "x" << c.height;
        EXPECT_EQ(photo.height, c.photoHeight) << c.width << "x" << c.height;
    }
    // Nearest pixels: reduced column j is frame column f j (f = 720 / 512).
    const os::PixelBuffer frame = numberedFrame(1280, 720);
    app::CameraPhoto photo =
        app::cameraPhotoFromFrame(frame.baseAddress(), 1280, 720, frame.bytesPerRow(), app::kShotLandscapeLeft, false);
    // Photo row 1 is frame row 1 (1.40625 cut down) and photo column 3 is frame column 4 (4.21875
    // cut down), hence the number 14.
    EXPECT_EQ(photo.bytes[(size_t(1) * photo.width + 3) * 4], uint8_t(10 * 1 + 4));
}

TEST(CameraPhoto, ShotsAreTakenUprightUnlessHeldUpsideDownOrSideways)
{
    // Indexed by the device value: 2, 3 and 4 pass through, while 0, 1, 5 and 6 give portrait.
    const int32_t expected[] = {1, 1, 2, 3, 4, 1, 1};
    for (int32_t device = 0; device <= 6; ++device)
        EXPECT_EQ(app::shotOrientation(device), expected[device]) << device;
}

} // namespace
