// Handing a snapshot or a finished movie to its share screen, and taking the
// screen back: while a share screen shows, the frame loop stands still.

#include "display/ZuTDisplayViewController.h"

#include "os/core/RunLoop.h"
#include "os/ui/Application.h"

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

void ZuTDisplayViewController::riseVideoView()
{
    m_shareState = 2;
    if (!m_movieVC) {
        m_movieVC = std::make_shared<ZuTMovieViewController>(m_outVideoPath);
        m_movieVC->setDelegate(this);
    }
    view()->addSubview(m_movieVC->view());
    animationForLoadingShareView();
    if (m_glView)
        m_glView->stopAnimation();
}

void ZuTDisplayViewController::animationForLoadingShareView()
{
    if (m_snapshotVC)
        view()->addSubview(m_snapshotVC->view());
}

void ZuTDisplayViewController::animationForDismissingShareView()
{
    topBtmBarMove(0, 0.4);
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
}

void ZuTDisplayViewController::ZuTMovieViewControllerCloseAndFadeOutDone()
{
    releaseShareScreen(m_movieVC);
    m_shareState = 0;
    if (m_glView)
        m_glView->startAnimation();
}
