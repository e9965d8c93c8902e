#pragma once

#include "os/core/Error.h"
#include "os/media/AudioOutput.h"
#include "os/media/PixelBuffer.h"
#include "os/media/Playhead.h"

#include <functional>
#include <memory>
#include <string>

namespace os {

class Timer;

// Plays a movie file for a preview: its frames go to a sink (the view that
// shows them), its sound to the audio output. Playing time follows the
// process clock, so a virtual clock drives it in tests; each frame is
// decoded on the main thread one frame ahead and shown when it falls due.
//
// When playback reaches the end, the player pauses there and posts
// DidPlayToEndNotification (object: the player) on the default notification
// centre. Main thread only, apart from open().
class MoviePlayer : public std::enable_shared_from_this<MoviePlayer> {
public:
    static constexpr const char* DidPlayToEndNotification = "MoviePlayerDidPlayToEndNotification";

    using FrameSink = std::function<void(const PixelBuffer& frame)>;
    using OpenCompletion = std::function<void(std::shared_ptr<MoviePlayer> player, const Error& error)>;

    // Opens and reads the movie on a worker thread, then calls `completion`
    // on the main thread with the player (paused at 0), or with null and the
    // reason. The sound plays through `output`, or the shared output. The
    // opening counts as pending work (os/core/pending_work.h) until the
    // completion has run.
    static void open(const std::string& path, OpenCompletion completion, AudioOutput* output = nullptr);

    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // The sink receives the frame of the current time at once, then every
    // frame that falls due while playing. BGRA, top row first.
    void setFrameSink(FrameSink sink);

    void play();
    void pause();
    bool isPlaying() const { return m_playhead.isRunning(); }

    // Moves to `seconds` (kept within 0..duration) and shows the frame there.
    void seek(double seconds);

    double currentTime() const;
    double duration() const { return m_duration; }
    int width() const;
    int height() const;

private:
    struct Decoder;
    MoviePlayer(std::shared_ptr<Decoder> decoder, OutputSamples sound, double duration, AudioOutput* output);
    // Wakes the player when the next frame (or the end) falls due.
    void scheduleTick();
    void tick();
    void reachEnd();

    std::shared_ptr<Decoder> m_decoder; // made on the opening thread
    OutputSamples m_sound;
    double m_duration;
    AudioOutput* m_output;
    FrameSink m_sink;

    Playhead m_playhead;
    std::shared_ptr<Timer> m_timer;
};

}
