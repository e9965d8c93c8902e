/*
 * Opens the cameras, feeds a live preview and takes one photo on request. Set-up runs on its own
 * thread and frames are handled on the capture thread; both pass their results to the main thread,
 * where the handlers onReady, onPreview and onPhoto are called. Two flags pace the frames:
 * m_previewPending lets one preview through at a time, and m_photoProcessing holds off a second
 * shot until the first is delivered. Taking a photo stops its camera, so the preview resumes only
 * after restart().
 */
#include "app/screens/CameraCapture.h"

#include "app/state/ImageUtil.h"

#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/graphics/surface.h"
#include "os/services/device_info.h"
#include "os/ui/photo_album.h"

#include <cstring>
#include <utility>

namespace {

// The preview is reduced to this short side: enough to fill its 320 points.
constexpr int32_t kPreviewShortSide = 400;

// Runs `step` on the main thread with the part, unless it has gone by then.
template<class Step>
void onMainThread(const std::shared_ptr<CameraCapture*>& alive, Step step)
{
    // Only a weak pointer travels with the step: a shared one would keep the token alive after the
    // part and let the step run on a destroyed object.
    os::performOnMainThread(
        [weak = std::weak_ptr<CameraCapture*>(alive), step = std::move(step)]() mutable {
            if (auto part = weak.lock())
                step(**part);
        },
        false);
}

}

CameraCapture::CameraCapture() = default;

CameraCapture::~CameraCapture()
{
    // The frame callbacks hold a bare `this`, so both inputs are stopped before the members go.
    if (m_captureInput)
        m_captureInput->stop();
    if (m_captureFrontInput)
        m_captureFrontInput->stop();
}

void CameraCapture::open()
{
    m_requestTakePicture = false;
    m_photoProcessing = false;
    m_switching = false;
    m_isFrontCamera = false;
    // Opening a device can take a moment: a thread of its own does it.
    std::weak_ptr<CameraCapture*> weak = m_alive;
    // The thread captures the weak token and not `this`, since the part may be gone before the
    // devices are open.
    os::detachThread(
        [weak] {
            std::unique_ptr<os::VideoFrameSource> back;
            std::unique_ptr<os::VideoFrameSource> front;
            for (const os::VideoCaptureDevice& device : os::videoCaptureDevices()) {
                // Each side keeps the first device that opens; a position other than Front counts
                // as back. With back, front, back the third is skipped, but if the first back
                // camera fails to open, its slot is still empty and the third is tried.
                auto& slot = device.position == os::CameraPosition::Front ? front : back;
                if (slot)
                    continue;
                os::Error error;
                slot = os::openVideoFrameSource(device, &error);
                if (!slot)
                    os::log("camera %s: %s", device.path.c_str(), error.localizedDescription().c_str());
            }
            // The shared pair keeps the closure copyable, which captured unique pointers would
            // not. If the part has gone, the sources are released with the pair.
            auto inputs =
                std::make_shared<std::pair<decltype(back), decltype(front)>>(std::move(back), std::move(front));
            os::performOnMainThread(
                [weak, inputs] {
                    if (auto part = weak.lock())
                        (*part)->opened(std::move(inputs->first), std::move(inputs->second));
                },
                false);
        },
        "camera set-up");
}

void CameraCapture::opened(std::unique_ptr<os::VideoFrameSource> back, std::unique_ptr<os::VideoFrameSource> front)
{
    m_captureInput = std::move(back);
    m_captureFrontInput = std::move(front);
    m_frontCameraEnabled = m_captureFrontInput != nullptr;
    // A front camera alone is the one the screen uses.
    m_isFrontCamera = !m_captureInput && m_captureFrontInput;
    m_ready = true;
    os::VideoFrameSource* input = currentInput();
    // Called before the input starts, so the screen is told which cameras exist ahead of their
    // frames. A lone front camera gives (true, false), no camera (false, false).
    if (onReady)
        onReady(input != nullptr, m_captureInput && m_captureFrontInput);
    if (input)
        startInput(*input);
}

os::VideoFrameSource* CameraCapture::currentInput() const
{
    // Null before the set-up has finished and when no camera opened, so callers check it.
    return m_isFrontCamera ? m_captureFrontInput.get() : m_captureInput.get();
}

bool CameraCapture::isCapturing() const
{
    const os::VideoFrameSource* input = currentInput();
    return input && input->isRunning();
}

void CameraCapture::startInput(os::VideoFrameSource& input)
{
    os::Error error;
    os::VideoFrameSource* source = &input;
    // The callback carries its own source, so that captureOutput() stops the camera that delivered
    // the frame whichever is current by then. A failed start is only logged.
    if (!input.start(
            [this, source](const os::PixelBuffer& frame) { captureOutput(*source, frame); }, kMinFrameDuration, &error))
        os::log("camera: %s", error.localizedDescription().c_str());
}

void CameraCapture::stop()
{
    if (os::VideoFrameSource* input = currentInput())
        input->stop();
}

void CameraCapture::restart()
{
    // A running input is left alone; one stopped by stop() or by a shot is started again.
    if (os::VideoFrameSource* input = currentInput(); input && !input->isRunning())
        startInput(*input);
}

void CameraCapture::switchCamera()
{
    // Refused while the camera is stopped, so after a shot restart() has to come first.
    if (!m_captureInput || !m_captureFrontInput || m_switching || !isCapturing())
        return;
    m_switching = true;
    // Fetched before the flag flips, because currentInput() follows the flag. The old camera is
    // stopped before the other starts.
    os::VideoFrameSource* previous = currentInput();
    m_isFrontCamera = !m_isFrontCamera;
    previous->stop();
    startInput(*currentInput());
    m_switching = false;
}

// ---- Frames (capture thread) ----------------------------------------------

void CameraCapture::captureOutput(os::VideoFrameSource& source, const os::PixelBuffer& frame)
{
    // Checked before the request is read, so an empty frame does not use up a requested photo.
    if (!frame.baseAddress())
        return;
    // Reading and clearing in one step gives each request at most one frame. A request that meets
    // an unfinished photo is used up, not queued.
    if (!m_requestTakePicture.exchange(false)) {
        showPreview(frame);
        return;
    }
    // A second frame is not taken before the first has been handed on.
    if (m_photoProcessing)
        return;
    // Side and orientation are fixed at the moment of the shot; the processing and the hand-over
    // use these copies, whatever the device does next.
    m_isFrontCameraAtShot = m_isFrontCamera;
    m_orientationAtShot = app::shotOrientation(static_cast<int32_t>(os::deviceOrientation()));
    // The frame is converted before this callback returns, and the main thread is told only once
    // the result is stored.
    photoProcess(frame);
    source.stop();
    onMainThread(m_alive, [](CameraCapture& part) { part.photoProcessNext(); });
}

void CameraCapture::showPreview(const os::PixelBuffer& frame)
{
    // One preview picture at a time; frames meanwhile are not shown.
    if (m_previewPending.exchange(true))
        return;
    const int32_t orientation = app::shotOrientation(static_cast<int32_t>(os::deviceOrientation()));
    app::CameraPhoto shown = app::cameraPhotoFromFrame(frame.baseAddress(), frame.width(), frame.height(),
        frame.bytesPerRow(), orientation, m_isFrontCamera, kPreviewShortSide, true);
    std::shared_ptr<os::Image> picture;
    if (shown.bytes) {
        os::Surface surface = os::makeSurface(shown.width, shown.height);
        if (surface) {
            // Cairo needs a flush before its pixels are written directly and mark_dirty
            // afterwards, or it may work from stale contents.
            cairo_surface_flush(surface.get());
            // Copied row by row because the surface may pad its rows while the source is packed at
            // 4 bytes a pixel: at width 400 a row has 1600 bytes and row 2 starts at byte 3200.
            // The size_t casts keep the offset out of 32-bit arithmetic.
            for (int32_t row = 0; row < shown.height; ++row)
                std::memcpy(os::surfaceRow(surface.get(), row), shown.bytes.get() + size_t(row) * shown.width * 4,
                    size_t(shown.width) * 4);
            cairo_surface_mark_dirty(surface.get());
            picture = os::Image::fromSurface(std::move(surface));
        }
    }
    // Posted even without a picture: the step also clears m_previewPending, and without that no
    // later frame would be shown.
    onMainThread(m_alive, [picture](CameraCapture& part) {
        if (picture && part.onPreview)
            part.onPreview(picture);
        part.m_previewPending = false;
    });
}

void CameraCapture::photoProcess(const os::PixelBuffer& frame)
{
    // Stays set until photoProcessNext() has run, which keeps m_photoReturnData from being
    // overwritten before it is collected.
    m_photoProcessing = true;
    m_photoReturnData = app::cameraPhotoFromFrame(frame.baseAddress(), frame.width(), frame.height(),
        frame.bytesPerRow(), m_orientationAtShot, m_isFrontCameraAtShot, kPhotoShortSide);
    // Nothing to save, but captureOutput() still posts photoProcessNext(), which clears the flag
    // without calling onPhoto.
    if (!m_photoReturnData.bytes)
        return;
    if (auto image = ImageUtil::UIImageFromData2(m_photoReturnData.bytes.get(), m_photoReturnData.width,
            m_photoReturnData.height, ImageUtil::BitmapInfoRGBA)) {
        os::Error error;
        // An empty result means the save failed; the photo is still delivered to onPhoto.
        if (os::saveImageToPhotoAlbum(*image, &error).empty())
            os::log("camera: the photo was not saved to the album: %s", error.localizedDescription().c_str());
    }
}

// ---- Main thread ----------------------------------------------------------

void CameraCapture::photoProcessNext()
{
    app::CameraPhoto photo = std::move(m_photoReturnData);
    if (onPhoto && photo.bytes)
        onPhoto(std::move(photo), m_isFrontCameraAtShot);
    // Cleared last, so no new shot starts while the handler runs. The handler must not destroy
    // this part, as the flag is written after it.
    m_photoProcessing = false;
}
