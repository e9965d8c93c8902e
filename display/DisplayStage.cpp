/*
 * Wires the display screen's parts together, routing captured snapshots and movies to the share
 * screens, and leaves the GL view and the bars' starting state to a later call.
 */
#include "display/DisplayStage.h"

#include "display/display_geometry.h"

#include "app/state/shared_state.h"
#include "runtime/platform/face_player.h"

using namespace display::geometry;

// Members are built in the header's order, so m_share does not exist yet when m_capture receives
// the callbacks using it: they may run only after construction. shared_from_this also waits inside
// its lambda, since it needs a shared_ptr already owning the controller.
DisplayStage::DisplayStage(
    Screen screen, ZuTCommonParts* commonParts, std::shared_ptr<os::View> adhubView, bool isSample)
    : m_controller(screen.controller)
    , m_commonParts(commonParts)
    , m_coins(screen.controller, commonParts, screen.whileAlive)
    , m_capture(m_bars, m_glView, m_sounds, m_clock,
          {
              std::move(screen.createMovieWriter),
              std::move(screen.createPixelBuffer),
              [this](std::shared_ptr<os::Image> image) { m_share.showSnapshot(std::move(image)); },
              [this](const std::string& path) { m_share.riseVideoView(path); },
              screen.whileAlive,
          })
    , m_share(screen.controller, m_bars, m_glView, std::move(adhubView))
    , m_loading({
          m_glView,
          m_delegate,
          m_bars,
          m_sounds,
          m_clock,
          m_faceRunning,
          [this]() -> os::View& { return *m_controller.view(); },
          screen.whileAlive,
          [this] { return std::shared_ptr<void>(m_controller.shared_from_this()); },
      })
    , m_isSample(isSample)
{
}

void DisplayStage::initialSetBars(EAGLViewDelegate& frame)
{
    m_glView = EAGLView::create({0, 0, kScreenWidth, 480});
    if (m_glView) {
        // The view keeps a raw pointer, so `frame` must outlive it or be unset first.
        m_glView->setDelegate(&frame);
        // The framebuffer was made for a height of 480; layoutSubviews rebuilds it if the layer's
        // size now differs.
        m_glView->setFrame({0, 0, kScreenWidth, screenHeight});
        m_controller.view()->insertSubviewBelow(m_glView, m_bars.btmBar.get());
    }
    m_bars.setBackgrounds();
    m_capture.countdown().hideCountdown();
    m_bars.topBtmBarSet(true);
    m_bars.topBtmBar2Set(true);
}

void DisplayStage::setItemsState(int32_t state)
{
    m_itemsState = state;
    runtime::setSmallFaceView(state);
}
