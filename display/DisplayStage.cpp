#include "display/DisplayStage.h"

#include "display/display_geometry.h"

#include "os/core/log.h"

using namespace display::geometry;

DisplayStage::DisplayStage(ZuTCommonParts* commonParts, std::shared_ptr<os::View> adhubView)
    : m_commonParts(commonParts)
    , m_coins(*this, commonParts, [this](std::function<void()> step) { return whileAlive(std::move(step)); })
    , m_share(*this, m_bars, m_glView, std::move(adhubView))
{
}

// The capture's movie writer and frame buffers (tests make their own).
std::unique_ptr<os::MovieWriter> DisplayStage::createMovieWriter(const std::string& path)
{
    os::Error error;
    auto writer = os::MovieWriter::create(path, {kVideoWidth, kVideoHeight}, {22050, 2}, &error);
    if (!writer)
        os::log("cannot make the movie writer: %s", error.description().c_str());
    return writer;
}

std::unique_ptr<os::PixelBuffer> DisplayStage::createPixelBuffer(int width, int height)
{
    try {
        return std::make_unique<os::PixelBuffer>(width, height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
