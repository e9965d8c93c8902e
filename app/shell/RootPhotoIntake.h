#pragma once

// The first half of the road of a new face through the root: the photo
// source, the photo taken in from the picker or the album, its 512 x 512
// resample, the detection on the synthesis controller's worker thread
// (SynthesisStarter makes the controller) and the point editor it opens.
// Main thread, but for the detection's messages and what they call before
// the editor's opening is queued (see LocalSynthesisDelegate).
//
// A part of the root controller (ZuTViewController.h lists them), above
// RootScreenMessages.

#include "app/shell/AlbumPhotoFetch.h"
#include "app/shell/DetectionAnswer.h"
#include "app/shell/RootScreenMessages.h"
#include "app/shell/SynthesisStarter.h"
#include "app/shell/rgba_image.h"

#include "os/ui/ImagePickerController.h"

#include <memory>
#include <span>
#include <string>

class RootPhotoIntake : public RootScreenMessages,
                        public os::ImagePickerControllerDelegate,
                        public LocalSynthesisDelegate {
public:
    // Alert tags of the photo sources that the device lacks.
    static constexpr int NoCameraAlertTag = 0;
    static constexpr int NoPhotoLibraryAlertTag = 1;

    using RootScreenMessages::RootScreenMessages;
    ~RootPhotoIntake() override;

    // Makes the synthesis controller once, whichever thread comes first.
    void initSynthLocal();
    // The synthesis controller, or null before it exists.
    std::shared_ptr<LocalSynthesis> synthesis() const { return m_starter.synthesis(); }
    // Why the synthesis controller could not be made (when it could not).
    os::Error synthesisStartError() const { return m_starter.startError(); }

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

    // The detection's answers (worker thread).
    void synthesisProcessChanged(int32_t code) override;
    void synthesisDetectDidSucceed(std::span<const float, 6> points) override;
    void faceFound(const float* points);
    void faceNotFound();
    void startEditingViewWithParams(const float* points);
    // Opens the point editor on the detection's answer (main thread).
    void riseEditingView();

    const std::shared_ptr<os::ImagePickerController>& imagePicker() const { return m_imgPicker; }
    bool editParamExists() const { return m_detection.found(); }
    // The eyes and mouth the detection found, in the 512 x 512 input.
    std::span<const float, 6> editParams() const { return m_detection.points(); }

protected:
    SynthesisStarter m_starter;
    // The image the next re-entry of the synthesis consumes.
    RgbaImage m_modImage;

private:
    void presentPicker(os::ImagePickerSourceType source);
    void showSourceMissingAlert(int tag);
    // The photo failed to come in: the chooser again (in the animation mode
    // of showImageInputSelect), with an alert; nothing is sampled.
    void photoDidNotArrive(int chooserAnimationMode);
    // Starts the detection on `input`, the 512 x 512 resample of the photo;
    // null when the photo could not be sampled, which brings the chooser
    // back.
    void detectInput(PixelBytes input);
    void albumPhotoFetched(AlbumPhotoFetch::Outcome outcome, const std::string& url);

    std::shared_ptr<os::ImagePickerController> m_imgPicker;
    // The photo being taken in, then its 512 x 512 resample.
    RgbaImage m_photo;
    DetectionAnswer m_detection;
    std::shared_ptr<AlbumPhotoFetch> m_albumFetch;
};
