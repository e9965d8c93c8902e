#pragma once

// The first half of the road of a new face through the root: the photo
// source chooser and the album, the photo taken in from the picker or the
// album, its 512 x 512 resample, the detection (FaceMaking) and the point
// editor it opens. Main thread.
//
// A part the root controller holds (ZuTViewController.h lists them).

#include "app/shell/AlbumPhotoFetch.h"
#include "app/shell/FaceMaking.h"
#include "app/shell/RootScreens.h"
#include "app/shell/rgba_image.h"

#include "os/ui/AlertView.h"
#include "os/ui/ImagePickerController.h"

#include <memory>
#include <string>

class RootPhotoIntake : public ZuTImageInputSelectDelegate,
                        public SocialNetAlbumViewControllerDelegate,
                        public os::ImagePickerControllerDelegate,
                        public os::AlertViewDelegate {
public:
    // Alert tags of the photo sources that the device lacks.
    static constexpr int NoCameraAlertTag = 0;
    static constexpr int NoPhotoLibraryAlertTag = 1;

    // `root` presents the picker; the parts named are the root's and
    // outlive this one.
    RootPhotoIntake(os::ViewController& root, RootScreens& screens, FaceMaking& faceMaking);
    ~RootPhotoIntake() override;
    RootPhotoIntake(const RootPhotoIntake&) = delete;
    RootPhotoIntake& operator=(const RootPhotoIntake&) = delete;

    void ZutImageInputSelectMethodSelected(int method) override;
    void ZutImageInputSelectBack() override;
    void ZutImageInputSelectBackNext() override;
    // Fetches the album's photo off the main thread under the curtain, whose
    // Cancel brings the chooser back.
    void SocialNetAlbumViewControllerImageSelected(const std::string& url) override;
    void SocialNetAlbumViewControllerBack() override;
    void SocialNetAlbumViewControllerBackNext() override;
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        os::ImagePickerController& picker, const os::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(os::ImagePickerController& picker) override;

    void cancelAlbumPhoto();
    // The album's photo while it comes, else null.
    const std::shared_ptr<AlbumPhotoFetch>& albumPhotoFetch() const { return m_albumFetch; }
    const std::shared_ptr<os::ImagePickerController>& imagePicker() const { return m_imgPicker; }
    void dismissImagePicker();

    // Makes the 512 x 512 detection input from the photo taken in and
    // starts the detection.
    void passConfirm();
    void synthesisProc();
    // Opens the point editor on the detection's answer.
    void riseEditingView();

    bool editParamExists() const { return m_faceMaking.detection().found(); }
    // The eyes and mouth the detection found, in the 512 x 512 input.
    const app::FacePoints& editParams() const { return m_faceMaking.detection().points(); }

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

    os::ViewController& m_root;
    RootScreens& m_screens;
    FaceMaking& m_faceMaking;
    std::shared_ptr<os::ImagePickerController> m_imgPicker;
    // The photo being taken in.
    RgbaImage m_photo;
    // Its 512 x 512 resample, until the detection takes it.
    engine::RgbaPhoto m_input;
    std::shared_ptr<AlbumPhotoFetch> m_albumFetch;
};
