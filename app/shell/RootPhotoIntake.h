#pragma once

// The first half of the road of a new face through the root: the photo
// source, the photo taken in from the picker or the album, its 512 x 512
// resample, the detection (FaceMaking) and the point editor it opens. Main
// thread.
//
// A part of the root controller (ZuTViewController.h lists them), above
// RootScreenMessages.

#include "app/shell/AlbumPhotoFetch.h"
#include "app/shell/FaceMaking.h"
#include "app/shell/RootScreenMessages.h"
#include "app/shell/rgba_image.h"

#include "os/ui/ImagePickerController.h"

#include <memory>
#include <string>

class RootPhotoIntake : public RootScreenMessages, public os::ImagePickerControllerDelegate {
public:
    // Alert tags of the photo sources that the device lacks.
    static constexpr int NoCameraAlertTag = 0;
    static constexpr int NoPhotoLibraryAlertTag = 1;

    using RootScreenMessages::RootScreenMessages;
    ~RootPhotoIntake() override;

    // The making of the face, from the detection to the stored face.
    FaceMaking& faceMaking() const { return *m_faceMaking; }
    // Makes the synthesis controller once, whichever thread comes first.
    void initSynthLocal() { m_faceMaking->startEngine(); }
    // The synthesis controller, or null before it exists.
    std::shared_ptr<LocalSynthesis> synthesis() const { return m_faceMaking->synthesis(); }

    void ZutImageInputSelectMethodSelected(int method) override;
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        os::ImagePickerController& picker, const os::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(os::ImagePickerController& picker) override;
    // Fetches the album's photo off the main thread under the curtain, whose
    // Cancel brings the chooser back.
    void SocialNetAlbumViewControllerImageSelected(const std::string& url) override;
    void cancelAlbumPhoto();
    // The album's photo while it comes, else null.
    const std::shared_ptr<AlbumPhotoFetch>& albumPhotoFetch() const { return m_albumFetch; }
    void dismissImagePicker();

    // Makes the 512 x 512 detection input from the photo taken in and
    // starts the detection.
    void passConfirm();
    void synthesisProc();
    // Opens the point editor on the detection's answer.
    void riseEditingView();

    const std::shared_ptr<os::ImagePickerController>& imagePicker() const { return m_imgPicker; }
    bool editParamExists() const { return m_faceMaking->detection().found(); }
    // The eyes and mouth the detection found, in the 512 x 512 input.
    const app::FacePoints& editParams() const { return m_faceMaking->detection().points(); }

protected:
    const std::shared_ptr<FaceMaking> m_faceMaking = std::make_shared<FaceMaking>();

private:
    void presentPicker(os::ImagePickerSourceType source);
    void showSourceMissingAlert(int tag);
    // The photo failed to come in: the chooser again (in the animation mode
    // of showImageInputSelect), with an alert; nothing is sampled.
    void photoDidNotArrive(int chooserAnimationMode);
    // Starts the detection on `input`, the 512 x 512 resample of the photo;
    // empty when the photo could not be sampled, which brings the chooser
    // back.
    void detectInput(engine::RgbaPhoto input);
    void albumPhotoFetched(AlbumPhotoFetch::Outcome outcome, const std::string& url);

    std::shared_ptr<os::ImagePickerController> m_imgPicker;
    // The photo being taken in.
    RgbaImage m_photo;
    // Its 512 x 512 resample, until the detection takes it.
    engine::RgbaPhoto m_input;
    std::shared_ptr<AlbumPhotoFetch> m_albumFetch;
};
