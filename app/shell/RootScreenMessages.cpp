/*
 * Moves the app between the home screen, the gallery and the display. A change of screen takes two
 * messages: the first adds the incoming screen, and a later one, named Next or FadeOutDone,
 * removes the outgoing one, so both exist while the move runs. The FaceRoad held here remembers
 * the gallery place and the current face index between messages; displayWithIndex records the
 * index that a later deletion from the display reads.
 */
#include "app/shell/RootScreenMessages.h"

#include "app/shell/failure_alert.h"

#include "os/core/log.h"

RootScreenMessages::RootScreenMessages(RootScreens& screens, RootBanner& banner, FaceMaking& faceMaking)
    : m_screens(screens)
    , m_banner(banner)
    , m_faceMaking(faceMaking)
{
}

// ---- Home screen ------------------------------------------------------------

void RootScreenMessages::ZuTStartViewControllerStartPressed(os::Point scrollOffset)
{
    m_road.startNewFace(scrollOffset);
    m_screens.showImageInputSelect(1);
}

void RootScreenMessages::ZuTStartViewControllerStartPressedNext()
{
    m_screens.dismissStart();
}

void RootScreenMessages::ZuTStartViewControllerThumbIconPressed()
{
    m_screens.showGallery();
}

void RootScreenMessages::ZuTStartViewControllerThumbIconPressedNext()
{
    m_screens.dismissStart();
}

// ---- Gallery ----------------------------------------------------------------

void RootScreenMessages::ZuTGalleryViewControllerSelected(int index)
{
    m_road.setGalleryScrollIndex(index);
    displayWithIndex(index, 1);
}

void RootScreenMessages::ZuTGalleryViewControllerBackPressed()
{
    m_screens.showStart(1);
}

void RootScreenMessages::ZuTGalleryViewControllerBackPressedNext()
{
    m_screens.dismissGallery();
}

void RootScreenMessages::ZuTGalleryViewControllerSelectedNext()
{
    m_screens.dismissGallery();
}

void RootScreenMessages::ZuTGalleryViewControllerDeleteSelected(int index)
{
    app::SavedFaces::deleteFaceAtIndex(index);
    // The gallery received its count and table when it was made, so both are read again after the
    // deletion and handed over.
    if (const auto& gallery = m_screens.galleryViewController())
        gallery->updateModelNum(app::SavedFaces::getModelNum(), app::SavedFaces::savedFaceTable());
}

// ---- Display ----------------------------------------------------------------

void RootScreenMessages::ZuTDisplayViewDidLoad()
{
    m_screens.dismissStart();
    m_banner.bringBannerToFront();
}

void RootScreenMessages::ZuTDisplayViewControllerHomePressed()
{
    m_screens.showStart(1);
}

void RootScreenMessages::ZuTDisplayViewControllerHomePressedAndFadeOutDone()
{
    m_screens.dismissDispView();
}

void RootScreenMessages::ZuTDisplayViewReturnWithError(const std::string& message)
{
    os::log("face data file open error : %s", message.c_str());
    // The display goes first: dismissDispView empties its field at once, so showStart finds
    // nothing to slide under and adds the home screen on top.
    m_screens.dismissDispView();
    m_screens.showStart(1);
    app::showFailureAlert("face open failed");
}

void RootScreenMessages::ZuTDisplayViewDeleteCurrentFace()
{
    app::SavedFaces::deleteFaceAtIndex(m_road.currentFaceIndex());
    os::logDebug("current data num = %d", app::SavedFaces::getModelNum());
    // The display is not removed here. The home screen goes in below it, and
    // ZuTDisplayViewControllerHomePressedAndFadeOutDone takes the display away.
    m_road.forgetGalleryPlace();
    m_screens.showStart(1);
}

bool RootScreenMessages::ZuTDisplayViewEditCurrentFace()
{
    // The face's own editing copy only: a copy of another face, or one of
    // the wrong size, is refused and the display stays as it is.
    std::shared_ptr<os::Image> image = m_faceMaking.takeRecreationPhoto();
    if (!image) {
        app::showFailureAlert("face photo missing");
        return false;
    }
    runtime::FacePartPositions positions{};
    runtime::getFacePartPositions(&positions);
    m_screens.showMod(std::move(image), positions);
    return true;
}

// ---- The display hand-off ---------------------------------------------------

void RootScreenMessages::displayWithGeneratedData()
{
    // A new face did not come from the gallery, so its scroll index becomes -1; in other modes the
    // index stays as it was.
    if (m_road.synthesisMode() == FaceRoad::NewFace)
        m_road.setGalleryScrollIndex(-1);
    m_screens.curtain().remove();
    m_screens.displayWithFileSuffix(m_faceMaking.faceOnDisplay(), true, 0);
}

void RootScreenMessages::displayWithIndex(int index, int animationMode)
{
    m_road.setCurrentFaceIndex(index);
    // With three saved faces, indexes 0 to 2 pass; -1 and 3 return here, leaving the face on
    // display unchanged.
    if (index < 0 || index >= app::SavedFaces::getModelNum())
        return;
    m_faceMaking.setFaceOnDisplay(app::SavedFaces::getModelPathAtIndex(index));
    m_screens.displayWithFileSuffix(m_faceMaking.faceOnDisplay(), false, animationMode);
}
