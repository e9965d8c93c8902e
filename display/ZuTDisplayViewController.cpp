#include "display/ZuTDisplayViewController.h"

#include "display/display_geometry.h"
#include "display/display_state.h"

#include "app/kit/screen_style.h"
#include "app/state/ZuTCommonParts.h"
#include "os/data/Localization.h"
#include "os/services/Accelerometer.h"
#include "runtime/platform/animation_director.h"

using namespace display::geometry;

namespace {

constexpr double kSlideDuration = 0.3;

std::string lastPathComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

ZuTDisplayViewController::ZuTDisplayViewController(const std::string& facePath, ZuTCommonParts* commonParts,
    std::shared_ptr<os::View> adhubView, bool, int animationMode)
    : DisplayPicker(commonParts, std::move(adhubView))
    , m_initialAnimationMode(animationMode)
{
    m_alerts.onAlertButton = [this](int tag, int buttonIndex) { m_return.alertButtonPressed(tag, buttonIndex); };
    m_alerts.onSheetButton = [this](int tag, int buttonIndex) { m_return.sheetButtonPressed(tag, buttonIndex); };
    initProc(facePath);
}

void ZuTDisplayViewController::initProc(const std::string& facePath)
{
    m_itemsState = 0;
    app::ItemCatalog::getFreeItemsArray();
    runtime::faceTouchState.touching = 0;
    displayFacePath = facePath;
    m_isSample = lastPathComponent(facePath) == "sample_face";
    displayFaceDataPath = facePath + ".data";
    displayFaceThumbPath = facePath + ".jpg";
    FacePartsSelection selection = kDefaultPartsSelection;
    app::ItemCatalog::checkItemsForFaceNamePath(facePath, selection);
    currentPartsSelection = selection;
}

// The screen's fixed views. Both pairs of bars start out of sight
// (initialSetBars): the main pair slides in once the face runs, the picker's
// pair while the picker opens. The GL view goes below the bottom bar.
os::Layout ZuTDisplayViewController::layout()
{
    using app::style::kBarButtonFont;
    using app::style::kBone;
    const auto barButton = [](std::shared_ptr<os::Button>& outlet, os::Rect frame, const char* background,
                               std::function<void()> action) {
        return os::layoutItem(outlet, frame)
            .backgroundImage(background)
            .font(kBarButtonFont)
            .titleColor(kBone)
            .action(std::move(action));
    };
    return {
        os::layoutItem(m_shuffleBase, shuffleBaseHiddenFrame())
            .children({
                os::layoutItem(m_customShuffleBtn, {0, 0, 98, 47}).backgroundImage("bt_bg.png").action([this] {
                    m_shuffle.shufflePicker();
                }),
                os::layoutItem<os::ImageView>({8, 8, 30, 30}).image("icon_shuffle.png").userInteraction(false),
                os::layoutItem(m_shuffleLabel, {38, 0, 56, 47})
                    .font(kBarButtonFont)
                    .textColor(kBone)
                    .alignment(os::TextAlignment::Center)
                    .shrinkToFit(9)
                    .userInteraction(false),
            }),
        os::layoutItem(m_bars.btmBar, {0, DisplayBars::bottomBarShownY(), kScreenWidth, kBottomBarHeight})
            .children({
                os::layoutItem(m_bars.addMenuButton, {8, 5, 48, 44})
                    .backgroundImage("bt_bg.png")
                    .image("icon_customize.png")
                    .action([this] { showItems(); }),
                os::layoutItem(m_bars.resultShuffleButton, {64, 5, 48, 44})
                    .backgroundImage("bt_bg.png")
                    .image("icon_shuffle.png")
                    .action([this] { m_shuffle.shuffleFace(); }),
                os::layoutItem<os::ImageView>({136, 5, 48, 44}).image("bt_bg.png"),
                os::layoutItem(m_bars.cameraRedFrame, {136, 5, 48, 44}).image("bt_bg_on.png").hidden(),
                os::layoutItem(m_bars.cameraButton, {138, 5, 44, 44})
                    .image("icon_camera.png")
                    .action([this] { m_capture.cameraTouchDown(); }, os::ControlEvent::TouchDown)
                    .action([this] { m_capture.cameraTouchUp(); }, os::ControlEvent::TouchUpInside)
                    .action([this] { m_capture.cameraTouchUpOutside(); }, os::ControlEvent::TouchUpOutside),
                os::layoutItem(m_bars.switchBase, {kKnobPhotoX, 27, 64, 21})
                    .backgroundImage("switch_base.png")
                    .action([this] { m_capture.switchTouched(); }),
                os::layoutItem(m_bars.switchKnob, {kKnobPhotoX, 27, 29, 21}).image("switch_knob.png").action([this] {
                    m_capture.switchTouched();
                }),
            }),
        os::layoutItem(m_bars.topBar, {0, 0, kScreenWidth, kTopBarHeight})
            .children({
                os::layoutItem(m_bars.backBtn, {6, 7, 30, 30}).image("icon_home.png").action([this] {
                    m_return.backPressed();
                }),
                barButton(m_bars.editButton, {44, 7, 60, 30}, "bt_normal.png", [this] { m_return.editPressed(); }),
                m_coins.layoutItem([this] {
                    if (!m_closing)
                        m_coins.displayCoinsView();
                }),
                os::layoutItem(m_bars.topBarUpButton, {284, 7, 30, 30}).image("icon_hide.png").action([this] {
                    topBarUpButtonPressed();
                }),
            }),
        os::layoutItem(m_bars.btmBar2, {0, kScreenHeight - kBottomBarHeight, kScreenWidth, kBottomBarHeight})
            .children({
                os::layoutItem(m_bars.priceAmount, {12, 4, 200, 46})
                    .font(os::Font::boldSystemFont(15))
                    .textColor(app::style::kGold)
                    .lines(2)
                    .shrinkToFit(9),
                barButton(m_bars.confirmButton, {226, 10, 86, 34}, "bt_normal_red.png", [this] { confirmPressed(); }),
            }),
        os::layoutItem(m_bars.topBar2, {0, 0, kScreenWidth, kTopBarHeight})
            .children({
                barButton(m_bars.itemsBackBtn, {6, 7, 60, 30}, "bt_normal.png", [this] { itemBackBtnPressed(); }),
                os::layoutItem(m_bars.topTitle, {70, 0, 126, kTopBarHeight})
                    .font(app::style::kTitleFont)
                    .textColor(kBone)
                    .alignment(os::TextAlignment::Center)
                    .shrinkToFit(12),
            }),
        m_capture.countdownLayoutItem(),
        m_share.progressLayoutItem(),
    };
}

void ZuTDisplayViewController::viewDidLoad()
{
    if (m_initialAnimationMode == 1)
        setOutR();
    else if (m_initialAnimationMode == 2)
        setOutL();
    runtime::animationDirector.activePartsSet = 0;
    m_tap.prepared = false;
    view()->setBackgroundColor(os::Paint::black());
    m_bars.editButton->setTitle(os::localizedString("btedit"));
    m_bars.itemsBackBtn->setTitle(os::localizedString("btback"));
    m_bars.confirmButton->setTitle(os::localizedString("btdone"));
    m_shuffleLabel->setText(os::localizedString("btshuffle"));
    m_bars.topTitle->setText(os::localizedString("customize"));
    if (m_initialAnimationMode == 1 || m_initialAnimationMode == 2) {
        m_animationStopSelector = nullptr;
        moveIn();
    }
    m_loading.putWallView();
    m_share.dismissVideoProgressView();
    setItemsState(0);
    m_bars.editButton->setEnabled(!m_isSample);
    os::Accelerometer::shared().setUpdateInterval(0.1);
    os::Accelerometer::shared().setDelegate(this);
    initView();
    m_loading.initData();
}

void ZuTDisplayViewController::initView()
{
    m_shuffleBase->setFrame(shuffleBaseHiddenFrame());
    initialSetBars();
    m_coins.setCoinsAmount();
    m_priceAll = 0;
    setPriceAmountWithSSP(0, 0);
    m_coins.setCoinsBaseVisibility();
    m_bars.resultShuffleButton->setEnabled(false);
}

void ZuTDisplayViewController::initialSetBars()
{
    m_glView = EAGLView::create({0, 0, kScreenWidth, 480});
    if (m_glView) {
        m_glView->setDelegate(this);
        m_glView->setFrame({0, 0, kScreenWidth, screenHeight});
        view()->insertSubviewBelow(m_glView, m_bars.btmBar.get());
    }
    m_bars.setBackgrounds();
    m_capture.hideCountdown();
    m_bars.topBtmBarSet(true);
    m_bars.topBtmBar2Set(true);
}

void ZuTDisplayViewController::topBarUpButtonPressed()
{
    m_bars.topBtmBarMove(1, kSlideDuration);
}

void ZuTDisplayViewController::ZuTItemViewClicked(ZuTItemView& view, const ItemEntry& item)
{
    if (item.have)
        ownItemClicked(view);
    else
        buyItemClickedAtIndex(view.groupIndex());
}
