#pragma once

// The second half of the road of a face through the root: the point
// editor's confirmed points go to the face's making (FaceMaking), and the
// display opens the face it stored. A saved face is re-created from its
// editing copy through the re-create screen. It connects the face's making
// to the screens. Main thread.
//
// A part the root controller holds (ZuTViewController.h lists them).

#include "app/shell/RootPhotoIntake.h"
#include "app/shell/RootScreenMessages.h"

#include <memory>
#include <string>

class RootFaceMaking : public EditViewControllerDelegate, public ZuTModViewControllerDelegate {
public:
    // `root` is kept alive while a fade that ends in this part runs; the
    // parts named are the root's and outlive this one.
    RootFaceMaking(os::ViewController& root, RootScreens& screens, RootScreenMessages& messages,
        RootPhotoIntake& intake, FaceMaking& faceMaking);
    ~RootFaceMaking() override;
    RootFaceMaking(const RootFaceMaking&) = delete;
    RootFaceMaking& operator=(const RootFaceMaking&) = delete;

    void editViewControllerDone() override;
    void editViewControllerDidCancel() override;
    void editViewControllerDidCancelNext() override;
    void editViewControllerRefresh() override { }

    void ZuTModViewControllerDone(const RecreateParams& params) override;
    void ZuTModViewControllerCancel() override;
    void ZuTModViewControllerDismiss() override;

private:
    // A face that could not be made or stored: back home, with an alert.
    void faceNotMade(const std::string& message);
    // The curtain to opaque, then the point editor goes.
    void fadeInCurtainOverEditor();

    os::ViewController& m_root;
    RootScreens& m_screens;
    RootScreenMessages& m_messages;
    FaceMaking& m_faceMaking;
};
