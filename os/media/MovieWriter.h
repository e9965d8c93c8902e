#pragma once

#include "os/core/Error.h"
#include "os/media/PixelBuffer.h"
#include "os/media/audio_file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace os {

// Writes a QuickTime movie with one H.264 video track, fed from BGRA pixel
// buffers stamped in milliseconds, and one linear PCM audio track (signed
// 16-bit, interleaved). Nothing is asserted: every failure moves the writer to
// Status::Failed, is described by error(), and makes later calls return false.
//
// Use: create, startWriting, appendPixelBuffer per frame, appendAudio for the
// sound track (from time 0 on, contiguous), finishWriting. The movie is built
// beside its path and moved there by finishWriting, so an unfinished or failed
// movie never replaces an earlier file.
class MovieWriter {
public:
    enum class Status { Unknown, Writing, Completed, Failed };

    struct VideoSettings {
        int width = 320;
        int height = 480;
    };
    struct AudioSettings {
        int sampleRate = 22050;
        int channels = 2;
    };

    // Requires: even, positive video dimensions; a positive rate; 1 or 2 channels.
    // Returns nullptr (and the reason in `error`) when the settings are refused
    // or the encoders are missing.
    static std::unique_ptr<MovieWriter> create(
        const std::string& path, const VideoSettings& video, const AudioSettings& audio, Error* error = nullptr);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Opens the file and starts the movie's time line at 0.
    bool startWriting();

    // True while the writer takes media (appends are encoded at once).
    bool isReadyForMoreMediaData() const { return m_status == Status::Writing; }

    // Appends a frame shown from `timeMs` until the next frame's time.
    // Requires: the buffer has the video size; times rise strictly.
    bool appendPixelBuffer(const PixelBuffer& buffer, int64_t timeMs);

    // Appends `frames` interleaved 16-bit frames of `channels` channels at
    // `sampleRate`; they are converted to the track's rate and channel count.
    bool appendAudio(const int16_t* samples, std::size_t frames, int sampleRate, int channels);
    bool appendAudio(const PcmAudio& audio)
    {
        return appendAudio(audio.samples.data(), audio.frames(), audio.sampleRate, audio.channels);
    }

    // No more frames / samples follow; encoders are drained.
    bool markVideoFinished();
    bool markAudioFinished();

    // Marks both inputs finished, completes the file and moves it to its path.
    bool finishWriting();

    Status status() const { return m_status; }
    const Error& error() const { return m_error; }
    const std::string& path() const { return m_path; }

    // Frames and audio frames written so far.
    int64_t videoFrameCount() const;
    int64_t audioFrameCount() const;

private:
    struct Impl;
    MovieWriter(std::string path, std::unique_ptr<Impl> impl);
    bool fail(Error error);

    std::string m_path;
    std::unique_ptr<Impl> m_impl;
    Status m_status = Status::Unknown;
    Error m_error;
};

} // namespace os
