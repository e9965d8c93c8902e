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
    av_strerror(averror, text, sizeof text);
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

Input openInput(const std::string& path, Error* error)
{
    quietLogging();
    AVFormatContext* raw = nullptr;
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
