#pragma once

// The display's movie, a part the capture holds: from its start to the
// finished file in Documents with its mixed sound track. Frames are read
// from the GL view at the movie's frame rate into a pixel buffer and
// appended; at the end the voices' record is mixed into a WAV track,
// converted and copied into the movie. A step that fails answers why; the
// capture then abandons the movie. Main thread only.

#include "display/DisplaySounds.h"
#include "display/display_frame_clock.h"
#include "display/movie_frame_clock.h"

#include "os/core/Error.h"
#include "os/media/MovieWriter.h"
#include "os/media/PixelBuffer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class EAGLView;

// Why a movie could not be recorded, and the writer's error when it has one.
struct MovieFailure {
    std::string reason;
    os::Error cause;
};

class DisplayMovie {
public:
    // The movie writer for `path` and a frame's pixel buffer; null when they
    // cannot be made.
    struct Makers {
        std::function<std::unique_ptr<os::MovieWriter>(const std::string& path)> createMovieWriter;
        std::function<std::unique_ptr<os::PixelBuffer>(int width, int height)> createPixelBuffer;
    };

    // The GL view the frames are read from (nothing is read while it is
    // null), the voices and their movie record, and the animation clock the
    // sound record's times come from are the screen's (borrowed).
    DisplayMovie(
        const std::shared_ptr<EAGLView>& glView, DisplaySounds& sounds, const DisplayFrameClock& clock, Makers makers);
    DisplayMovie(const DisplayMovie&) = delete;
    DisplayMovie& operator=(const DisplayMovie&) = delete;

    // Starts the sound record and the writer. The earlier movie stays until
    // the writer moves the finished new one over it, so a recording that
    // fails leaves the user's last movie.
    std::optional<MovieFailure> start();
    // The movie's next frame when it is due. A movie that reaches its time
    // limit or was asked to stop records no more (and is to be finished).
    std::optional<MovieFailure> appendMovieFrame();
    // Ends the sound record, mixes and copies the sound track in and
    // finishes the file.
    std::optional<MovieFailure> finish();
    // Ends a movie that failed: the sound record ends, the writer and the
    // unfinished file go.
    void abandon();

    // Asks the recording to stop at its next frame.
    void videoProcessStop() { m_videoRecordStopRequest = true; }
    bool isVideoRecording() const { return m_videoRecording; }
    // The time of the sound record: seconds since the recording started.
    float movieSoundTime() const { return m_clock.currentDuration - m_videoRecordStartTimeS; }
    const MovieFrameClock& movieFrameClock() const { return m_videoClock; }
    const std::string& outVideoPath() const { return m_outVideoPath; }

private:
    void videoSoundSearchPlaying();
    // Mixes the sound record into the movie's WAV track and converts it for
    // the writer; without a track the movie goes without sound.
    void editWave();
    void copySoundTrackIntoMovie();
    void clearAssetWriter();

    const std::shared_ptr<EAGLView>& m_glView;
    DisplaySounds& m_sounds;
    const DisplayFrameClock& m_clock;
    Makers m_makers;

    bool m_videoRecording = false;
    bool m_videoRecordStopRequest = false;
    MovieFrameClock m_videoClock;
    float m_videoRecordStartTimeS = 0;
    std::string m_outVideoPath;
    std::string m_outWavePath;
    std::string m_outCafPath;
    std::unique_ptr<os::MovieWriter> m_videowriter;
    std::unique_ptr<os::PixelBuffer> m_offscreenRenderBuffer;
};
