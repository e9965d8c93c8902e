// Capture: the photo/movie switch and the camera button, the per-frame
// capture step (thumbnail, snapshot or movie frame) and the movie from its
// start to the finished file with its sound track.

#include "display/DisplayCapture.h"

#include "display/EAGLView.h"
#include "display/display_geometry.h"
#include "display/display_state.h"
#include "display/movie_soundtrack.h"

#include "app/state/ZuTFileUtils.h"
#include "app/state/storage_failure.h"
#include "os/core/Clock.h"
#include "os/core/Timer.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/atomic_file.h"
#include "os/media/AudioPlayer.h"
#include "os/media/audio_file.h"
#include "os/ui/AlertView.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

using namespace display::geometry;

namespace {

constexpr double kKnobY = 27;
constexpr double kKnobWidth = 29;
constexpr double kKnobHeight = 21;
constexpr double kKnobSlide = 0.3;
constexpr double kRecordBlinkInterval = 0.5;
constexpr double kCountdownInterval = 0.1;
// The first second of a recording cannot be stopped by the button.
constexpr float kRecordLockSeconds = 1.0f;
constexpr const char* kMovieFileName = "rs_movie.mov";
// How long the sound-track copy waits for the writer to take media.
constexpr std::chrono::seconds kWriterReadyWait{2};
// Audio is copied into the movie a second at a time.
constexpr size_t kAudioCopyFrames = 22050;

double nowSeconds()
{
    return os::now().secondsSinceReferenceDate();
}

} // namespace

DisplayCapture::DisplayCapture(DisplayBars& bars, const std::shared_ptr<EAGLView>& glView, DisplaySounds& sounds,
    const DisplayFrameClock& clock, Screen screen)
    : m_bars(bars)
    , m_glView(glView)
    , m_sounds(sounds)
    , m_clock(clock)
    , m_screen(std::move(screen))
{
}

DisplayCapture::~DisplayCapture()
{
    for (auto* timer : {&m_recordButtonToggleTimer, &m_recordTimerTimer}) {
        if (*timer)
            (*timer)->invalidate();
    }
}

os::LayoutItem DisplayCapture::countdownLayoutItem()
{
    const os::Color countdownRed{0.45, 0.02, 0.02, 0.85};
    return os::layoutItem(m_timerBase, countdownHiddenFrame())
        .background(countdownRed)
        .children({
            os::layoutItem(m_timerTxtView, {0, 0, 60, 30})
                .font(os::Font::boldSystemFont(20))
                .textColor({1, 1, 1, 1})
                .alignment(os::TextAlignment::Center),
        });
}

void DisplayCapture::hideCountdown()
{
    m_timerBase->setFrame(countdownHiddenFrame());
}

void DisplayCapture::screenClosing()
{
    m_recordButtonLock = false;
    m_timerBase->setHidden(true);
}

// ---- Switch and button ----

void DisplayCapture::switchTouched()
{
    if (m_switchState == 1 && m_videoRecording)
        return;
    const double from = m_switchState == 0 ? kKnobPhotoX : kKnobMovieX;
    m_switchState ^= 1;
    const double to = m_switchState == 0 ? kKnobPhotoX : kKnobMovieX;
    m_bars.switchKnob->setFrame({from, kKnobY, kKnobWidth, kKnobHeight});
    os::View::beginAnimations();
    os::View::setAnimationDuration(kKnobSlide);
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
    if (m_videoRecording) {
        if (m_recordButtonLock)
            return;
        videoProcessStop();
        hideCameraRedFrame();
        return;
    }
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

void DisplayCapture::onRecordTimerTimer()
{
    const float t = float(nowSeconds() - m_recordStartTime);
    if (t > kRecordLockSeconds)
        m_recordButtonLock = false;
    char text[16];
    std::snprintf(text, sizeof text, "%02d", int(MovieFrameClock::kMaxSeconds - t));
    m_timerTxtView->setText(text);
}

// ---- Starting a movie ----

void DisplayCapture::videoProcessStart()
{
    m_bars.switchKnob->setEnabled(false);
    m_bars.switchBase->setEnabled(false);
    videoSoundSearchPlaying();

    // The earlier movie stays until the writer moves the finished new one
    // over it, so a recording that fails leaves the user's last movie.
    m_outVideoPath = ZuTFileUtils::docDirSlash() + kMovieFileName;
    m_videowriter = m_screen.createMovieWriter(m_outVideoPath);
    if (!m_videowriter) {
        os::log("VIDEO WRITER IS NIL");
        abandonRecording("no movie writer");
        return;
    }
    if (!m_videowriter->startWriting()) {
        abandonRecording("the movie cannot be written", m_videowriter->error());
        return;
    }

    m_videoClock.start(nowSeconds());
    m_videoRecording = true;
    m_videoRecordStopRequest = false;

    recordButtonToggle();
    m_recordButtonLock = true;
    m_timerTxtView->setText("");
    m_timerBase->setFrame(countdownShownFrame());
    m_recordButtonToggleTimer = repeatingTimer(kRecordBlinkInterval, &DisplayCapture::recordButtonToggle);
    m_recordStartTime = nowSeconds();
    m_recordTimerTimer = repeatingTimer(kCountdownInterval, &DisplayCapture::onRecordTimerTimer);
}

std::shared_ptr<os::Timer> DisplayCapture::repeatingTimer(double interval, void (DisplayCapture::*step)())
{
    return os::Timer::scheduled(
        interval, true, [tick = m_screen.whileAlive([this, step] { (this->*step)(); })](os::Timer&) { tick(); });
}

void DisplayCapture::videoSoundSearchPlaying()
{
    m_videoRecordStartTimeS = m_clock.currentDuration;
    m_sounds.beginRecording();
}

// ---- The capture step ----

void DisplayCapture::postDraw()
{
    if (m_thumbnailRequest) {
        m_thumbnailRequest = false;
        saveThumbnail();
    } else if (m_snapshotRequest) {
        takeSnapshot();
    } else if (m_videoRecording) {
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
    if (jpeg.empty() ||
        !os::writeFileAtomically(
            displayFaceThumbPath, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()), &error))
        os::log("cannot write the thumbnail %s: %s", displayFaceThumbPath.c_str(), error.description().c_str());
}

void DisplayCapture::takeSnapshot()
{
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
    const double now = nowSeconds();
    if (!m_videoClock.frameDue(now))
        return;
    if (!m_videowriter || !m_videowriter->isReadyForMoreMediaData()) {
        os::log("not ready for more data");
        return;
    }
    m_videoClock.frameTaken();
    if (!m_offscreenRenderBuffer)
        m_offscreenRenderBuffer = m_screen.createPixelBuffer(kVideoWidth, kVideoHeight);
    if (!m_offscreenRenderBuffer) {
        // The frame is skipped; the next one tries again.
        os::log("cannot make a pixel buffer for the movie frame");
    } else if (!m_offscreenRenderBuffer->baseAddress()) {
        os::log("pxdata is null");
        m_offscreenRenderBuffer.reset();
    } else if (!m_glView || !m_glView->readFramebufferInto(*m_offscreenRenderBuffer)) {
        os::log("cannot read the movie frame");
    } else if (!m_videowriter->appendPixelBuffer(*m_offscreenRenderBuffer, m_videoClock.frameTimeMs(now))) {
        os::log("failed to append buffer");
        os::log("The error is %s", m_videowriter->error().description().c_str());
        abandonRecording("a frame could not be added to the movie", m_videowriter->error());
        return;
    } else {
        m_videoClock.frameAppended(now);
    }
    // A movie whose frames cannot be taken still ends at its time limit or
    // when the user stops it.
    if (m_videoClock.limitReached() || m_videoRecordStopRequest ||
        m_videoClock.elapsed(now) > MovieFrameClock::kMaxSeconds) {
        m_videoRecording = false;
        m_videoRecordStopRequest = false;
        videoRecordFinalize();
    }
}

// ---- Finishing a movie ----

void DisplayCapture::endRecordingControls()
{
    m_recordButtonLock = false;
    m_timerBase->setFrame(countdownHiddenFrame());
    if (m_recordButtonToggleTimer) {
        m_recordButtonToggleTimer->invalidate();
        m_recordButtonToggleTimer.reset();
    }
    if (m_recordButtonState == 1)
        recordButtonToggle();
    if (m_recordTimerTimer) {
        m_recordTimerTimer->invalidate();
        m_recordTimerTimer.reset();
    }
}

void DisplayCapture::videoRecordFinalize()
{
    endRecordingControls();
    m_sounds.stopAllVoicesNoRecord();
    m_sounds.endRecording();
    if (m_videoClock.frames == 0) {
        abandonRecording("no frame could be taken");
        return;
    }
    editWave();
    copySoundTrackIntoMovie();
    if (!m_videowriter->finishWriting()) {
        abandonRecording("the movie cannot be finished", m_videowriter->error());
        return;
    }
    clearAssetWriter();
    m_bars.switchKnob->setEnabled(true);
    m_bars.switchBase->setEnabled(true);
    hideCameraRedFrame();
    m_screen.movieFinished(m_outVideoPath);
}

void DisplayCapture::editWave()
{
    m_outWavePath = ZuTFileUtils::dataFilePath(kMovieSoundWavName);
    std::optional<float> sound0Duration;
    if (const os::AudioPlayer* player = DisplaySounds::player(0))
        sound0Duration = float(player->duration());
    const runtime::SoundMixResult mixed =
        mixMovieSoundRecord(m_sounds.record(), m_videoClock.duration, sound0Duration, m_outWavePath);
    m_sounds.record().VideoSoundNum = 0;
    m_sounds.record().VideoSoundStopNum = 0;

    m_outCafPath = ZuTFileUtils::docDirSlash() + kMovieSoundCafName;
    std::error_code ec;
    if (std::filesystem::exists(m_outCafPath, ec) && !std::filesystem::remove(m_outCafPath, ec))
        os::log("failed to remove outCafPath");
    // Without a track there is nothing to convert; the movie goes without sound.
    if (mixed == runtime::SoundMixResult::ok)
        convertWav(m_outWavePath, m_outCafPath);
}

void DisplayCapture::copySoundTrackIntoMovie()
{
    os::PcmAudio track;
    os::Error error;
    if (!os::readAudioFilePcm16(m_outCafPath, track, &error)) {
        os::log("cannot start audio reader");
        return;
    }
    // The writer takes media at once unless it failed; the wait is bounded so
    // that a writer that never gets ready cannot hold the screen.
    const auto giveUp = std::chrono::steady_clock::now() + kWriterReadyWait;
    while (!m_videowriter->isReadyForMoreMediaData()) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            os::log("the movie writer takes no sound: the movie is finished without sound");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const size_t frames = track.frames();
    int count = 0;
    for (size_t first = 0; first < frames; first += kAudioCopyFrames) {
        const size_t n = std::min(kAudioCopyFrames, frames - first);
        ++count;
        if (!m_videowriter->appendAudio(
                track.samples.data() + first * size_t(track.channels), n, track.sampleRate, track.channels)) {
            os::log("ERROR audio appending : %d", count);
            return;
        }
        os::logDebug("audio : %d", count);
    }
    m_videowriter->markAudioFinished();
}

void DisplayCapture::clearAssetWriter()
{
    m_videowriter.reset();
    m_offscreenRenderBuffer.reset();
}

void DisplayCapture::abandonRecording(const std::string& reason, os::Error cause)
{
    os::logWarning("the movie was not recorded: %s%s%s", reason.c_str(), cause.domain.empty() ? "" : ": ",
        cause.domain.empty() ? "" : cause.description().c_str());
    m_videoRecording = false;
    m_videoRecordStopRequest = false;
    endRecordingControls();
    m_sounds.endRecording();
    m_sounds.record().VideoSoundNum = 0;
    m_sounds.record().VideoSoundStopNum = 0;
    // An unfinished movie is discarded; no earlier movie is replaced by it.
    clearAssetWriter();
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
