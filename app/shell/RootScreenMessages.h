#pragma once

// What the root does for the messages of its screens that only move between
// screens: the home screen's buttons, the chooser's and the album's way
// back, the gallery's back and delete, the display's home, delete, error
// and load, and the ends of the screens' departures. The face's place on
// its road (FaceRoad) is kept here. Main thread.
//
// A part of the root controller (ZuTViewController.h lists them), above
// RootScreens. The messages that carry a photo or a face on are its upper
// parts'.

#include "app/shell/FaceRoad.h"
#include "app/shell/RootScreens.h"

class RootScreenMessages : public RootScreens,
                           public ZuTDisplayViewControllerDelegate,
                           public EditViewControllerDelegate {
public:
    using RootScreens::RootScreens;

    int synthesisMode() const { return m_road.synthesisMode(); }
    int currentFaceIndex() const { return m_road.currentFaceIndex(); }
    int galleryScrollIndex() const { return m_road.galleryScrollIndex(); }

    void ZuTStartViewControllerStartPressed(os::Point scrollOffset) override;
    void ZuTStartViewControllerStartPressedNext() override;
    void ZuTStartViewControllerThumbIconPressed() override;
    void ZuTStartViewControllerThumbIconPressedNext() override;

    void ZutImageInputSelectBack() override;
    void ZutImageInputSelectBackNext() override;
    void SocialNetAlbumViewControllerBack() override;
    void SocialNetAlbumViewControllerBackNext() override;

    void ZuTGalleryViewControllerSelectedNext() override;
    void ZuTGalleryViewControllerBackPressed() override;
    void ZuTGalleryViewControllerBackPressedNext() override;
    void ZuTGalleryViewControllerDeleteSelected(int index) override;

    void ZuTDisplayViewDidLoad() override;
    void ZuTDisplayViewReturnWithError(const std::string& message) override;
    void ZuTDisplayViewControllerHomePressed() override;
    void ZuTDisplayViewDeleteCurrentFace() override;
    void ZuTDisplayViewControllerHomePressedAndFadeOutDone() override;

    void ZuTModViewControllerDismiss() override;
    void editViewControllerDidCancelNext() override;
    void editViewControllerRefresh() override { }

protected:
    FaceRoad m_road;
};
