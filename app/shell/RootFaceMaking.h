#pragma once

// The second half of the road of a face through the root: the confirmed
// points go to the face's making (FaceMaking), and the display opens the
// face it stored. A saved face is re-created from its editing copy through
// the re-create screen. Main thread.
//
// A part of the root controller (ZuTViewController.h lists them), above
// RootPhotoIntake.

#include "app/shell/RootPhotoIntake.h"

#include <optional>
#include <string>

class RootFaceMaking : public RootPhotoIntake {
public:
    // Connects the face's making to the screens.
    explicit RootFaceMaking(ZuTCommonParts* commonParts);
    ~RootFaceMaking() override;

    void editViewControllerDone() override;
    void editViewControllerDidCancel() override;

    // The display hand-off.
    void displayWithGeneratedData();
    // `facePath` without extension; `fresh` when it was just made.
    void displayWithFileSuffix(const std::string& facePath, bool fresh, int animationMode);
    void displayWithIndex(int index, int animationMode);
    void ZuTGalleryViewControllerSelected(int index) override;

    // Re-creating a saved face.
    bool ZuTDisplayViewEditCurrentFace() override;
    void ZuTModViewControllerDone(const RecreateParams& params) override;
    void ZuTModViewControllerCancel() override;

private:
    // A face that could not be made or stored: back home, with an alert.
    void faceNotMade(const std::string& message);
    // The curtain to opaque, then the point editor goes.
    void fadeInCurtainOverEditor();
};
