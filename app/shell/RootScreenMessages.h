#pragma once

// What the root does for the messages of the home screen, the gallery and
// the display: moving between screens, deleting a face, opening a face on
// the display (a saved one, or the one just made) and, from the display,
// the re-create screen on the face's editing copy. The face's place on its
// road (FaceRoad) is kept here. Main thread.
//
// A part the root controller holds (ZuTViewController.h lists them).

#include "app/shell/FaceMaking.h"
#include "app/shell/FaceRoad.h"
#include "app/shell/RootScreens.h"

class RootScreenMessages : public ZuTStartViewControllerDelegate,
                           public ZuTGalleryViewControllerDelegate,
                           public ZuTDisplayViewControllerDelegate {
public:
    // The parts named are the root's and outlive this one.
    RootScreenMessages(RootScreens& screens, RootBanner& banner, FaceMaking& faceMaking);

    FaceRoad& road() { return m_road; }

    void ZuTStartViewControllerStartPressed(os::Point scrollOffset) override;
    void ZuTStartViewControllerStartPressedNext() override;
    void ZuTStartViewControllerThumbIconPressed() override;
    void ZuTStartViewControllerThumbIconPressedNext() override;

    void ZuTGalleryViewControllerSelected(int index) override;
    void ZuTGalleryViewControllerSelectedNext() override;
    void ZuTGalleryViewControllerBackPressed() override;
    void ZuTGalleryViewControllerBackPressedNext() override;
    void ZuTGalleryViewControllerDeleteSelected(int index) override;

    void ZuTDisplayViewDidLoad() override;
    void ZuTDisplayViewReturnWithError(const std::string& message) override;
    void ZuTDisplayViewControllerHomePressed() override;
    void ZuTDisplayViewDeleteCurrentFace() override;
    bool ZuTDisplayViewEditCurrentFace() override;
    void ZuTDisplayViewControllerHomePressedAndFadeOutDone() override;

    // The display on the face just made or re-created.
    void displayWithGeneratedData();
    // The display on saved face `index`; nothing for an index out of range.
    void displayWithIndex(int index, int animationMode);

private:
    RootScreens& m_screens;
    RootBanner& m_banner;
    FaceMaking& m_faceMaking;
    FaceRoad m_road;
};
