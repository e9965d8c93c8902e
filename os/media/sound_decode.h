#pragma once

#include "os/core/Error.h"
#include "os/media/AudioOutput.h"

#include <string>

struct AVFormatContext;

namespace os {

// A sound decoded for the audio output.
struct DecodedSound {
    OutputSamples samples; // interleaved stereo 16-bit at AudioOutput::SampleRate
    double duration = 0;   // seconds, from the source's own sample count and rate
};

// Decodes audio stream `index` of an opened input to the end.
bool decodeSoundStream(AVFormatContext* input, int index, DecodedSound& out, Error* error);

// Opens `path` (MP3, WAV, CAF or anything FFmpeg reads) and decodes its
// first audio stream.
bool decodeSoundFile(const std::string& path, DecodedSound& out, Error* error);

}
