#pragma once

// What the parts of the display screen share, held by the screen: its
// delegate, the GL view, the alerts (DisplayAlerts), the bars
// (DisplayBars), the coins (DisplayCoins), the frame clock, the voices
// (DisplaySounds), the capture (DisplayCapture), the share hand-off
// (DisplayShare), the face's loading (DisplayFaceLoading) and the state of
// the screen (picker open, sample face, face running, closing). The share
// hand-off and the coins are the delegates of the share screens and the
// coin store. Main thread.

#include "display/DisplayAlerts.h"
#include "display/DisplayBars.h"
#include "display/DisplayCapture.h"
#include "display/DisplayCoins.h"
#include "display/DisplayFaceLoading.h"
#include "display/DisplayShare.h"
#include "display/DisplaySounds.h"
#include "display/EAGLView.h"
#include "display/ZuTDisplayViewControllerDelegate.h"
#include "display/display_frame_clock.h"

#include "os/media/MovieWriter.h"
#include "os/media/PixelBuffer.h"
#include "os/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ZuTCommonParts;

class DisplayStage {
public:
    // The screen the stage belongs to.
    struct Screen {
        // The screen's view controller (its view holds the bars and the GL
        // view; the share screens and the coin store go over it).
        os::ViewController& controller;
        // `step` made to run only while the screen lives.
        std::function<std::function<void()>(std::function<void()>)> whileAlive;
        // The capture's movie writer and frame buffers; null when they
        // cannot be made (the recording then does not start, or skips the
        // frame).
        std::function<std::unique_ptr<os::MovieWriter>(const std::string& path)> createMovieWriter;
        std::function<std::unique_ptr<os::PixelBuffer>(int width, int height)> createPixelBuffer;
    };

    // `adhubView` is a banner view or null; `isSample` tells the sample face.
    DisplayStage(Screen screen, ZuTCommonParts* commonParts, std::shared_ptr<os::View> adhubView, bool isSample);
    DisplayStage(const DisplayStage&) = delete;
    DisplayStage& operator=(const DisplayStage&) = delete;

    ZuTDisplayViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTDisplayViewControllerDelegate* delegate) { m_delegate = delegate; }
    ZuTCommonParts* commonParts() const { return m_commonParts; }

    // The GL view (null before initialSetBars and after terminateGL).
    const std::shared_ptr<EAGLView>& glView() const { return m_glView; }
    // Makes the GL view, drawn by `frame`, below the bottom bar, and puts
    // both pairs of bars out of sight (the main pair slides in once the face
    // runs, the picker's pair while the picker opens).
    void initialSetBars(EAGLViewDelegate& frame);
    // The GL teardown before the screen goes (DisplayFaceLoading::terminateGL).
    void terminateGL() { m_loading.terminateGL(); }

    DisplayAlerts& alerts() { return m_alerts; }
    DisplayBars& bars() { return m_bars; }
    // The coin view and the coin store.
    DisplayCoins& coins() { return m_coins; }
    DisplayFrameClock& clock() { return m_clock; }
    DisplaySounds& sounds() { return m_sounds; }
    // The switch, the camera button and the recording.
    DisplayCapture& capture() { return m_capture; }
    // The share screens: a snapshot's, a finished movie's.
    DisplayShare& share() { return m_share; }
    // The face's loading.
    DisplayFaceLoading& loading() { return m_loading; }
    // The animation clock: seconds from the start to this frame.
    float currentDuration() const { return m_clock.currentDuration; }

    // The picker's state: 0 closed, 1 open or opening (the face is drawn
    // small while it is open).
    int32_t itemsState() const { return m_itemsState; }
    void setItemsState(int32_t state);
    bool isSample() const { return m_isSample; }
    bool faceRunning() const { return m_faceRunning; }
    // Back, delete or edit is ending the screen.
    bool closing() const { return m_closing; }
    void setClosing() { m_closing = true; }

private:
    os::ViewController& m_controller;
    ZuTDisplayViewControllerDelegate* m_delegate = nullptr;
    ZuTCommonParts* m_commonParts = nullptr;

    // The alerts and sheets (their buttons go to the screen's DisplayReturn).
    DisplayAlerts m_alerts;
    std::shared_ptr<EAGLView> m_glView;
    DisplayBars m_bars;
    DisplayCoins m_coins;
    DisplayFrameClock m_clock;
    DisplaySounds m_sounds;
    DisplayCapture m_capture;
    // Share screens (the banner view with them).
    DisplayShare m_share;
    DisplayFaceLoading m_loading;

    int32_t m_itemsState = 0;
    bool m_isSample = false;
    bool m_faceRunning = false;
    bool m_closing = false;
};
