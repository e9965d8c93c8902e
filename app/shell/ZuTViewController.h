#pragma once

// The application's root view controller. It owns the main screens (home,
// photo-source chooser, album, point editor, re-create screen, gallery,
// display) and the one synthesis controller, and carries a face along its
// road: the photo comes in from the picker or the album, is resampled into
// the 512 x 512 detection input, the detection's points open the point
// editor, the confirmed points go back to the synthesis under the busy
// curtain, and the finished package is stored among the saved faces and
// opened on the display. A saved face is re-created the same way from the
// display through the re-create screen.
//
// The class is written in parts, by concern:
//   ZuTViewController.cpp             construction, start-up thread, view,
//                                     banner, sleep and wake
//   ZuTViewController_screens.cpp     showing and removing the screens, and
//                                     what their messages do
//   ZuTViewController_intake.cpp      photo sources, picker and album intake,
//                                     the detection and the point editor
//   ZuTViewController_curtain.cpp     the busy curtain
//   ZuTViewController_synthesis.cpp   the synthesis, storing the face, the
//                                     display hand-off, re-creating a face
//
// Main thread, apart from the start-up thread's procedure and the
// synthesis controller's messages, which come on its worker threads.

#include "app/screens/EditViewController.h"
#include "app/screens/ZuTImageInputSelectViewController.h"
#include "app/screens/ZuTModViewController.h"
#include "app/screens/ZuTStartViewController.h"
#include "app/state/ImageUtil.h"
#include "app/state/ZuTCommonParts.h"
#include "clients/ads/AdkBannerView.h"
#include "display/ZuTDisplayViewController.h"
#include "display/ZuTGalleryViewController.h"
#include "engine/synthesis/LocalSynthesis.h"
#include "runtime/platform/face_player.h"
#include "share/SocialNetAlbumViewController.h"

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/ImagePickerController.h"
#include "os/ui/Label.h"
#include "os/ui/ViewController.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

class ZuTViewController : public os::ViewController,
                          public ZuTStartViewControllerDelegate,
                          public ZuTImageInputSelectDelegate,
                          public ZuTDisplayViewControllerDelegate,
                          public EditViewControllerDelegate,
                          public os::ImagePickerControllerDelegate,
                          public LocalSynthesisDelegate,
                          public ZuTGalleryViewControllerDelegate,
                          public SocialNetAlbumViewControllerDelegate,
                          public ZuTModViewControllerDelegate,
                          public os::AlertViewDelegate,
                          public AdkBannerViewDelegate {
    struct Token { };

public:
    // Alert tags of the photo sources that the device lacks.
    static constexpr int NoCameraAlertTag = 0;
    static constexpr int NoPhotoLibraryAlertTag = 1;
    // Alerts of the root's own failures; dismissing them changes nothing.
    static constexpr int FailureAlertTag = 2;
    // Where the busy curtain's spinner and caption sit.
    static os::Rect curtainSpinnerFrame() { return {136, screenHeight * 0.5 - 24, 48, 48}; }
    static os::Rect zombifyingCaptionFrame() { return {20, screenHeight * 0.5 - 24 - 64 - 8, 280, 64}; }
    static constexpr double CurtainFadeDuration = 0.3;
    // The suffix of a face's own files in Documents.
    static constexpr std::string_view kFaceFileSuffix = "_nv120917";
    static constexpr std::string_view kAdUnitID = "a19c4e07b2d5f68";

    // Makes the root with the shared state (not owned; it lives for the
    // process): the store's purchases and products, the sample face and the
    // saved-face table, and the start-up thread (runtime, synthesis
    // controller, siblings, catalog, voices), which nothing waits for.
    static std::shared_ptr<ZuTViewController> init_c(ZuTCommonParts* commonParts);
    explicit ZuTViewController(Token, ZuTCommonParts* commonParts);
    ~ZuTViewController() override;

    ZuTCommonParts* commonParts() const { return m_commonParts; }

    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(os::InterfaceOrientation) override { return false; }

    // ---- Start-up (ZuTViewController.cpp) ----
    void initApp();
    void initAppProc();
    // Makes the synthesis controller once, whichever thread comes first.
    void initSynthLocal();
    // The synthesis controller, or null before it exists.
    std::shared_ptr<LocalSynthesis> synthesis() const;
    // Why the synthesis controller could not be made (when it could not).
    os::Error synthesisStartError() const;
    int32_t seed() const { return m_seed; }
    const std::string& hwPlatform() const { return m_hwPlatform; }

    // ---- Activity (ZuTViewController.cpp) ----
    void procAfterSleep();
    void procBeforeSleep();

    // ---- Screens (ZuTViewController_screens.cpp) ----
    // Modes: 0 in place, 1 the home slides in from the left; the chooser
    // slides in from the right (1) or the left (2).
    void showStart(int animationMode);
    void showStartResume(int animationMode) { showStart(animationMode); }
    void dismissStart();
    void showGallery();
    void dismissGallery();
    void showImageInputSelect(int animationMode);
    void dismissImageInputSelect();
    void showFBAL();
    void dismissFBAL();
    void showMod(std::shared_ptr<os::Image> image, const runtime::FacePartPositions& positions);
    void dismissMod();
    void dismissEdit();
    void dismissDispView();

    // ---- Photo intake and detection (ZuTViewController_intake.cpp) ----
    // Makes the 512 x 512 detection input from the photo taken in and
    // starts the detection.
    void passConfirm();
    void synthesisProc();
    void faceFound(const float* points);
    void faceNotFound();
    void startEditingViewWithParams(const float* points);
    void riseEditingView();
    void dismissImagePicker();

    // ---- The busy curtain (ZuTViewController_curtain.cpp) ----
    void putWallView();
    void removeWallView();
    void wallViewFadeIn();
    void wallViewFadeOut();
    void addZombifyingLabel();
    void removeZombifyingLabel();

    // ---- Synthesis and display (ZuTViewController_synthesis.cpp) ----
    void displayWithGeneratedData();
    // `facePath` without extension; `fresh` when it was just made.
    void displayWithFileSuffix(const std::string& facePath, bool fresh, int animationMode);
    void displayWithIndex(int index, int animationMode);

    // ---- Delegate messages ----
    void ZuTStartViewControllerStartPressed(os::Point scrollOffset) override;
    void ZuTStartViewControllerStartPressedNext() override;
    void ZuTStartViewControllerThumbIconPressed() override;
    void ZuTStartViewControllerThumbIconPressedNext() override;

    void ZutImageInputSelectMethodSelected(int method) override;
    void ZutImageInputSelectBack() override;
    void ZutImageInputSelectBackNext() override;

    void imagePickerControllerDidFinishPickingMediaWithInfo(
        os::ImagePickerController& picker, const os::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(os::ImagePickerController& picker) override;
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

    void SocialNetAlbumViewControllerImageSelected(const std::string& url) override;
    void SocialNetAlbumViewControllerBack() override;
    void SocialNetAlbumViewControllerBackNext() override;

    void synthesisProcessChanged(int32_t code) override;
    void synthesisDetectDidSucceed(std::span<const float, 6> points) override;
    void synthesisProcessDidSucceed(LocalSynthesis& synthesis, const std::string& facePath,
        const std::string& thumbnailPath, const os::Value& info) override;
    void synthesisProcessDidSucceedAfterUI(LocalSynthesis& synthesis, const std::string& facePath,
        const std::string& thumbnailPath, const os::Value& info) override;
    void synthesisProcessDidCancelled(LocalSynthesis& synthesis) override;

    void editViewControllerDidCancel() override;
    void editViewControllerDidCancelNext() override;
    void editViewControllerDone() override;
    void editViewControllerRefresh() override { }

    void ZuTDisplayViewDidLoad() override;
    void ZuTDisplayViewReturnWithError(const std::string& message) override;
    void ZuTDisplayViewControllerHomePressed() override;
    void ZuTDisplayViewDeleteCurrentFace() override;
    bool ZuTDisplayViewEditCurrentFace() override;
    void ZuTDisplayViewControllerHomePressedAndFadeOutDone() override;

    void ZuTGalleryViewControllerSelected(int index) override;
    void ZuTGalleryViewControllerSelectedNext() override;
    void ZuTGalleryViewControllerBackPressed() override;
    void ZuTGalleryViewControllerBackPressedNext() override;
    void ZuTGalleryViewControllerDeleteSelected(int index) override;

    void ZuTModViewControllerDone(const std::array<float, 8>& values) override;
    void ZuTModViewControllerCancel() override;
    void ZuTModViewControllerDismiss() override;

    void adViewDidReceiveAd(AdkBannerView& view) override;
    void adViewDidFailToReceiveAdWithError(AdkBannerView& view, const os::Error& error) override;

    // ---- What tests and scripts look at ----
    const std::shared_ptr<ZuTStartViewController>& startViewController() const { return m_startVC; }
    const std::shared_ptr<ZuTImageInputSelectViewController>& imageInputSelectViewController() const { return m_iisVC; }
    const std::shared_ptr<SocialNetAlbumViewController>& albumViewController() const { return m_snalVC; }
    const std::shared_ptr<EditViewController>& editViewController() const { return m_editVC; }
    const std::shared_ptr<ZuTModViewController>& modViewController() const { return m_modVC; }
    const std::shared_ptr<ZuTGalleryViewController>& galleryViewController() const { return m_galleryVC; }
    const std::shared_ptr<ZuTDisplayViewController>& displayViewController() const { return m_displayVC; }
    const std::shared_ptr<os::ImagePickerController>& imagePicker() const { return m_imgPicker; }
    const std::shared_ptr<os::View>& wallView() const { return m_wallView; }
    const std::shared_ptr<os::View>& adBase() const { return m_adBase; }
    const std::shared_ptr<AdkBannerView>& adView() const { return m_adView; }
    int synthesisMode() const { return m_synthesisMode; }
    int currentFaceIndex() const { return m_currentFaceIndex; }
    int galleryScrollIndex() const { return m_galleryScrollIndex; }
    bool editParamExists() const { return m_editParamExists; }
    // The eyes and mouth the detection found, in the 512 x 512 input.
    std::span<const float, 6> editParams() const { return std::span<const float, 6>(m_editParams.data(), 6); }
    float progressValue() const { return m_progressValue; }

private:
    // ---- ZuTViewController.cpp ----
    void initview();
    void bannerStep();
    void adAppsPressed();

    // ---- ZuTViewController_screens.cpp ----
    // Adds `screen`'s view below `below` when that is on screen, else on top.
    void placeScreen(const std::shared_ptr<os::ViewController>& screen, os::ViewController* below);
    // An alert of the root's own failures with `message` (a text key), or
    // with a message made already (storage failures name their cause).
    void showFailureAlert(const char* messageKey);
    void showFailureMessage(const std::string& message);

    // ---- ZuTViewController_intake.cpp ----
    void presentPicker(os::ImagePickerSourceType source);
    void showSourceMissingAlert(int tag);
    // The photo failed to come in: the chooser again (in the animation mode
    // of showImageInputSelect), with an alert; nothing is sampled.
    void photoDidNotArrive(int chooserAnimationMode);

    // ---- ZuTViewController_curtain.cpp ----
    void wallViewFadeInNext();
    void wallViewFadeOutNext() { }

    // ---- ZuTViewController_synthesis.cpp ----
    // Moves the synthesis's package into Documents as `base` + ".data" (over
    // the old one at once, never a part of it); false with the error when
    // it cannot be written there, the package then removed from tmp.
    static bool storePackage(const std::string& packagePath, const std::string& base, os::Error* error);
    void storeNewFace(const std::string& packagePath, const std::string& thumbnailPath);
    void storeRecreatedFace(const std::string& packagePath, const std::string& thumbnailPath);
    // A synthesis whose package could not be stored: no face, back home,
    // with an alert naming the cause.
    void faceNotStored(const os::Error& error);
    // The alert's message for a face that could not be stored.
    static std::string faceNotStoredMessage(const os::Error& error);
    void deletePlateCaches(const std::string& facePath);

    ZuTCommonParts* m_commonParts = nullptr;

    // Start-up.
    mutable std::mutex m_synthesisMutex; // guards m_synthesis's creation and reading
    std::shared_ptr<LocalSynthesis> m_synthesis;
    os::Error m_synthesisStartError; // why the last creation failed (under m_synthesisMutex)
    std::atomic<int32_t> m_seed = 0;
    std::atomic<bool> m_drillEyes = false;
    std::string m_hwPlatform;
    bool m_firstViewLoad = false;

    // The photo being taken in, then its 512 x 512 resample.
    std::shared_ptr<os::ImagePickerController> m_imgPicker;
    PixelBytes m_transImageData;
    int32_t m_transImageWidth = 0;
    int32_t m_transImageHeight = 0;

    // The detection's answer (written on its worker thread, read on the main
    // thread in riseEditingView, which the worker queues after writing).
    uint32_t* m_editImage = nullptr;
    int32_t m_editImageW = 0;
    int32_t m_editImageH = 0;
    std::array<float, 8> m_editParams{};
    bool m_editParamExists = false;

    // The image the next re-entry consumes.
    PixelBytes m_modData;
    int32_t m_modWidth = 0;
    int32_t m_modHeight = 0;

    std::atomic<int> m_synthesisMode = 0;
    std::atomic<int> m_currentFaceIndex = 0;
    int m_galleryScrollIndex = -1;
    os::Point m_galleryScrollOffset;
    std::atomic<float> m_progressValue = 0;

    // The busy curtain.
    std::shared_ptr<os::View> m_wallView;
    std::shared_ptr<os::View> m_zombifyingLabelBase;
    std::shared_ptr<os::Label> m_zombifyingLabel;

    // Screens.
    std::shared_ptr<ZuTStartViewController> m_startVC;
    std::shared_ptr<ZuTImageInputSelectViewController> m_iisVC;
    std::shared_ptr<SocialNetAlbumViewController> m_snalVC;
    std::shared_ptr<EditViewController> m_editVC;
    std::shared_ptr<ZuTModViewController> m_modVC;
    std::shared_ptr<ZuTGalleryViewController> m_galleryVC;
    std::shared_ptr<ZuTDisplayViewController> m_displayVC;

    // The banner, only while the ads flag is set.
    std::shared_ptr<os::View> m_adBase;
    std::shared_ptr<os::Button> m_adApps;
    std::shared_ptr<AdkBannerView> m_adView;
};
