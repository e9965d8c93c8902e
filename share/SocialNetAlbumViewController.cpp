/*
 * Joins the album loading and the lists into one screen: events of the loading turn the spinner,
 * add rows or raise an alert, and taps come back as a chosen slot or a step back. The three ways
 * out share one order: beginLeaving admits the exit, terminate stops both parts, the delegate is
 * told, and the slide out ends with BackNext. Stopping comes first so that no late answer changes
 * a screen that is already going.
 */
#include "share/SocialNetAlbumViewController.h"

#include "app/kit/screen_layout.h"

#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/ui/AlertView.h"

namespace {

// The end of the slide out: the owner removes the screen.
std::function<void()> tellSlidOut(const SocialNetAlbumViewController& screen)
{
    // The delegate is looked up when the slide ends, not when it starts, so one that was cleared
    // in between is not called. The screen is held by reference and must outlive the slide.
    return [&screen] {
        if (auto* delegate = screen.delegate())
            delegate->SocialNetAlbumViewControllerBackNext();
    };
}

}

// m_loading is declared before m_lists, so its tables exist when the lists are handed them. The
// albumRead callback uses m_lists, which is built later; that works because start() is first
// called in viewDidLoad.
SocialNetAlbumViewController::SocialNetAlbumViewController()
    : m_loading({
          .loggedIn = [this] { showSpinner(); },
          .notLoggedIn = [this](bool cancelled) { loginFailed(cancelled); },
          .albumRead = [this](int album) { m_lists.addRow(album); },
          .ended = [this] { removeSpinner(); },
          .failed =
              [this](const share::ShareOutcome& outcome) {
                  removeSpinner();
                  auto alert = std::make_shared<os::AlertView>("",
                      os::localizedString("albums not loaded") + "\n" + share::outcomeLine(outcome), nullptr,
                      os::localizedString("OK"));
                  alert->show();
              },
      })
    , m_lists(m_loading.albums(), [this](int slot) { photoSelected(slot); })
{
}

os::Layout SocialNetAlbumViewController::layout()
{
    os::Layout items{app::topBar(m_topbar, m_title, m_mainBackButton, [this] { backPressed(); })};
    for (os::LayoutItem& item : m_lists.layoutItems())
        items.push_back(std::move(item));
    return items;
}

void SocialNetAlbumViewController::viewDidLoad()
{
    m_slide.setOutR();
    m_slide.animationStopSelector = nullptr;
    m_slide.moveIn();
    m_lists.showAlbumList();
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_title->setText(os::localizedString("source album"));
    m_mainBackButton->setTitle(os::localizedString("btback"));
    // Comes last, when the lists and the view are set up for the events that loading sends.
    m_loading.start();
}

void SocialNetAlbumViewController::showSpinner()
{
    // Keeps a second call from adding another spinner, of which removeSpinner could then take away
    // only the newer one.
    if (m_indicatorView)
        return;
    m_indicatorView = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::WhiteLarge);
    m_indicatorView->setFrame({128, 208, 64, 64});
    m_indicatorView->setHidden(false);
    m_indicatorView->startAnimating();
    view()->addSubview(m_indicatorView);
}

void SocialNetAlbumViewController::removeSpinner()
{
    if (!m_indicatorView)
        return;
    m_indicatorView->stopAnimating();
    m_indicatorView->removeFromSuperview();
    m_indicatorView = nullptr;
}

// ---- Leaving ---------------------------------------------------------------

void SocialNetAlbumViewController::loginFailed(bool cancelled)
{
    if (!m_slide.beginLeaving())
        return;
    terminate();
    os::log("socialnet NOT log in , cancelled ? %d", cancelled ? 1 : 0);
    if (m_delegate)
        m_delegate->SocialNetAlbumViewControllerBack();
    m_slide.slideOutLeft(tellSlidOut(*this));
}

void SocialNetAlbumViewController::photoSelected(int slot)
{
    if (!m_slide.beginLeaving())
        return;
    terminate();
    // The tables outlive terminate(), which only stops the loading, so the URL can still be read.
    // A slot that no answer filled would give an empty text.
    if (m_delegate)
        m_delegate->SocialNetAlbumViewControllerImageSelected(
            m_loading.albums().photoURL(m_lists.selectedAlbumIndex(), slot));
    m_slide.slideOutLeft(tellSlidOut(*this));
}

void SocialNetAlbumViewController::backPressed()
{
    // Once the loading was stopped a way out is already under way, and this also keeps Back from
    // closing the grid during the slide.
    if (m_loading.stopped())
        return;
    // State 1 is the open grid: Back then returns to the album list, and the loading of further
    // albums goes on.
    if (m_lists.listState() == 1) {
        m_lists.backToAlbumList();
        return;
    }
    if (!m_slide.beginLeaving())
        return;
    terminate();
    if (m_delegate)
        m_delegate->SocialNetAlbumViewControllerBack();
    m_slide.slideOutRight(tellSlidOut(*this));
}

void SocialNetAlbumViewController::terminate()
{
    m_loading.stop();
    m_lists.stop();
}
