/*
 * Finds the configured cameras, opens them and turns upright pictures into the sensor's layout.
 * Opening asks an installed factory first; without one, the type of the file at the path decides
 * between V4L2 and a picture. The factory is shared state, read and replaced under factoryMutex.
 */
#include "os/media/VideoFrameSource.h"

#include "os/media/PictureFrameSource.h"
#include "os/media/V4L2FrameSource.h"
#include "os/media/media_error.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace os {

namespace {

std::mutex factoryMutex;
VideoFrameSourceFactory sourceFactory;

void addConfigured(std::vector<VideoCaptureDevice>& devices, const char* variable, CameraPosition position)
{
    const char* path = std::getenv(variable);
    std::error_code ec;
    // With an error_code, a path that cannot be examined counts as absent instead of throwing.
    if (path && *path && std::filesystem::exists(path, ec))
        devices.push_back({path, position});
}

} // namespace

std::vector<VideoCaptureDevice> videoCaptureDevices()
{
    std::vector<VideoCaptureDevice> devices;
    addConfigured(devices, "VESPERINE_CAMERA", CameraPosition::Back);
    addConfigured(devices, "VESPERINE_FRONT_CAMERA", CameraPosition::Front);
    return devices;
}

void setVideoFrameSourceFactory(VideoFrameSourceFactory factory)
{
    std::lock_guard lock(factoryMutex);
    sourceFactory = std::move(factory);
}

std::unique_ptr<VideoFrameSource> openVideoFrameSource(const VideoCaptureDevice& device, Error* error)
{
    {
        std::lock_guard lock(factoryMutex);
        // The factory runs with the mutex held, so it must not call setVideoFrameSourceFactory
        // itself.
        if (sourceFactory)
            return sourceFactory(device, error);
    }
    std::error_code ec;
    const auto status = std::filesystem::status(device.path, ec);
    if (ec) {
        setError(error, mediaError(MediaErrorCode::CannotOpen, "no camera at " + device.path));
        return nullptr;
    }
    if (status.type() == std::filesystem::file_type::character)
        return V4L2FrameSource::open(device.path, error);
    return PictureFrameSource::open(device.path, error);
}

void turnToSensorLayout(const PixelBuffer& upright, PixelBuffer& out)
{
    const int w = upright.width();
    const int h = upright.height();
    if (out.width() != h || out.height() != w || !out.baseAddress() || !upright.baseAddress())
        return;
    // Upright pixel (column c, row r) lands at (r, w - 1 - c): the scene's
    // top row becomes the left column.
    const uint8_t* source = upright.baseAddress();
    uint8_t* destination = out.baseAddress();
    for (int r = 0; r < h; ++r) {
        // In a 3 x 2 picture, row 0 fills column 0 of the 2 x 3 result from the bottom: pixel 0
        // goes to row 2, pixel 2 to row 0.
        const uint8_t* row = source + size_t(r) * w * 4;
        for (int c = 0; c < w; ++c)
            std::memcpy(destination + (size_t(w - 1 - c) * h + r) * 4, row + size_t(c) * 4, 4);
    }
}

}
