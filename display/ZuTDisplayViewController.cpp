/*
 * Puts the display screen together: it sets the shared state for the face, wires the parts to one
 * another, describes the fixed views and starts the loading. The constructor gives the parts
 * callbacks into the screen, and the button actions in layout() go to the part concerned.
 * viewDidLoad() uses the outlets named in layout(), so the views have to exist before it runs.
 * From then on the screen forwards touches and makes movie writers and pixel buffers on request.
 */
#include "display/ZuTDisplayViewController.h"

#include "display/display_geometry.h"
#include "display/display_state.h"

#include "app/kit/screen_style.h"
#include "app/state/ZuTCommonParts.h"
#include "os/core/log.h"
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

// The display's state for the face at `facePath`: its paths, its items,
// no touch under way; answers whether it is the sample face.
bool initProc(const std::string& facePath)
{
    app::ItemCatalog::getFreeItemsArray();
    runtime::faceTouchState.touching = 0;
    displayFacePath = facePath;
    displayFaceDataPath = facePath + ".data";
    displayFaceThumbPath = facePath + ".jpg";
    // The check works on a local copy that starts from the defaults; the shared selection is
    // assigned only after it returns.
    FacePartsSelection selection = kDefaultPartsSelection;
    app::ItemCatalog::checkItemsForFaceNamePath(facePath, selection);
    currentPartsSelection = selection;
    // Only the last component counts, whatever folder the face is in; a name such as
    // "sample_face2" does not match.
    return lastPathComponent(facePath) == "sample_face";
}

// The fixed views at their starting places: both pairs of bars out of
// sight, the GL view made, the coins and no price shown, the main bar's
// shuffle off until the face runs.
void initView(DisplayStage& stage, DisplayPicker& picker, EAGLViewDelegate& frame)
{
    picker.initView();
    stage.initialSetBars(frame);
    stage.coins().setCoinsAmount();
    stage.coins().setCoinsBaseVisibility();
    stage.bars().resultShuffleButton->setEnabled(false);
}

} // namespace

// initProc runs while m_stage's arguments are evaluated, so the global paths and selection are set
// before the stage and the parts built on it. The lambdas reach updateAnimation, createMovieWriter
// and createPixelBuffer through this, so a subclass's override is used once construction is over.
// The picker gets a function around shared_from_this() because that call needs an existing
// shared_ptr owner, which the constructor does not have yet.
ZuTDisplayViewController::ZuTDisplayViewController(const std::string& facePath, ZuTCommonParts* commonParts,
    std::shared_ptr<os::View> adhubView, bool, int animationMode)
    : m_initialAnimationMode(animationMode)
    , m_stage({
                  *this,
                  [this](std::function<void()> step) { return m_slide.whileAlive(std::move(step)); },
                  [this](const std::string& path) { return createMovieWriter(path); },
                  [this](int width, int height) { return createPixelBuffer(width, height); },
              },
          commonParts, std::move(adhubView), initProc(facePath))
    , m_frame(m_stage,
          {
              [this]() -> os::View& { return *view(); },
              [this] { updateAnimation(); },
          })
    , m_picker(m_stage,
          {
              [this]() -> os::View& { return *view(); },
              [this](std::function<void()> step) { return m_slide.whileAlive(std::move(step)); },
              [this] { return std::shared_ptr<void>(shared_from_this()); },
          })
    , m_return({
          m_stage,
          [this]() -> os::View& { return *view(); },
          [this](std::function<void()> next) {
              // Hidden before the slide starts, so that the picker's shuffle does not travel out
              // with the screen.
              m_picker.shuffleBase()->setHidden(true);
              m_slide.slideOutRight(std::move(next));
          },
          [this](std::function<void()> next) { m_slide.slideOutLeft(std::move(next)); },
          [this] { m_picker.confirmNext(); },
      })
{
    // Wired in the body because both handlers lead to m_return, the last member to be built.
    m_stage.alerts().onAlertButton = [this](
                                         int tag, int buttonIndex) { m_return.alertButtonPressed(tag, buttonIndex); };
    m_stage.alerts().onSheetButton = [this](
                                         int tag, int buttonIndex) { m_return.sheetButtonPressed(tag, buttonIndex); };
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
    // Children's frames count from their bar's corner: the camera button spans x 138 to 182 within
    // its plate's 136 to 184, 2 points in on each side. The red frame has the plate's exact
    // rectangle and starts hidden.
    DisplayBars& bars = m_stage.bars();
    return {
        m_picker.shuffleLayoutItem(),
        os::layoutItem(bars.btmBar, {0, DisplayBars::bottomBarShownY(), kScreenWidth, kBottomBarHeight})
            .children({
                os::layoutItem(bars.addMenuButton, {8, 5, 48, 44})
                    .backgroundImage("bt_bg.png")
                    .image("icon_customize.png")
                    .action([this] { m_picker.showItems(); }),
                os::layoutItem(bars.resultShuffleButton, {64, 5, 48, 44})
                    .backgroundImage("bt_bg.png")
                    .image("icon_shuffle.png")
                    .action([this] { m_picker.shuffle().shuffleFace(); }),
                os::layoutItem<os::ImageView>({136, 5, 48, 44}).image("bt_bg.png"),
                os::layoutItem(bars.cameraRedFrame, {136, 5, 48, 44}).image("bt_bg_on.png").hidden(),
                os::layoutItem(bars.cameraButton, {138, 5, 44, 44})
                    .image("icon_camera.png")
                    .action([this] { m_stage.capture().cameraTouchDown(); }, os::ControlEvent::TouchDown)
                    .action([this] { m_stage.capture().cameraTouchUp(); }, os::ControlEvent::TouchUpInside)
                    .action([this] { m_stage.capture().cameraTouchUpOutside(); }, os::ControlEvent::TouchUpOutside),
                os::layoutItem(bars.switchBase, {kKnobPhotoX, 27, 64, 21})
                    .backgroundImage("switch_base.png")
                    .action([this] { m_stage.capture().switchTouched(); }),
                os::layoutItem(bars.switchKnob, {kKnobPhotoX, 27, 29, 21}).image("switch_knob.png").action([this] {
                    m_stage.capture().switchTouched();
                }),
            }),
        os::layoutItem(bars.topBar, {0, 0, kScreenWidth, kTopBarHeight})
            .children({
                os::layoutItem(bars.backBtn, {6, 7, 30, 30}).image("icon_home.png").action([this] {
                    m_return.backPressed();
                }),
                barButton(bars.editButton, {44, 7, 60, 30}, "bt_normal.png", [this] { m_return.editPressed(); }),
                m_stage.coins().layoutItem([this] {
                    // Once the stage is closing, a tap must not bring up the coins screen over a
                    // screen on its way out.
                    if (!m_stage.closing())
                        m_stage.coins().displayCoinsView();
                }),
                os::layoutItem(bars.topBarUpButton, {284, 7, 30, 30}).image("icon_hide.png").action([this] {
                    // Direction 1 moves each bar off by its own height: in the bars test the top
                    // one goes from y 0 to -44, the bottom one from 426 to 480.
                    m_stage.bars().topBtmBarMove(1, kSlideDuration);
                }),
            }),
        os::layoutItem(bars.btmBar2, {0, kScreenHeight - kBottomBarHeight, kScreenWidth, kBottomBarHeight})
            .children({
                os::layoutItem(bars.priceAmount, {12, 4, 200, 46})
                    .font(os::Font::boldSystemFont(15))
                    .textColor(app::style::kGold)
                    .lines(2)
                    .shrinkToFit(9),
                barButton(
                    bars.confirmButton, {226, 10, 86, 34}, "bt_normal_red.png", [this] { m_picker.confirmPressed(); }),
            }),
        os::layoutItem(bars.topBar2, {0, 0, kScreenWidth, kTopBarHeight})
            .children({
                barButton(
                    bars.itemsBackBtn, {6, 7, 60, 30}, "bt_normal.png", [this] { m_picker.itemBackBtnPressed(); }),
                os::layoutItem(bars.topTitle, {70, 0, 126, kTopBarHeight})
                    .font(app::style::kTitleFont)
                    .textColor(kBone)
                    .alignment(os::TextAlignment::Center)
                    .shrinkToFit(12),
            }),
        m_stage.capture().countdown().countdownLayoutItem(),
        m_stage.share().progressLayoutItem(),
    };
}

void ZuTDisplayViewController::viewDidLoad()
{
    // Modes 1 and 2 put the view beyond the right or left edge, so that moveIn() below has
    // somewhere to come from; mode 0 takes neither branch.
    if (m_initialAnimationMode == 1)
        m_slide.setOutR();
    else if (m_initialAnimationMode == 2)
        m_slide.setOutL();
    // The director is global state, so a value left by an earlier screen would otherwise carry
    // over to this face.
    runtime::animationDirector.activePartsSet = 0;
    m_frame.forgetTap();
    view()->setBackgroundColor(os::Paint::black());
    DisplayBars& bars = m_stage.bars();
    bars.editButton->setTitle(os::localizedString("btedit"));
    bars.itemsBackBtn->setTitle(os::localizedString("btback"));
    bars.confirmButton->setTitle(os::localizedString("btdone"));
    bars.topTitle->setText(os::localizedString("customize"));
    if (m_initialAnimationMode == 1 || m_initialAnimationMode == 2) {
        m_slide.animationStopSelector = nullptr;
        m_slide.moveIn();
    }
    m_stage.loading().putWallView();
    m_stage.share().dismissVideoProgressView();
    m_stage.setItemsState(0);
    // Not the only guard: the bars test enables the button by force, and the menu's delete still
    // refuses the sample face.
    bars.editButton->setEnabled(!m_stage.isSample());
    os::Accelerometer::shared().setUpdateInterval(0.1);
    // The shared accelerometer is given a pointer to a member of this screen, so the registration
    // is good only while the screen lives.
    os::Accelerometer::shared().setDelegate(&m_frame);
    initView(m_stage, m_picker, m_frame);
    // Comes last because loading goes on beside the main thread from here; the curtain, bars and
    // coin view are then already in their starting state.
    m_stage.loading().initData();
}

void ZuTDisplayViewController::touchesBegan(const os::TouchSet& touches, const os::Event&)
{
    m_frame.touchesBegan(touches);
}

void ZuTDisplayViewController::touchesMoved(const os::TouchSet& touches, const os::Event&)
{
    m_frame.touchesMoved(touches);
}

void ZuTDisplayViewController::touchesEnded(const os::TouchSet&, const os::Event&)
{
    // The touch set is not passed on, so the first finger lifted ends the touch even when another
    // is still down.
    m_frame.touchesEnded();
}

void ZuTDisplayViewController::touchesCancelled(const os::TouchSet&, const os::Event&)
{
    // A touch taken away by the system ends like a lifted one; otherwise the frame would go on
    // treating it as held.
    m_frame.touchesEnded();
}

std::unique_ptr<os::MovieWriter> ZuTDisplayViewController::createMovieWriter(const std::string& path)
{
    os::Error error;
    // Sound is 22050 Hz in two channels, which the capture test finds again in the finished file.
    // On failure the reason is logged here and the caller gets null, which it has to check for.
    auto writer = os::MovieWriter::create(path, {kVideoWidth, kVideoHeight}, {22050, 2}, &error);
    if (!writer)
        os::log("cannot make the movie writer: %s", error.description().c_str());
    return writer;
}

std::unique_ptr<os::PixelBuffer> ZuTDisplayViewController::createPixelBuffer(int width, int height)
{
    // A failed allocation becomes null, so that a recording skips one frame where an exception
    // would leave the frame loop. Exceptions of other types still pass through.
    try {
        return std::make_unique<os::PixelBuffer>(width, height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
