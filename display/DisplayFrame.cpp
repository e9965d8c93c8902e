/*
 * Runs the display's frames and feeds touches and accelerometer samples to the face animation. A
 * frame has two halves, `step` for time, particles and sounds and `draw` for the picture, and the
 * GL view's callbacks run them together or apart. Touch and acceleration handlers only store
 * state, apart from moving the bars; `updateAnimation` hands that state to the animation.
 */
#include "display/DisplayFrame.h"

#include "display/display_geometry.h"

#include "os/core/Clock.h"
#include "os/gl/gles.h"
#include "os/ui/Touch.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/event_logs.h"
#include "runtime/platform/face_player.h"

using namespace display::geometry;

namespace {

// Touches that begin in the top 44 or the bottom 52 points belong to the bars.
constexpr float kTopBarZone = 436.0f / 480.0f;
// Fractions of the view's height, counted from the bottom as `normalisedTouch` returns them. A
// touch 440 points down a 480-point view has y = 1 - 440/480 = 0.083, below 52/480 = 0.108, so it
// belongs to the bottom bar.
constexpr float kBottomBarZone = 52.0f / 480.0f;
constexpr double kBarSlideDuration = 0.3;

} // namespace

DisplayFrame::DisplayFrame(DisplayStage& stage, Screen screen)
    : m_stage(stage)
    , m_screen(std::move(screen))
{
}

DisplayFrame::~DisplayFrame()
{
    // Cleared only if it is still this object; another one may have registered since and must keep
    // its samples.
    if (os::Accelerometer::shared().delegate() == this)
        os::Accelerometer::shared().setDelegate(nullptr);
    if (m_stage.glView())
        m_stage.glView()->setDelegate(nullptr);
}

void DisplayFrame::setupView_del(EAGLView&)
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glOrthof(-2, 2, -2, 2, -100, 100);
    glViewport(0, 0, GLsizei(kScreenWidth), GLsizei(kScreenHeight));
    glDisable(GL_DEPTH_TEST);
}

void DisplayFrame::drawView_del(EAGLView&)
{
    step();
    draw();
    m_stage.capture().postDraw();
}

// Advances a frame without drawing it. On false nothing has been stepped, so drawing the frame
// through `drawView_del` does not step it twice.
bool DisplayFrame::stepView_del(EAGLView&)
{
    // The capture reads this frame's pixels: it is drawn.
    if (m_stage.capture().readsNextFrame())
        return false;
    step();
    return true;
}

// Draws the current state again without advancing the clock, the particles or the sounds.
void DisplayFrame::renderView_del(EAGLView&)
{
    draw();
}

void DisplayFrame::step()
{
    // The clock ticks first, so the rest of the frame works with this frame's time step. New blood
    // is added before the particles step and so moves in the same frame, and stops go before
    // starts, so a sound started now is not cut by a stop from this frame.
    m_stage.clock().tick(os::now().secondsSinceReferenceDate());
    m_screen.directorStep();
    addBlood();
    if (m_stage.glView())
        m_stage.glView()->particles().stepParticles();
    stopSounds();
    playSounds();
}

void DisplayFrame::updateAnimation()
{
    DisplayFrameClock& clock = m_stage.clock();
    const int32_t result =
        runtime::updateFaceAnimation(clock.currentDuration, clock.step(), &runtime::faceTouchState, m_accl.data());
    if (!m_stage.bars().resultShuffleButton)
        return;
    // Any other result leaves the button as it was.
    if (result == runtime::ANIMATION_RESULT_ENABLE)
        m_stage.bars().resultShuffleButton->setEnabled(true);
    else if (result == runtime::ANIMATION_RESULT_DISABLE)
        m_stage.bars().resultShuffleButton->setEnabled(false);
}

void DisplayFrame::addBlood()
{
    const runtime::BloodTriggers& triggers = runtime::bloodTriggers;
    const std::shared_ptr<EAGLView>& glView = m_stage.glView();
    if (!glView)
        return;
    // Both triggers can fire in one frame. The third argument tells them apart, 0 for spray and 1
    // for blood.
    if (triggers.spray)
        glView->particles().addParticleAtX(
            triggers.sprayPoint[0], triggers.sprayPoint[1], 0, m_stage.loading().faceScale());
    if (triggers.blood)
        glView->particles().addParticleAtX(
            triggers.bloodPoint[0], triggers.bloodPoint[1], 1, m_stage.loading().faceScale());
}

void DisplayFrame::draw()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // With a nonzero `itemsState` the face is drawn 100 wide and 150 high and the state overlay is
    // left out. That is why the test before `drawFace` asks the overlay only when the state is 0.
    if (m_stage.itemsState() != 0)
        runtime::setFaceViewport(0, 100, 150);
    else
        runtime::setFaceViewport(0, float(kScreenWidth), float(kScreenHeight));
    runtime::setPhotoEyesEnabled(1);
    // The plate at full strength covers the whole view: the face under it
    // would not show (it is drawn again from the director's state in the
    // first frame that shows it).
    if (m_stage.itemsState() != 0 || !runtime::stateOverlayHidesFace())
        runtime::drawFace();
    if (m_stage.glView())
        m_stage.glView()->particles().drawParticles();
    if (m_stage.itemsState() == 0) {
        // Set again so that the overlay fills the view whatever viewport the drawing before it
        // left.
        runtime::setFaceViewport(0, float(kScreenWidth), float(kScreenHeight));
        runtime::drawStateOverlay();
    }
}

void DisplayFrame::stopSounds()
{
    m_stage.sounds().stopSounds(runtime::markerEventLog, m_stage.capture().movie().movieSoundTime());
}

void DisplayFrame::playSounds()
{
    m_stage.sounds().playSounds(runtime::changeEventLog, m_stage.capture().movie().movieSoundTime());
}

// Gives the touch as fractions of the view with y turned to grow upwards: 120 points down a
// 480-point view becomes 1 - 0.25 = 0.75. The set must not be empty, which the callers check
// first.
os::Point DisplayFrame::normalisedTouch(const os::TouchSet& touches)
{
    const os::Point p = touches.any().locationInView(&m_screen.view());
    const os::Rect b = m_screen.view().bounds();
    return {p.x / b.width(), 1.0 - p.y / b.height()};
}

void DisplayFrame::touchedAtTopbarArea()
{
    if (m_stage.itemsState() == 0 && m_stage.share().shareState() == 0)
        m_stage.bars().topBtmBarMove(0, kBarSlideDuration);
}

void DisplayFrame::touchesBegan(const os::TouchSet& touches)
{
    if (touches.empty())
        return;
    const os::Point n = normalisedTouch(touches);
    const float nx = float(n.x);
    const float ny = float(n.y);
    if (ny > kTopBarZone || ny < kBottomBarZone) {
        touchedAtTopbarArea();
        return;
    }
    m_tap.begin();
    runtime::touchBegan = 1;
    runtime::FaceTouchState& touch = runtime::faceTouchState;
    touch.touching = 1;
    // Start and current point are the same at first, so the first move measures its distance from
    // here.
    touch.startX = touch.x = nx;
    touch.startY = touch.y = ny;
    touch.dx = touch.dy = 0;
    touch.startTime = touch.time = os::now().secondsSinceReferenceDate();
    touch.interval = 0;
}

void DisplayFrame::touchesMoved(const os::TouchSet& touches)
{
    if (touches.empty())
        return;
    const os::Point n = normalisedTouch(touches);
    runtime::FaceTouchState& touch = runtime::faceTouchState;
    const double now = os::now().secondsSinceReferenceDate();
    touch.touching = 1;
    // The differences are taken before x, y and time are overwritten: a move from 0.50 to 0.53
    // gives dx = 0.03. They cover the last move only, not the way from the start.
    touch.dx = float(n.x) - touch.x;
    touch.dy = float(n.y) - touch.y;
    touch.x = float(n.x);
    touch.y = float(n.y);
    touch.interval = float(now - touch.time);
    touch.time = now;
    m_tap.move(touch.dx, touch.dy);
}

void DisplayFrame::touchesEnded()
{
    runtime::faceTouchState.touching = 0;
    if (m_tap.end())
        runtime::touchEnded = 1;
}

void DisplayFrame::accelerometerDidAccelerate(os::Accelerometer&, const os::Acceleration& sample)
{
    // Only the latest sample is kept; `updateAnimation` reads it when it next runs.
    m_accl = {float(sample.x), float(sample.y), float(sample.z)};
}

void DisplayFrame::procBeforeSleep()
{
    if (m_stage.glView())
        m_stage.glView()->stopAnimation();
}

void DisplayFrame::procAfterSleep()
{
    // While `itemsState` or `shareState` is nonzero, waking does not restart the frame loop.
    if (m_stage.itemsState() != 0 || m_stage.share().shareState() != 0)
        return;
    if (m_stage.glView())
        m_stage.glView()->startAnimation();
}
