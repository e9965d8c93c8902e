#pragma once

#include "os/media/VideoFrameSource.h"
#include "os/media/capture_thread.h"

#include <memory>
#include <string>

namespace os {

// The stand-in camera of a machine without one: it sees the picture in a
// file (PNG or JPEG, drawn upright as its orientation says) and delivers it
// as a frame, in the sensor's layout, at the pace it was started with.
class PictureFrameSource : public VideoFrameSource {
public:
    // Null, with the reason in `error`, when the file is not a picture.
    static std::unique_ptr<PictureFrameSource> open(const std::string& path, Error* error);
    ~PictureFrameSource() override;

    bool start(FrameHandler handler, double minFrameDuration, Error* error) override;
    void stop() override { m_thread.stop(); }
    bool isRunning() const override { return m_thread.isRunning(); }

    // The frame it delivers.
    const PixelBuffer& frame() const { return *m_frame; }

private:
    explicit PictureFrameSource(std::unique_ptr<PixelBuffer> frame);

    std::unique_ptr<PixelBuffer> m_frame;
    CaptureThread m_thread;
};

}
