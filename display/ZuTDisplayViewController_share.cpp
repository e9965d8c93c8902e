// Handing a snapshot or a finished movie to its share screen, and taking the
// screen back: while a share screen shows, the frame loop stands still.

#include "display/ZuTDisplayViewController.h"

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

void ZuTDisplayViewController::showSnapshot(std::shared_ptr<os::Image> image)
{
    m_shareState = 1;
    if (!m_snapshotVC) {
        m_snapshotVC = std::make_shared<ZuTSnapshotViewController>(std::move(image));
        m_snapshotVC->setDelegate(this);
    }
    animationForLoadingShareView();
    m_glView->stopAnimation();
}

void ZuTDisplayViewController::riseVideoView(const std::string& moviePath)
{
    m_shareState = 2;
    if (!m_movieVC) {
        m_movieVC = std::make_shared<ZuTMovieViewController>(moviePath);
        m_movieVC->setDelegate(this);
    }
    view()->addSubview(m_movieVC->view());
    animationForLoadingShareView();
    if (m_glView)
        m_glView->stopAnimation();
    adviewFadeOut();
}

void ZuTDisplayViewController::animationForLoadingShareView()
{
    if (m_snapshotVC)
        view()->addSubview(m_snapshotVC->view());
}

void ZuTDisplayViewController::animationForDismissingShareView()
{
    m_bars.topBtmBarMove(0, 0.4);
}

void ZuTDisplayViewController::closeShareScreen()
{
    if (os::Application* application = os::Application::current())
        application->setStatusBarHidden(true, os::StatusBarAnimation::Slide);
    animationForDismissingShareView();
    m_shareState = 0;
}

void ZuTDisplayViewController::ZuTSnapshotViewControllerClose()
{
    closeShareScreen();
}

void ZuTDisplayViewController::ZuTMovieViewControllerClose()
{
    closeShareScreen();
}

void ZuTDisplayViewController::ZuTSnapshotViewControllerCloseAndFadeOutDone()
{
    releaseShareScreen(m_snapshotVC);
    m_shareState = 0;
    if (m_glView)
        m_glView->startAnimation();
    adviewFadeIn();
}

void ZuTDisplayViewController::ZuTMovieViewControllerCloseAndFadeOutDone()
{
    releaseShareScreen(m_movieVC);
    m_shareState = 0;
    if (m_glView)
        m_glView->startAnimation();
    adviewFadeIn();
}

// While a share screen shows its share panel, the face is out of sight.
void ZuTDisplayViewController::ZuTSnapshotViewWillChangeToShare()
{
    if (m_glView)
        m_glView->setFrame({kScreenWidth, 0, kScreenWidth, kScreenHeight});
}

void ZuTDisplayViewController::ZuTSnapshotViewDidChangedToPreview()
{
    if (m_glView)
        m_glView->setFrame({0, 0, kScreenWidth, kScreenHeight});
}

void ZuTDisplayViewController::ZutMovieViewWillChangeToShare()
{
    ZuTSnapshotViewWillChangeToShare();
}

void ZuTDisplayViewController::ZutMovieViewDidChangedToPreview()
{
    os::log("movie view did changed to preview");
    ZuTSnapshotViewDidChangedToPreview();
}

// The banner view (none in this edition) fades out under a share screen.
void ZuTDisplayViewController::adviewFadeOut()
{
    if (m_adhubView)
        os::View::animate(0.3, [this] { m_adhubView->setAlpha(0); });
}

void ZuTDisplayViewController::adviewFadeIn()
{
    if (!m_adhubView)
        return;
    m_adhubView->setAlpha(1);
    m_adhubView->setFrame({0, screenHeight, kScreenWidth, 50});
}

void ZuTDisplayViewController::dismissVideoProgressView()
{
    m_videoProgressView->setFrame({85, 500, 150, 9});
    m_videoProgressView->setHidden(true);
}
