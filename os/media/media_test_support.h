/*
 * Makes sound files with known content and reads media files back through ffprobe, so that a test
 * can compare both ends. Sound travels as one vector of interleaved 16-bit samples, which
 * sineSamples() computes and which either writePcmFile() stores through libsndfile or writeMp3()
 * encodes through FFmpeg. The helpers share no state. They report failure differently: the PCM
 * writer throws, the MP3 writer returns false, and the probing side gives an empty result.
 */
#pragma once

// Fixtures the os/media tests make for themselves: a scratch directory and
// generated sound files.

#include "tests/support/ScratchDirectory.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace os::media_test {

using test_support::ScratchDirectory;

// Interleaved 16-bit frames of a sine of `hz` at `amplitude` (0..1) on every channel.
inline std::vector<int16_t> sineSamples(int rate, int channels, double seconds, double hz, double amplitude)
{
    // Rounds to whole frames: 0.1 s at 44100 Hz gives 4410, or 8820 samples in stereo.
    std::size_t frames = std::size_t(std::llround(seconds * rate));
    std::vector<int16_t> samples(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        // Scaling by 32767 keeps amplitude 1 inside int16_t at both peaks. The phase starts at
        // zero, so the first frame is silent.
        auto value = int16_t(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hz * double(i) / rate)));
        for (int c = 0; c < channels; ++c)
            samples[i * channels + c] = value;
    }
    return samples;
}

// Writes a 16-bit PCM sound file (WAV unless `format` says otherwise).
inline void writePcmFile(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples,
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error("cannot write " + path);
    // Counts frames, not samples: 8820 stereo samples are 4410 frames. `channels` must not be
    // zero, and a last incomplete frame is left out.
    sf_writef_short(file, samples.data(), sf_count_t(samples.size() / channels));
    sf_close(file);
}

inline void writeSineWav(const std::string& path, int rate, int channels, double seconds, double hz, double amplitude)
{
    writePcmFile(path, rate, channels, sineSamples(rate, channels, seconds, hz, amplitude));
}

} // namespace os::media_test

#include <cstdio>
#include <map>
#include <memory>

namespace os::media_test {

// Runs a shell command and returns what it printed on standard output.
inline std::string commandOutput(const std::string& command)
{
    // The deleter waits for the command to finish. If the pipe can't be opened, the result is an
    // empty string, the same as for a command that prints nothing.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string text;
    char chunk[4096];
    while (std::size_t n = fread(chunk, 1, sizeof chunk, pipe.get()))
        text.append(chunk, n);
    return text;
}

// ffprobe's description of every stream of a media file, key=value per stream.
inline std::vector<std::map<std::string, std::string>> probeStreams(const std::string& path)
{
    std::string text = commandOutput("ffprobe -v error -show_streams -of default=nw=1 '" + path + "'");
    std::vector<std::map<std::string, std::string>> streams;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline ends at the text's end; `start` then passes the size and
        // the loop stops.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        // With nw=1 ffprobe prints no section markers, so `index`, the first key of each stream,
        // is what opens a new map. Lines before the first one belong to no stream and are dropped.
        if (key == "index")
            streams.emplace_back();
        // Only the first '=' separates: "TAG:comment=a=b" gives the value "a=b".
        if (!streams.empty())
            streams.back()[key] = line.substr(eq + 1);
    }
    return streams;
}

} // namespace os::media_test

#include "os/media/ffmpeg_api.h"

namespace os::media_test {

// Encodes interleaved 16-bit samples as an MP3 file with FFmpeg's LAME
// encoder (the mp3 muxer writes the gapless-playback header). Returns false
// when the encoder is missing or anything fails.
inline bool writeMp3(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
    AVFormatContext* out = nullptr;
    if (!codec || avformat_alloc_output_context2(&out, nullptr, "mp3", path.c_str()) < 0)
        return false;
    // avformat_free_context() doesn't close the file, so the deleter does that first; `pb` is
    // still null if the function returns before avio_open().
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(out, [](AVFormatContext* p) {
        if (p->pb)
            avio_closep(&p->pb);
        avformat_free_context(p);
    });
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> encoder(
        avcodec_alloc_context3(codec), [](AVCodecContext* p) { avcodec_free_context(&p); });
    // Planar, one buffer per channel, which is why the samples are split up below.
    encoder->sample_fmt = AV_SAMPLE_FMT_S16P;
    encoder->sample_rate = rate;
    encoder->bit_rate = 64000;
    // One tick per sample, so a frame's pts is simply the index of its first sample.
    encoder->time_base = {1, rate};
    av_channel_layout_default(&encoder->ch_layout, channels);
    AVStream* stream = avformat_new_stream(out, nullptr);
    // The encoder is opened first because opening fills in values, such as the extradata, that the
    // stream's parameters must copy.
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0 || !stream ||
        avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0)
        return false;
    // Only a wish: avformat_write_header() may choose another time base, hence the rescaling in
    // `drain`.
    stream->time_base = encoder->time_base;
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0)
        return false;

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // From here failures only clear `ok`, so that control still reaches the two frees at the end.
    bool ok = packet && frame;
    auto drain = [&] {
        while (ok && avcodec_receive_packet(encoder.get(), packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves `packet` blank for the next round.
            ok = av_interleaved_write_frame(out, packet) >= 0;
        }
    };
    std::size_t frames = samples.size() / channels;
    // Steps by the encoder's frame size. With 1152, 44100 frames make 38 full rounds (43776) and a
    // last one of 324.
    for (std::size_t at = 0; ok && at < frames; at += std::size_t(encoder->frame_size)) {
        int n = int(std::min<std::size_t>(std::size_t(encoder->frame_size), frames - at));
        // The encoder may still hold the previous buffer, so each round drops its reference and
        // gets a new one instead of overwriting it. The fields set next must precede
        // av_frame_get_buffer(), which sizes the buffer from them.
        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_S16P;
        frame->sample_rate = rate;
        frame->nb_samples = n;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        // In stereo with `at` 1152, sample 3 of channel 1 comes from index (1152 + 3) * 2 + 1 =
        // 2311.
        for (int c = 0; ok && c < channels; ++c)
            for (int i = 0; i < n; ++i)
                reinterpret_cast<int16_t*>(frame->data[c])[i] = samples[(at + std::size_t(i)) * channels + c];
        frame->pts = int64_t(at);
        ok = ok && avcodec_send_frame(encoder.get(), frame) >= 0;
        drain();
    }
    // A null frame tells the encoder that no more input comes. It then releases the packets it
    // held back, which have to be written before the trailer.
    ok = ok && avcodec_send_frame(encoder.get(), nullptr) >= 0;
    drain();
    ok = ok && av_write_trailer(out) >= 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    return ok;
}

}
