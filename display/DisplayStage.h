#pragma once

// What every part of the display screen shares: its delegate, the GL view,
// the bars, the coins (DisplayCoins), the frame clock, the voices
// (DisplaySounds), the capture (DisplayCapture), the share hand-off
// (DisplayShare), the state of the screen (picker open, sample face, face
// running, closing). The share hand-off and the coins are the delegates of
// the share screens and the coin store. Main thread.
//
// The lowest of the display screen's parts (ZuTDisplayViewController.h
// lists them), on the sliding screen.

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
#include "share/ZuTMovieViewController.h"
#include "share/ZuTSnapshotViewController.h"

#include "app/kit/SlidingScreen.h"
#include "app/screens/ZuTGetCoinViewController.h"
#include "os/media/MovieWriter.h"
#include "os/media/PixelBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ZuTCommonParts;

class DisplayStage : public app::SlidingScreen {
public:
    // `adhubView` is a banner view or null.
    DisplayStage(ZuTCommonParts* commonParts, std::shared_ptr<os::View> adhubView);

    ZuTDisplayViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTDisplayViewControllerDelegate* delegate) { m_delegate = delegate; }
    ZuTCommonParts* commonParts() const { return m_commonParts; }

    // The GL view (null before the bars are set up and after terminateGL).
    const std::shared_ptr<EAGLView>& glView() const { return m_glView; }
    bool isSample() const { return m_isSample; }
    // The animation clock: seconds from the start to this frame.
    float currentDuration() const { return m_clock.currentDuration; }
    const DisplaySounds& sounds() const { return m_sounds; }
    // The share screens: a snapshot's, a finished movie's.
    const DisplayShare& share() const { return m_share; }
    DisplayShare& share() { return m_share; }
    // The bars and the views in them.
    const DisplayBars& bars() const { return m_bars; }
    // The coin view and the coin store.
    const DisplayCoins& coins() const { return m_coins; }
    // The picker's state: 0 closed, 1 open or opening.
    int32_t itemsState() const { return m_itemsState; }

    // The face's loading, and the GL teardown before the screen goes
    // (DisplayFaceLoading::terminateGL).
    const DisplayFaceLoading& loading() const { return m_loading; }
    void terminateGL() { m_loading.terminateGL(); }

    // The switch, the camera button and the recording.
    const DisplayCapture& capture() const { return m_capture; }
    // Capture requests (the camera button's photo and movie actions).
    void cameraProcessStart() { m_capture.cameraProcessStart(); }
    void videoProcessStop() { m_capture.videoProcessStop(); }

protected:
    // The movie writer and the frames' pixel buffers; null when they cannot
    // be made (the recording then does not start, or skips the frame).
    virtual std::unique_ptr<os::MovieWriter> createMovieWriter(const std::string& path);
    virtual std::unique_ptr<os::PixelBuffer> createPixelBuffer(int width, int height);

    ZuTDisplayViewControllerDelegate* m_delegate = nullptr;
    ZuTCommonParts* m_commonParts = nullptr;

    // The alerts and sheets (their buttons go to the screen's DisplayReturn).
    DisplayAlerts m_alerts;
    std::shared_ptr<EAGLView> m_glView;
    DisplayBars m_bars;
    DisplayCoins m_coins;
    DisplayFrameClock m_clock;
    DisplaySounds m_sounds;
    DisplayCapture m_capture{m_bars, m_glView, m_sounds, m_clock,
        {
            [this](const std::string& path) { return createMovieWriter(path); },
            [this](int width, int height) { return createPixelBuffer(width, height); },
            [this](std::shared_ptr<os::Image> image) { m_share.showSnapshot(std::move(image)); },
            [this](const std::string& path) { m_share.riseVideoView(path); },
            [this](std::function<void()> step) { return whileAlive(std::move(step)); },
        }};
    // Share screens (the banner view with them).
    DisplayShare m_share;
    DisplayFaceLoading m_loading{{
        m_glView,
        m_delegate,
        m_bars,
        m_sounds,
        m_clock,
        m_faceRunning,
        [this]() -> os::View& { return *view(); },
        [this](std::function<void()> step) { return whileAlive(std::move(step)); },
        [this] { return std::shared_ptr<void>(shared_from_this()); },
    }};

    // 0 picker closed, 1 open or opening.
    int32_t m_itemsState = 0;
    bool m_isSample = false;
    bool m_faceRunning = false;
    // Back, delete or edit is ending the screen.
    bool m_closing = false;
};
