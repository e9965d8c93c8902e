#include "app/shell/RootFaceMaking.h"

#include "app/state/shared_state.h"
#include "runtime/platform/face_player.h"

RootFaceMaking::RootFaceMaking(ZuTCommonParts* commonParts)
    : RootPhotoIntake(commonParts)
{
    FaceMaking& flow = *m_faceMaking;
    flow.onDetected = [this] { riseEditingView(); };
    flow.onRunUnfinished = [this] {
        dismissEdit();
        m_curtain.remove();
        showStartResume(1);
        showFailureAlert("face not made");
    };
    flow.onNewFaceStored = [this](int index) {
        m_road.setCurrentFaceIndex(index);
        displayWithGeneratedData();
    };
    flow.onFaceRecreated = [this](std::optional<std::string> failure) {
        displayWithGeneratedData();
        if (failure)
            showFailureMessage(*failure);
    };
    flow.onFaceNotStored = [this](const std::string& message) { faceNotMade(message); };
}

RootFaceMaking::~RootFaceMaking()
{
    // The flow may outlive the root by a pending step.
    FaceMaking& flow = *m_faceMaking;
    flow.onDetected = nullptr;
    flow.onRunUnfinished = nullptr;
    flow.onNewFaceStored = nullptr;
    flow.onFaceRecreated = nullptr;
    flow.onFaceNotStored = nullptr;
}

// ---- Editing done or cancelled ----------------------------------------------

void RootFaceMaking::editViewControllerDone()
{
    if (!m_editVC)
        return;
    const EditorParams params = m_editVC->getParams();
    if (!m_curtain.view())
        putWallView();
    m_curtain.view()->setAlpha(0);
    fadeInCurtainOverEditor();
    m_curtain.addCaption();
    m_faceMaking->resetProgress();
    m_faceMaking->makeFace(params);
}

void RootFaceMaking::editViewControllerDidCancel()
{
    m_faceMaking->giveUpEditing();
    m_curtain.remove();
    showStartResume(1);
}

void RootFaceMaking::faceNotMade(const std::string& message)
{
    m_curtain.remove();
    showStartResume(1);
    showFailureMessage(message);
}

// ---- The display hand-off ---------------------------------------------------

void RootFaceMaking::displayWithGeneratedData()
{
    if (m_road.synthesisMode() == FaceRoad::NewFace)
        m_road.setGalleryScrollIndex(-1);
    m_curtain.remove();
    displayWithFileSuffix(m_faceMaking->faceOnDisplay(), true, 0);
}

void RootFaceMaking::displayWithFileSuffix(const std::string& facePath, bool fresh, int animationMode)
{
    if (!m_displayVC) {
        std::shared_ptr<os::View> banner = adsEnabled && isViewLoaded() ? adBase() : nullptr;
        m_displayVC = std::make_shared<ZuTDisplayViewController>(facePath, m_commonParts, banner, fresh, animationMode);
        m_displayVC->setDelegate(this);
    }
    if (fresh) {
        view()->addSubview(m_displayVC->view());
        m_curtain.removeCaption();
        m_curtain.remove();
        return;
    }
    const bool galleryShown = m_galleryVC && m_galleryVC->isViewLoaded() && m_galleryVC->view()->superview();
    placeScreen(m_displayVC, galleryShown ? static_cast<os::ViewController*>(m_galleryVC.get()) : m_modVC.get());
}

void RootFaceMaking::displayWithIndex(int index, int animationMode)
{
    m_road.setCurrentFaceIndex(index);
    if (index < 0 || index >= ZuTCommonParts::getModelNum())
        return;
    m_faceMaking->setFaceOnDisplay(ZuTCommonParts::getModelPathAtIndex(index));
    displayWithFileSuffix(m_faceMaking->faceOnDisplay(), false, animationMode);
}

void RootFaceMaking::ZuTGalleryViewControllerSelected(int index)
{
    m_road.setGalleryScrollIndex(index);
    displayWithIndex(index, 1);
}

// ---- Re-creating a saved face -----------------------------------------------

bool RootFaceMaking::ZuTDisplayViewEditCurrentFace()
{
    // The face's own editing copy only: a copy of another face, or one of
    // the wrong size, is refused and the display stays as it is.
    std::shared_ptr<os::Image> image = m_faceMaking->takeRecreationPhoto();
    if (!image) {
        showFailureAlert("face photo missing");
        return false;
    }
    runtime::FacePartPositions positions{};
    runtime::getFacePartPositions(&positions);
    showMod(std::move(image), positions);
    return true;
}

void RootFaceMaking::ZuTModViewControllerDone(const RecreateParams& params)
{
    if (!m_faceMaking->shiftRecreationPhoto(params))
        return;
    putWallView();
    fadeInCurtainOverEditor();
    if (m_faceMaking->recreateFace(params.points))
        m_road.setSynthesisMode(FaceRoad::Recreate);
}

void RootFaceMaking::ZuTModViewControllerCancel()
{
    displayWithIndex(m_road.currentFaceIndex(), 2);
}

void RootFaceMaking::fadeInCurtainOverEditor()
{
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    m_curtain.fadeIn([weak] {
        if (auto self = std::static_pointer_cast<RootFaceMaking>(weak.lock()))
            self->dismissEdit();
    });
}
