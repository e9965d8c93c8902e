#include "app/shell/RootPhotoIntake.h"

#include "app/state/ImageUtil.h"
#include "app/state/photo_intake.h"
#include "app/state/storage_failure.h"

#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/sandbox.h"
#include "os/ui/photo_album.h"

#include <cstring>

RootPhotoIntake::~RootPhotoIntake()
{
    if (m_albumFetch)
        m_albumFetch->cancel();
    if (auto synthesis = this->synthesis(); synthesis && synthesis->delegate() == this)
        synthesis->setDelegate(nullptr);
    if (m_imgPicker)
        m_imgPicker->setDelegate(nullptr);
}

void RootPhotoIntake::initSynthLocal()
{
    m_starter.start(this);
}

// ---- Choosing the source ----------------------------------------------------

void RootPhotoIntake::ZutImageInputSelectMethodSelected(int method)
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

void RootPhotoIntake::showSourceMissingAlert(int tag)
{
    const char* key = tag == NoPhotoLibraryAlertTag ? "nophotolibrary" : "nocamera";
    auto alert = std::make_shared<os::AlertView>("", os::localizedString(key), this, os::localizedString("OK"));
    alert->setTag(tag);
    alert->show();
}

void RootPhotoIntake::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int)
{
    if (alertView.tag() == NoCameraAlertTag || alertView.tag() == NoPhotoLibraryAlertTag)
        showImageInputSelect(0);
}

void RootPhotoIntake::presentPicker(os::ImagePickerSourceType source)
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

void RootPhotoIntake::dismissImagePicker()
{
    if (!m_imgPicker)
        return;
    if (os::ViewController* presenting = m_imgPicker->presentingViewController())
        presenting->dismissViewControllerAnimated(true);
    m_imgPicker->setDelegate(nullptr);
    m_imgPicker.reset();
}

// ---- The picked photo -------------------------------------------------------

void RootPhotoIntake::imagePickerControllerDidFinishPickingMediaWithInfo(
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

    os::logDebug("original size %d x %d", image->pixelWidth(), image->pixelHeight());
    const app::PixelSize size = app::cappedPickedPhotoSize({image->pixelWidth(), image->pixelHeight()});
    if (size.height != image->pixelHeight())
        os::logDebug("mod size %d x %d", size.width, size.height);
    os::logDebug("image orientation %d", int(image->orientation()));

    detectInput(app::pickedPhotoDetectionInput(*image));
}

void RootPhotoIntake::imagePickerControllerDidCancel(os::ImagePickerController&)
{
    dismissImagePicker();
    showImageInputSelect(0);
}

void RootPhotoIntake::SocialNetAlbumViewControllerImageSelected(const std::string& url)
{
    // The album's screen slides out to the left meanwhile: a photo that does
    // not come brings the chooser back from the right.
    const auto parsed = os::Url::parse(url);
    if (!parsed) {
        photoDidNotArrive(1);
        return;
    }
    if (m_albumFetch)
        m_albumFetch->cancel();
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    putFetchingWallView([weak] {
        if (auto self = std::static_pointer_cast<RootPhotoIntake>(weak.lock()))
            self->cancelAlbumPhoto();
    });
    m_albumFetch = AlbumPhotoFetch::start(*parsed, [weak, url](AlbumPhotoFetch::Outcome outcome) {
        if (auto self = std::static_pointer_cast<RootPhotoIntake>(weak.lock()))
            self->albumPhotoFetched(std::move(outcome), url);
    });
}

void RootPhotoIntake::cancelAlbumPhoto()
{
    if (!m_albumFetch)
        return;
    os::log("the album's photo was cancelled");
    m_albumFetch->cancel();
    m_albumFetch.reset();
    removeWallView();
    showImageInputSelect(1);
}

void RootPhotoIntake::albumPhotoFetched(AlbumPhotoFetch::Outcome outcome, const std::string& url)
{
    m_albumFetch.reset();
    if (!outcome.arrived()) {
        if (const auto& error = outcome.error)
            os::log("the album's photo did not arrive: %s: %s (%s %lld)", url.c_str(),
                error->localizedDescription().c_str(), error->domain.c_str(), static_cast<long long>(error->code));
        else
            os::log("the album's photo is no picture: %s", url.c_str());
        removeWallView();
        m_photo.reset();
        showImageInputSelect(1);
        showFailureAlert(outcome.error ? "photo not fetched" : "photo not taken in");
        return;
    }
    // The curtain stays for the detection.
    removeFetchingControls();
    m_photo = std::move(outcome.photo);
    passConfirm();
}

void RootPhotoIntake::photoDidNotArrive(int chooserAnimationMode)
{
    m_photo.reset();
    showImageInputSelect(chooserAnimationMode);
    showFailureAlert("photo not taken in");
}

// ---- Resampling and detection -----------------------------------------------

void RootPhotoIntake::passConfirm()
{
    PixelBytes input;
    if (m_photo.bytes && m_photo.width > 0 && m_photo.height > 0)
        input = app::resampleForDetection(m_photo.bytes.get(), m_photo.width, m_photo.height);
    detectInput(std::move(input));
}

void RootPhotoIntake::detectInput(PixelBytes input)
{
    if (!input) {
        photoDidNotArrive(0);
        return;
    }
    m_photo.bytes = std::move(input);
    m_photo.width = m_photo.height = app::kDetectionSide;
    synthesisProc();
}

void RootPhotoIntake::synthesisProc()
{
    if (!synthesis())
        initSynthLocal();
    auto synthesis = this->synthesis();
    if (!synthesis) {
        m_photo.bytes.reset();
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
        reinterpret_cast<char*>(m_photo.bytes.release()), app::kDetectionSide, app::kDetectionSide);
}

// ---- The detection's answers (worker thread) --------------------------------

void RootPhotoIntake::synthesisProcessChanged(int32_t code)
{
    os::logDebug("synthesisProcessChanged to %d", code);
    if (m_road.takeProgressCode(code))
        faceNotFound();
}

void RootPhotoIntake::synthesisDetectDidSucceed(std::span<const float, 6> points)
{
    os::logDebug("synthesisDetectDidSucceed");
    faceFound(points.data());
}

void RootPhotoIntake::faceFound(const float* points)
{
    startEditingViewWithParams(points);
}

void RootPhotoIntake::faceNotFound()
{
    startEditingViewWithParams(nullptr);
}

void RootPhotoIntake::startEditingViewWithParams(const float* points)
{
    auto synthesis = this->synthesis();
    int32_t size[2] = {0, 0};
    // The points live in the worker's frame: copied before returning.
    if (points) {
        const uint32_t* image = synthesis ? synthesis->getImageAfterDetection(size) : nullptr;
        m_detection.setFound(image, size[0], size[1], points);
    } else {
        const uint32_t* image = synthesis ? synthesis->getImageForDetection(size) : nullptr;
        m_detection.setNotFound(image, size[0], size[1]);
    }
    auto self = std::static_pointer_cast<RootPhotoIntake>(shared_from_this());
    os::performOnMainThread([self] { self->riseEditingView(); }, false);
}

// ---- The point editor -------------------------------------------------------

void RootPhotoIntake::riseEditingView()
{
    PixelBytes copy = m_detection.editorImage();
    if (!copy) {
        // The detection left no picture to place the points on.
        removeWallView();
        photoDidNotArrive(0);
        return;
    }
    const int32_t width = m_detection.width();
    const int32_t height = m_detection.height();
    auto image = ImageUtil::UIImageFromData2(copy.get(), width, height, ImageUtil::BitmapInfoRGBA);
    m_modImage.bytes = std::move(copy);
    m_modImage.width = width;
    m_modImage.height = height;

    dismissEdit();
    m_editVC = std::make_shared<EditViewController>();
    if (wallView() && wallView()->superview() == view().get()) {
        view()->insertSubviewBelow(m_editVC->view(), wallView().get());
        wallViewFadeOut();
    } else {
        view()->addSubview(m_editVC->view());
    }
    m_editVC->setDelegate(this);
    m_editVC->setImage(std::move(image), m_detection.editorPoints(), m_detection.found() ? 0 : 1);
}
