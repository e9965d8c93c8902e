/*
 * Records the running face into a movie file with sound. start opens the sound record and the
 * writer, appendMovieFrame adds pictures until it clears m_videoRecording, and finish mixes the
 * recorded voices to a WAV, converts that to a CAF and copies it into the movie before closing it.
 * Pictures are timed by os::now and sounds by the animation clock, each counted from the start.
 * After a failure the caller has to call abandon to clear what is left.
 */
#include "display/DisplayMovie.h"

#include "display/EAGLView.h"
#include "display/display_geometry.h"
#include "display/display_state.h"
#include "display/movie_soundtrack.h"

#include "app/state/ZuTFileUtils.h"
#include "os/core/Clock.h"
#include "os/core/log.h"
#include "os/media/AudioPlayer.h"
#include "os/media/audio_file.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

using namespace display::geometry;

namespace {

constexpr const char* kMovieFileName = "rs_movie.mov";
// How long the sound-track copy waits for the writer to take media.
constexpr std::chrono::seconds kWriterReadyWait{2};
// Audio is copied into the movie a second at a time.
constexpr size_t kAudioCopyFrames = 22050;

double movieNow()
{
    return os::now().secondsSinceReferenceDate();
}

} // namespace

DisplayMovie::DisplayMovie(
    const std::shared_ptr<EAGLView>& glView, DisplaySounds& sounds, const DisplayFrameClock& clock, Makers makers)
    : m_glView(glView)
    , m_sounds(sounds)
    , m_clock(clock)
    , m_makers(std::move(makers))
{
}

// The sound record is begun before the writer is made, so a failure here leaves it running and
// abandon has to end it. m_videoRecording turns true only once the writer has started.
std::optional<MovieFailure> DisplayMovie::start()
{
    videoSoundSearchPlaying();
    m_outVideoPath = ZuTFileUtils::docDirSlash() + kMovieFileName;
    m_videowriter = m_makers.createMovieWriter(m_outVideoPath);
    if (!m_videowriter) {
        os::log("VIDEO WRITER IS NIL");
        return MovieFailure{"no movie writer", {}};
    }
    if (!m_videowriter->startWriting())
        return MovieFailure{"the movie cannot be written", m_videowriter->error()};
    m_videoClock.start(movieNow());
    m_videoRecording = true;
    m_videoRecordStopRequest = false;
    return std::nullopt;
}

void DisplayMovie::videoSoundSearchPlaying()
{
    // The zero point for movieSoundTime: with the animation clock at 12.5 s here, a voice at 14.0
    // s falls at 1.5 s in the record.
    m_videoRecordStartTimeS = m_clock.currentDuration;
    m_sounds.beginRecording();
}

// Only a failed append answers a failure; a frame that is not due or cannot be read is passed over
// with nullopt.
std::optional<MovieFailure> DisplayMovie::appendMovieFrame()
{
    const double now = movieNow();
    if (!m_videoClock.frameDue(now))
        return std::nullopt;
    if (!m_videowriter || !m_videowriter->isReadyForMoreMediaData()) {
        os::log("not ready for more data");
        return std::nullopt;
    }
    m_videoClock.frameTaken();
    if (!m_offscreenRenderBuffer)
        m_offscreenRenderBuffer = m_makers.createPixelBuffer(kVideoWidth, kVideoHeight);
    if (!m_offscreenRenderBuffer) {
        // The frame is skipped; the next one tries again.
        os::log("cannot make a pixel buffer for the movie frame");
    } else if (!m_offscreenRenderBuffer->baseAddress()) {
        // The buffer is reused from frame to frame; one without memory is dropped so that the next
        // frame makes a new one.
        os::log("pxdata is null");
        m_offscreenRenderBuffer.reset();
    } else if (!m_glView || !m_glView->readFramebufferInto(*m_offscreenRenderBuffer)) {
        os::log("cannot read the movie frame");
    } else if (!m_videowriter->appendPixelBuffer(*m_offscreenRenderBuffer, m_videoClock.frameTimeMs(now))) {
        os::log("failed to append buffer");
        os::log("The error is %s", m_videowriter->error().description().c_str());
        return MovieFailure{"a frame could not be added to the movie", m_videowriter->error()};
    } else {
        m_videoClock.frameAppended(now);
    }
    // A movie whose frames cannot be taken still ends at its time limit or
    // when the user stops it.
    if (m_videoClock.limitReached() || m_videoRecordStopRequest ||
        m_videoClock.elapsed(now) > MovieFrameClock::kMaxSeconds) {
        m_videoRecording = false;
        m_videoRecordStopRequest = false;
    }
    return std::nullopt;
}

// The order matters: the record is closed before editWave reads it, editWave writes the CAF that
// the copy reads, and the writer is finished last, with the sound already in.
std::optional<MovieFailure> DisplayMovie::finish()
{
    m_sounds.stopAllVoicesNoRecord();
    m_sounds.endRecording();
    if (m_videoClock.frames == 0)
        return MovieFailure{"no frame could be taken", {}};
    editWave();
    copySoundTrackIntoMovie();
    if (!m_videowriter->finishWriting())
        return MovieFailure{"the movie cannot be finished", m_videowriter->error()};
    clearAssetWriter();
    return std::nullopt;
}

// Zeroes the counts that editWave would otherwise have used up, so that the next movie does not
// mix this one's voices. It also works when start failed before there was a writer.
void DisplayMovie::abandon()
{
    m_videoRecording = false;
    m_videoRecordStopRequest = false;
    m_sounds.endRecording();
    m_sounds.record().VideoSoundNum = 0;
    m_sounds.record().VideoSoundStopNum = 0;
    // An unfinished movie is discarded; no earlier movie is replaced by it.
    clearAssetWriter();
}

void DisplayMovie::editWave()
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
    // A CAF left from an earlier movie has to go even when the mix gave no track, since
    // copySoundTrackIntoMovie would read it into this movie.
    if (std::filesystem::exists(m_outCafPath, ec) && !std::filesystem::remove(m_outCafPath, ec))
        os::log("failed to remove outCafPath");
    // Without a track there is nothing to convert; the movie goes without sound.
    if (mixed == runtime::SoundMixResult::ok)
        convertWav(m_outWavePath, m_outCafPath);
}

// Nothing here fails the movie: when the track cannot be read or appended, the method logs it and
// finish goes on.
void DisplayMovie::copySoundTrackIntoMovie()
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
        // The last piece is what remains: 50000 frames go as 22050, 22050 and 5900. The offset
        // counts frames, so it is multiplied by the channels to reach a sample: in stereo the
        // second piece starts at sample 44100.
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

void DisplayMovie::clearAssetWriter()
{
    m_videowriter.reset();
    m_offscreenRenderBuffer.reset();
}
