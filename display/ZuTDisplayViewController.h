#pragma once

// The screen that shows one saved face animated live. It puts up a loading
// curtain, reads the face package on a loading thread, has the main thread
// create the face through the face player, prepares the photo plate and then
// runs the frame loop of its GL view. Every frame advances the animation
// director, draws the face and the plate, stops and starts the voices from
// the director's event logs and lets the capture step take the thumbnail, a
// snapshot or a movie frame. Touches on the face and the accelerometer go to
// the director. The bottom bar holds the camera button and the photo/movie
// switch; a snapshot or a finished movie goes to its share screen.
//
// The class is written in parts, by concern:
//   ZuTDisplayViewController.cpp           creation, view, bars, slides
//   ZuTDisplayViewController_loading.cpp   the loading thread and the face
//   ZuTDisplayViewController_frame.cpp     the frame, touches, sleep, teardown
//   ZuTDisplayViewController_sounds.cpp    voices and the movie sound track
//   ZuTDisplayViewController_capture.cpp   thumbnail, snapshot, movie recording
//   ZuTDisplayViewController_share.cpp     hand-off to the share screens
// Main thread only, apart from the loading thread's own step.

#include "display/DisplaySounds.h"
#include "display/EAGLView.h"
#include "display/movie_frame_clock.h"
#include "share/ZuTMovieViewController.h"
#include "share/ZuTSnapshotViewController.h"

#include "app/shared_state.h"
#include "os/media/MovieWriter.h"
#include "os/media/PixelBuffer.h"
#include "os/services/Accelerometer.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace os {
class Timer;
}
class ZuTCommonParts;

// What the display screen tells the root controller.
class ZuTDisplayViewControllerDelegate {
public:
    virtual ~ZuTDisplayViewControllerDelegate() = default;
    // The face is loaded, the frame loop runs and the curtain has slid away.
    virtual void ZuTDisplayViewDidLoad() = 0;
    // Loading failed: "data file not found", "data file open error" or
    // "create face failed". The screen keeps its curtain and draws nothing.
    virtual void ZuTDisplayViewReturnWithError(const std::string& message) = 0;
    virtual void ZuTDisplayViewControllerHomePressed() = 0;
    virtual void ZuTDisplayViewDeleteCurrentFace() = 0;
    // Optional: answers false when the delegate does not take it.
    virtual bool ZuTDisplayViewEditCurrentFace() { return false; }
    virtual void ZuTDisplayViewControllerHomePressedAndFadeOutDone() = 0;
};

class ZuTDisplayViewController : public os::ViewController,
                                 public EAGLViewDelegate,
                                 public os::AccelerometerDelegate,
                                 public ZuTSnapshotViewControllerDelegate,
                                 public ZuTMovieViewControllerDelegate {
public:
    // The plate's side in pixels, and the screen's size.
    static constexpr int32_t kFaceTexSize = 512;
    static constexpr double kScreenWidth = 320;
    static constexpr double kScreenHeight = 480;
    static constexpr int kVideoWidth = 320;
    static constexpr int kVideoHeight = 480;
    // Where the countdown panel sits while recording, and out of sight.
    static os::Rect countdownShownFrame() { return {256, 48, 60, 30}; }
    static os::Rect countdownHiddenFrame() { return {320, 44, 60, 30}; }
    // The switch knob in the bottom bar, by mode.
    static constexpr double kKnobPhotoX = 243;
    static constexpr double kKnobMovieX = 277;

    // `facePath` is the face's Documents path without extension;
    // `animationMode` 0 appears in place, 1 slides in from the right, 2 from
    // the left. `adhubView` is a banner view or null.
    ZuTDisplayViewController(const std::string& facePath, ZuTCommonParts* commonParts,
        std::shared_ptr<os::View> adhubView, bool cameFromSynth, int animationMode);
    ~ZuTDisplayViewController() override;

    ZuTDisplayViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTDisplayViewControllerDelegate* delegate) { m_delegate = delegate; }
    ZuTCommonParts* commonParts() const { return m_commonParts; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // The application resigns and regains the active state.
    void procBeforeSleep();
    void procAfterSleep();

    // Releases the face parts, the GL view (stopped, gate closed, removed),
    // the item textures, the face and the plate texture, before the screen
    // goes.
    void terminateGL();

    // The GL view (null before the bars are set up and after terminateGL).
    const std::shared_ptr<EAGLView>& glView() const { return m_glView; }
    bool isSample() const { return m_isSample; }
    int32_t createFaceResult() const { return m_createFaceResult; }
    // The animation clock: seconds from the start to this frame.
    float currentDuration() const { return m_currentDuration; }
    const DisplaySounds& sounds() const { return m_sounds; }
    int32_t shareState() const { return m_shareState; }
    int32_t switchState() const { return m_switchState; }
    bool isVideoRecording() const { return m_videoRecording; }
    bool recordButtonLock() const { return m_recordButtonLock; }
    const MovieFrameClock& movieFrameClock() const { return m_videoClock; }
    const std::string& outVideoPath() const { return m_outVideoPath; }
    const std::shared_ptr<ZuTSnapshotViewController>& snapshotViewController() const { return m_snapshotVC; }
    const std::shared_ptr<ZuTMovieViewController>& movieViewController() const { return m_movieVC; }
    const std::shared_ptr<os::Button>& cameraButton() const { return m_cameraButton; }
    const std::shared_ptr<os::Label>& countdownLabel() const { return m_timerTxtView; }

    // Capture requests (the camera button's photo and movie actions).
    void cameraProcessStart() { m_snapshotRequest = true; }
    void videoProcessStop() { m_videoRecordStopRequest = true; }

    // EAGLViewDelegate
    void setupView_del(EAGLView& view) override;
    void drawView_del(EAGLView& view) override;

    // Touches on the screen's view (the GL view passes its touches on).
    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override;
    void touchesMoved(const os::TouchSet& touches, const os::Event& event) override;
    void touchesEnded(const os::TouchSet& touches, const os::Event& event) override;
    void touchesCancelled(const os::TouchSet& touches, const os::Event& event) override;

    void accelerometerDidAccelerate(os::Accelerometer& accelerometer, const os::Acceleration& sample) override;

    // Share screens.
    void ZuTSnapshotViewControllerClose() override;
    void ZuTSnapshotViewControllerCloseAndFadeOutDone() override;
    void ZuTMovieViewControllerClose() override;
    void ZuTMovieViewControllerCloseAndFadeOutDone() override;

protected:
    // The movie writer and the frames' pixel buffers; null when they cannot
    // be made (the recording then does not start, or skips the frame).
    virtual std::unique_ptr<os::MovieWriter> createMovieWriter(const std::string& path);
    virtual std::unique_ptr<os::PixelBuffer> createPixelBuffer(int width, int height);
    // The frame's director step (tests raise the blood triggers after it).
    virtual void updateAnimation();

private:
    // ---- Creation and view (ZuTDisplayViewController.cpp) ----
    void initProc(const std::string& facePath);
    void initView();
    void putWallView();
    void initialSetBars();
    void topBtmBarSet(bool hide);
    // Mode 0 shows the bars, 1..9 hide them.
    void topBtmBarMove(int mode, double duration);
    void topBarUpButtonPressed();
    void touchedAtTopbarArea();
    void setOutR();
    void setOutL();
    void setIn();
    void moveOutR();
    void moveOutL();
    void moveIn();
    void slideTo(double x);

    // ---- Loading (ZuTDisplayViewController_loading.cpp) ----
    void initData();
    void initDataProc();
    void createFaceProc();
    void initDataNext();
    void initDataFailed();
    void reportLoadError(const std::string& message);
    void initViewFinished();
    void initDataNextNext();
    void startAnimation();

    // ---- Frame (ZuTDisplayViewController_frame.cpp) ----
    void addBlood();
    void draw();
    os::Point normalisedTouch(const os::TouchSet& touches);

    // ---- Sounds (ZuTDisplayViewController_sounds.cpp) ----
    void prepareSounds();
    void stopSounds();
    void playSounds();
    void stopAllVoicesNoRecord();
    float movieSoundTime() const { return m_currentDuration - m_videoRecordStartTimeS; }
    void editWave();

    // ---- Capture (ZuTDisplayViewController_capture.cpp) ----
    void switchTouched();
    void switchKnobMoved();
    void cameraTouchDown();
    void cameraTouchUp();
    void showCameraRedFrame();
    void hideCameraRedFrame();
    void recordButtonToggle();
    void setRecordButtonImageWithState();
    void onRecordButtonToggleTimer();
    void onRecordTimerTimer();
    void videoProcessStart();
    void videoSoundSearchPlaying();
    void postDraw();
    void saveThumbnail();
    void takeSnapshot();
    void appendMovieFrame();
    void videoRecordFinalize();
    void copySoundTrackIntoMovie();
    void clearAssetWriter();
    void endRecordingControls();
    // A recording that cannot go on: nothing is handed on, the user is told.
    void abandonRecording(const std::string& reason);

    // ---- Share hand-off (ZuTDisplayViewController_share.cpp) ----
    void riseVideoView();
    void animationForLoadingShareView();
    void animationForDismissingShareView();
    void closeShareScreen();

    ZuTDisplayViewControllerDelegate* m_delegate = nullptr;
    ZuTCommonParts* m_commonParts = nullptr;
    std::shared_ptr<os::View> m_adhubView;
    bool m_cameFromSynth = false;
    int m_initialAnimationMode = 0;

    // Views.
    std::shared_ptr<EAGLView> m_glView;
    std::shared_ptr<os::View> m_wallView;
    std::shared_ptr<os::View> m_topBar;
    std::shared_ptr<os::View> m_btmBar;
    std::shared_ptr<os::Button> m_topBarUpButton;
    std::shared_ptr<os::Button> m_cameraButton;
    std::shared_ptr<os::ImageView> m_cameraRedFrame;
    std::shared_ptr<os::Button> m_switchBase;
    std::shared_ptr<os::Button> m_switchKnob;
    std::shared_ptr<os::View> m_timerBase;
    std::shared_ptr<os::Label> m_timerTxtView;
    std::shared_ptr<os::Button> m_resultShuffleButton;
    std::function<void()> m_animationStopSelector;

    // Face and loading.
    int32_t m_itemsState = 0;
    bool m_isSample = false;
    uint8_t* m_faceDataBuf = nullptr;
    size_t m_faceDataLength = 0;
    std::vector<uint8_t> m_bgDataBuf2;
    float m_faceScale = 0;
    uint32_t m_backgroundTexture2 = UINT32_MAX;
    int32_t m_createFaceResult = -1;
    bool m_loadReported = false;

    // Clock.
    double m_startTime = 0;
    double m_currentTime = 0;
    double m_prevTime = 0;
    float m_currentDuration = 0;
    float m_prevDuration = 0;

    // Touch and accelerometer.
    bool m_clickPrepare = false;
    float m_dragLen = 0;
    std::array<float, 3> m_accl{};

    // Sounds.
    DisplaySounds m_sounds;
    float m_videoRecordStartTimeS = 0;
    std::string m_outWavePath;
    std::string m_outCafPath;

    // Capture.
    bool m_thumbnailRequest = false;
    bool m_snapshotRequest = false;
    int32_t m_switchState = 0;
    int32_t m_recordButtonState = 0;
    bool m_recordButtonLock = false;
    double m_recordStartTime = 0;
    std::shared_ptr<os::Timer> m_recordButtonToggleTimer;
    std::shared_ptr<os::Timer> m_recordTimerTimer;
    bool m_videoRecording = false;
    bool m_videoRecordStopRequest = false;
    MovieFrameClock m_videoClock;
    std::string m_outVideoPath;
    std::unique_ptr<os::MovieWriter> m_videowriter;
    std::unique_ptr<os::PixelBuffer> m_offscreenRenderBuffer;

    // Share screens.
    int32_t m_shareState = 0;
    std::shared_ptr<ZuTSnapshotViewController> m_snapshotVC;
    std::shared_ptr<ZuTMovieViewController> m_movieVC;
};
