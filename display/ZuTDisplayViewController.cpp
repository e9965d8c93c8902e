#include "display/ZuTDisplayViewController.h"

#include "display/display_state.h"

#include "app/ZuTCommonParts.h"
#include "os/core/Timer.h"
#include "os/services/Accelerometer.h"
#include "os/ui/ActivityIndicatorView.h"
#include "runtime/platform/animation_director.h"

namespace {

constexpr double kSlideDuration = 0.3;
constexpr double kBarHeightTop = 44;
constexpr double kBarHeightBottom = 54;

std::string lastPathComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

ZuTDisplayViewController::ZuTDisplayViewController(const std::string& facePath, ZuTCommonParts* commonParts,
    std::shared_ptr<os::View> adhubView, bool cameFromSynth, int animationMode)
    : m_commonParts(commonParts)
    , m_adhubView(std::move(adhubView))
    , m_cameFromSynth(cameFromSynth)
    , m_initialAnimationMode(animationMode)
{
    initProc(facePath);
}

ZuTDisplayViewController::~ZuTDisplayViewController()
{
    if (os::Accelerometer::shared().delegate() == this)
        os::Accelerometer::shared().setDelegate(nullptr);
    for (auto* timer : {&m_recordButtonToggleTimer, &m_recordTimerTimer}) {
        if (*timer)
            (*timer)->invalidate();
    }
    if (m_glView)
        m_glView->setDelegate(nullptr);
}

void ZuTDisplayViewController::initProc(const std::string& facePath)
{
    m_itemsState = 0;
    ZuTCommonParts::getFreeItemsArray();
    runtime::faceTouchState.touching = 0;
    displayFacePath = facePath;
    m_isSample = lastPathComponent(facePath) == "sample_face";
    displayFaceDataPath = facePath + ".data";
    displayFaceThumbPath = facePath + ".jpg";
    FacePartsSelection selection = kDefaultPartsSelection;
    ZuTCommonParts::checkItemsForFaceNamePath(facePath, selection);
    currentPartsSelection = selection;
    m_thumbnailRequest = true;
    m_snapshotRequest = false;
    m_videoRecording = false;
    m_recordButtonLock = false;
}

// The screen's fixed views. The bars start out of sight (initialSetBars) and
// slide in once the face runs; the GL view goes below the bottom bar, the
// lowest of them.
os::Layout ZuTDisplayViewController::layout()
{
    const os::Color countdownRed{0.45, 0.02, 0.02, 0.85};
    return {
        os::layoutItem(m_btmBar, {0, kScreenHeight - kBarHeightBottom, kScreenWidth, kBarHeightBottom})
            .children({
                os::layoutItem<os::ImageView>({136, 5, 48, 44}).image("bt_bg.png"),
                os::layoutItem(m_cameraRedFrame, {136, 5, 48, 44}).image("bt_bg_on.png").hidden(),
                os::layoutItem(m_cameraButton, {138, 5, 44, 44})
                    .image("icon_camera.png")
                    .action([this] { cameraTouchDown(); }, os::ControlEvent::TouchDown)
                    .action([this] { cameraTouchUp(); }, os::ControlEvent::TouchUpInside)
                    .action(
                        [this] {
                            if (m_switchState == 0)
                                hideCameraRedFrame();
                        },
                        os::ControlEvent::TouchUpOutside),
                os::layoutItem(m_switchBase, {kKnobPhotoX, 27, 64, 21})
                    .backgroundImage("switch_base.png")
                    .action([this] { switchTouched(); }),
                os::layoutItem(m_switchKnob, {kKnobPhotoX, 27, 29, 21}).image("switch_knob.png").action([this] {
                    switchTouched();
                }),
            }),
        os::layoutItem(m_topBar, {0, 0, kScreenWidth, kBarHeightTop})
            .children({
                os::layoutItem(m_topBarUpButton, {284, 7, 30, 30}).image("icon_hide.png").action([this] {
                    topBarUpButtonPressed();
                }),
            }),
        os::layoutItem(m_timerBase, countdownHiddenFrame())
            .background(countdownRed)
            .children({
                os::layoutItem(m_timerTxtView, {0, 0, 60, 30})
                    .font(os::Font::boldSystemFont(20))
                    .textColor({1, 1, 1, 1})
                    .alignment(os::TextAlignment::Center),
            }),
    };
}

void ZuTDisplayViewController::viewDidLoad()
{
    if (m_initialAnimationMode == 1)
        setOutR();
    else if (m_initialAnimationMode == 2)
        setOutL();
    runtime::animationDirector.activePartsSet = 0;
    m_clickPrepare = false;
    view()->setBackgroundColor(os::Paint::black());
    if (m_initialAnimationMode == 1 || m_initialAnimationMode == 2) {
        m_animationStopSelector = nullptr;
        moveIn();
    }
    putWallView();
    m_itemsState = 0;
    os::Accelerometer::shared().setUpdateInterval(0.1);
    os::Accelerometer::shared().setDelegate(this);
    initView();
    initData();
}

void ZuTDisplayViewController::putWallView()
{
    if (!m_wallView) {
        m_wallView = std::make_shared<os::View>(os::Rect{0, 0, kScreenWidth, kScreenHeight});
        m_wallView->setBackgroundColor(os::Paint::pattern(os::layoutImage("bg.jpg")));
    }
    view()->addSubview(m_wallView);
    auto spinner = std::make_shared<os::ActivityIndicatorView>(os::ActivityIndicatorStyle::WhiteLarge);
    spinner->setFrame({136, kScreenHeight / 2 - 24, 48, 48});
    m_wallView->addSubview(spinner);
    spinner->startAnimating();
}

void ZuTDisplayViewController::initView()
{
    initialSetBars();
    if (m_resultShuffleButton)
        m_resultShuffleButton->setEnabled(false);
}

void ZuTDisplayViewController::initialSetBars()
{
    m_glView = EAGLView::create({0, 0, kScreenWidth, 480});
    if (m_glView) {
        m_glView->setDelegate(this);
        m_glView->setFrame({0, 0, kScreenWidth, kScreenHeight});
        view()->insertSubviewBelow(m_glView, m_btmBar.get());
    }
    m_topBar->setBackgroundColor(os::Paint::pattern(os::layoutImage("header_bg.jpg")));
    m_btmBar->setBackgroundColor(os::Paint::pattern(os::layoutImage("bar_bottom_s.png")));
    m_timerBase->setFrame(countdownHiddenFrame());
    topBtmBarSet(true);
}

void ZuTDisplayViewController::topBtmBarSet(bool hide)
{
    m_topBar->setFrame({0, hide ? -kBarHeightTop : 0, kScreenWidth, kBarHeightTop});
    m_btmBar->setFrame({0, hide ? kScreenHeight : kScreenHeight - kBarHeightBottom, kScreenWidth, kBarHeightBottom});
}

void ZuTDisplayViewController::topBtmBarMove(int mode, double duration)
{
    os::View::animate(duration, [this, mode] { topBtmBarSet(mode != 0); });
}

void ZuTDisplayViewController::topBarUpButtonPressed()
{
    topBtmBarMove(1, kSlideDuration);
}

void ZuTDisplayViewController::touchedAtTopbarArea()
{
    if (m_itemsState == 0 && m_shareState == 0)
        topBtmBarMove(0, kSlideDuration);
}

void ZuTDisplayViewController::setOutR()
{
    view()->setFrame({kScreenWidth, 0, kScreenWidth, kScreenHeight});
}

void ZuTDisplayViewController::setOutL()
{
    view()->setFrame({-kScreenWidth, 0, kScreenWidth, kScreenHeight});
}

void ZuTDisplayViewController::setIn()
{
    view()->setFrame({0, 0, kScreenWidth, kScreenHeight});
}

void ZuTDisplayViewController::slideTo(double x)
{
    os::View::beginAnimations();
    os::View::setAnimationDuration(kSlideDuration);
    os::View::setAnimationDidStop(m_animationStopSelector);
    view()->setFrame({x, 0, kScreenWidth, kScreenHeight});
    os::View::commitAnimations();
}

void ZuTDisplayViewController::moveOutR()
{
    slideTo(kScreenWidth);
}

void ZuTDisplayViewController::moveOutL()
{
    slideTo(-kScreenWidth);
}

void ZuTDisplayViewController::moveIn()
{
    slideTo(0);
}
