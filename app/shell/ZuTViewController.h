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
// The root is built of parts, each a class of its own that the next one
// derives from, bottom up; the root itself keeps the construction, the
// start-up thread, the first view load and sleep and wake:
//   RootBanner          the root view controller and its banner
//   RootScreens         showing and removing the screens, failure alerts,
//                       the busy curtain (BusyCurtain)
//   RootScreenMessages  the screens' messages that move between screens,
//                       and the face's place on its road (FaceRoad)
//   RootPhotoIntake     photo sources, picker and album intake, the
//                       synthesis controller (SynthesisStarter), the
//                       detection (DetectionAnswer) and the point editor
//   RootFaceMaking      the synthesis, storing the face, the display
//                       hand-off, re-creating a face
// Every operation and delegate message of the root is a member of one part
// and so a member of the root.
//
// Main thread, apart from the start-up thread's procedure and the
// synthesis controller's messages, which come on its worker threads.

#include "app/shell/RootFaceMaking.h"

#include <cstdint>
#include <memory>
#include <string>

class ZuTViewController : public RootFaceMaking {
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
    const std::string& hwPlatform() const { return m_hwPlatform; }

    // The application became active again: the siblings are tested again
    // and the home screen and the display hear of a change of Ruskwell's
    // or Quorvane's; the display restarts its frame loop.
    void procAfterSleep();
    // The application resigns active: the display stops its frame loop.
    void procBeforeSleep();

private:
    std::string m_hwPlatform;
    bool m_firstViewLoad = false;
};
