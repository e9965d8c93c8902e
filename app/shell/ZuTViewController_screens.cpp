// Showing and removing the main screens, and what the root does for their
// messages. Every screen's view is a subview of the root's view; a screen
// animates its own arrival and departure and tells the root when its
// departure starts and, with a ...Next message, when it has ended, which is
// when the root removes it.

#include "app/shell/ZuTViewController.h"

#include "app/state/shared_state.h"

#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/data/Localization.h"

namespace {

// Removes the screen's view and clears the field; nothing without one. The
// screen itself goes on the main loop's next pass: the message that removes
// it may come from inside one of its own member functions.
template<class Screen>
void removeScreen(std::shared_ptr<Screen>& screen)
{
    if (!screen)
        return;
    if (screen->isViewLoaded())
        screen->view()->removeFromSuperview();
    // The screen lives until the next pass; without its delegate it can send the root no more
    // messages in that time.
    screen->setDelegate(nullptr);
    // The move empties the field at once, so a show method called right after this builds a new
    // screen while the old one waits in the block.
    os::RunLoop::main()->perform([going = std::move(screen)] {});
}

// False for a null screen, for one whose view is not loaded and for one shown elsewhere. The order
// of the checks keeps view() from being asked too early.
bool isShownIn(os::ViewController* screen, const os::View& root)
{
    return screen && screen->isViewLoaded() && screen->view()->superview() == &root;
}

}

// Puts the screen's view on top, or just beneath `below` while that one is still in the root's
// view, so that a departing display uncovers the screen that follows it. A null `below` means on
// top.
void ZuTViewController::placeScreen(const std::shared_ptr<os::ViewController>& screen, os::ViewController* below)
{
    const auto& shown = screen->view();
    if (isShownIn(below, *view()))
        view()->insertSubviewBelow(shown, below->view().get());
    else
        view()->addSubview(shown);
}

void ZuTViewController::showFailureAlert(const char* messageKey)
{
    showFailureMessage(os::localizedString(messageKey));
}

void ZuTViewController::showFailureMessage(const std::string& message)
{
    auto alert = std::make_shared<os::AlertView>("", message, this, os::localizedString("OK"));
    // The tag tells this alert from the missing-source ones, whose dismissal brings the chooser
    // back.
    alert->setTag(FailureAlertTag);
    alert->show();
}

// ---- Show and remove --------------------------------------------------------

void ZuTViewController::showStart(int animationMode)
{
    // A start screen that is still there is used again as it is: the animation mode, the number of
    // faces and the table count only when it is built.
    if (!m_startVC) {
        m_startVC = std::make_shared<ZuTStartViewController>(
            ZuTCommonParts::getModelNum(), ZuTCommonParts::savedFaceTable(), animationMode);
        m_startVC->setDelegate(this);
        m_startVC->setCommonParts(m_commonParts);
    }
    placeScreen(m_startVC, m_displayVC.get());
    bannerStep();
}

void ZuTViewController::dismissStart()
{
    removeScreen(m_startVC);
}

void ZuTViewController::showGallery()
{
    // The number and the table are read when the gallery is built. One that stays up learns of a
    // deletion through updateModelNum.
    if (!m_galleryVC) {
        m_galleryVC =
            std::make_shared<ZuTGalleryViewController>(ZuTCommonParts::getModelNum(), ZuTCommonParts::savedFaceTable());
        m_galleryVC->setDelegate(this);
    }
    placeScreen(m_galleryVC, m_displayVC.get());
    bannerStep();
}

void ZuTViewController::dismissGallery()
{
    removeScreen(m_galleryVC);
}

void ZuTViewController::showImageInputSelect(int animationMode)
{
    // A chooser still sliding out (the album's login failed at once) is
    // replaced: its end no longer reaches the root.
    if (m_iisVC && m_iisVC->isLeaving())
        removeScreen(m_iisVC);
    // The mode matters only to a new chooser, so one that is already up and not leaving keeps its
    // place.
    if (!m_iisVC) {
        m_iisVC = std::make_shared<ZuTImageInputSelectViewController>(animationMode);
        m_iisVC->setDelegate(this);
    }
    view()->addSubview(m_iisVC->view());
    bannerStep();
}

void ZuTViewController::dismissImageInputSelect()
{
    removeScreen(m_iisVC);
}

void ZuTViewController::showFBAL()
{
    // As with the chooser, an album on its way out is replaced. Otherwise its end message would
    // reach dismissFBAL and remove the album just asked for.
    if (m_snalVC && m_snalVC->isLeaving())
        removeScreen(m_snalVC);
    if (!m_snalVC) {
        m_snalVC = std::make_shared<SocialNetAlbumViewController>();
        m_snalVC->setDelegate(this);
    }
    view()->addSubview(m_snalVC->view());
}

void ZuTViewController::dismissFBAL()
{
    removeScreen(m_snalVC);
}

void ZuTViewController::showMod(std::shared_ptr<os::Image> image, const runtime::FacePartPositions& positions)
{
    if (!m_modVC) {
        m_modVC = std::make_shared<ZuTModViewController>();
        m_modVC->setDelegate(this);
    }
    // Runs on each call, also for a screen kept from before, so the new photo and points replace
    // the old ones. The points go as x, y pairs: right eye, left eye, mouth.
    m_modVC->init_c(std::move(image),
        {positions.rightEyeX, positions.rightEyeY, positions.leftEyeX, positions.leftEyeY, positions.mouthX,
            positions.mouthY});
    view()->addSubview(m_modVC->view());
}

void ZuTViewController::dismissMod()
{
    removeScreen(m_modVC);
}

void ZuTViewController::dismissEdit()
{
    removeScreen(m_editVC);
}

void ZuTViewController::dismissDispView()
{
    // This has to come first, since removeScreen empties m_displayVC.
    if (m_displayVC)
        m_displayVC->terminateGL();
    removeScreen(m_displayVC);
}

// ---- Home screen ------------------------------------------------------------

void ZuTViewController::ZuTStartViewControllerStartPressed(os::Point scrollOffset)
{
    m_galleryScrollOffset = scrollOffset;
    // -1 stands for no face chosen in the gallery. Mode 0 is the road of a new face; re-creating
    // one runs with mode 1.
    m_galleryScrollIndex = -1;
    m_synthesisMode = 0;
    showImageInputSelect(1);
}

void ZuTViewController::ZuTStartViewControllerStartPressedNext()
{
    dismissStart();
}

void ZuTViewController::ZuTStartViewControllerThumbIconPressed()
{
    showGallery();
}

void ZuTViewController::ZuTStartViewControllerThumbIconPressedNext()
{
    dismissStart();
}

// ---- Photo-source chooser and album ----------------------------------------

void ZuTViewController::ZutImageInputSelectBack()
{
    showStart(1);
}

void ZuTViewController::ZutImageInputSelectBackNext()
{
    dismissImageInputSelect();
}

void ZuTViewController::SocialNetAlbumViewControllerBack()
{
    showImageInputSelect(2);
}

void ZuTViewController::SocialNetAlbumViewControllerBackNext()
{
    dismissFBAL();
}

// ---- Gallery ----------------------------------------------------------------

void ZuTViewController::ZuTGalleryViewControllerBackPressed()
{
    showStart(1);
}

void ZuTViewController::ZuTGalleryViewControllerBackPressedNext()
{
    dismissGallery();
}

void ZuTViewController::ZuTGalleryViewControllerSelected(int index)
{
    m_galleryScrollIndex = index;
    displayWithIndex(index, 1);
}

void ZuTViewController::ZuTGalleryViewControllerSelectedNext()
{
    dismissGallery();
}

void ZuTViewController::ZuTGalleryViewControllerDeleteSelected(int index)
{
    ZuTCommonParts::deleteFaceAtIndex(index);
    // The gallery still holds the number and table from before the deletion, so both are read
    // again; without this it would go on offering the deleted face.
    if (m_galleryVC)
        m_galleryVC->updateModelNum(ZuTCommonParts::getModelNum(), ZuTCommonParts::savedFaceTable());
}

// ---- Display ----------------------------------------------------------------

void ZuTViewController::ZuTDisplayViewDidLoad()
{
    // The home screen stays until the display's view has loaded, so the root is not left bare
    // between the two.
    dismissStart();
    // The display's view may have been put over the ads, so their base comes back to the front,
    // provided it is in the root's view.
    if (m_adBase && m_adBase->superview() == view().get())
        view()->bringSubviewToFront(m_adBase.get());
}

void ZuTViewController::ZuTDisplayViewControllerHomePressed()
{
    showStartResume(1);
}

void ZuTViewController::ZuTDisplayViewControllerHomePressedAndFadeOutDone()
{
    dismissDispView();
}

void ZuTViewController::ZuTDisplayViewReturnWithError(const std::string& message)
{
    os::log("face data file open error : %s", message.c_str());
    // Unlike the way home, which keeps the display up to fade out, this removes it first: with
    // m_displayVC empty, placeScreen has nothing to slip the next screen under.
    dismissDispView();
    showStartResume(1);
    showFailureAlert("face open failed");
}

void ZuTViewController::ZuTDisplayViewDeleteCurrentFace()
{
    ZuTCommonParts::deleteFaceAtIndex(m_currentFaceIndex);
    os::log("current data num = %d", ZuTCommonParts::getModelNum());
    // The remembered place belongs to the table as it was before the deletion, so it is forgotten.
    m_galleryScrollOffset = {0, 0};
    m_galleryScrollIndex = -1;
    showStart(1);
}

// ---- Re-create screen and editor --------------------------------------------

void ZuTViewController::ZuTModViewControllerDismiss()
{
    dismissMod();
}

void ZuTViewController::editViewControllerDidCancelNext()
{
    dismissEdit();
}
