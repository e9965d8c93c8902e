#pragma once

// The camera screen's cameras: the back and front video sources, opened on
// a thread of their own, the one that runs, the switch between them, and
// the shot. Frames arrive on the camera's capture thread, where the preview
// picture and the photo are made (the photo reduced to a short side of 512
// pixels, turned upright for the way the device is held and saved to the
// photo album); the picture, the photo and the cameras' readiness reach the
// screen on the main thread through callbacks set where the part is made.
// A part the camera screen holds.

#include "app/screens/camera_photo.h"

#include "os/graphics/Image.h"
#include "os/media/VideoFrameSource.h"

#include <atomic>
#include <functional>
#include <memory>

class CameraCapture {
public:
    static constexpr int kPhotoShortSide = 512;
    static constexpr double kMinFrameDuration = 1.0 / 24;

    CameraCapture();
    // The capture threads use the part: they end before it does.
    ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    // The cameras are open (or known to be missing): whether one runs, and
    // whether there are two to switch between.
    std::function<void(bool running, bool switchable)> onReady;
    // A preview picture of the running camera (null when the frame could
    // not be drawn).
    std::function<void(std::shared_ptr<os::Image> picture)> onPreview;
    // The shot, and whether the front camera took it; the camera stopped.
    std::function<void(app::CameraPhoto photo, bool frontCamera)> onPhoto;

    // Opens the cameras, then starts the back one (the front one when
    // there is no other).
    void open();
    bool isReady() const { return m_ready; }
    bool isCapturing() const;
    bool isFrontCamera() const { return m_isFrontCamera; }
    bool frontCameraEnabled() const { return m_frontCameraEnabled; }

    // The next frame becomes the shot.
    void takePicture() { m_requestTakePicture = true; }
    // To the other camera while one runs.
    void switchCamera();
    void stop();
    // The camera again after the library's picker was cancelled.
    void restart();

private:
    void opened(std::unique_ptr<os::VideoFrameSource> back, std::unique_ptr<os::VideoFrameSource> front);
    os::VideoFrameSource* currentInput() const;
    void startInput(os::VideoFrameSource& input);
    // On the capture thread.
    void captureOutput(os::VideoFrameSource& source, const os::PixelBuffer& frame);
    void showPreview(const os::PixelBuffer& frame);
    void photoProcess(const os::PixelBuffer& frame);
    // Main thread.
    void photoProcessNext();

    // Cleared when the part goes; what the main thread is sent checks it.
    std::shared_ptr<CameraCapture*> m_alive = std::make_shared<CameraCapture*>(this);
    std::atomic<bool> m_switching{false};
    std::atomic<bool> m_photoProcessing{false};
    std::atomic<bool> m_requestTakePicture{false};
    std::atomic<bool> m_previewPending{false};
    std::unique_ptr<os::VideoFrameSource> m_captureInput;
    std::unique_ptr<os::VideoFrameSource> m_captureFrontInput;
    std::atomic<bool> m_isFrontCamera{false};
    bool m_frontCameraEnabled = false;
    bool m_ready = false;

    // The shot, from the capture thread to the main thread.
    app::CameraPhoto m_photoReturnData;
    bool m_isFrontCameraAtShot = false;
    int32_t m_orientationAtShot = app::kShotPortrait;
};
