#pragma once

// The display's capture side: the photo/movie switch and the camera button
// of the bottom bar, the countdown panel, the per-frame capture step
// (`postDraw`: the thumbnail, a snapshot or a movie frame) and the movie
// from its start to the finished file with its mixed sound track. The
// snapshot and the finished movie go to the screen, which shows their share
// screens. Main thread only.

#include "display/DisplayBars.h"
#include "display/DisplaySounds.h"
#include "display/display_frame_clock.h"
#include "display/movie_frame_clock.h"

#include "os/core/Error.h"
#include "os/graphics/Image.h"
#include "os/media/MovieWriter.h"
#include "os/media/PixelBuffer.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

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

    // The countdown panel, out of sight, for the screen's layout; its views
    // are this object's once the layout is built.
    os::LayoutItem countdownLayoutItem();
    // The countdown out of sight (where the layout put it).
    void hideCountdown();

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
    void videoProcessStop() { m_videoRecordStopRequest = true; }

    // The capture step, at the end of every drawn frame while the frame is
    // still bound: the thumbnail (the first frame of a face), else a
    // requested snapshot, else the movie's next frame when it is due.
    void postDraw();
    // Whether postDraw reads the next frame's pixels (a thumbnail or a
    // snapshot to take, a movie recording).
    bool readsNextFrame() const { return m_thumbnailRequest || m_snapshotRequest || m_videoRecording; }

    // The screen closes: the button is unlocked and the countdown hidden.
    void screenClosing();

    // The time of the sound record: seconds since the recording started.
    float movieSoundTime() const { return m_clock.currentDuration - m_videoRecordStartTimeS; }

    int32_t switchState() const { return m_switchState; }
    bool isVideoRecording() const { return m_videoRecording; }
    bool recordButtonLock() const { return m_recordButtonLock; }
    const MovieFrameClock& movieFrameClock() const { return m_videoClock; }
    const std::string& outVideoPath() const { return m_outVideoPath; }
    const std::shared_ptr<os::Label>& countdownLabel() const { return m_timerTxtView; }

private:
    void switchKnobMoved();
    void showCameraRedFrame();
    void hideCameraRedFrame();
    void recordButtonToggle();
    void setRecordButtonImageWithState();
    void onRecordTimerTimer();
    void videoProcessStart();
    void videoSoundSearchPlaying();
    void saveThumbnail();
    void takeSnapshot();
    void appendMovieFrame();
    void videoRecordFinalize();
    // Mixes the sound record into the movie's WAV track and converts it for
    // the writer; without a track the movie goes without sound.
    void editWave();
    void copySoundTrackIntoMovie();
    void clearAssetWriter();
    void endRecordingControls();
    // Ends a recording that failed (`reason`, and the writer's error when
    // it has one): no movie is handed on, the earlier one stays, and an
    // alert names a storage failure's cause.
    // Takes the cause by value: it often lives in the writer this call frees.
    void abandonRecording(const std::string& reason, os::Error cause = {});
    std::shared_ptr<os::Timer> repeatingTimer(double interval, void (DisplayCapture::*step)());

    DisplayBars& m_bars;
    const std::shared_ptr<EAGLView>& m_glView;
    DisplaySounds& m_sounds;
    const DisplayFrameClock& m_clock;
    Screen m_screen;

    std::shared_ptr<os::View> m_timerBase;
    std::shared_ptr<os::Label> m_timerTxtView;

    bool m_thumbnailRequest = true;
    bool m_snapshotRequest = false;
    int32_t m_switchState = 0;
    int32_t m_recordButtonState = 0;
    bool m_recordButtonLock = false;
    double m_recordStartTime = 0;
    std::shared_ptr<os::Timer> m_recordButtonToggleTimer;
    std::shared_ptr<os::Timer> m_recordTimerTimer;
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
