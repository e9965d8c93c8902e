/*
 * Takes a photo from the library, the camera or a web album and brings it to the point editor.
 * Picked and fetched photos are resampled by different calls, then meet in detectInput;
 * synthesisProc makes sure of the engine, puts up the curtain and hands the input to FaceMaking.
 * When the detection ends, riseEditingView opens the editor. A failure on the way leads back to
 * the source chooser with an alert. One picker and one album fetch at most are held at a time.
 */
#include "app/shell/RootPhotoIntake.h"

#include "app/shell/failure_alert.h"

#include "app/state/ImageUtil.h"
#include "app/state/photo_intake.h"
#include "app/state/storage_failure.h"

#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/sandbox.h"
#include "os/ui/photo_album.h"

#include <cstring>

RootPhotoIntake::RootPhotoIntake(os::ViewController& root, RootScreens& screens, FaceMaking& faceMaking)
    : m_root(root)
    , m_screens(screens)
    , m_faceMaking(faceMaking)
{
}

RootPhotoIntake::~RootPhotoIntake()
{
    // The fetch's callback and the picker's delegate both lead to this part, so both are cut off
    // before it goes.
    if (m_albumFetch)
        m_albumFetch->cancel();
    if (m_imgPicker)
        m_imgPicker->setDelegate(nullptr);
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
    // Every method but Library and Camera opens the album's screen.
    default:
        m_screens.showFBAL();
        break;
    }
}

void RootPhotoIntake::ZutImageInputSelectBack()
{
    m_screens.showStart(1);
}

void RootPhotoIntake::ZutImageInputSelectBackNext()
{
    m_screens.dismissImageInputSelect();
}

void RootPhotoIntake::SocialNetAlbumViewControllerBack()
{
    m_screens.showImageInputSelect(2);
}

void RootPhotoIntake::SocialNetAlbumViewControllerBackNext()
{
    m_screens.dismissFBAL();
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
    // Both missing-source alerts end at the chooser, whichever button closed them; the tag keeps
    // any other alert from moving the screens.
    if (alertView.tag() == NoCameraAlertTag || alertView.tag() == NoPhotoLibraryAlertTag)
        m_screens.showImageInputSelect(0);
}

void RootPhotoIntake::presentPicker(os::ImagePickerSourceType source)
{
    // Made on first use and kept until dismissImagePicker drops it. A kept picker may have served
    // the other source, so the source type and the minimum side are set on each call.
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
    m_root.presentViewController(m_imgPicker, true);
}

void RootPhotoIntake::dismissImagePicker()
{
    if (!m_imgPicker)
        return;
    // The presenting controller does the dismissing; a picker that is not on screen has none, and
    // is only let go.
    if (os::ViewController* presenting = m_imgPicker->presentingViewController())
        presenting->dismissViewControllerAnimated(true);
    // Cleared before the release, since another owner may hold the picker longer than m_imgPicker
    // does.
    m_imgPicker->setDelegate(nullptr);
    m_imgPicker.reset();
}

// ---- The picked photo -------------------------------------------------------

void RootPhotoIntake::imagePickerControllerDidFinishPickingMediaWithInfo(
    os::ImagePickerController& picker, const os::ImagePickerInfo& info)
{
    // The image gets its own shared pointer, because the picker is let go before the image is
    // used. The source type is likewise read before that; only a camera picture is saved to the
    // album.
    const std::shared_ptr<os::Image> image = info.originalImage;
    if (picker.sourceType() == os::ImagePickerSourceType::Camera && image)
        os::saveImageToPhotoAlbum(*image);
    dismissImagePicker();
    if (!image) {
        photoDidNotArrive(0);
        return;
    }

    os::logDebug("original size %d x %d", image->pixelWidth(), image->pixelHeight());
    // The capped size serves the log lines only; the resampling below is given the image itself.
    const app::PixelSize size = app::cappedPickedPhotoSize({image->pixelWidth(), image->pixelHeight()});
    if (size.height != image->pixelHeight())
        os::logDebug("mod size %d x %d", size.width, size.height);
    os::logDebug("image orientation %d", int(image->orientation()));

    detectInput(app::pickedPhotoDetectionInput(*image));
}

void RootPhotoIntake::imagePickerControllerDidCancel(os::ImagePickerController&)
{
    dismissImagePicker();
    m_screens.showImageInputSelect(0);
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
    // A newly chosen photo replaces one still on its way: the old fetch is cancelled before its
    // pointer is overwritten.
    if (m_albumFetch)
        m_albumFetch->cancel();
    // The part lives as long as the root.
    std::weak_ptr<os::ViewController> root = m_root.weak_from_this();
    m_screens.putWallView();
    m_screens.curtain().addCancel(os::localizedString("Downloading"), [root, this] {
        if (auto alive = root.lock())
            cancelAlbumPhoto();
    });
    // This callback and the Cancel button's both lock the root first; when it is gone so is this
    // part, and the outcome is dropped.
    m_albumFetch = AlbumPhotoFetch::start(*parsed, [root, this, url](AlbumPhotoFetch::Outcome outcome) {
        if (auto alive = root.lock())
            albumPhotoFetched(std::move(outcome), url);
    });
}

void RootPhotoIntake::cancelAlbumPhoto()
{
    // albumPhotoFetched clears the pointer as soon as an outcome comes, so a Cancel after that
    // ends here and cannot take the curtain away from the detection.
    if (!m_albumFetch)
        return;
    os::log("the album's photo was cancelled");
    m_albumFetch->cancel();
    m_albumFetch.reset();
    m_screens.curtain().remove();
    m_screens.showImageInputSelect(1);
}

void RootPhotoIntake::albumPhotoFetched(AlbumPhotoFetch::Outcome outcome, const std::string& url)
{
    m_albumFetch.reset();
    if (!outcome.arrived()) {
        // An error means the download failed; no arrival without an error means that what came was
        // no picture. The alert below is chosen by the same difference.
        if (const auto& error = outcome.error)
            os::log("the album's photo did not arrive: %s: %s (%s %lld)", url.c_str(),
                error->localizedDescription().c_str(), error->domain.c_str(), static_cast<long long>(error->code));
        else
            os::log("the album's photo is no picture: %s", url.c_str());
        m_screens.curtain().remove();
        m_photo.reset();
        m_screens.showImageInputSelect(1);
        app::showFailureAlert(outcome.error ? "photo not fetched" : "photo not taken in");
        return;
    }
    // The curtain stays for the detection.
    m_screens.curtain().removeCancel();
    m_photo = std::move(outcome.photo);
    passConfirm();
}

// `chooserAnimationMode` is how the chooser comes back: 1 when the album's photo has an address
// that does not parse, 0 from the other callers.
void RootPhotoIntake::photoDidNotArrive(int chooserAnimationMode)
{
    m_photo.reset();
    m_screens.showImageInputSelect(chooserAnimationMode);
    app::showFailureAlert("photo not taken in");
}

// ---- Resampling and detection -----------------------------------------------

void RootPhotoIntake::passConfirm()
{
    // Stays empty when the photo has no bytes or a side of 0, and detectInput then reports the
    // photo as not taken in.
    engine::RgbaPhoto input;
    if (m_photo.bytes && m_photo.width > 0 && m_photo.height > 0)
        input = app::resampleForDetection(m_photo.bytes.get(), m_photo.width, m_photo.height);
    // The full-size pixels are freed before the detection, which needs only the resampled input.
    m_photo.reset();
    detectInput(std::move(input));
}

void RootPhotoIntake::detectInput(engine::RgbaPhoto input)
{
    if (input.empty()) {
        photoDidNotArrive(0);
        return;
    }
    // Held here only until synthesisProc hands it to the detection or, when the engine does not
    // start, drops it.
    m_input = std::move(input);
    synthesisProc();
}

void RootPhotoIntake::synthesisProc()
{
    // The engine comes first: without it neither the curtain nor the detection is started, and the
    // next try needs a new photo.
    if (!m_faceMaking.startEngine()) {
        m_input = {};
        m_screens.showImageInputSelect(0);
        // The engine unpacks its templates in tmp: a home that cannot be
        // written stops it, which the alert names rather than the data.
        const os::Error error = m_faceMaking.engineStartError();
        if (app::isStorageFailure(error))
            app::showFailureMessage(
                app::storageFailureMessage("face engine not started", error, os::temporaryDirectory()));
        else
            app::showFailureAlert("face engine failed");
        return;
    }
    // Does nothing when the curtain is already up, as it is after an album download, so both ways
    // in go on under a single curtain.
    m_screens.putWallView();
    // The exchange leaves m_input empty whatever a move alone would leave in it, so no used input
    // waits for the next run.
    m_faceMaking.detect(std::exchange(m_input, {}));
}

// ---- The point editor -------------------------------------------------------

void RootPhotoIntake::riseEditingView()
{
    // A reference to the flow's own photo, which makeFace later works from; the editor is given an
    // image made from it.
    const engine::RgbaPhoto& photo = m_faceMaking.takeEditorPhoto();
    if (photo.empty()) {
        // The detection left no picture to place the points on.
        m_screens.curtain().remove();
        photoDidNotArrive(0);
        return;
    }
    auto image = ImageUtil::UIImageFromData2(photo.data(), photo.width(), photo.height(), ImageUtil::BitmapInfoRGBA);
    const DetectionAnswer& detection = m_faceMaking.detection();
    // The editor opens even when no face was found, with the points the answer gives for that
    // case; the last argument is then 1 instead of 0.
    m_screens.showEdit(std::move(image), detection.editorPoints(), detection.found() ? 0 : 1);
}
