#include "os/media/ffmpeg_util.h"

namespace os::ffmpeg {

std::string errorText(const std::string& what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return what + ": " + text;
}

namespace {
template <typename T>
T fail(std::string* error, std::string message) {
  if (error)
    *error = std::move(message);
  return nullptr;
}
}  // namespace

Input openInput(const std::string& path, std::string* error) {
  AVFormatContext* raw = nullptr;
  if (int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); rc < 0)
    return fail<Input>(error, errorText("cannot open " + path, rc));
  Input input(raw);
  if (int rc = avformat_find_stream_info(input.get(), nullptr); rc < 0)
    return fail<Input>(error, errorText("cannot read the streams of " + path, rc));
  return input;
}

CodecContext openDecoder(AVFormatContext* input, int index, std::string* error) {
  const AVCodecParameters* parameters = input->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec)
    return fail<CodecContext>(error, std::string("no decoder for ") + avcodec_get_name(parameters->codec_id));
  CodecContext context(avcodec_alloc_context3(codec));
  if (!context)
    return fail<CodecContext>(error, "out of memory");
  if (int rc = avcodec_parameters_to_context(context.get(), parameters); rc < 0)
    return fail<CodecContext>(error, errorText("bad stream parameters", rc));
  context->pkt_timebase = input->streams[index]->time_base;
  if (int rc = avcodec_open2(context.get(), codec, nullptr); rc < 0)
    return fail<CodecContext>(error, errorText("cannot open the decoder", rc));
  return context;
}

}  // namespace os::ffmpeg
