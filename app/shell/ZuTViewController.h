#pragma once

// The application's root view controller. It owns the main screens (home,
// photo-source chooser, album, point editor, re-create screen, gallery,
// display) and the one synthesis controller, and carries a face along its
// road: the photo comes in from the picker or the album, is resampled into
// the 512 x 512 detection input, the detection's points open the point
// editor, the confirmed points go back to the synthesis under the busy
// curtain, and the finished package is stored among the saved faces and
// opened on the display. A saved face is re-created the same way from the
// display through the re-create screen.
//
// The root is built of parts it holds, each a class of its own; the root
// itself keeps the construction, the start-up thread, the first view load
// and sleep and wake, and the face's making (FaceMaking):
//   RootBanner          the banner at the bottom of the root view
//   RootScreens         showing and removing the screens, each given its
//                       delegate among the parts below; the busy curtain
//                       (BusyCurtain)
//   RootScreenMessages  the home screen's, the gallery's and the display's
//                       messages, the display hand-off, and the face's
//                       place on its road (FaceRoad)
//   RootPhotoIntake     the chooser's and the album's messages, picker and
//                       album intake, the detection and the point editor
//   RootFaceMaking      the point editor's and the re-create screen's
//                       answers: the synthesis, storing the face, re-creating
//                       a face
// The failure alerts are app::showFailureAlert (failure_alert.h).
//
// Main thread, apart from the start-up thread's procedure and the
// synthesis controller's messages, which come on its worker threads.

#include "app/shell/FaceMaking.h"
#include "app/shell/RootBanner.h"
#include "app/shell/RootFaceMaking.h"
#include "app/shell/RootPhotoIntake.h"
#include "app/shell/RootScreenMessages.h"
#include "app/shell/RootScreens.h"

#include <cstdint>
#include <memory>
#include <string>

class ZuTViewController : public os::ViewController {
    struct Token { };

public:
    // Makes the root with the shared state (not owned; it lives for the
    // process): the store's purchases and products, the sample face and the
    // saved-face table, and the start-up thread (runtime, synthesis
    // controller, siblings, catalog, voices), which nothing waits for.
    static std::shared_ptr<ZuTViewController> init_c(ZuTCommonParts* commonParts);
    explicit ZuTViewController(Token, ZuTCommonParts* commonParts);

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(os::InterfaceOrientation) override { return false; }

    void initApp();
    void initAppProc();
    int32_t seed() const { return m_faceMaking->starter().seed(); }
    // Makes the synthesis controller once, whichever thread comes first.
    void initSynthLocal() { m_faceMaking->startEngine(); }
    // The synthesis controller, or null before it exists.
    std::shared_ptr<LocalSynthesis> synthesis() const { return m_faceMaking->synthesis(); }
    const std::string& hwPlatform() const { return m_hwPlatform; }

    // The application became active again: the siblings are tested again
    // and the home screen and the display hear of a change of Ruskwell's
    // or Quorvane's; the display restarts its frame loop.
    void procAfterSleep();
    // The application resigns active: the display stops its frame loop.
    void procBeforeSleep();

    // The making of the face, from the detection to the stored face.
    FaceMaking& faceMaking() const { return *m_faceMaking; }
    RootBanner& banner() { return m_banner; }
    RootScreens& screens() { return m_screens; }
    RootScreenMessages& messages() { return m_messages; }
    RootPhotoIntake& photoIntake() { return m_photoIntake; }
    RootFaceMaking& faceSteps() { return m_faceSteps; }

private:
    std::string m_hwPlatform;
    bool m_firstViewLoad = false;
    // Shared: the flow may outlive the root by a pending step.
    const std::shared_ptr<FaceMaking> m_faceMaking = std::make_shared<FaceMaking>();
    // The parts, each made knowing those it talks to; the screens' delegates
    // are parts made after them, whose addresses are taken before they are
    // made and used only once a screen sends a message.
    RootBanner m_banner;
    RootScreens m_screens;
    RootScreenMessages m_messages;
    RootPhotoIntake m_photoIntake;
    RootFaceMaking m_faceSteps;
};
