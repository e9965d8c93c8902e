#pragma once

#include "app/screens/CameraCapture.h"
#include "app/screens/camera_photo.h"
#include "app/state/ImageUtil.h"

#include "os/ui/Button.h"
#include "os/ui/ImagePickerController.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"

#include <memory>

// What the camera screen tells the root controller.
class ZuTImageGetViewControllerDelegate {
public:
    virtual ~ZuTImageGetViewControllerDelegate() = default;
    // A photo: `width` x `height` R, G, B, A pixels, top row first, owned by
    // the receiver from now on. `source` is 1 for a camera shot, 0 for a
    // photo from the library.
    virtual void ZuTImageGetViewControllerReturnedImage(
        PixelBytes bytes, int width, int height, bool frontCamera, int source) = 0;
    // The cancel button.
    virtual void ZuTImageGetViewControllerCancelled() = 0;
};

// The application's own camera screen: a live preview of the back (or
// front) camera, a shutter that grabs the next frame, a switch between the
// cameras and a button to the photo library. A shot is reduced to a short
// side of 512 pixels, turned upright for the way the device is held, saved
// to the photo album and handed to the delegate; the camera then stops.
// Without a configured camera (os/media's videoCaptureDevices) the preview
// says so and only the library and cancel work. The cameras are a part the
// screen holds (CameraCapture). Main thread.
class ZuTImageGetViewController : public os::ViewController, public os::ImagePickerControllerDelegate {
public:
    static constexpr int kPhotoShortSide = CameraCapture::kPhotoShortSide;
    static os::Rect previewFrame() { return {0, 44, 320, 392}; }

    ZuTImageGetViewController();
    ~ZuTImageGetViewController() override;

    ZuTImageGetViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTImageGetViewControllerDelegate* delegate) { m_delegate = delegate; }

    os::Layout layout() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(os::InterfaceOrientation) override { return false; }

    void shutterPressed();
    void switchPressed();
    void cancelPressed();
    void libraryPressed();

    const CameraCapture& capture() const { return m_capture; }
    const std::shared_ptr<os::ImagePickerController>& picker() const { return m_pickerC; }
    const os::ImageView& preview() const { return *m_prevLayer; }

    // ImagePickerControllerDelegate
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        os::ImagePickerController& picker, const os::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(os::ImagePickerController& picker) override;

private:
    void initImagePicker();
    void captureReady(bool running, bool switchable);

    ZuTImageGetViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::ImagePickerController> m_pickerC;

    std::shared_ptr<os::View> m_topbar;
    std::shared_ptr<os::Label> m_title;
    std::shared_ptr<os::Button> m_cancelButton;
    std::shared_ptr<os::Button> m_switchButton;
    std::shared_ptr<os::View> m_previewBase;
    std::shared_ptr<os::ImageView> m_prevLayer;
    std::shared_ptr<os::Label> m_noCameraLabel;
    std::shared_ptr<os::View> m_btmbar;
    std::shared_ptr<os::Button> m_libraryButton;
    std::shared_ptr<os::Button> m_shutterButton;
    // Last: it goes first, its capture threads ending before the views do.
    CameraCapture m_capture;
};
