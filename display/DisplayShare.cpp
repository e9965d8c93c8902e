// Handing a snapshot or a finished movie to its share screen, and taking the
// screen back: while a share screen shows, the frame loop stands still.

#include "display/DisplayShare.h"

#include "display/EAGLView.h"
#include "display/display_geometry.h"

#include "app/state/shared_state.h"
#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/ui/Application.h"

using namespace display::geometry;

namespace {

// Removes a share screen; the object itself goes after the message that
// closed it has returned (the screen sends it from its own animation).
template<typename Screen>
void releaseShareScreen(std::shared_ptr<Screen>& screen)
{
    if (!screen)
        return;
    screen->view()->removeFromSuperview();
    os::RunLoop::main()->perform([done = std::move(screen)] {});
}

} // namespace

DisplayShare::DisplayShare(os::ViewController& screen, DisplayBars& bars, const std::shared_ptr<EAGLView>& glView,
    std::shared_ptr<os::View> adhubView)
    : m_screen(screen)
    , m_bars(bars)
    , m_glView(glView)
    , m_adhubView(std::move(adhubView))
{
}

os::LayoutItem DisplayShare::progressLayoutItem()
{
    return os::layoutItem(m_videoProgressView, {85, 500, 150, 9}).hidden();
}

void DisplayShare::dismissVideoProgressView()
{
    m_videoProgressView->setFrame({85, 500, 150, 9});
    m_videoProgressView->setHidden(true);
}

void DisplayShare::showSnapshot(std::shared_ptr<os::Image> image)
{
    m_shareState = 1;
    if (!m_snapshotVC) {
        m_snapshotVC = std::make_shared<ZuTSnapshotViewController>(std::move(image));
        m_snapshotVC->setDelegate(this);
    }
    animationForLoadingShareView();
    if (m_glView)
        m_glView->stopAnimation();
    // As for a movie: the snapshot screen's own bar (save, mail, share)
    // takes the bottom of the screen.
    adviewFadeOut();
}

void DisplayShare::riseVideoView(const std::string& moviePath)
{
    m_shareState = 2;
    if (!m_movieVC) {
        m_movieVC = std::make_shared<ZuTMovieViewController>(moviePath);
        m_movieVC->setDelegate(this);
    }
    m_screen.view()->addSubview(m_movieVC->view());
    animationForLoadingShareView();
    if (m_glView)
        m_glView->stopAnimation();
    adviewFadeOut();
}

void DisplayShare::animationForLoadingShareView()
{
    if (m_snapshotVC)
        m_screen.view()->addSubview(m_snapshotVC->view());
}

void DisplayShare::animationForDismissingShareView()
{
    m_bars.topBtmBarMove(0, 0.4);
}

void DisplayShare::closeShareScreen()
{
    if (os::Application* application = os::Application::current())
        application->setStatusBarHidden(true, os::StatusBarAnimation::Slide);
    animationForDismissingShareView();
    m_shareState = 0;
}

void DisplayShare::snapshotScreenGone()
{
    releaseShareScreen(m_snapshotVC);
    shareScreenGone();
}

void DisplayShare::movieScreenGone()
{
    releaseShareScreen(m_movieVC);
    shareScreenGone();
}

void DisplayShare::shareScreenGone()
{
    m_shareState = 0;
    if (m_glView)
        m_glView->startAnimation();
    adviewFadeIn();
}

// While a share screen shows its share panel, the face is out of sight.
void DisplayShare::faceOutOfSight()
{
    if (m_glView)
        m_glView->setFrame({kScreenWidth, 0, kScreenWidth, kScreenHeight});
}

void DisplayShare::faceInSight()
{
    if (m_glView)
        m_glView->setFrame({0, 0, kScreenWidth, kScreenHeight});
}

void DisplayShare::fadeBannerForPicker(bool out, double duration)
{
    if (m_adhubView)
        os::View::animate(duration, [this, out] { m_adhubView->setAlpha(out ? 0 : 1); });
}

// The banner view (none in this edition) fades out under a share screen.
void DisplayShare::adviewFadeOut()
{
    if (m_adhubView)
        os::View::animate(0.3, [this] { m_adhubView->setAlpha(0); });
}

void DisplayShare::adviewFadeIn()
{
    if (!m_adhubView)
        return;
    m_adhubView->setAlpha(1);
    m_adhubView->setFrame({0, screenHeight, kScreenWidth, 50});
}

void DisplayShare::ZutMovieViewDidChangedToPreview()
{
    os::logDebug("movie view did changed to preview");
    faceInSight();
}
