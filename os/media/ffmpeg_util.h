#pragma once

// Ownership wrappers for the FFmpeg objects os/media uses.

#include "os/core/Error.h"
#include "os/media/ffmpeg_api.h"

#include <memory>
#include <string>

namespace os::ffmpeg {

struct CodecContextDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct SwrDeleter {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct InputDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;
using Swr = std::unique_ptr<SwrContext, SwrDeleter>;
using Input = std::unique_ptr<AVFormatContext, InputDeleter>;

// Lowers FFmpeg's log level to errors once per process: the encoders'
// progress chatter is of no use, failures come back as os::Error.
void quietLogging();

// A resampler from `in` to `out`; a single-channel input goes to every
// output channel at full level (FFmpeg would mix it 3 dB down, as a centre
// speaker). Null with the reason in `averror` on failure.
Swr makeResampler(const AVChannelLayout& out, AVSampleFormat outFormat, int outRate, const AVChannelLayout& in,
    AVSampleFormat inFormat, int inRate, int& averror);

// Opens a media file for demuxing and reads its stream information.
Input openInput(const std::string& path, Error* error);

// Opens a decoder for stream `index` of `input`.
CodecContext openDecoder(AVFormatContext* input, int index, Error* error);

}
