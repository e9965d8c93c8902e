/*
 * Mixes 8- or 16-bit PCM WAV clips into one mono 8-bit WAV track and writes it to disk.
 * mixMovieSoundtrack guards against memory failure around mixInto, which loads every clip, has
 * readWavChunks cut its header down to one fixed layout and convertClip bring it to mono 8-bit at
 * the output rate, then sums the samples in floats. The header bytes in the clip's buffer are the
 * source of truth: a conversion step edits samples and header in place, then runs readWavChunks
 * again to refresh the clip's fields. The output file is touched only after the mix has finished
 * or failed.
 */
#include "runtime/platform/sound_mixer.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "os/data/atomic_file.h"

namespace runtime {

namespace {

// Layout of the normalised header.
constexpr std::size_t kRiffSizeAt = 4;
// These offsets hold for a clip only once readWavChunks has cut what lies between the chunks: fmt
// starts at 12, its body at 20, and 16 bytes of body put the data chunk at 36.
constexpr std::size_t kFirstChunkAt = 12;
constexpr std::size_t kFmtSizeAt = 16;
constexpr std::size_t kFormatTagAt = 20;
constexpr std::size_t kChannelsAt = 22;
constexpr std::size_t kSampleRateAt = 24;
constexpr std::size_t kByteRateAt = 28;
constexpr std::size_t kBlockAlignAt = 32;
constexpr std::size_t kBitsAt = 34;
constexpr std::size_t kDataChunkAt = 36;
constexpr std::size_t kDataSizeAt = 40;
constexpr uint32_t kFmtBodySize = 16;

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// In an extensible fmt body, the sub-format GUID starts 24 bytes in; its
// first two bytes are the plain format tag.
constexpr std::size_t kSubFormatInFmt = 24;
constexpr uint32_t kExtensibleFmtSize = 40;

// Clips above this rate are halved once by averaging sample pairs.
constexpr int kHalvingThreshold = 24000;
// With the hour's limit below, this caps a track at 384000 * 3600 + 1 = 1,382,400,001 samples,
// which fits the header's 32-bit size fields.
constexpr int kMaxOutputRate = 384000;
constexpr float kMaxTrackSeconds = 3600.0f;

// Puts the little-endian value together byte by byte, so host byte order and alignment don't
// matter. There is no bounds check: the caller must know that at + 1 lies inside the buffer.
uint16_t u16(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}
uint32_t u32(const std::vector<uint8_t>& b, std::size_t at)
{
    // The bytes are widened to unsigned before the shift; as a promoted int, a top byte of 128 or
    // more shifted by 24 would run into the sign bit.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void setU16(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void setU32(std::vector<uint8_t>& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
// A tag that would run past the end counts as no match, so the search loops in readWavChunks go on
// to cutChunk, which then reports the short file.
bool tagIs(const std::vector<uint8_t>& b, std::size_t at, const char* tag)
{
    return at + 4 <= b.size() && std::memcmp(b.data() + at, tag, 4) == 0;
}

// Removes `length` bytes at `at` and lowers the RIFF size to match.
void cutBytes(std::vector<uint8_t>& b, std::size_t at, std::size_t length)
{
    b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + length));
    setU32(b, kRiffSizeAt, u32(b, kRiffSizeAt) - uint32_t(length));
}

// Cuts the chunk whose header is at `at` (while it is not the one wanted).
// False when the chunk header or body runs past the end of the file.
bool cutChunk(WavClip& clip, std::size_t at)
{
    std::vector<uint8_t>& b = clip.bytes;
    if (at + 8 > b.size())
        return false;
    std::puts("cut chunk");
    printClipTag(clip, at);
    // The size is held in 64 bits: a chunk claiming 0xFFFFFFFF bytes gives an extent of 2^32 + 8,
    // which fails the test below instead of wrapping to a small number.
    uint64_t size = readClipInt32(clip, at + 4);
    // Chunk bodies of odd size are followed by a pad byte.
    uint64_t extent = 8 + size + (size & 1);
    if (at + extent > b.size())
        return false;
    // At least the 8 header bytes go on each success, so a caller looping until its tag turns up
    // must come to an end.
    cutBytes(b, at, std::size_t(extent));
    return true;
}

void traceField16(const WavClip& clip, std::size_t at, const char* label)
{
    std::printf("%02x %02x : %s%ld\n", clip.bytes[at], clip.bytes[at + 1], label, long(u16(clip.bytes, at)));
}
void traceField32(const WavClip& clip, std::size_t at, const char* label)
{
    printClipBytesHex(clip, at);
    std::fputs(label, stdout);
    // Called for the line it prints; the value is not needed here.
    readClipInt32(clip, at);
}

void printConversionNote(const char* note)
{
    std::printf("\n\n%s\n", note);
}

// Sets the data size and cuts the buffer to header + `length` samples.
void setDataLength(WavClip& clip, uint32_t length)
{
    setU32(clip.bytes, kDataSizeAt, length);
    clip.bytes.resize(kWavHeaderSize + length);
}

// The track is mono with one byte per sample, so the byte rate equals the sample rate and the
// block align is 1. `h` must have room for kWavHeaderSize bytes.
void writeWavHeader(uint8_t* h, uint32_t samples, uint32_t rate)
{
    std::vector<uint8_t> b(kWavHeaderSize);
    std::memcpy(b.data(), "RIFF", 4);
    setU32(b, kRiffSizeAt, uint32_t(kWavHeaderSize - 8) + samples);
    std::memcpy(b.data() + 8, "WAVEfmt ", 8);
    setU32(b, kFmtSizeAt, kFmtBodySize);
    setU16(b, kFormatTagAt, kFormatPcm);
    setU16(b, kChannelsAt, 1);
    setU32(b, kSampleRateAt, rate);
    setU32(b, kByteRateAt, rate);
    setU16(b, kBlockAlignAt, 1);
    setU16(b, kBitsAt, 8);
    std::memcpy(b.data() + kDataChunkAt, "data", 4);
    setU32(b, kDataSizeAt, samples);
    std::memcpy(h, b.data(), kWavHeaderSize);
}

// Integer part of a sample position, kept well inside int64 so that the
// index arithmetic below cannot overflow whatever the inputs.
int64_t samplePosition(float x)
{
    constexpr float kLimit = 4e18f;
    // Written as a negated comparison so that NaN lands here too; converting NaN or an
    // out-of-range float to an integer is undefined.
    if (!(x > -kLimit))
        return -int64_t(kLimit);
    if (x > kLimit)
        return int64_t(kLimit);
    return int64_t(x);
}

// Expects mono 8-bit samples, so that bytes and frames are the same count; convertClip calls it
// last for this reason. Clips of 1000 frames at 22050 going to 44100 have a ratio of 2 and yield
// about 2000 frames.
SoundMixResult resampleClip(WavClip& clip, int outputRate)
{
    uint8_t* data = clip.bytes.data() + kWavHeaderSize;
    long inFrames = long(clip.dataLength);
    double ratio = double(outputRate) / clip.sampleRate;
    // libsamplerate handles ratios from 1/256 to 256 only; a clip whose rate is further from the
    // output's is refused.
    if (!src_is_valid_ratio(ratio))
        return SoundMixResult::unsupportedClip;
    long outFrames = long(std::ceil(double(inFrames) * ratio));
    std::vector<float> in(static_cast<std::size_t>(inFrames));
    // One frame more than the rounded-up estimate, so the converter has room for its last frame.
    std::vector<float> out(static_cast<std::size_t>(outFrames) + 1);
    for (long i = 0; i < inFrames; ++i)
        in[std::size_t(i)] = (float(data[i]) - 128.0f) / 128.0f;
    SRC_DATA src{};
    src.data_in = in.data();
    src.input_frames = inFrames;
    src.data_out = out.data();
    src.output_frames = long(out.size());
    src.src_ratio = ratio;
    // An empty clip skips the converter; output_frames_gen then stays 0 from the initialiser and
    // the clip remains empty.
    if (inFrames > 0 && src_simple(&src, SRC_SINC_MEDIUM_QUALITY, 1) != 0)
        return SoundMixResult::unsupportedClip;
    auto length = uint32_t(src.output_frames_gen);
    std::vector<uint8_t>& b = clip.bytes;
    // Growing the buffer may move it, so `data` must not be used from here on; the loop writes
    // through `b`.
    b.resize(kWavHeaderSize + length);
    // The sinc filter can overshoot the input's range, hence the clamp: 1.0 becomes 128 + 128 =
    // 256 and is held at 255.
    for (uint32_t i = 0; i < length; ++i)
        b[kWavHeaderSize + i] = uint8_t(std::clamp(std::lround(out[i] * 128.0f) + 128, 0L, 255L));
    setU32(b, kSampleRateAt, uint32_t(outputRate));
    setU32(b, kByteRateAt, uint32_t(outputRate));
    setU32(b, kRiffSizeAt, uint32_t(kWavHeaderSize - 8) + length);
    setDataLength(clip, length);
    return readWavChunks(clip);
}

SoundMixResult mixInto(const SoundMixInputs& inputs, std::vector<uint8_t>& file)
{
    // The negated range test also turns away a NaN length, which would pass a plain pair of "less
    // than" and "greater than" checks.
    if (inputs.clips.empty() || inputs.outputRate <= 0 || inputs.outputRate > kMaxOutputRate ||
        !(inputs.outputSeconds >= 0.0f && inputs.outputSeconds <= kMaxTrackSeconds))
        return SoundMixResult::invalidInputs;
    const int rate = inputs.outputRate;
    // The extra sample makes the end time itself a valid position: 2 seconds at 22050 give 44101
    // samples, indices 0 to 44100.
    const int64_t n = int64_t(float(rate) * inputs.outputSeconds) + 1;
    std::printf("output data len = %ld\n", long(n));

    std::vector<WavClip> clips(inputs.clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const std::string& path = inputs.clips[i].path;
        std::optional<os::Bytes> bytes = os::readFile(path);
        if (!bytes) {
            std::printf("file open error : %s\n", path.c_str());
            return SoundMixResult::fileOpenError;
        }
        clips[i].bytes = std::move(*bytes);
        std::printf("%s %d\n", path.c_str(), int(clips[i].bytes.size()));
        if (SoundMixResult r = readWavChunks(clips[i]); r != SoundMixResult::ok)
            return r;
        if (SoundMixResult r = convertClip(clips[i], rate); r != SoundMixResult::ok)
            return r;
    }

    // Summing in floats around zero lets overlapping clips exceed the 8-bit range and cancel
    // again; limiting happens once, when the bytes are written.
    std::vector<float> sum(std::size_t(n), 0.0f);
    std::vector<bool> used(inputs.stops.size(), false);
    for (std::size_t i = 0; i < inputs.stops.size(); ++i)
        std::printf("stop id at i = %d\n", int(inputs.stops[i].soundId));

    for (std::size_t i = 0; i < clips.size(); ++i) {
        const SoundMixClip& c = inputs.clips[i];
        const WavClip& clip = clips[i];
        // convertClip has brought the clip to the output rate, so one factor turns seconds into
        // positions in both the clip and the track.
        const float r = float(clip.sampleRate);
        float stop = c.startTime + (c.endOffset - c.startOffset);
        std::printf("start and maxstop are %d : %f %f\n", int(c.soundId), double(c.startTime), double(stop));
        for (std::size_t j = 0; j < inputs.stops.size(); ++j) {
            const SoundMixStop& s = inputs.stops[j];
            // A stop ends one clip at most. With two clips of one id starting at 0 and 1, both
            // lasting past 3, and stops listed at 2 and 3, the first clip takes 2 and the second
            // 3. The first match in list order wins, not the earliest in time.
            if (!used[j] && s.soundId == c.soundId && s.time > c.startTime && s.time < stop) {
                used[j] = true;
                std::printf("stop found at %f\n", double(s.time));
                stop = s.time;
                break;
            }
        }
        // Clip sample k lands on track sample j0 + (k - first).
        int64_t first = samplePosition(c.startOffset * r);
        // At rate 8000, a clip starting at 2.0 with offsets 0.5 to 1.5 stops at 3.0: first is
        // 4000, last 12000, j0 16000. Sample 4000 lands on track sample 16000, and sample 12000,
        // still included, on 24000.
        int64_t last = samplePosition((stop - c.startTime + c.startOffset) * r);
        int64_t j0 = samplePosition(c.startTime * r);
        // The bounds keep both indices valid: k inside the clip's data and k + shift from 0 to n -
        // 1. If nothing overlaps, kFrom exceeds kTo and the loop does not run.
        int64_t kFrom = std::max({first, int64_t(0), first - j0});
        int64_t kTo = std::min({last, int64_t(clip.dataLength) - 1, first - j0 + n - 1});
        const uint8_t* data = clip.bytes.data() + clip.dataOffset;
        float* track = sum.data();
        int64_t shift = j0 - first;
        for (int64_t k = kFrom; k <= kTo; ++k)
            track[k + shift] += c.gain * (float(data[k]) - 128.0f);
    }

    file.resize(kWavHeaderSize + std::size_t(n));
    uint8_t* out = file.data() + kWavHeaderSize;
    for (int64_t j = 0; j < n; ++j) {
        // Moves the sum back to unsigned 8-bit, where silence is 128. The fraction is dropped, and
        // a NaN sum fails both comparisons and becomes 0.
        float v = sum[std::size_t(j)] + 128.0f;
        out[j] = v >= 255.0f ? 255 : v >= 0.0f ? uint8_t(v) : 0;
    }
    std::printf("data position = %d\n", int(clips[0].dataOffset));
    writeWavHeader(file.data(), uint32_t(n), uint32_t(rate));
    return SoundMixResult::ok;
}

} // namespace

const char* describe(SoundMixResult result)
{
    switch (result) {
    case SoundMixResult::ok:
        return "ok";
    case SoundMixResult::fileOpenError:
        return "a sound clip cannot be read";
    case SoundMixResult::memoryError:
        return "out of memory";
    case SoundMixResult::malformedClip:
        return "a sound clip is not a complete WAV file";
    case SoundMixResult::unsupportedClip:
        return "a sound clip is not 8- or 16-bit PCM in 1 or 2 channels";
    case SoundMixResult::invalidInputs:
        return "no clip, or a rate or length out of range";
    case SoundMixResult::writeError:
        return "the sound track cannot be written";
    }
    return "unknown";
}

void printClipTag(const WavClip& clip, std::size_t offset)
{
    if (offset + 4 > clip.bytes.size())
        return;
    const uint8_t* p = clip.bytes.data() + offset;
    std::printf("%c%c%c%c\n", p[0], p[1], p[2], p[3]);
}

void printClipBytesHex(const WavClip& clip, std::size_t offset)
{
    if (offset + 4 > clip.bytes.size())
        return;
    const uint8_t* p = clip.bytes.data() + offset;
    std::printf("%02x %02x %02x %02x : ", p[0], p[1], p[2], p[3]);
}

// Prints the value as well as returning it, so even the calls made for the number add to the
// trace. Past the end it returns 0 and prints nothing.
uint32_t readClipInt32(const WavClip& clip, std::size_t offset)
{
    if (offset + 4 > clip.bytes.size())
        return 0;
    uint32_t value = u32(clip.bytes, offset);
    std::printf("%ld\n", long(value));
    return value;
}

// Rewrites the buffer in place until fmt and data follow each other directly, then fills the
// clip's fields from the header. On a buffer already in that form it cuts nothing, which is why
// the conversion steps can call it again. The fields are set even when the result is
// unsupportedClip.
SoundMixResult readWavChunks(WavClip& clip)
{
    std::vector<uint8_t>& b = clip.bytes;
    // The upper limit makes the later casts of the buffer's size to 32 bits lossless.
    if (b.size() < kFirstChunkAt || b.size() > UINT32_MAX)
        return SoundMixResult::malformedClip;
    printClipTag(clip, 0);
    readClipInt32(clip, kRiffSizeAt);
    printClipTag(clip, 8);
    if (!tagIs(b, 0, "RIFF") || !tagIs(b, 8, "WAVE"))
        return SoundMixResult::malformedClip;

    while (!tagIs(b, kFirstChunkAt, "fmt "))
        if (!cutChunk(clip, kFirstChunkAt))
            return SoundMixResult::malformedClip;

    if (b.size() < kFormatTagAt)
        return SoundMixResult::malformedClip;
    uint32_t fmtSize = u32(b, kFmtSizeAt);
    if (fmtSize < kFmtBodySize || kFormatTagAt + uint64_t(fmtSize) > b.size())
        return SoundMixResult::malformedClip;
    // An extensible header whose sub-format is PCM is plain PCM.
    if (u16(b, kFormatTagAt) == kFormatExtensible && fmtSize >= kExtensibleFmtSize &&
        u16(b, kFormatTagAt + kSubFormatInFmt) == kFormatPcm)
        setU16(b, kFormatTagAt, kFormatPcm);
    // Comes after the extensible check, because the cut removes the sub-format it reads. An
    // 18-byte body has 2 extra bytes; cutting them at 36 pulls the next chunk from 38 to 36.
    if (fmtSize != kFmtBodySize) {
        std::puts("fmt size");
        setU32(b, kFmtSizeAt, kFmtBodySize);
        std::size_t extra = fmtSize - kFmtBodySize;
        // The pad byte is counted only if the file really holds it, or the cut would run past the
        // end.
        if ((fmtSize & 1) && kFormatTagAt + fmtSize < b.size())
            ++extra; // pad byte
        cutBytes(b, kDataChunkAt, extra);
    }

    traceField16(clip, kFormatTagAt, "wFormatTag = ");
    traceField16(clip, kChannelsAt, "nChannels = ");
    traceField32(clip, kSampleRateAt, "nSamplesPerSec = ");
    traceField32(clip, kByteRateAt, "nAvgBytesPerSec = ");
    traceField16(clip, kBlockAlignAt, "nBlockAlign = ");
    traceField16(clip, kBitsAt, "wBitsPerSample = ");
    clip.channels = u16(b, kChannelsAt);
    // Capped so that a huge stored rate cannot turn negative as an int.
    clip.sampleRate = int(std::min<uint32_t>(u32(b, kSampleRateAt), INT32_MAX));
    clip.bitsPerSample = u16(b, kBitsAt);

    while (!tagIs(b, kDataChunkAt, "data"))
        if (!cutChunk(clip, kDataChunkAt))
            return SoundMixResult::malformedClip;
    // The data tag can be there while its size field is cut off.
    if (b.size() < kWavHeaderSize)
        return SoundMixResult::malformedClip;

    clip.dataOffset = uint32_t(kWavHeaderSize);
    // A file shorter than its data chunk claims is played as far as it goes; whatever follows the
    // samples is dropped by the resize below.
    clip.dataLength = std::min<uint32_t>(u32(b, kDataSizeAt), uint32_t(b.size() - kWavHeaderSize));
    setDataLength(clip, clip.dataLength);

    if (u16(b, kFormatTagAt) != kFormatPcm || (clip.channels != 1 && clip.channels != 2) ||
        (clip.bitsPerSample != 8 && clip.bitsPerSample != 16) || clip.sampleRate <= 0)
        return SoundMixResult::unsupportedClip;
    return SoundMixResult::ok;
}

// The order matters: dropping to 8 bits first lets the stereo step treat a frame as two bytes, and
// halving needs mono so that neighbouring bytes are successive samples. The conditions below rely
// on fields that readWavChunks has refreshed after the step before.
SoundMixResult convertClip(WavClip& clip, int outputRate)
{
    std::vector<uint8_t>& b = clip.bytes;
    uint8_t* d = b.data() + kWavHeaderSize;

    if (clip.bitsPerSample == 16) {
        printConversionNote("サンプリングビット数を下げる");
        uint32_t n = clip.dataLength / 2;
        for (uint32_t k = 0; k < n; ++k) {
            auto s = int16_t(d[2 * k] | d[2 * k + 1] << 8);
            // Signed 16-bit to unsigned 8-bit: -32768 gives 0, 0 gives 128 and 32767 gives 127 +
            // 128 = 255. Working in place is possible because the write at k never passes the read
            // at 2k.
            d[k] = uint8_t(s / 256 + 128);
        }
        setU32(b, kByteRateAt, u32(b, kByteRateAt) / 2);
        setU16(b, kBlockAlignAt, u16(b, kBlockAlignAt) / 2u);
        setU16(b, kBitsAt, 8);
        setU32(b, kRiffSizeAt, u32(b, kRiffSizeAt) - n);
        setDataLength(clip, n);
        if (SoundMixResult r = readWavChunks(clip); r != SoundMixResult::ok)
            return r;
        d = b.data() + kWavHeaderSize;
    }

    if (clip.channels == 2) {
        printConversionNote("ステレオをモノに");
        uint32_t n = clip.dataLength / 2;
        // Keeps the first channel of each frame and drops the second; the two are not averaged.
        for (uint32_t k = 0; k < n; ++k)
            d[k] = d[2 * k];
        setU16(b, kChannelsAt, 1);
        setU32(b, kByteRateAt, u32(b, kByteRateAt) / 2);
        setU16(b, kBlockAlignAt, u16(b, kBlockAlignAt) / 2u);
        setU32(b, kRiffSizeAt, u32(b, kRiffSizeAt) - n);
        setDataLength(clip, n);
        if (SoundMixResult r = readWavChunks(clip); r != SoundMixResult::ok)
            return r;
        d = b.data() + kWavHeaderSize;
    }

    // Done once, not until the rate is low enough: 44100 becomes 22050, but 96000 becomes 48000
    // and is left to resampleClip if that is not the output rate.
    if (clip.sampleRate > kHalvingThreshold) {
        printConversionNote("サンプリングレートを下げる");
        uint32_t n = clip.dataLength / 2;
        for (uint32_t k = 0; k < n; ++k)
            d[k] = uint8_t((d[2 * k] + d[2 * k + 1]) / 2);
        setU32(b, kSampleRateAt, u32(b, kSampleRateAt) / 2);
        setU32(b, kByteRateAt, u32(b, kByteRateAt) / 2);
        setU32(b, kRiffSizeAt, u32(b, kRiffSizeAt) - n);
        setDataLength(clip, n);
        if (SoundMixResult r = readWavChunks(clip); r != SoundMixResult::ok)
            return r;
    }

    if (clip.sampleRate != outputRate)
        return resampleClip(clip, outputRate);
    return SoundMixResult::ok;
}

SoundMixResult mixMovieSoundtrack(const SoundMixInputs& inputs)
{
    std::vector<uint8_t> file;
    SoundMixResult result;
    try {
        result = mixInto(inputs, file);
    } catch (const std::bad_alloc&) {
        std::puts("memory allocation error");
        result = SoundMixResult::memoryError;
    }
    // Written only from a complete mix, so a failed one never reaches the file.
    if (result == SoundMixResult::ok && !os::writeFileAtomically(inputs.outputPath, file))
        result = SoundMixResult::writeError;
    // Any failure, invalid inputs included, deletes what is at the output path, so an earlier
    // track is not mistaken for this run's result.
    if (result != SoundMixResult::ok && !inputs.outputPath.empty())
        std::remove(inputs.outputPath.c_str());
    return result;
}

} // namespace runtime
