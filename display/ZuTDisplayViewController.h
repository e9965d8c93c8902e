#pragma once

// The screen that shows one saved face animated live. It puts up a loading
// curtain, reads the face package on a loading thread, has the main thread
// create the face through the face player, prepares the photo plate and then
// runs the frame loop of its GL view. Every frame advances the animation
// director, draws the face and the plate, stops and starts the voices from
// the director's event logs and lets the capture step take the thumbnail, a
// snapshot or a movie frame. Touches on the face and the accelerometer go to
// the director. The top bar holds the back and edit buttons and the coin
// view; the bottom bar the face-part picker's and the shuffle's buttons, the
// camera button and the photo/movie switch. The picker dresses the face with
// items and buys them with coins; a snapshot or a finished movie goes to its
// share screen.
//
// The screen holds its parts, each a class of its own told what it acts on
// where it is made; the screen keeps its creation, its views and bars, and
// hands its touches, sleep and wake to them:
//   DisplayStage        what the parts share: the delegate, the GL view,
//                       alerts (DisplayAlerts), bars (DisplayBars),
//                       coins (DisplayCoins), clock,
//                       voices (DisplaySounds), capture (DisplayCapture),
//                       share hand-off (DisplayShare), and the loading
//                       (DisplayFaceLoading: the curtain, the loading
//                       thread, the face, the GL teardown)
//   DisplayFrame        the frame, touches, accelerometer, sleep and wake
//   DisplayPicker       the face-part picker (DisplayPickerWheels), prices,
//                       buying, and the main and the picker shuffles
//                       (DisplayShuffle)
//   DisplayItemMenu     the item views and the items they put on the face
//   DisplayReturn       back, edit, delete and the alerts' buttons
// Main thread only, apart from the loading thread's and the picker rows'
// own steps.

#include "display/DisplayFrame.h"
#include "display/DisplayItemMenu.h"
#include "display/DisplayPicker.h"
#include "display/DisplayReturn.h"
#include "display/DisplayStage.h"
#include "display/ZuTDisplayViewControllerDelegate.h"

#include "app/kit/ScreenSlide.h"
#include "os/media/MovieWriter.h"
#include "os/media/PixelBuffer.h"
#include "os/ui/Layout.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

class ZuTCommonParts;

class ZuTDisplayViewController : public os::ViewController {
public:
    // `facePath` is the face's Documents path without extension;
    // `animationMode` 0 appears in place, 1 slides in from the right, 2 from
    // the left. `adhubView` is a banner view or null.
    ZuTDisplayViewController(const std::string& facePath, ZuTCommonParts* commonParts,
        std::shared_ptr<os::View> adhubView, bool cameFromSynth, int animationMode);

    os::Layout layout() override;
    void viewDidLoad() override;

    // Touches on the screen's view (the GL view passes its touches on).
    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override;
    void touchesMoved(const os::TouchSet& touches, const os::Event& event) override;
    void touchesEnded(const os::TouchSet& touches, const os::Event& event) override;
    void touchesCancelled(const os::TouchSet& touches, const os::Event& event) override;

    // The application resigns and regains the active state.
    void procBeforeSleep() { m_frame.procBeforeSleep(); }
    void procAfterSleep() { m_frame.procAfterSleep(); }
    void setDelegate(ZuTDisplayViewControllerDelegate* delegate) { m_stage.setDelegate(delegate); }
    // 0 going home, 1 deleting the face.
    int32_t returnMode() const { return m_return.returnMode(); }

    // What the parts share (the delegate, the GL view, the bars, the capture,
    // the share screens, the coins), the picker (a sibling installed frees
    // items in it) and the item menu.
    DisplayStage& stage() { return m_stage; }
    DisplayPicker& picker() { return m_picker; }
    DisplayItemMenu& itemMenu() { return m_itemMenu; }

protected:
    // The frame's director step (tests raise the blood triggers after it).
    virtual void updateAnimation() { m_frame.updateAnimation(); }
    // The capture's movie writer and frame buffers (tests make their own).
    virtual std::unique_ptr<os::MovieWriter> createMovieWriter(const std::string& path);
    virtual std::unique_ptr<os::PixelBuffer> createPixelBuffer(int width, int height);

private:
    app::ScreenSlide m_slide{*this};
    int m_initialAnimationMode = 0;
    DisplayStage m_stage;
    DisplayFrame m_frame;
    DisplayPicker m_picker;
    DisplayItemMenu m_itemMenu{m_stage.glView()};
    DisplayReturn m_return;
};
