/*
 * Gets a photo from the camera or the photo library and passes its pixel bytes, width and height
 * to the delegate. m_capture runs the camera and reports through three callbacks set in the
 * constructor: readiness, preview pictures and the photo taken. The library button stops the
 * camera and presents m_pickerC; a picked image is redrawn upright into a new buffer, while
 * cancelling restarts the camera. Both sources end in the same delegate call, whose last argument
 * is 1 for the camera and 0 for the library.
 */
#include "app/screens/ZuTImageGetViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"

#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/graphics/BitmapContext.h"
#include "os/ui/Layout.h"
#include "os/ui/View.h"

#include <utility>

namespace {

// Also sets the bar's top edge in the 480 point layout: 480 - 44 = 436.
constexpr double kCameraBarHeight = 44;

}

ZuTImageGetViewController::ZuTImageGetViewController()
{
    // The callbacks are in place before viewDidLoad() opens the capture, so its first report finds
    // them.
    m_capture.onReady = [this](bool running, bool switchable) { captureReady(running, switchable); };
    m_capture.onPreview = [this](std::shared_ptr<os::Image> picture) { m_prevLayer->setImage(std::move(picture)); };
    // The photo's bytes are moved on to the delegate, not copied.
    m_capture.onPhoto = [this](app::CameraPhoto photo, bool frontCamera) {
        if (m_delegate)
            m_delegate->ZuTImageGetViewControllerReturnedImage(
                std::move(photo.bytes), photo.width, photo.height, frontCamera, 1);
    };
}

ZuTImageGetViewController::~ZuTImageGetViewController()
{
    // The picker is held by a shared pointer and can outlive this screen while presented. Clearing
    // its delegate keeps it from calling a destroyed object.
    if (m_pickerC)
        m_pickerC->setDelegate(nullptr);
}

os::Layout ZuTImageGetViewController::layout()
{
    // The shutter starts disabled, and the switch button and the no-camera text start hidden;
    // captureReady() sets all three once the camera's state is known.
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
    // Opened last, so that a report coming at once meets a view that is already set up.
    m_capture.open();
}

void ZuTImageGetViewController::initImagePicker()
{
    // Called on loading and again before presenting; an existing picker is kept, with its delegate
    // and source.
    if (m_pickerC)
        return;
    m_pickerC = std::make_shared<os::ImagePickerController>();
    m_pickerC->setAllowsEditing(false);
    m_pickerC->setDelegate(this);
    m_pickerC->setSourceType(os::ImagePickerSourceType::PhotoLibrary);
}

void ZuTImageGetViewController::captureReady(bool running, bool switchable)
{
    // The two flags are independent: a camera can run with no other to switch to, and then the
    // shutter works while the switch button stays hidden.
    m_switchButton->setHidden(!switchable);
    m_shutterButton->setEnabled(running);
    m_noCameraLabel->setHidden(running);
}

// ---- Buttons and the library ------------------------------------------------

void ZuTImageGetViewController::switchPressed()
{
    m_capture.switchCamera();
}

void ZuTImageGetViewController::shutterPressed()
{
    m_capture.takePicture();
}

void ZuTImageGetViewController::cancelPressed()
{
    // Stopped before the delegate is told, since the owner may remove this screen during that
    // call.
    m_capture.stop();
    if (m_delegate)
        m_delegate->ZuTImageGetViewControllerCancelled();
}

void ZuTImageGetViewController::libraryPressed()
{
    // The camera rests while the library is open; imagePickerControllerDidCancel() starts it
    // again.
    m_capture.stop();
    initImagePicker();
    presentViewController(m_pickerC, true);
}

void ZuTImageGetViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    os::ImagePickerController& picker, const os::ImagePickerInfo& info)
{
    // Comes before the early returns below, so the picker leaves the screen even when the image
    // cannot be used.
    picker.dismissViewControllerAnimated(false);
    const std::shared_ptr<os::Image>& image = info.originalImage;
    if (!image)
        return;
    int width = image->pixelWidth();
    int height = image->pixelHeight();
    // The pixel sides are those of the stored picture, while size() follows its orientation. A
    // picture stored as 4000 x 3000 and turned a quarter has a size width of 3000, so the sides
    // become 3000 x 4000.
    if (image->size().width != width) // turned by its orientation
        std::swap(width, height);
    // Taken before either side changes, so both shrink by the same factor and the shape is kept.
    // With a limit of 1000, 2000 x 3000 would become 1000 x 1500; a picture within the limit is
    // not enlarged.
    const int shortSide = std::min(width, height);
    if (shortSide > kPhotoShortSide) {
        width = static_cast<int>(width * (double(kPhotoShortSide) / shortSide));
        height = static_cast<int>(height * (double(kPhotoShortSide) / shortSide));
    }
    // An image that reports no pixel sides falls back on its size().
    if (width <= 0 || height <= 0) {
        width = static_cast<int>(image->size().width);
        height = static_cast<int>(image->size().height);
    }
    // Four bytes for each RGBA pixel, zeroed. The cast widens the product to size_t, so a large
    // picture does not overflow an int.
    PixelBytes bytes(static_cast<uint8_t*>(std::calloc(size_t(width) * height, 4)));
    if (!bytes)
        return;
    auto context = os::BitmapContext::create(bytes.get(), width, height, os::PixelFormat::RGBA, os::Origin::TopLeft);
    if (!context)
        return;
    context->drawImageUpright(*image, {0, 0, double(width), double(height)});
    // The context draws into the buffer through a raw pointer, so it is released before the buffer
    // is handed on.
    context.reset();
    // The front camera flag is the capture's present state and says nothing about the picked
    // image.
    if (m_delegate)
        m_delegate->ZuTImageGetViewControllerReturnedImage(
            std::move(bytes), width, height, m_capture.isFrontCamera(), 0);
}

void ZuTImageGetViewController::imagePickerControllerDidCancel(os::ImagePickerController& picker)
{
    picker.dismissViewControllerAnimated(true);
    m_capture.restart();
}
