#include "display/DisplayStage.h"

#include "display/display_geometry.h"

#include "os/core/log.h"

using namespace display::geometry;

DisplayStage::DisplayStage(ZuTCommonParts* commonParts, std::shared_ptr<os::View> adhubView)
    : m_commonParts(commonParts)
    , m_coins(*this, *this, commonParts, [this](std::function<void()> step) { return whileAlive(std::move(step)); })
    , m_share(*this, *this, *this, m_bars, m_glView, std::move(adhubView))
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

// The coin store's back button.
void DisplayStage::ZuTGetCoinViewControllerClose()
{
    m_coins.closeStore();
}

// The share screens' messages go to the share hand-off.
void DisplayStage::ZuTSnapshotViewControllerClose()
{
    m_share.closeShareScreen();
}

void DisplayStage::ZuTMovieViewControllerClose()
{
    m_share.closeShareScreen();
}

void DisplayStage::ZuTSnapshotViewControllerCloseAndFadeOutDone()
{
    m_share.snapshotScreenGone();
}

void DisplayStage::ZuTMovieViewControllerCloseAndFadeOutDone()
{
    m_share.movieScreenGone();
}

void DisplayStage::ZuTSnapshotViewWillChangeToShare()
{
    m_share.faceOutOfSight();
}

void DisplayStage::ZuTSnapshotViewDidChangedToPreview()
{
    m_share.faceInSight();
}

void DisplayStage::ZutMovieViewWillChangeToShare()
{
    m_share.faceOutOfSight();
}

void DisplayStage::ZutMovieViewDidChangedToPreview()
{
    os::logDebug("movie view did changed to preview");
    m_share.faceInSight();
}
