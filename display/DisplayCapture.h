#pragma once

// The display's capture side: the photo/movie switch and the camera button
// of the bottom bar, the recording's countdown (DisplayCountdown), the
// per-frame capture step (`postDraw`: the thumbnail, a snapshot or a movie
// frame) and the movie (DisplayMovie) from its start to the finished file
// with its mixed sound track. The snapshot and the finished movie go to the
// screen, which shows their share screens. Main thread only.

#include "display/DisplayBars.h"
#include "display/DisplayCountdown.h"
#include "display/DisplayMovie.h"
#include "display/DisplaySounds.h"
#include "display/display_frame_clock.h"

#include "os/graphics/Image.h"
#include "os/media/MovieWriter.h"
#include "os/media/PixelBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class EAGLView;

namespace os {
class Timer;
}

class DisplayCapture {
public:
    // What the capture asks of its screen.
    struct Screen {
        // The movie writer for `path` and a frame's pixel buffer; null when
        // they cannot be made.
        std::function<std::unique_ptr<os::MovieWriter>(const std::string& path)> createMovieWriter;
        std::function<std::unique_ptr<os::PixelBuffer>(int width, int height)> createPixelBuffer;
        // A snapshot was taken, or a movie finished at `path`: its share
        // screen comes up.
        std::function<void(std::shared_ptr<os::Image> image)> snapshotTaken;
        std::function<void(const std::string& path)> movieFinished;
        // `step` made to run only while the screen lives (for the ends of
        // animations and the recording's timers).
        std::function<std::function<void()>(std::function<void()> step)> whileAlive;
    };

    // The parts are the screen's (borrowed): the bars' camera button, red
    // frame and switch, the GL view the frames are read from (nothing is
    // read while it is null), the voices and their movie record, and the
    // animation clock the sound record's times come from.
    DisplayCapture(DisplayBars& bars, const std::shared_ptr<EAGLView>& glView, DisplaySounds& sounds,
        const DisplayFrameClock& clock, Screen screen);
    ~DisplayCapture();
    DisplayCapture(const DisplayCapture&) = delete;
    DisplayCapture& operator=(const DisplayCapture&) = delete;

    // The recording's countdown panel (the screen's layout places it).
    DisplayCountdown& countdown() { return m_countdown; }
    // The movie: whether it records, its sound time, frames and file.
    const DisplayMovie& movie() const { return m_movie; }

    // The bottom bar's controls. The switch turns between photo (0) and
    // movie (1), not while a movie records. In photo mode the camera button
    // shows its red frame while pressed and takes a snapshot on release; in
    // movie mode a release starts a recording, or stops it after its first
    // second.
    void switchTouched();
    void cameraTouchDown();
    void cameraTouchUp();
    void cameraTouchUpOutside();

    // Requests for the next frame: a snapshot, or the end of the movie.
    void cameraProcessStart() { m_snapshotRequest = true; }
    void videoProcessStop() { m_movie.videoProcessStop(); }

    // The capture step, at the end of every drawn frame while the frame is
    // still bound: the thumbnail (the first frame of a face), else a
    // requested snapshot, else the movie's next frame when it is due.
    void postDraw();
    // Whether postDraw reads the next frame's pixels (a thumbnail or a
    // snapshot to take, a movie recording).
    bool readsNextFrame() const { return m_thumbnailRequest || m_snapshotRequest || m_movie.isVideoRecording(); }

    // The screen closes: the button is unlocked and the countdown hidden.
    void screenClosing();

    int32_t switchState() const { return m_switchState; }
    bool recordButtonLock() const { return m_recordButtonLock; }

private:
    void switchKnobMoved();
    void showCameraRedFrame();
    void hideCameraRedFrame();
    void recordButtonToggle();
    void setRecordButtonImageWithState();
    void videoProcessStart();
    void saveThumbnail();
    void takeSnapshot();
    void appendMovieFrame();
    void videoRecordFinalize();
    void endRecordingControls();
    // Ends a recording that failed: no movie is handed on, the earlier one
    // stays, and an alert names a storage failure's cause.
    void abandonRecording(const MovieFailure& failure);

    DisplayBars& m_bars;
    const std::shared_ptr<EAGLView>& m_glView;
    Screen m_screen;

    bool m_thumbnailRequest = true;
    bool m_snapshotRequest = false;
    int32_t m_switchState = 0;
    int32_t m_recordButtonState = 0;
    bool m_recordButtonLock = false;
    std::shared_ptr<os::Timer> m_recordButtonToggleTimer;
    DisplayMovie m_movie;
    DisplayCountdown m_countdown;
};
