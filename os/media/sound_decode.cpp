/*
 * Turns one audio stream into a single block of samples in the output's format. Packets go from
 * the demuxer to the decoder, decoded frames to SoundConverter, and its resampled result is
 * appended to one growing vector. At the end the decoder has to be emptied before the converter,
 * because its last frames still pass through the resampler. `out` is reset first and filled only
 * on success, so a failed call leaves it empty.
 */
#include "os/media/sound_decode.h"

#include "os/media/ffmpeg_util.h"
#include "os/media/media_error.h"

#include <vector>

namespace os {

namespace {

// Turns decoded frames of any format into the output's samples.
class SoundConverter {
public:
    int add(const AVFrame* frame, std::vector<int16_t>& out)
    {
        // The resampler is made from the first decoded frame, which states the real format, rate
        // and layout, and is then kept, since it carries samples over from one frame to the next.
        if (!m_swr) {
            AVChannelLayout outLayout{};
            av_channel_layout_default(&outLayout, AudioOutput::Channels);
            AVChannelLayout inLayout{};
            // Such a layout knows only its channel count, so the usual one for that count is
            // assumed: two channels become stereo.
            if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
            else
                av_channel_layout_copy(&inLayout, &frame->ch_layout);
            int rc = 0;
            m_swr = ffmpeg::makeResampler(outLayout, AV_SAMPLE_FMT_S16, AudioOutput::SampleRate, inLayout,
                AVSampleFormat(frame->format), frame->sample_rate, rc);
            av_channel_layout_uninit(&inLayout);
            av_channel_layout_uninit(&outLayout);
            if (!m_swr)
                return rc;
        }
        // `extended_data` lists all planes, even for planar sound with more channels than `data`
        // has room for.
        return convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, out);
    }

    // Null input makes the resampler give out the samples it held back for filtering; without this
    // the sound would lose its tail. If no frame ever came there is nothing to flush, which counts
    // as success.
    int flush(std::vector<int16_t>& out) { return m_swr ? convert(nullptr, 0, out) : 0; }

private:
    // Grows `out` by the upper bound, then cuts it to what was written. With 2000 stereo samples
    // present, room for 1100 frames and 1000 received, the size goes to 4200 and back to 4000. On
    // an error it returns to 2000 and the negative code is passed on.
    int convert(const uint8_t** in, int frames, std::vector<int16_t>& out)
    {
        int room = swr_get_out_samples(m_swr.get(), frames);
        if (room <= 0)
            return 0;
        std::size_t at = out.size();
        out.resize(at + std::size_t(room) * AudioOutput::Channels);
        uint8_t* target = reinterpret_cast<uint8_t*>(out.data() + at);
        int got = swr_convert(m_swr.get(), &target, room, in, frames);
        out.resize(at + std::size_t(std::max(got, 0)) * AudioOutput::Channels);
        return got;
    }

    ffmpeg::Swr m_swr;
};

}

bool decodeSoundStream(AVFormatContext* input, int index, DecodedSound& out, Error* error)
{
    out = {};
    ffmpeg::CodecContext decoder = ffmpeg::openDecoder(input, index, error);
    if (!decoder)
        return false;
    ffmpeg::Packet packet(av_packet_alloc());
    ffmpeg::Frame frame(av_frame_alloc());
    if (!packet || !frame) {
        setError(error, mediaError(MediaErrorCode::OutOfMemory, "out of memory"));
        return false;
    }
    SoundConverter converter;
    auto samples = std::make_shared<std::vector<int16_t>>();
    // Counted before resampling, so the duration doesn't depend on the resampler's rounding:
    // 441000 frames at 44100 Hz are 10 s.
    int64_t sourceFrames = 0;
    int sourceRate = 0;

    // Takes every frame the decoder has ready. Wanting more input and having reached the end both
    // count as success.
    auto drain = [&]() -> int {
        for (;;) {
            int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            sourceFrames += frame->nb_samples;
            sourceRate = frame->sample_rate;
            rc = converter.add(frame.get(), *samples);
            av_frame_unref(frame.get());
            if (rc < 0)
                return rc;
        }
    };

    int rc = 0;
    while (rc >= 0 && av_read_frame(input, packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // `drain` empties the decoder after each packet, so it has room for the next one.
            rc = avcodec_send_packet(decoder.get(), packet.get());
            // A damaged packet is skipped, as players do; the rest still plays.
            if (rc == AVERROR_INVALIDDATA)
                rc = 0;
            if (rc >= 0)
                rc = drain();
        }
        av_packet_unref(packet.get());
    }
    // A null packet starts the decoder's flush, which brings out delayed frames.
    if (rc >= 0)
        rc = avcodec_send_packet(decoder.get(), nullptr);
    if (rc >= 0)
        rc = drain();
    if (rc >= 0)
        rc = converter.flush(*samples);
    if (rc < 0) {
        setError(error, mediaError(MediaErrorCode::CannotRead, "cannot decode the sound", rc));
        return false;
    }
    out.samples = std::move(samples);
    out.duration = sourceRate > 0 ? double(sourceFrames) / sourceRate : 0.0;
    return true;
}

bool decodeSoundFile(const std::string& path, DecodedSound& out, Error* error)
{
    out = {};
    ffmpeg::Input input = ffmpeg::openInput(path, error);
    if (!input)
        return false;
    // No stream is asked for by number, so FFmpeg ranks the audio streams itself; the winner need
    // not have the lowest index.
    int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        setError(error, mediaError(MediaErrorCode::Unsupported, path + " has no sound"));
        return false;
    }
    return decodeSoundStream(input.get(), index, out, error);
}

}
