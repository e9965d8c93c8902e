#pragma once

#include "os/core/Error.h"

#include <string>

namespace os {

// Errors of os/media carry this domain and a MediaErrorCode; failures inside
// FFmpeg add the library's own error (domain "ffmpeg", its AVERROR code) as
// the underlying error.
inline constexpr const char* MediaErrorDomain = "os.media";
inline constexpr const char* FFmpegErrorDomain = "ffmpeg";

enum class MediaErrorCode : int64_t {
    CannotOpen = 1,
    CannotRead = 2,
    CannotWrite = 3,
    Unsupported = 4,
    InvalidArgument = 5,
    WrongState = 6,
    CodecFailed = 7,
    OutOfMemory = 8,
};

Error mediaError(MediaErrorCode code, std::string message);
// `message` followed by FFmpeg's text for `averror`, with that error underneath.
Error mediaError(MediaErrorCode code, const std::string& message, int averror);

}
