#include "app/screens/ZuTImageGetViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"

#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/surface.h"
#include "os/services/device_info.h"
#include "os/ui/Layout.h"
#include "os/ui/View.h"
#include "os/ui/photo_album.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr double kCameraBarHeight = 44;
// The preview is reduced to this short side: enough to fill its 320 points.
constexpr int32_t kPreviewShortSide = 400;
// Bitmap-info value of R, G, B, A bytes.

}

ZuTImageGetViewController::ZuTImageGetViewController() = default;

ZuTImageGetViewController::~ZuTImageGetViewController()
{
    // The capture threads use the screen: they end before it does.
    if (m_captureInput)
        m_captureInput->stop();
    if (m_captureFrontInput)
        m_captureFrontInput->stop();
    if (m_pickerC)
        m_pickerC->setDelegate(nullptr);
}

os::Layout ZuTImageGetViewController::layout()
{
    return {
        os::layoutItem(m_previewBase, previewFrame())
            .background(os::Paint::black())
            .clipsToBounds()
            .children({
                os::layoutItem(m_prevLayer, {0, 0, previewFrame().width(), previewFrame().height()})
                    .contentMode(os::ContentMode::ScaleAspectFill),
                os::layoutItem(m_noCameraLabel, {30, 160, 260, 60})
                    .font(os::Font::boldSystemFont(16))
                    .textColor(app::style::kOldBone)
                    .alignment(os::TextAlignment::Center)
                    .lines(2)
                    .hidden(),
            }),
        os::layoutItem(m_topbar, {0, 0, 320, 44})
            .children({
                os::layoutItem(m_title, {90, 0, 140, 44})
                    .font(app::style::kTitleFont)
                    .textColor(app::style::kBone)
                    .alignment(os::TextAlignment::Center)
                    .shrinkToFit(14),
                app::barButton(m_cancelButton, {6, 7, 80, 30}, [this] { cancelPressed(); }),
                os::layoutItem(m_switchButton, {266, 4, 48, 36})
                    .image("icon_switch_camera.png")
                    .hidden()
                    .action([this] { switchPressed(); }),
            }),
        os::layoutItem(m_btmbar, {0, 480 - kCameraBarHeight, 320, kCameraBarHeight})
            .children({
                os::layoutItem(m_libraryButton, {8, 2, 48, 40}).image("icon_library.png").action([this] {
                    libraryPressed();
                }),
                os::layoutItem(m_shutterButton, {112, 3, 96, 38})
                    .backgroundImage("bt_normal_red.png")
                    .image("icon_camera.png")
                    .enabled(false)
                    .action([this] { shutterPressed(); }),
            }),
    };
}

void ZuTImageGetViewController::viewDidLoad()
{
    view()->setBackgroundColor(os::Paint::black());
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_btmbar->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_bottom_s.png")));
    m_title->setText(os::localizedString("source camera"));
    m_cancelButton->setTitle(os::localizedString("cancel"));
    m_noCameraLabel->setText(os::localizedString("nocamera"));
    initImagePicker();
    initCapture();
}

void ZuTImageGetViewController::initImagePicker()
{
    if (m_pickerC)
        return;
    m_pickerC = std::make_shared<os::ImagePickerController>();
    m_pickerC->setAllowsEditing(false);
    m_pickerC->setDelegate(this);
    m_pickerC->setSourceType(os::ImagePickerSourceType::PhotoLibrary);
}

// ---- The cameras --------------------------------------------------------

void ZuTImageGetViewController::initCapture()
{
    m_requestTakePicture = false;
    m_photoProcessing = false;
    m_switching = false;
    m_isFrontCamera = false;
    // Opening a device can take a moment: a thread of its own does it.
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::detachThread(
        [weak] {
            std::unique_ptr<os::VideoFrameSource> back;
            std::unique_ptr<os::VideoFrameSource> front;
            for (const os::VideoCaptureDevice& device : os::videoCaptureDevices()) {
                auto& slot = device.position == os::CameraPosition::Front ? front : back;
                if (slot)
                    continue;
                os::Error error;
                slot = os::openVideoFrameSource(device, &error);
                if (!slot)
                    os::log("camera %s: %s", device.path.c_str(), error.localizedDescription().c_str());
            }
            auto inputs =
                std::make_shared<std::pair<decltype(back), decltype(front)>>(std::move(back), std::move(front));
            os::performOnMainThread(
                [weak, inputs] {
                    if (auto screen = std::static_pointer_cast<ZuTImageGetViewController>(weak.lock()))
                        screen->captureReady(std::move(inputs->first), std::move(inputs->second));
                },
                false);
        },
        "camera set-up");
}

void ZuTImageGetViewController::captureReady(
    std::unique_ptr<os::VideoFrameSource> back, std::unique_ptr<os::VideoFrameSource> front)
{
    m_captureInput = std::move(back);
    m_captureFrontInput = std::move(front);
    m_frontCameraEnabled = m_captureFrontInput != nullptr;
    // A front camera alone is the one the screen uses.
    m_isFrontCamera = !m_captureInput && m_captureFrontInput;
    m_captureReady = true;
    m_switchButton->setHidden(!(m_captureInput && m_captureFrontInput));
    os::VideoFrameSource* input = currentInput();
    m_shutterButton->setEnabled(input != nullptr);
    m_noCameraLabel->setHidden(input != nullptr);
    if (input)
        startInput(*input);
}

os::VideoFrameSource* ZuTImageGetViewController::currentInput() const
{
    return m_isFrontCamera ? m_captureFrontInput.get() : m_captureInput.get();
}

bool ZuTImageGetViewController::isCapturing() const
{
    const os::VideoFrameSource* input = currentInput();
    return input && input->isRunning();
}

void ZuTImageGetViewController::startInput(os::VideoFrameSource& input)
{
    os::Error error;
    os::VideoFrameSource* source = &input;
    if (!input.start(
            [this, source](const os::PixelBuffer& frame) { captureOutput(*source, frame); }, kMinFrameDuration, &error))
        os::log("camera: %s", error.localizedDescription().c_str());
}

void ZuTImageGetViewController::stopCapture()
{
    if (os::VideoFrameSource* input = currentInput())
        input->stop();
}

void ZuTImageGetViewController::restartCapture()
{
    if (os::VideoFrameSource* input = currentInput(); input && !input->isRunning())
        startInput(*input);
}

void ZuTImageGetViewController::switchPressed()
{
    if (!m_captureInput || !m_captureFrontInput || m_switching || !isCapturing())
        return;
    m_switching = true;
    os::VideoFrameSource* previous = currentInput();
    m_isFrontCamera = !m_isFrontCamera;
    previous->stop();
    startInput(*currentInput());
    m_switching = false;
}

// ---- Frames (capture thread) ----------------------------------------------

void ZuTImageGetViewController::captureOutput(os::VideoFrameSource& source, const os::PixelBuffer& frame)
{
    if (!frame.baseAddress())
        return;
    if (!m_requestTakePicture.exchange(false)) {
        showPreview(frame);
        return;
    }
    // A second frame is not taken before the first has been handed on.
    if (m_photoProcessing)
        return;
    m_isFrontCameraAtShot = m_isFrontCamera;
    m_orientationAtShot = app::shotOrientation(static_cast<int32_t>(os::deviceOrientation()));
    photoProcess(frame);
    source.stop();
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::performOnMainThread(
        [weak] {
            if (auto screen = std::static_pointer_cast<ZuTImageGetViewController>(weak.lock()))
                screen->photoProcessNext();
        },
        false);
}

void ZuTImageGetViewController::showPreview(const os::PixelBuffer& frame)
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
            cairo_surface_flush(surface.get());
            for (int32_t row = 0; row < shown.height; ++row)
                std::memcpy(os::surfaceRow(surface.get(), row), shown.bytes.get() + size_t(row) * shown.width * 4,
                    size_t(shown.width) * 4);
            cairo_surface_mark_dirty(surface.get());
            picture = os::Image::fromSurface(std::move(surface));
        }
    }
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::performOnMainThread(
        [weak, picture] {
            auto screen = std::static_pointer_cast<ZuTImageGetViewController>(weak.lock());
            if (!screen)
                return;
            if (picture)
                screen->m_prevLayer->setImage(picture);
            screen->m_previewPending = false;
        },
        false);
}

void ZuTImageGetViewController::photoProcess(const os::PixelBuffer& frame)
{
    m_photoProcessing = true;
    m_photoReturnData = app::cameraPhotoFromFrame(frame.baseAddress(), frame.width(), frame.height(),
        frame.bytesPerRow(), m_orientationAtShot, m_isFrontCameraAtShot, kPhotoShortSide);
    if (!m_photoReturnData.bytes)
        return;
    if (auto image = ImageUtil::UIImageFromData2(m_photoReturnData.bytes.get(), m_photoReturnData.width,
            m_photoReturnData.height, ImageUtil::BitmapInfoRGBA)) {
        os::Error error;
        if (os::saveImageToPhotoAlbum(*image, &error).empty())
            os::log("camera: the photo was not saved to the album: %s", error.localizedDescription().c_str());
    }
}

// ---- Main thread ----------------------------------------------------------

void ZuTImageGetViewController::photoProcessNext()
{
    app::CameraPhoto photo = std::move(m_photoReturnData);
    if (m_delegate && photo.bytes)
        m_delegate->ZuTImageGetViewControllerReturnedImage(
            std::move(photo.bytes), photo.width, photo.height, m_isFrontCameraAtShot, 1);
    m_photoProcessing = false;
}

void ZuTImageGetViewController::shutterPressed()
{
    m_requestTakePicture = true;
}

void ZuTImageGetViewController::cancelPressed()
{
    stopCapture();
    if (m_delegate)
        m_delegate->ZuTImageGetViewControllerCancelled();
}

void ZuTImageGetViewController::libraryPressed()
{
    stopCapture();
    initImagePicker();
    presentViewController(m_pickerC, true);
}

void ZuTImageGetViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    os::ImagePickerController& picker, const os::ImagePickerInfo& info)
{
    picker.dismissViewControllerAnimated(false);
    const std::shared_ptr<os::Image>& image = info.originalImage;
    if (!image)
        return;
    int width = image->pixelWidth();
    int height = image->pixelHeight();
    if (image->size().width != width) // turned by its orientation
        std::swap(width, height);
    const int shortSide = std::min(width, height);
    if (shortSide > kPhotoShortSide) {
        width = static_cast<int>(width * (double(kPhotoShortSide) / shortSide));
        height = static_cast<int>(height * (double(kPhotoShortSide) / shortSide));
    }
    if (width <= 0 || height <= 0) {
        width = static_cast<int>(image->size().width);
        height = static_cast<int>(image->size().height);
    }
    PixelBytes bytes(static_cast<uint8_t*>(std::calloc(size_t(width) * height, 4)));
    if (!bytes)
        return;
    auto context = os::BitmapContext::create(bytes.get(), width, height, os::PixelFormat::RGBA, os::Origin::TopLeft);
    if (!context)
        return;
    context->drawImageUpright(*image, {0, 0, double(width), double(height)});
    context.reset();
    if (m_delegate)
        m_delegate->ZuTImageGetViewControllerReturnedImage(std::move(bytes), width, height, m_isFrontCamera, 0);
}

void ZuTImageGetViewController::imagePickerControllerDidCancel(os::ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
    restartCapture();
}
