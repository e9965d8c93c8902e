#pragma once

// Cameras: where video frames come from. A source delivers BGRA frames on a
// capture thread of its own, one at a time, to the handler it was started
// with; a frame that becomes ready while the handler still runs is dropped
// (late frames are discarded, never queued).
//
// Frames come as a phone camera's sensor gives them: the picture a person
// sees upright, turned a quarter anticlockwise (the scene's top at the
// frame's left edge), so that the camera screen's turning for the way the
// device is held makes them upright again. The cameras:
//   - a V4L2 video device (V4L2FrameSource.h);
//   - a picture file, which the stand-in camera sees for ever
//     (PictureFrameSource.h);
//   - frames handed in by a test (video_capture_test_support.h).

#include "os/core/Error.h"
#include "os/media/PixelBuffer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace os {

enum class CameraPosition : int { Unspecified = 0, Back = 1, Front = 2 };

struct VideoCaptureDevice {
    // A V4L2 device node ("/dev/video0") or a picture file.
    std::string path;
    CameraPosition position = CameraPosition::Back;
};

class VideoFrameSource {
public:
    using FrameHandler = std::function<void(const PixelBuffer& frame)>;

    virtual ~VideoFrameSource() = default;

    // Starts delivering frames to `handler` on the capture thread, at most
    // one per `minFrameDuration` seconds. A running source is restarted with
    // the new handler. False, with the reason in `error`, when the camera
    // cannot start.
    virtual bool start(FrameHandler handler, double minFrameDuration, Error* error) = 0;
    // Stops delivering. Called on any other thread it returns once the
    // handler no longer runs; called from inside the handler it only asks
    // the capture thread to end when the handler returns.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// The configured cameras, back camera first: VESPERINE_CAMERA names the
// back camera and VESPERINE_FRONT_CAMERA the front one, each a V4L2 device
// node or a picture file. Empty names and paths that do not exist are left
// out; no camera is configured when the list is empty.
std::vector<VideoCaptureDevice> videoCaptureDevices();

// The camera of a device: V4L2 for a character device, the stand-in for a
// picture file. Null, with the reason in `error`, when it cannot be opened.
std::unique_ptr<VideoFrameSource> openVideoFrameSource(const VideoCaptureDevice& device, Error* error);

// Replaces how openVideoFrameSource makes sources (tests hand in their own
// frames); an empty function restores the cameras. Main thread.
using VideoFrameSourceFactory =
    std::function<std::unique_ptr<VideoFrameSource>(const VideoCaptureDevice& device, Error* error)>;
void setVideoFrameSourceFactory(VideoFrameSourceFactory factory);

// Turns an upright picture into the sensor's layout (a quarter
// anticlockwise): `upright` W x H becomes `out` H x W. Requires `out` of
// that size.
void turnToSensorLayout(const PixelBuffer& upright, PixelBuffer& out);

}
