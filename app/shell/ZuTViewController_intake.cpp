// The first half of the road of a new face: the photo source, the photo
// taken in from the picker or the album, its 512 x 512 resample, the
// detection on the synthesis controller's worker thread and the point
// editor it opens.

#include "app/shell/ZuTViewController.h"

#include "app/state/photo_intake.h"
#include "app/state/storage_failure.h"

#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/sandbox.h"
#include "os/net/UrlConnection.h"
#include "os/ui/photo_album.h"

#include <cstring>

namespace {

// The bitmap-info value of RGBA with alpha premultiplied last.
constexpr uint32_t kPremultipliedLast = 1;

// The longest answer taken for an album photo: the service's pictures are a
// few megabytes, and a well-compressed photo of the 48 megapixels the
// decoders take stays under it. A longer answer is a photo that did not
// arrive.
constexpr uint64_t kAlbumPhotoMaximumLength = 32 * 1024 * 1024;

}

// ---- Choosing the source ----------------------------------------------------

void ZuTViewController::ZutImageInputSelectMethodSelected(int method)
{
    switch (method) {
    case ZuTImageInputSelectViewController::Library:
        if (os::ImagePickerController::isSourceTypeAvailable(os::ImagePickerSourceType::PhotoLibrary))
            presentPicker(os::ImagePickerSourceType::PhotoLibrary);
        else
            showSourceMissingAlert(NoPhotoLibraryAlertTag);
        break;
    case ZuTImageInputSelectViewController::Camera:
        if (os::ImagePickerController::isSourceTypeAvailable(os::ImagePickerSourceType::Camera))
            presentPicker(os::ImagePickerSourceType::Camera);
        else
            showSourceMissingAlert(NoCameraAlertTag);
        break;
    default:
        showFBAL();
        break;
    }
}

void ZuTViewController::showSourceMissingAlert(int tag)
{
    const char* key = tag == NoPhotoLibraryAlertTag ? "nophotolibrary" : "nocamera";
    auto alert = std::make_shared<os::AlertView>("", os::localizedString(key), this, os::localizedString("OK"));
    alert->setTag(tag);
    alert->show();
}

void ZuTViewController::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int)
{
    if (alertView.tag() == NoCameraAlertTag || alertView.tag() == NoPhotoLibraryAlertTag)
        showImageInputSelect(0);
}

void ZuTViewController::presentPicker(os::ImagePickerSourceType source)
{
    if (!m_imgPicker) {
        m_imgPicker = std::make_shared<os::ImagePickerController>();
        m_imgPicker->setAllowsEditing(true);
        m_imgPicker->setDelegate(this);
    }
    m_imgPicker->setAllowsEditing(false);
    m_imgPicker->setSourceType(source);
    // Only the detection's 512 x 512 input is made from the photo, its rows
    // sampling the photo's height: a large JPEG of the library is decoded
    // reduced to a short side of 512 or more, a fraction of the time and
    // memory of a whole phone photo. The camera's picture is saved to the
    // album, so it comes whole.
    m_imgPicker->setMinimumPictureShortSide(source == os::ImagePickerSourceType::Camera ? 0 : app::kDetectionSide);
    presentViewController(m_imgPicker, true);
}

void ZuTViewController::dismissImagePicker()
{
    if (!m_imgPicker)
        return;
    if (os::ViewController* presenting = m_imgPicker->presentingViewController())
        presenting->dismissViewControllerAnimated(true);
    m_imgPicker->setDelegate(nullptr);
    m_imgPicker.reset();
}

// ---- The picked photo -------------------------------------------------------

void ZuTViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    os::ImagePickerController& picker, const os::ImagePickerInfo& info)
{
    const std::shared_ptr<os::Image> image = info.originalImage;
    if (picker.sourceType() == os::ImagePickerSourceType::Camera && image)
        os::saveImageToPhotoAlbum(*image);
    dismissImagePicker();
    if (!image) {
        photoDidNotArrive(0);
        return;
    }

    os::log("original size %d x %d", image->pixelWidth(), image->pixelHeight());
    const app::PixelSize size = app::cappedPickedPhotoSize({image->pixelWidth(), image->pixelHeight()});
    if (size.height != image->pixelHeight())
        os::log("mod size %d x %d", size.width, size.height);
    os::log("image orientation %d", int(image->orientation()));

    PixelBytes input = app::pickedPhotoDetectionInput(*image);
    if (!input) {
        photoDidNotArrive(0);
        return;
    }
    m_transImageData = std::move(input);
    m_transImageWidth = m_transImageHeight = app::kDetectionSide;
    synthesisProc();
}

void ZuTViewController::imagePickerControllerDidCancel(os::ImagePickerController&)
{
    dismissImagePicker();
    showImageInputSelect(0);
}

void ZuTViewController::SocialNetAlbumViewControllerImageSelected(const std::string& url)
{
    // The album's screen slides out to the left meanwhile: a photo that does
    // not come brings the chooser back from the right.
    const auto parsed = os::Url::parse(url);
    if (!parsed) {
        photoDidNotArrive(1);
        return;
    }
    os::UrlRequest request(*parsed);
    request.setMaximumResponseBodyLength(kAlbumPhotoMaximumLength);
    const os::UrlLoadResult loaded = os::UrlConnection::sendSynchronousRequest(request);
    std::shared_ptr<os::Image> image;
    if (loaded.succeeded() && (!loaded.response || loaded.response->statusCode() / 100 == 2))
        image = os::Image::fromData(loaded.data);
    if (!image || image->size().width < 1 || image->size().height < 1) {
        os::log("the album's photo did not arrive: %s", url.c_str());
        photoDidNotArrive(1);
        return;
    }
    PixelBytes bytes = ImageUtil::dataFromUIImage2(*image, kPremultipliedLast);
    if (!bytes) {
        photoDidNotArrive(1);
        return;
    }
    m_transImageData = std::move(bytes);
    m_transImageWidth = int32_t(image->size().width);
    m_transImageHeight = int32_t(image->size().height);
    passConfirm();
}

void ZuTViewController::photoDidNotArrive(int chooserAnimationMode)
{
    m_transImageData.reset();
    m_transImageWidth = m_transImageHeight = 0;
    showImageInputSelect(chooserAnimationMode);
    showFailureAlert("photo not taken in");
}

// ---- Resampling and detection -----------------------------------------------

void ZuTViewController::passConfirm()
{
    PixelBytes input;
    if (m_transImageData && m_transImageWidth > 0 && m_transImageHeight > 0)
        input = app::resampleForDetection(m_transImageData.get(), m_transImageWidth, m_transImageHeight);
    if (!input) {
        photoDidNotArrive(0);
        return;
    }
    m_transImageData = std::move(input);
    m_transImageWidth = m_transImageHeight = app::kDetectionSide;
    synthesisProc();
}

void ZuTViewController::synthesisProc()
{
    if (!synthesis())
        initSynthLocal();
    auto synthesis = this->synthesis();
    if (!synthesis) {
        m_transImageData.reset();
        showImageInputSelect(0);
        // The engine unpacks its templates in tmp: a home that cannot be
        // written stops it, which the alert names rather than the data.
        const os::Error error = synthesisStartError();
        if (app::isStorageFailure(error))
            showFailureMessage(app::storageFailureMessage("face engine not started", error, os::temporaryDirectory()));
        else
            showFailureAlert("face engine failed");
        return;
    }
    putWallView();
    synthesis->startDetectWithData(
        reinterpret_cast<char*>(m_transImageData.release()), app::kDetectionSide, app::kDetectionSide);
}

// ---- The detection's answers (worker thread) --------------------------------

void ZuTViewController::synthesisProcessChanged(int32_t code)
{
    os::log("synthesisProcessChanged to %d", code);
    switch (code) {
    case 1:
        m_progressValue = 0.3f;
        break;
    case 2:
        m_progressValue = 0.5f;
        break;
    case 3:
        m_progressValue = 0.7f;
        break;
    case 4:
        m_progressValue = 0.8f;
        break;
    case 5:
        m_progressValue = 0.95f;
        break;
    case -1:
        faceNotFound();
        break;
    default:
        break;
    }
}

void ZuTViewController::synthesisDetectDidSucceed(std::span<const float, 6> points)
{
    os::log("synthesisDetectDidSucceed");
    faceFound(points.data());
}

void ZuTViewController::faceFound(const float* points)
{
    startEditingViewWithParams(points);
}

void ZuTViewController::faceNotFound()
{
    startEditingViewWithParams(nullptr);
}

void ZuTViewController::startEditingViewWithParams(const float* points)
{
    auto synthesis = this->synthesis();
    int32_t size[2] = {0, 0};
    if (points) {
        m_editImage = synthesis ? synthesis->getImageAfterDetection(size) : nullptr;
        m_editParamExists = true;
        // The points live in the worker's frame: copied before returning.
        std::copy(points, points + 6, m_editParams.begin());
    } else {
        m_editImage = synthesis ? synthesis->getImageForDetection(size) : nullptr;
        m_editParamExists = false;
    }
    m_editImageW = size[0];
    m_editImageH = size[1];
    auto self = std::static_pointer_cast<ZuTViewController>(shared_from_this());
    os::performOnMainThread([self] { self->riseEditingView(); }, false);
}

// ---- The point editor -------------------------------------------------------

void ZuTViewController::riseEditingView()
{
    const size_t bytes = size_t(m_editImageW) * size_t(m_editImageH) * 4;
    PixelBytes copy(bytes ? static_cast<uint8_t*>(std::malloc(bytes)) : nullptr);
    if (!m_editImage || !copy) {
        // The detection left no picture to place the points on.
        removeWallView();
        photoDidNotArrive(0);
        return;
    }
    std::memcpy(copy.get(), m_editImage, bytes);
    if (m_editParamExists)
        ImageUtil::invertImageDataUpsideDown4(copy.get(), m_editImageW, m_editImageH);
    else
        app::invertImageHorizontal(copy.get(), m_editImageW, m_editImageH);
    auto image = ImageUtil::UIImageFromData2(copy.get(), m_editImageW, m_editImageH, kPremultipliedLast);
    m_modData = std::move(copy);
    m_modWidth = m_editImageW;
    m_modHeight = m_editImageH;

    dismissEdit();
    m_editVC = std::make_shared<EditViewController>();
    if (m_wallView && m_wallView->superview() == view().get()) {
        view()->insertSubviewBelow(m_editVC->view(), m_wallView.get());
        wallViewFadeOut();
    } else {
        view()->addSubview(m_editVC->view());
    }
    m_editVC->setDelegate(this);
    std::optional<std::array<float, 6>> points;
    if (m_editParamExists)
        points = std::array<float, 6>{
            m_editParams[0], m_editParams[1], m_editParams[2], m_editParams[3], m_editParams[4], m_editParams[5]};
    m_editVC->setImage(std::move(image), points, m_editParamExists ? 0 : 1);
}
