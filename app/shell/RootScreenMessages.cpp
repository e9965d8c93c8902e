#include "app/shell/RootScreenMessages.h"

#include "os/core/log.h"

// ---- Home screen ------------------------------------------------------------

void RootScreenMessages::ZuTStartViewControllerStartPressed(os::Point scrollOffset)
{
    m_road.startNewFace(scrollOffset);
    showImageInputSelect(1);
}

void RootScreenMessages::ZuTStartViewControllerStartPressedNext()
{
    dismissStart();
}

void RootScreenMessages::ZuTStartViewControllerThumbIconPressed()
{
    showGallery();
}

void RootScreenMessages::ZuTStartViewControllerThumbIconPressedNext()
{
    dismissStart();
}

// ---- Photo-source chooser and album ----------------------------------------

void RootScreenMessages::ZutImageInputSelectBack()
{
    showStart(1);
}

void RootScreenMessages::ZutImageInputSelectBackNext()
{
    dismissImageInputSelect();
}

void RootScreenMessages::SocialNetAlbumViewControllerBack()
{
    showImageInputSelect(2);
}

void RootScreenMessages::SocialNetAlbumViewControllerBackNext()
{
    dismissFBAL();
}

// ---- Gallery ----------------------------------------------------------------

void RootScreenMessages::ZuTGalleryViewControllerBackPressed()
{
    showStart(1);
}

void RootScreenMessages::ZuTGalleryViewControllerBackPressedNext()
{
    dismissGallery();
}

void RootScreenMessages::ZuTGalleryViewControllerSelectedNext()
{
    dismissGallery();
}

void RootScreenMessages::ZuTGalleryViewControllerDeleteSelected(int index)
{
    ZuTCommonParts::deleteFaceAtIndex(index);
    if (m_galleryVC)
        m_galleryVC->updateModelNum(ZuTCommonParts::getModelNum(), ZuTCommonParts::savedFaceTable());
}

// ---- Display ----------------------------------------------------------------

void RootScreenMessages::ZuTDisplayViewDidLoad()
{
    dismissStart();
    bringBannerToFront();
}

void RootScreenMessages::ZuTDisplayViewControllerHomePressed()
{
    showStartResume(1);
}

void RootScreenMessages::ZuTDisplayViewControllerHomePressedAndFadeOutDone()
{
    dismissDispView();
}

void RootScreenMessages::ZuTDisplayViewReturnWithError(const std::string& message)
{
    os::log("face data file open error : %s", message.c_str());
    dismissDispView();
    showStartResume(1);
    showFailureAlert("face open failed");
}

void RootScreenMessages::ZuTDisplayViewDeleteCurrentFace()
{
    ZuTCommonParts::deleteFaceAtIndex(m_road.currentFaceIndex());
    os::logDebug("current data num = %d", ZuTCommonParts::getModelNum());
    m_road.forgetGalleryPlace();
    showStart(1);
}

// ---- Re-create screen and editor --------------------------------------------

void RootScreenMessages::ZuTModViewControllerDismiss()
{
    dismissMod();
}

void RootScreenMessages::editViewControllerDidCancelNext()
{
    dismissEdit();
}
