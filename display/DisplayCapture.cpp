// Capture: the photo/movie switch and the camera button, the per-frame
// capture step (thumbnail, snapshot or movie frame) and the controls of a
// recording from its start to its end.

#include "display/DisplayCapture.h"

#include "display/EAGLView.h"
#include "display/display_geometry.h"
#include "display/display_state.h"

#include "app/state/ZuTFileUtils.h"
#include "app/state/storage_failure.h"
#include "os/core/Timer.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/atomic_file.h"
#include "os/ui/AlertView.h"

#include <cstdio>
#include <optional>

using namespace display::geometry;

namespace {

constexpr double kKnobY = 27;
constexpr double kKnobWidth = 29;
constexpr double kKnobHeight = 21;
constexpr double kKnobSlide = 0.3;
// Each tick flips the picture, so a full blink takes two ticks, one second.
constexpr double kRecordBlinkInterval = 0.5;

} // namespace

// m_screen is declared before m_movie and m_countdown and so is filled before them; their
// initializers must read m_screen, because `screen` has been moved from by then. The countdown's
// callback is what unlocks the record button during a recording.
DisplayCapture::DisplayCapture(DisplayBars& bars, const std::shared_ptr<EAGLView>& glView, DisplaySounds& sounds,
    const DisplayFrameClock& clock, Screen screen)
    : m_bars(bars)
    , m_glView(glView)
    , m_screen(std::move(screen))
    , m_movie(glView, sounds, clock, {m_screen.createMovieWriter, m_screen.createPixelBuffer})
    , m_countdown([this] { m_recordButtonLock = false; }, m_screen.whileAlive)
{
}

DisplayCapture::~DisplayCapture()
{
    // The blink timer repeats until it is invalidated, so a recording still running when the
    // capture goes must stop it here.
    if (m_recordButtonToggleTimer)
        m_recordButtonToggleTimer->invalidate();
}

void DisplayCapture::screenClosing()
{
    m_recordButtonLock = false;
    m_countdown.screenClosing();
}

// ---- Switch and button ----

void DisplayCapture::switchTouched()
{
    if (m_switchState == 1 && m_movie.isVideoRecording())
        return;
    // The old place has to be read before the state flips and the new one after it: from state 0,
    // `from` is kKnobPhotoX, the XOR gives 1, and `to` is kKnobMovieX.
    const double from = m_switchState == 0 ? kKnobPhotoX : kKnobMovieX;
    m_switchState ^= 1;
    const double to = m_switchState == 0 ? kKnobPhotoX : kKnobMovieX;
    m_bars.switchKnob->setFrame({from, kKnobY, kKnobWidth, kKnobHeight});
    os::View::beginAnimations();
    os::View::setAnimationDuration(kKnobSlide);
    // The button's picture changes when the slide ends, but the state has already flipped, so a
    // touch on the camera button during the slide acts in the new mode.
    os::View::setAnimationDidStop(m_screen.whileAlive([this] { switchKnobMoved(); }));
    m_bars.switchKnob->setFrame({to, kKnobY, kKnobWidth, kKnobHeight});
    os::View::commitAnimations();
}

void DisplayCapture::switchKnobMoved()
{
    m_bars.cameraButton->setImage(os::layoutImage(m_switchState == 1 ? "icon_record.png" : "icon_camera.png"));
}

void DisplayCapture::cameraTouchDown()
{
    if (m_switchState == 0)
        showCameraRedFrame();
}

void DisplayCapture::cameraTouchUpOutside()
{
    if (m_switchState == 0)
        hideCameraRedFrame();
}

void DisplayCapture::cameraTouchUp()
{
    if (m_switchState == 0) {
        hideCameraRedFrame();
        cameraProcessStart();
        return;
    }
    if (m_movie.isVideoRecording()) {
        if (m_recordButtonLock)
            return;
        // This only asks for the end. The movie is finished in a later postDraw, once
        // appendMovieFrame finds that it no longer records.
        videoProcessStop();
        hideCameraRedFrame();
        return;
    }
    // Shown before the start, because a start that fails hides it again through abandonRecording.
    showCameraRedFrame();
    videoProcessStart();
}

void DisplayCapture::showCameraRedFrame()
{
    m_bars.cameraRedFrame->setHidden(false);
}

void DisplayCapture::hideCameraRedFrame()
{
    m_bars.cameraRedFrame->setHidden(true);
}

void DisplayCapture::recordButtonToggle()
{
    if (m_switchState != 1)
        return;
    m_recordButtonState ^= 1;
    setRecordButtonImageWithState();
}

void DisplayCapture::setRecordButtonImageWithState()
{
    if (m_switchState != 1)
        return;
    m_bars.cameraButton->setImage(os::layoutImage(m_recordButtonState == 1 ? "icon_record_on.png" : "icon_record.png"));
}

// ---- Starting a movie ----

void DisplayCapture::videoProcessStart()
{
    // The switch stays disabled for the whole recording; videoRecordFinalize and abandonRecording
    // both enable it again, so every way out of a recording must pass through one of them.
    m_bars.switchKnob->setEnabled(false);
    m_bars.switchBase->setEnabled(false);
    if (const std::optional<MovieFailure> failure = m_movie.start()) {
        abandonRecording(*failure);
        return;
    }
    // Lights the button at once instead of at the first tick: the state is 1 now, 0 after 0.5 s
    // and 1 again after 1 s.
    recordButtonToggle();
    m_recordButtonLock = true;
    m_countdown.show();
    m_recordButtonToggleTimer = os::Timer::scheduled(kRecordBlinkInterval, true,
        [tick = m_screen.whileAlive([this] { recordButtonToggle(); })](os::Timer&) { tick(); });
    m_countdown.start();
}

// ---- The capture step ----

void DisplayCapture::postDraw()
{
    // One job per frame: a snapshot requested before the first frame keeps its flag while the
    // thumbnail is saved and is taken on the next frame.
    if (m_thumbnailRequest) {
        m_thumbnailRequest = false;
        saveThumbnail();
    } else if (m_snapshotRequest) {
        takeSnapshot();
    } else if (m_movie.isVideoRecording()) {
        appendMovieFrame();
    }
}

void DisplayCapture::saveThumbnail()
{
    auto image = m_glView ? m_glView->getImageOffsetX(0, 0, kVideoWidth, kVideoHeight) : nullptr;
    if (!image) {
        os::log("cannot read the frame for the thumbnail");
        return;
    }
    os::Error error;
    const std::vector<uint8_t> jpeg = image->jpegData(0.9, &error);
    // Empty data means the encoding failed, and the short circuit then skips the write, so no
    // empty file replaces the thumbnail. Both steps report through the same `error`.
    if (jpeg.empty() ||
        !os::writeFileAtomically(
            displayFaceThumbPath, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()), &error))
        os::log("cannot write the thumbnail %s: %s", displayFaceThumbPath.c_str(), error.description().c_str());
}

void DisplayCapture::takeSnapshot()
{
    // Cleared before the read, so a frame that cannot be read drops the request instead of trying
    // again on every frame.
    m_snapshotRequest = false;
    auto image = m_glView ? m_glView->getImageOffsetX(0, 0, kVideoWidth, kVideoHeight) : nullptr;
    if (!image) {
        os::log("cannot read the frame for the snapshot");
        return;
    }
    m_screen.snapshotTaken(std::move(image));
}

void DisplayCapture::appendMovieFrame()
{
    if (const std::optional<MovieFailure> failure = m_movie.appendMovieFrame()) {
        abandonRecording(*failure);
        return;
    }
    // The movie can stop recording within the call above without a failure; it is then finished in
    // this same step.
    if (!m_movie.isVideoRecording())
        videoRecordFinalize();
}

// ---- Finishing a movie ----

void DisplayCapture::endRecordingControls()
{
    // This also runs after a start that failed before the lock, the countdown and the timer were
    // set, so each step here has to cope with a recording that never got going.
    m_recordButtonLock = false;
    m_countdown.stop();
    if (m_recordButtonToggleTimer) {
        m_recordButtonToggleTimer->invalidate();
        m_recordButtonToggleTimer.reset();
    }
    // The blink may have stopped on the lit picture. One more toggle restores the plain one and
    // state 0, which the next recording needs for its first toggle to light the button. The timer
    // is stopped before this, so no tick can undo it.
    if (m_recordButtonState == 1)
        recordButtonToggle();
}

void DisplayCapture::videoRecordFinalize()
{
    endRecordingControls();
    // If finishing fails, abandonRecording ends the controls a second time; it then finds the
    // timer gone and the button unlit, and leaves both alone.
    if (const std::optional<MovieFailure> failure = m_movie.finish()) {
        abandonRecording(*failure);
        return;
    }
    m_bars.switchKnob->setEnabled(true);
    m_bars.switchBase->setEnabled(true);
    hideCameraRedFrame();
    // The path is handed on last, when the switch and the button are already back in their idle
    // state.
    m_screen.movieFinished(m_movie.outVideoPath());
}

void DisplayCapture::abandonRecording(const MovieFailure& failure)
{
    const os::Error& cause = failure.cause;
    // A cause with an empty domain counts as no cause, so the log line then ends after the reason,
    // without the colon.
    os::logWarning("the movie was not recorded: %s%s%s", failure.reason.c_str(), cause.domain.empty() ? "" : ": ",
        cause.domain.empty() ? "" : cause.description().c_str());
    m_movie.abandon();
    endRecordingControls();
    m_bars.switchKnob->setEnabled(true);
    m_bars.switchBase->setEnabled(true);
    hideCameraRedFrame();
    // A folder that cannot take the movie is named, with what stops it.
    const std::string message = app::isStorageFailure(cause)
        ? app::storageFailureMessage("movie not recorded", cause, ZuTFileUtils::docDir())
        : os::localizedString("movie not recorded");
    auto alert = std::make_shared<os::AlertView>("", message, nullptr, os::localizedString("OK"));
    alert->show();
}
