#pragma once

// The screen that shows one saved face animated live. It puts up a loading
// curtain, reads the face package on a loading thread, has the main thread
// create the face through the face player, prepares the photo plate and then
// runs the frame loop of its GL view. Every frame advances the animation
// director, draws the face and the plate, stops and starts the voices from
// the director's event logs and lets the capture step take the thumbnail, a
// snapshot or a movie frame. Touches on the face and the accelerometer go to
// the director. The top bar holds the back and edit buttons and the coin
// view; the bottom bar the face-part picker's and the shuffle's buttons, the
// camera button and the photo/movie switch. The picker dresses the face with
// items and buys them with coins; a snapshot or a finished movie goes to its
// share screen.
//
// The class is written in parts, by concern:
//   ZuTDisplayViewController.cpp           creation, view, bars, slides
//   ZuTDisplayViewController_loading.cpp   the loading thread and the face
//   ZuTDisplayViewController_frame.cpp     the frame, touches, sleep, teardown
//   ZuTDisplayViewController_sounds.cpp    the voices in the frame
//   ZuTDisplayViewController_picker.cpp    the face-part picker, prices, buying
//   ZuTDisplayViewController_shuffle.cpp   the main and the picker shuffles
//   ZuTDisplayViewController_return.cpp    back, edit, delete and the alerts
// and holds its bars (DisplayBars), coins (DisplayCoins: the coin view and
// the coin store, whose close it forwards), capture
// (DisplayCapture: the switch, the camera button, thumbnail, snapshot and
// movie recording), share hand-off (DisplayShare: the share screens, whose
// messages it forwards) and item menu (DisplayItemMenu).
// Main thread only, apart from the loading thread's and the picker rows'
// own steps.

#include "display/DisplayBars.h"
#include "display/DisplayCapture.h"
#include "display/DisplayCoins.h"
#include "display/DisplayItemMenu.h"
#include "display/DisplayShare.h"
#include "display/DisplaySounds.h"
#include "display/EAGLView.h"
#include "display/ZuTItemView.h"
#include "display/display_frame_clock.h"
#include "display/display_geometry.h"
#include "display/item_rows.h"
#include "display/tap_tracker.h"
#include "share/ZuTMovieViewController.h"
#include "share/ZuTSnapshotViewController.h"

#include "app/screens/ZuTGetCoinViewController.h"
#include "app/state/shared_state.h"
#include "os/media/MovieWriter.h"
#include "os/media/PixelBuffer.h"
#include "os/services/Accelerometer.h"
#include "os/ui/ActionSheet.h"
#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/PickerView.h"
#include "os/ui/ViewController.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os {
class Timer;
}
class ZuTCommonParts;

// What the display screen tells the root controller.
class ZuTDisplayViewControllerDelegate {
public:
    virtual ~ZuTDisplayViewControllerDelegate() = default;
    // The face is loaded, the frame loop runs and the curtain has slid away.
    virtual void ZuTDisplayViewDidLoad() = 0;
    // Loading failed: "data file not found", "data file open error" or
    // "create face failed". The screen keeps its curtain and draws nothing.
    virtual void ZuTDisplayViewReturnWithError(const std::string& message) = 0;
    virtual void ZuTDisplayViewControllerHomePressed() = 0;
    virtual void ZuTDisplayViewDeleteCurrentFace() = 0;
    // Optional: answers false when the delegate does not take it.
    virtual bool ZuTDisplayViewEditCurrentFace() { return false; }
    virtual void ZuTDisplayViewControllerHomePressedAndFadeOutDone() = 0;
};

class ZuTDisplayViewController : public os::ViewController,
                                 public EAGLViewDelegate,
                                 public os::AccelerometerDelegate,
                                 public ZuTSnapshotViewControllerDelegate,
                                 public ZuTMovieViewControllerDelegate,
                                 public ZuTGetCoinViewControllerDelegate,
                                 public os::PickerViewDataSource,
                                 public os::PickerViewDelegate,
                                 public os::AlertViewDelegate,
                                 public os::ActionSheetDelegate,
                                 public ZuTItemViewDelegate {
public:
    // The tags of the screen's alerts.
    enum AlertTag : int {
        kAlertDeleteFace = 1,
        kAlertCannotDeleteSample = 2,
        kAlertGetQuorvane = 3,
        kAlertGetRuskwell = 4,
        kAlertGetTolvaric = 5,
        kAlertCoinShortage = 6,
        kAlertCoinConsume = 7,
        kAlertCoinInstruction = 8,
        kAlertPartsNotBought = 9,
    };
    static constexpr int kEditActionSheetTag = 1;

    // `facePath` is the face's Documents path without extension;
    // `animationMode` 0 appears in place, 1 slides in from the right, 2 from
    // the left. `adhubView` is a banner view or null.
    ZuTDisplayViewController(const std::string& facePath, ZuTCommonParts* commonParts,
        std::shared_ptr<os::View> adhubView, bool cameFromSynth, int animationMode);
    ~ZuTDisplayViewController() override;

    ZuTDisplayViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTDisplayViewControllerDelegate* delegate) { m_delegate = delegate; }
    ZuTCommonParts* commonParts() const { return m_commonParts; }

    os::Layout layout() override;
    void viewDidLoad() override;

    // The application resigns and regains the active state.
    void procBeforeSleep();
    void procAfterSleep();

    // Releases the face parts, the GL view (stopped, gate closed, removed),
    // the item textures, the face and the plate texture, before the screen
    // goes.
    void terminateGL();

    // A sibling application was installed or removed since the last check:
    // gated items it unlocks become free, in the picker's rows too.
    void installationStateChanged(bool quorvaneChanged, bool ruskwellChanged);

    // The GL view (null before the bars are set up and after terminateGL).
    const std::shared_ptr<EAGLView>& glView() const { return m_glView; }
    bool isSample() const { return m_isSample; }
    int32_t createFaceResult() const { return m_createFaceResult; }
    // The animation clock: seconds from the start to this frame.
    float currentDuration() const { return m_clock.currentDuration; }
    const DisplaySounds& sounds() const { return m_sounds; }
    // The share screens: a snapshot's, a finished movie's.
    const DisplayShare& share() const { return m_share; }
    // The bars and the views in them.
    const DisplayBars& bars() const { return m_bars; }
    // The coin view and the coin store.
    const DisplayCoins& coins() const { return m_coins; }
    const std::shared_ptr<os::View>& shuffleBase() const { return m_shuffleBase; }
    // The picker while it is open (null otherwise) and its state: 0 closed,
    // 1 open or opening.
    const std::shared_ptr<os::PickerView>& itemsPickerView() const { return m_itemsPickerView; }
    int32_t itemsState() const { return m_itemsState; }
    // The coin sum of the picker's tentative selection.
    int32_t priceAll() const { return m_priceAll; }
    // 0 going home, 1 deleting the face.
    int32_t returnMode() const { return m_returnMode; }

    // The switch, the camera button and the recording.
    const DisplayCapture& capture() const { return m_capture; }
    // Capture requests (the camera button's photo and movie actions).
    void cameraProcessStart() { m_capture.cameraProcessStart(); }
    void videoProcessStop() { m_capture.videoProcessStop(); }

    // EAGLViewDelegate
    void setupView_del(EAGLView& view) override;
    void drawView_del(EAGLView& view) override;

    // Touches on the screen's view (the GL view passes its touches on).
    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override;
    void touchesMoved(const os::TouchSet& touches, const os::Event& event) override;
    void touchesEnded(const os::TouchSet& touches, const os::Event& event) override;
    void touchesCancelled(const os::TouchSet& touches, const os::Event& event) override;

    void accelerometerDidAccelerate(os::Accelerometer& accelerometer, const os::Acceleration& sample) override;

    // Share screens.
    void ZuTSnapshotViewControllerClose() override;
    void ZuTSnapshotViewControllerCloseAndFadeOutDone() override;
    void ZuTSnapshotViewWillChangeToShare() override;
    void ZuTSnapshotViewDidChangedToPreview() override;
    void ZuTMovieViewControllerClose() override;
    void ZuTMovieViewControllerCloseAndFadeOutDone() override;
    void ZutMovieViewWillChangeToShare() override;
    void ZutMovieViewDidChangedToPreview() override;

    // The coin store's back button.
    void ZuTGetCoinViewControllerClose() override;

    // The picker's wheels: special, expression, eyes, teeth, skin.
    int numberOfComponentsInPickerView(os::PickerView& pickerView) override;
    int pickerViewNumberOfRowsInComponent(os::PickerView& pickerView, int component) override;
    std::optional<double> pickerViewRowHeightForComponent(os::PickerView& pickerView, int component) override;
    std::shared_ptr<os::View> pickerViewViewForRow(
        os::PickerView& pickerView, int row, int component, std::shared_ptr<os::View> reusingView) override;
    void pickerViewDidSelectRow(os::PickerView& pickerView, int row, int component) override;

    // The screen's alerts (by tag) and its edit menu.
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;
    void actionSheetClickedButtonAtIndex(os::ActionSheet& actionSheet, int buttonIndex) override;

    // The item menu (its views tell this screen of their taps).
    DisplayItemMenu& itemMenu() { return m_itemMenu; }
    const DisplayItemMenu& itemMenu() const { return m_itemMenu; }
    void ZuTItemViewClicked(ZuTItemView& view, const ItemEntry& item) override;

protected:
    // The movie writer and the frames' pixel buffers; null when they cannot
    // be made (the recording then does not start, or skips the frame).
    virtual std::unique_ptr<os::MovieWriter> createMovieWriter(const std::string& path);
    virtual std::unique_ptr<os::PixelBuffer> createPixelBuffer(int width, int height);
    // The frame's director step (tests raise the blood triggers after it).
    virtual void updateAnimation();

private:
    // ---- Creation and view (ZuTDisplayViewController.cpp) ----
    void initProc(const std::string& facePath);
    void initView();
    void putWallView();
    void initialSetBars();
    void topBarUpButtonPressed();
    void touchedAtTopbarArea();
    void setOutR();
    void setOutL();
    void setIn();
    void moveOutR();
    void moveOutL();
    void moveIn();
    void slideTo(double x);
    // A step for the end of an animation that runs only while the screen
    // lives (and keeps it alive while it runs); null for none.
    std::function<void()> whileAlive(std::function<void()> step);

    // ---- Loading (ZuTDisplayViewController_loading.cpp) ----
    void initData();
    void initDataProc();
    void createFaceProc();
    void initDataNext();
    void initDataFailed();
    void reportLoadError(const std::string& message);
    void initViewFinished();
    void initDataNextNext();
    void startAnimation();

    // ---- Frame (ZuTDisplayViewController_frame.cpp) ----
    void addBlood();
    void draw();
    os::Point normalisedTouch(const os::TouchSet& touches);

    // ---- Sounds (ZuTDisplayViewController_sounds.cpp) ----
    void prepareSounds();
    void stopSounds();
    void playSounds();
    void stopAllVoicesNoRecord();

    // ---- Face-part picker (ZuTDisplayViewController_picker.cpp) ----
    void setItemsState(int32_t state);
    void showItems();
    void showPickerView();
    void showPickerViewNext(uint64_t opening, std::array<ItemRowViews, kPickerWheels> rows);
    void moveInPickers();
    void setInitialSelect();
    void showCoinsInstruction();
    int32_t calcPriceAll();
    void setPriceAmountWithSSP(int32_t gateCode, int32_t gatedCount);
    void displayInstallPromotionView(int32_t gateCode, int32_t gatedCount);
    void confirmPressed();
    void confirmNext();
    void itemBackBtnPressed();
    void cancelItemsChange();
    void hideItems();
    void hideItemsNext();
    void dismissPickerView();
    void releaseItemsPickerDataArray();
    // Free rows for the gated items a newly installed sibling unlocks.
    void updateThumbsForGate(int32_t gateCode, bool installed, const char* name);
    void updateItemsPickerThumb(int32_t kind, int32_t index, int32_t price);
    void loadPickerParts(const FacePartsSelection& parts);

    // ---- Shuffles (ZuTDisplayViewController_shuffle.cpp) ----
    void shufflePressed();
    void custumShuffleBtnPressed();
    void customShuffleNext();
    void loadFacePartsNext();
    // A picker shuffle whose items are not on the face yet goes there now.
    void finishPendingShuffle();

    // ---- Back, edit, delete and alerts (ZuTDisplayViewController_return.cpp) ----
    void backPressed();
    void beginReturnProcess();
    void backPressedNext();
    void returnWithDeleteFace();
    void editPressed();
    void editPressedNext();
    void confirmDelete();
    // An alert of this screen with `tag`; its buttons are numbered cancel
    // first, then the others.
    void showAlert(
        int tag, const std::string& message, const std::string& cancel, std::vector<std::string> others = {});

    ZuTDisplayViewControllerDelegate* m_delegate = nullptr;
    ZuTCommonParts* m_commonParts = nullptr;
    bool m_cameFromSynth = false;
    int m_initialAnimationMode = 0;

    // Views.
    std::shared_ptr<EAGLView> m_glView;
    std::shared_ptr<os::View> m_wallView;
    DisplayBars m_bars;
    DisplayCoins m_coins;
    std::shared_ptr<os::View> m_shuffleBase;
    std::shared_ptr<os::Button> m_customShuffleBtn;
    std::shared_ptr<os::Label> m_shuffleLabel;
    std::function<void()> m_animationStopSelector;

    // Face and loading.
    int32_t m_itemsState = 0;
    bool m_isSample = false;
    uint8_t* m_faceDataBuf = nullptr;
    size_t m_faceDataLength = 0;
    std::vector<uint8_t> m_bgDataBuf2;
    float m_faceScale = 0;
    uint32_t m_backgroundTexture2 = UINT32_MAX;
    int32_t m_createFaceResult = -1;
    bool m_loadReported = false;

    DisplayFrameClock m_clock;

    // Touch and accelerometer.
    TapTracker m_tap;
    std::array<float, 3> m_accl{};

    // Sounds.
    DisplaySounds m_sounds;

    DisplayCapture m_capture{m_bars, m_glView, m_sounds, m_clock,
        {
            [this](const std::string& path) { return createMovieWriter(path); },
            [this](int width, int height) { return createPixelBuffer(width, height); },
            [this](std::shared_ptr<os::Image> image) { m_share.showSnapshot(std::move(image)); },
            [this](const std::string& path) { m_share.riseVideoView(path); },
            [this](std::function<void()> step) { return whileAlive(std::move(step)); },
        }};

    // Share screens (the banner view with them).
    DisplayShare m_share;

    // Face-part picker.
    std::shared_ptr<os::PickerView> m_itemsPickerView;
    std::shared_ptr<os::ImageView> m_itemsSelectionIndicator;
    std::array<ItemRowViews, kPickerWheels> m_itemsPickerDataArray;
    // Counts the openings, so that rows built for an opening that was closed
    // meanwhile are not shown.
    uint64_t m_pickerOpening = 0;
    bool m_pickerClosing = false;
    int32_t m_priceAll = 0;
    std::shared_ptr<os::Timer> m_shuffleTimer;

    // Closing, alerts.
    int32_t m_returnMode = 0;
    bool m_closing = false;
    bool m_faceRunning = false;
    std::vector<std::weak_ptr<os::ModalPanel>> m_panels;

    // Item menu.
    void ownItemClicked(ZuTItemView&) { }
    void buyItemClickedAtIndex(int) { }
    DisplayItemMenu m_itemMenu{this, m_glView};
};
