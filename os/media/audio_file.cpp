/*
 * Converts sound files through libsndfile, holding each one whole in memory as interleaved
 * samples. Conversion to CAF reads the source as floats, brings them to the fixed rate, then
 * writes them through a temporary file that is renamed only when writing succeeded. The 16-bit
 * reader shares the same template but keeps the file's own rate. Failures return false and go
 * through one helper that fills the caller's error.
 */
#include "os/media/audio_file.h"

#include "os/data/atomic_file.h"
#include "os/media/media_error.h"

#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace os {

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// Returns false so that a caller can report and leave in one statement, `return fail(...)`.
bool fail(Error* error, MediaErrorCode code, std::string message)
{
    setError(error, mediaError(code, std::move(message)));
    return false;
}

// The two overloads let readWholeFile pick the libsndfile call from its sample type. Counts are in
// frames, so `out` must hold frames times channels values.
sf_count_t readFrames(SNDFILE* file, float* out, sf_count_t frames)
{
    return sf_readf_float(file, out, frames);
}
sf_count_t readFrames(SNDFILE* file, int16_t* out, sf_count_t frames)
{
    return sf_readf_short(file, out, frames);
}

// Reads a whole sound file as interleaved samples of type T (float in
// -1..1, or 16-bit), converted by libsndfile from the file's encoding.
template<typename T>
bool readWholeFile(const std::string& path, SF_INFO& info, std::vector<T>& samples, Error* error)
{
    // libsndfile expects a zeroed SF_INFO when it opens a file for reading.
    info = {};
    SndFile file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        return fail(error, MediaErrorCode::CannotOpen, "cannot open audio file " + path + ": " + sf_strerror(nullptr));
    // Later code divides by both values, so neither may be zero.
    if (info.channels <= 0 || info.samplerate <= 0)
        return fail(error, MediaErrorCode::Unsupported, "audio file " + path + " has no channels or no sample rate");
    samples.resize(std::size_t(info.frames) * info.channels);
    sf_count_t got = readFrames(file.get(), samples.data(), info.frames);
    if (got < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR)
        return fail(
            error, MediaErrorCode::CannotRead, "cannot read audio file " + path + ": " + sf_strerror(file.get()));
    // A short read keeps just what arrived: 990 stereo frames out of an announced 1000 leave 1980
    // values.
    samples.resize(std::size_t(got) * info.channels);
    return true;
}

// Resamples interleaved float frames from `fromRate` to `toRate`.
bool resample(std::vector<float>& samples, int channels, int fromRate, int toRate, Error* error)
{
    if (fromRate == toRate || samples.empty())
        return true;
    double ratio = double(toRate) / fromRate;
    long inFrames = long(samples.size() / channels);
    // Rounds up and adds one spare frame: 22050 frames from 44100 to 22050 Hz give 11025, so room
    // for 11026. The resampler reports how many it really made, and the buffer is cut to that
    // below.
    long outFrames = long(std::ceil(inFrames * ratio)) + 1;
    std::vector<float> out(std::size_t(outFrames) * channels);
    SRC_DATA data{};
    data.data_in = samples.data();
    data.input_frames = inFrames;
    data.data_out = out.data();
    data.output_frames = outFrames;
    data.src_ratio = ratio;
    if (int status = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, channels); status != 0)
        return fail(error, MediaErrorCode::Unsupported, std::string("resampling failed: ") + src_strerror(status));
    out.resize(std::size_t(data.output_frames_gen) * channels);
    samples = std::move(out);
    return true;
}

} // namespace

bool convertWavToCaf(const std::string& source, const std::string& destination, Error* error)
{
    SF_INFO inInfo;
    std::vector<float> samples;
    if (!readWholeFile(source, inInfo, samples, error))
        return false;

    if (!resample(samples, inInfo.channels, inInfo.samplerate, kCafSampleRate, error))
        return false;

    // Write beside the destination and rename, so a failed conversion never
    // leaves a truncated track where a reader would take it for a whole one.
    AtomicFileWriter file;
    if (!file.open(destination))
        return fail(error, MediaErrorCode::CannotWrite, "cannot create a file beside " + destination);
    SF_INFO outInfo{};
    outInfo.samplerate = kCafSampleRate;
    outInfo.channels = inInfo.channels;
    outInfo.format = SF_FORMAT_CAF | SF_FORMAT_PCM_S8;
    // The descriptor stays the writer's: libsndfile must not close it.
    SndFile out(sf_open_fd(file.fd(), SFM_WRITE, &outInfo, SF_FALSE));
    if (!out)
        return fail(error, MediaErrorCode::CannotWrite, std::string("cannot create CAF file: ") + sf_strerror(nullptr));
    // Overshoot after resampling clips instead of wrapping around.
    sf_command(out.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_count_t frames = sf_count_t(samples.size() / inInfo.channels);
    bool written = sf_writef_float(out.get(), samples.data(), frames) == frames;
    // Closing the handle completes the CAF header, so it must come before commit() renames the
    // file. On an early return the handle also goes first, being declared after the writer that
    // owns the descriptor.
    out.reset();
    // A short write skips commit(), so the incomplete file never replaces the destination.
    if (!written || !file.commit())
        return fail(error, MediaErrorCode::CannotWrite, "cannot write CAF file " + destination);
    return true;
}

bool readAudioFilePcm16(const std::string& path, PcmAudio& out, Error* error)
{
    // Cleared first and filled only after a full read, so a failure cannot leave old samples
    // behind.
    out = {};
    SF_INFO info;
    std::vector<int16_t> samples;
    if (!readWholeFile(path, info, samples, error))
        return false;
    out.sampleRate = info.samplerate;
    out.channels = info.channels;
    out.samples = std::move(samples);
    return true;
}

} // namespace os
