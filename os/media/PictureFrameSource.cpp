/*
 * Turns a picture file into one prepared frame and hands that same frame to a handler repeatedly
 * from a thread. Decoding, drawing and turning happen once in open, so the running loop only
 * delivers and waits.
 */
#include "os/media/PictureFrameSource.h"

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

namespace os {

PictureFrameSource::PictureFrameSource(std::unique_ptr<PixelBuffer> frame)
    : m_frame(std::move(frame))
{
}

// Members are destroyed in reverse order, so m_thread goes before the m_frame its loop reads.
PictureFrameSource::~PictureFrameSource() = default;

std::unique_ptr<PictureFrameSource> PictureFrameSource::open(const std::string& path, Error* error)
{
    auto picture = Image::fromFile(path, error);
    if (!picture)
        return nullptr;
    const int width = static_cast<int>(picture->size().width);
    const int height = static_cast<int>(picture->size().height);
    PixelBuffer upright(width, height);
    auto context =
        BitmapContext::create(upright.baseAddress(), width, height, PixelFormat::BGRA, Origin::TopLeft, error);
    if (!context)
        return nullptr;
    context->drawImageUpright(*picture, {0, 0, double(width), double(height)});
    // The context draws into the memory of `upright`, so it is released before those pixels are
    // read.
    context.reset();
    // Width and height swap for the quarter turn: 480 x 640 upright becomes 640 x 480.
    auto frame = std::make_unique<PixelBuffer>(height, width);
    turnToSensorLayout(upright, *frame);
    return std::unique_ptr<PictureFrameSource>(new PictureFrameSource(std::move(frame)));
}

bool PictureFrameSource::start(FrameHandler handler, double minFrameDuration, Error*)
{
    m_thread.start([this, handler = std::move(handler), minFrameDuration] {
        while (!m_thread.stopRequested()) {
            handler(*m_frame);
            if (m_thread.sleepFor(minFrameDuration))
                break;
        }
    });
    return true;
}

}
