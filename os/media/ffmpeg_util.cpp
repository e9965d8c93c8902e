/*
 * Each opener takes a raw FFmpeg object into its owning pointer as soon as FFmpeg hands it over,
 * so a later failure can return null and the destructor frees what was built. Failures of
 * openInput() and openDecoder() go through mediaError(), which pairs a media code with FFmpeg's
 * own code; makeResampler() passes the bare code back. A caller opens the input first, then a
 * decoder on one of its streams, and the resampler once the sound's format is known.
 */
#include "os/media/ffmpeg_util.h"

#include "os/media/media_error.h"

#include <mutex>

namespace os {

Error mediaError(MediaErrorCode code, std::string message)
{
    return Error::withMessage(MediaErrorDomain, int64_t(code), std::move(message));
}

Error mediaError(MediaErrorCode code, const std::string& message, int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // For a code it doesn't know, av_strerror() still writes a generic text, so its result needs
    // no check.
    av_strerror(averror, text, sizeof text);
    // "cannot open a.mp3" becomes "cannot open a.mp3: No such file or directory".
    Error error = mediaError(code, message + ": " + text);
    error.underlying = std::make_shared<const Error>(Error::withMessage(FFmpegErrorDomain, averror, text));
    return error;
}

}

namespace os::ffmpeg {

void quietLogging()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

Swr makeResampler(const AVChannelLayout& out, AVSampleFormat outFormat, int outRate, const AVChannelLayout& in,
    AVSampleFormat inFormat, int inRate, int& averror)
{
    SwrContext* raw = nullptr;
    // FFmpeg 5.1 takes the layouts without const but only reads them.
    averror = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&out), outFormat, outRate,
        const_cast<AVChannelLayout*>(&in), inFormat, inRate, 0, nullptr);
    Swr swr(raw);
    // The matrix has one row per output and one column, hence stride 1: stereo reads the first two
    // entries, each 1. The array holds eight rows, so wider outputs keep FFmpeg's default mix. The
    // matrix has to be set before swr_init(), which fixes the mixing.
    if (averror >= 0 && in.nb_channels == 1 && out.nb_channels <= 8) {
        double everyChannelFull[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        averror = swr_set_matrix(swr.get(), everyChannelFull, 1);
    }
    if (averror >= 0)
        averror = swr_init(swr.get());
    if (averror < 0)
        return nullptr;
    return swr;
}

Input openInput(const std::string& path, Error* error)
{
    quietLogging();
    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input() leaves `raw` null, so there is nothing to free yet.
    if (int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); rc < 0) {
        setError(error, mediaError(MediaErrorCode::CannotOpen, "cannot open " + path, rc));
        return nullptr;
    }
    Input input(raw);
    if (int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0) {
        setError(error, mediaError(MediaErrorCode::CannotRead, "cannot read the streams of " + path, rc));
        return nullptr;
    }
    return input;
}

CodecContext openDecoder(AVFormatContext* input, int index, Error* error)
{
    // `index` must be a valid stream of `input`, as it is used directly.
    const AVCodecParameters* parameters = input->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        setError(error,
            mediaError(
                MediaErrorCode::Unsupported, std::string("no decoder for ") + avcodec_get_name(parameters->codec_id)));
        return nullptr;
    }
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context) {
        setError(error, mediaError(MediaErrorCode::OutOfMemory, "out of memory"));
        return nullptr;
    }
    int rc = avcodec_parameters_to_context(context.get(), parameters);
    if (rc >= 0) {
        // Packet times count in the stream's time base; the decoder needs it to correct timestamps
        // when it trims samples, and must have it before it is opened.
        context->pkt_timebase = input->streams[index]->time_base;
        rc = avcodec_open2(context.get(), codec, nullptr);
    }
    if (rc < 0) {
        setError(error, mediaError(MediaErrorCode::CodecFailed, "cannot open the decoder", rc));
        return nullptr;
    }
    return context;
}

}
