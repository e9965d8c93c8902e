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
// The screen is built of parts, each a class of its own that the next one
// derives from, bottom up; the screen itself keeps its creation, its views
// and bars, the item menu and leaving (DisplayReturn: back, edit, delete
// and the alerts' buttons):
//   app::SlidingScreen  the view controller and its slides
//   DisplayStage        what the parts share: the delegate, the GL view,
//                       alerts (DisplayAlerts), bars (DisplayBars),
//                       coins (DisplayCoins), clock,
//                       voices (DisplaySounds), capture (DisplayCapture),
//                       share hand-off (DisplayShare), and the loading
//                       (DisplayFaceLoading: the curtain, the loading
//                       thread, the face, the GL teardown)
//   DisplayFrame        the frame, touches, accelerometer, sleep and wake
//   DisplayPicker       the face-part picker, prices, buying, and the
//                       main and the picker shuffles (DisplayShuffle)
// The parts the screen and its stage hold are told what they act on where
// they are made.
// Main thread only, apart from the loading thread's and the picker rows'
// own steps.

#include "display/DisplayItemMenu.h"
#include "display/DisplayPicker.h"
#include "display/DisplayReturn.h"
#include "display/ZuTDisplayViewControllerDelegate.h"
#include "display/ZuTItemView.h"
#include "display/display_geometry.h"

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"
#include "os/ui/View.h"

#include <memory>
#include <string>

class ZuTCommonParts;

class ZuTDisplayViewController : public DisplayPicker, public ZuTItemViewDelegate {
public:
    // `facePath` is the face's Documents path without extension;
    // `animationMode` 0 appears in place, 1 slides in from the right, 2 from
    // the left. `adhubView` is a banner view or null.
    ZuTDisplayViewController(const std::string& facePath, ZuTCommonParts* commonParts,
        std::shared_ptr<os::View> adhubView, bool cameFromSynth, int animationMode);

    os::Layout layout() override;
    void viewDidLoad() override;

    // 0 going home, 1 deleting the face.
    int32_t returnMode() const { return m_return.returnMode(); }

    // The item menu (its views tell this screen of their taps).
    DisplayItemMenu& itemMenu() { return m_itemMenu; }
    const DisplayItemMenu& itemMenu() const { return m_itemMenu; }
    void ZuTItemViewClicked(ZuTItemView& view, const ItemEntry& item) override;

private:
    void initProc(const std::string& facePath);
    void initView();
    void initialSetBars();
    void topBarUpButtonPressed();
    void ownItemClicked(ZuTItemView&) { }
    void buyItemClickedAtIndex(int) { }

    int m_initialAnimationMode = 0;
    // The picker shuffle's button and its caption.
    std::shared_ptr<os::Button> m_customShuffleBtn;
    std::shared_ptr<os::Label> m_shuffleLabel;
    DisplayItemMenu m_itemMenu{this, m_glView};
    // Back, edit, delete and the alerts' buttons.
    DisplayReturn m_return{{
        m_alerts,
        m_delegate,
        m_glView,
        m_closing,
        m_isSample,
        [this]() -> os::View& { return *view(); },
        [this] { m_capture.screenClosing(); },
        [this](std::function<void()> next) {
            m_shuffleBase->setHidden(true);
            slideOutRight(std::move(next));
        },
        [this](std::function<void()> next) { slideOutLeft(std::move(next)); },
        [this] { terminateGL(); },
        [this] { m_coins.displayCoinsView(); },
        [this] { confirmNext(); },
    }};
};
