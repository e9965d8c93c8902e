/*
 * Plays a movie by decoding its video one frame ahead and waking at the moment that frame falls
 * due. open() does the slow work on a worker thread, reading the first frames and the whole sound,
 * and hands a paused player to the main thread. While playing, the playhead gives the time and a
 * one-shot timer calls tick(), which moves the Decoder on, passes a changed frame to the sink and
 * sets the next timer. Seeking repositions the Decoder and the playhead together, and reaching the
 * end stops both timer and sound.
 */
#include "os/media/MoviePlayer.h"

#include "os/core/Clock.h"
#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/core/Timer.h"
#include "os/core/log.h"
#include "os/core/pending_work.h"
#include "os/media/ffmpeg_util.h"
#include "os/media/media_error.h"
#include "os/media/sound_decode.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace os {

namespace {
// Frame times and clock readings that differ by less than this are the same
// moment (both are sums of doubles).
constexpr double kSameTime = 1e-6;
}

// The video stream of the movie, decoded one frame ahead of the one shown.
struct MoviePlayer::Decoder {
    ffmpeg::Input input;
    int stream = -1;
    ffmpeg::CodecContext codec;
    ffmpeg::Sws sws;
    ffmpeg::Packet packet{av_packet_alloc()};
    ffmpeg::Frame frame{av_frame_alloc()};
    // Seconds in one unit of the stream's timestamps.
    double timeBase = 0;
    // Subtracted from each timestamp, so that a stream starting at a later one still plays from 0.
    int64_t startPts = 0;
    // Set once the file is read out and the codec is giving up the frames it still holds; rewind()
    // clears it.
    bool inputDone = false;

    PixelBuffer shown;
    double shownTime = 0;
    // Both pictures have the size the stream declares; convert() scales any frame that differs.
    // `next` and `nextTime` mean something only while `haveNext` is true.
    PixelBuffer next;
    double nextTime = 0;
    bool haveNext = false;

    Decoder(int width, int height)
        : shown(width, height)
        , next(width, height)
    {
    }

    static std::unique_ptr<Decoder> open(const std::string& path, Error* error)
    {
        ffmpeg::Input input = ffmpeg::openInput(path, error);
        if (!input)
            return nullptr;
        int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0) {
            setError(error, mediaError(MediaErrorCode::Unsupported, path + " has no video"));
            return nullptr;
        }
        const AVCodecParameters* parameters = input->streams[index]->codecpar;
        if (parameters->width <= 0 || parameters->height <= 0) {
            setError(error, mediaError(MediaErrorCode::Unsupported, path + " has no frame size"));
            return nullptr;
        }
        auto decoder = std::make_unique<Decoder>(parameters->width, parameters->height);
        decoder->codec = ffmpeg::openDecoder(input.get(), index, error);
        if (!decoder->codec)
            return nullptr;
        // The member initialisers allocate these two and cannot report a failure, so it is caught
        // here.
        if (!decoder->packet || !decoder->frame) {
            setError(error, mediaError(MediaErrorCode::OutOfMemory, "out of memory"));
            return nullptr;
        }
        AVStream* s = input->streams[index];
        decoder->timeBase = av_q2d(s->time_base);
        decoder->startPts = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        decoder->stream = index;
        decoder->input = std::move(input);
        // Must come after the fields above are set, because rewinding uses all of them. It also
        // proves that the video decodes and leaves the first frame in `shown`.
        if (!decoder->rewind(0)) {
            setError(error, mediaError(MediaErrorCode::CannotRead, path + " has no frame that decodes"));
            return nullptr;
        }
        return decoder;
    }

    // Decodes the frame after `shown` into `next`; false at the end of the
    // stream (a stream that stops decoding ends there too).
    bool decodeNext()
    {
        haveNext = false;
        // Asks the codec for a frame first and feeds it another packet only when it wants one,
        // since one packet does not always yield one frame.
        for (;;) {
            int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == 0) {
                bool converted = convert();
                av_frame_unref(frame.get());
                if (!converted)
                    return false;
                haveNext = true;
                return true;
            }
            if (rc != AVERROR(EAGAIN) || inputDone)
                return false;
            // A read error is treated like the end of the file. The null packet starts draining,
            // so that frames delayed in the codec still come out.
            if (av_read_frame(input.get(), packet.get()) < 0) {
                inputDone = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                rc = avcodec_send_packet(codec.get(), packet.get());
                // A damaged packet is skipped and decoding goes on; other errors end the stream.
                if (rc < 0 && rc != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet.get());
                    return false;
                }
            }
            av_packet_unref(packet.get());
        }
    }

    bool convert()
    {
        // sws_getCachedContext takes over the old context and either returns it or frees it for a
        // new one, so ownership is released first and taken back from the result.
        sws.reset(sws_getCachedContext(sws.release(), frame->width, frame->height, AVPixelFormat(frame->format),
            next.width(), next.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!sws)
            return false;
        uint8_t* target = next.baseAddress();
        int stride = next.bytesPerRow();
        sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, &target, &stride);
        // With a time base of 1/1000 and a start of 500, timestamp 650 becomes 0.15 s. A frame
        // without a timestamp counts as the start.
        int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : startPts;
        nextTime = std::max(0.0, double(pts - startPts) * timeBase);
        return true;
    }

    void showNext()
    {
        // Swapping avoids copying a picture; the one just replaced becomes the buffer for the next
        // decode.
        std::swap(shown, next);
        shownTime = nextTime;
        haveNext = false;
    }

    // Shows the last frame at or before `seconds` (the first frame when
    // none is), with the one after it decoded.
    bool rewind(double seconds)
    {
        int64_t target = startPts + int64_t(seconds / timeBase);
        // Lands on a key frame at or before the target, because later frames cannot be decoded
        // without it. The flush then removes frames from the old position.
        av_seek_frame(input.get(), stream, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec.get());
        inputDone = false;
        if (!decodeNext())
            return false;
        showNext();
        // Runs through the frames between the key frame and the target. With frames every 0.05 s,
        // 0.52 ends with 0.50 shown and 0.55 waiting in `next`.
        while (decodeNext() && nextTime <= seconds)
            showNext();
        return true;
    }

    // Moves to the last frame due at `seconds`; true when it changed.
    bool advanceTo(double seconds)
    {
        bool changed = false;
        // If several frames have fallen due, the earlier ones are passed over and the caller sees
        // just the last.
        while (haveNext && nextTime <= seconds) {
            showNext();
            changed = true;
            decodeNext();
        }
        return changed;
    }
};

void MoviePlayer::open(const std::string& path, OpenCompletion completion, AudioOutput* output)
{
    // `work` travels with this closure and then with the main-thread one, which keeps the opening
    // pending until the completion has run.
    detachThread(
        [path, completion = std::move(completion), output, work = beginPendingWork()] {
            Error error;
            std::shared_ptr<Decoder> decoder = Decoder::open(path, &error);
            DecodedSound sound;
            double duration = 0;
            if (decoder) {
                // The container's duration is in units of 1/AV_TIME_BASE s, so 1000000 is one
                // second. The video stream's own duration stands in when the container has none.
                int64_t total = decoder->input->duration;
                const AVStream* video = decoder->input->streams[decoder->stream];
                if (total > 0)
                    duration = double(total) / AV_TIME_BASE;
                else if (video->duration > 0)
                    duration = double(video->duration) * decoder->timeBase;
                // The sound is read whole from a second opening of the file;
                // a movie whose sound cannot be read plays silently.
                Error soundError;
                // Reading the sound through the decoder's input would move it past video packets
                // not yet decoded. The index holds for the second opening because it is the same
                // file.
                if (int index = av_find_best_stream(decoder->input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
                    index >= 0) {
                    ffmpeg::Input soundInput = ffmpeg::openInput(path, &soundError);
                    if (!soundInput || !decodeSoundStream(soundInput.get(), index, sound, &soundError))
                        log("movie sound unreadable: %s", soundError.localizedDescription().c_str());
                }
                // The longer of the two counts, so that sound outlasting the picture is not cut
                // off.
                duration = std::max(duration, sound.duration);
            }
            performOnMainThread(
                [decoder, sound, duration, output, error, completion, work] {
                    if (!decoder) {
                        completion(nullptr, error);
                        return;
                    }
                    // The player must be owned by a shared_ptr, since scheduleTick() relies on
                    // weak_from_this().
                    std::shared_ptr<MoviePlayer> player(
                        new MoviePlayer(decoder, sound.samples, duration, output ? output : &AudioOutput::shared()));
                    completion(player, Error());
                },
                false);
        },
        "movie open");
}

MoviePlayer::MoviePlayer(std::shared_ptr<Decoder> decoder, OutputSamples sound, double duration, AudioOutput* output)
    : m_decoder(std::move(decoder))
    , m_sound(std::move(sound))
    , m_duration(duration)
    , m_output(output)
{
}

MoviePlayer::~MoviePlayer()
{
    if (m_timer)
        m_timer->invalidate();
}

int MoviePlayer::width() const
{
    return m_decoder->shown.width();
}
int MoviePlayer::height() const
{
    return m_decoder->shown.height();
}

void MoviePlayer::setFrameSink(FrameSink sink)
{
    m_sink = std::move(sink);
    if (m_sink)
        m_sink(m_decoder->shown);
}

double MoviePlayer::currentTime() const
{
    // The clock can run past the end before the timer fires, so the time is capped.
    return std::min(m_playhead.time(), m_duration);
}

void MoviePlayer::play()
{
    // At the end this does nothing; a caller replays the movie by seeking back first.
    if (m_playhead.isRunning() || m_playhead.time() >= m_duration)
        return;
    m_playhead.start(*m_output, m_sound, 1.0f);
    scheduleTick();
}

void MoviePlayer::scheduleTick()
{
    if (m_timer)
        m_timer->invalidate();
    // With no frame left, or one timed after the end, the timer waits for the end itself.
    double due = m_decoder->haveNext ? std::min(m_decoder->nextTime, m_duration) : m_duration;
    // The timer holds the player weakly, so a waiting tick does not keep it alive.
    std::weak_ptr<MoviePlayer> weak = weak_from_this();
    m_timer = Timer::create(std::max(0.0, due - currentTime()), false, [weak](Timer&) {
        if (auto self = weak.lock())
            self->tick();
    });
    RunLoop::current()->addTimer(m_timer, {std::string(RunLoop::CommonModes)});
}

void MoviePlayer::pause()
{
    if (!m_playhead.isRunning())
        return;
    m_playhead.stop();
    // A running player has a timer, because play() sets one as it starts.
    m_timer->invalidate();
    m_timer.reset();
}

void MoviePlayer::seek(double seconds)
{
    // NaN and infinities become 0 before the clamp, which could not order a NaN.
    double target = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, m_duration);
    m_decoder->rewind(target);
    m_playhead.moveTo(target, m_sound, 1.0f);
    // The old timer was set for the previous position and has to be replaced.
    if (m_playhead.isRunning())
        scheduleTick();
    if (m_sink)
        m_sink(m_decoder->shown);
}

void MoviePlayer::tick()
{
    if (!m_playhead.isRunning())
        return;
    // The timer may wake a rounding error before the frame time, say at 0.1499999999 for 0.15.
    // Without the margin the frame would be judged not yet due.
    double time = currentTime() + kSameTime;
    if (m_decoder->advanceTo(time) && m_sink)
        m_sink(m_decoder->shown);
    if (time >= m_duration)
        reachEnd();
    else
        scheduleTick();
}

void MoviePlayer::reachEnd()
{
    // Playback is stopped and placed exactly at the end before the notification goes out, so an
    // observer may seek and play again from inside it.
    pause();
    m_playhead.moveTo(m_duration, nullptr, 0);
    NotificationCenter::defaultCenter().post(DidPlayToEndNotification, this);
}

}
