/*
 * Builds small WAV files byte by byte, runs them through the mixer and compares the resulting
 * bytes with values worked out by hand. The plain tests call readWavChunks and then convertClip on
 * a clip in memory, in that order because the conversion relies on the normalised header. The
 * SoundMixerTrack tests write clips to a scratch directory, run mixMovieSoundtrack and look up
 * track samples by time. Most of their clips have a constant level, so a track sample is a sum
 * that can be traced: 128 is silence and a clip of level 138 adds 10. Failure cases first put an
 * earlier file at the output path, so that its removal can be observed.
 */
#include "runtime/platform/sound_mixer.h"

#include "os/media/audio_file.h"
#include "os/media/media_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace runtime {
namespace {

using os::media_test::ScratchDirectory;

// A WAV file built byte by byte, with whatever chunks and fields a case needs.
struct WavSpec {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 8;
    // Raw bytes of the data chunk, in the layout that `bits` and `channels` announce; nothing
    // checks that they agree. 16-bit samples come from pcm16().
    std::vector<uint8_t> samples;
    std::vector<uint8_t> fmtExtra; // bytes after the 16-byte fmt body
    // Chunks given as id and body, written in list order. An id must have four characters, since
    // putChunk() copies it as it is.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> beforeFmt, betweenFmtAndData;
    bool withFmt = true;
    bool withData = true;
    std::optional<uint32_t> dataSizeField; // a lying data size
};

void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Low half first, so the four bytes come out little-endian as RIFF requires: 22050 = 0x5622
// becomes 22 56 00 00.
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// The size field holds the body's true length, while an odd body is followed by a pad byte that
// the size leaves out. A body of 5 bytes thus has size 5 but takes 6, and a parser that forgets
// the pad reads the next chunk id one byte off.
void putChunk(std::vector<uint8_t>& b, const std::string& id, const std::vector<uint8_t>& body)
{
    b.insert(b.end(), id.begin(), id.end());
    put32(b, uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2)
        b.push_back(0);
}

// Sizes and rates are derived from the spec without checks, so a case can describe a format that
// the mixer must refuse.
std::vector<uint8_t> buildWav(const WavSpec& s)
{
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (auto& [id, body] : s.beforeFmt)
        putChunk(b, id, body);
    if (s.withFmt) {
        std::vector<uint8_t> fmt;
        put16(fmt, s.formatTag);
        put16(fmt, s.channels);
        put32(fmt, s.rate);
        // Byte rate, then block align: 16-bit stereo at 44100 Hz gives 44100 * 2 * 16 / 8 = 176400
        // bytes per second and 4 bytes per frame.
        put32(fmt, s.rate * s.channels * s.bits / 8);
        put16(fmt, s.channels * s.bits / 8);
        put16(fmt, s.bits);
        fmt.insert(fmt.end(), s.fmtExtra.begin(), s.fmtExtra.end());
        putChunk(b, "fmt ", fmt);
    }
    for (auto& [id, body] : s.betweenFmtAndData)
        putChunk(b, id, body);
    // Written by hand rather than with putChunk(), so that the size field can differ from the
    // bytes present. No pad byte follows an odd number of samples, and the file ends with the last
    // sample.
    if (s.withData) {
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        put32(b, s.dataSizeField.value_or(uint32_t(s.samples.size())));
        b.insert(b.end(), s.samples.begin(), s.samples.end());
    }
    // The RIFF size leaves out its own field and the id before it, hence the 8. It is known only
    // now that the chunks are in place, and memcpy stores it in the host's byte order, which has
    // to be little-endian.
    uint32_t riff = uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

// The cast keeps the two's complement bits of negative values: -2560 is 0xF600 and is stored as 00
// F6.
std::vector<uint8_t> pcm16(std::initializer_list<int16_t> values)
{
    std::vector<uint8_t> b;
    for (int16_t v : values)
        put16(b, uint16_t(v));
    return b;
}

// Copies the bytes because header fields need not be aligned for a uint32_t. The caller must make
// sure that at + 4 lies within the vector.
uint32_t u32At(const std::vector<uint8_t>& b, std::size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t u16At(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

// The clip normalised and converted, as the mixer holds it before mixing.
WavClip convert(const std::vector<uint8_t>& file, int outputRate = 22050)
{
    WavClip clip;
    clip.bytes.assign(file.begin(), file.end());
    EXPECT_EQ(readWavChunks(clip), SoundMixResult::ok);
    EXPECT_EQ(convertClip(clip, outputRate), SoundMixResult::ok);
    return clip;
}

// Reads through dataOffset and dataLength instead of assuming offset 44, so the clip's own record
// of its samples is tested too.
std::vector<uint8_t> samplesOf(const WavClip& clip)
{
    return {clip.bytes.begin() + clip.dataOffset, clip.bytes.begin() + clip.dataOffset + clip.dataLength};
}

// A file that cannot be opened reads as empty.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the mixer opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// 44100 Hz lies above 24000 Hz and is halved once to 22050 Hz, which is already the output rate,
// so no resampling blurs the expected values. The sample 255 tells truncation from rounding:
// rounded, it would become 129, and its pair with 256 would average 129 instead of 128.
TEST(SoundMixer, Stereo16Bit44100BecomesMono8Bit22050)
{
    // Left channel: s / 256 truncated toward zero, + 128; the right is dropped;
    // pairs of samples are averaged, rounding down.
    WavSpec spec;
    spec.channels = 2;
    spec.rate = 44100;
    spec.bits = 16;
    spec.samples = pcm16({2560, 999, -2560, -999, // 138, 118 -> 128
        32767, 0, -32768, 0,                      // 255, 0 -> 127
        -255, 5, -256, 5,                         // 128, 127 -> 127
        255, 0, 256, 0});                         // 128, 129 -> 128
    WavClip clip = convert(buildWav(spec));
    EXPECT_EQ(clip.channels, 1);
    EXPECT_EQ(clip.bitsPerSample, 8);
    EXPECT_EQ(clip.sampleRate, 22050);
    // The format is held twice, in the clip's fields and in its header bytes. Both have to follow
    // the conversion.
    EXPECT_EQ(u16At(clip.bytes, 32), 1);      // block align
    EXPECT_EQ(u32At(clip.bytes, 28), 22050u); // byte rate
    EXPECT_EQ(u32At(clip.bytes, 40), 4u);     // data size
    EXPECT_EQ(samplesOf(clip), (std::vector<uint8_t>{128, 127, 127, 128}));
}

TEST(SoundMixer, OtherChunksAreCutToThe44ByteHeader)
{
    std::vector<uint8_t> samples = {10, 20, 30, 40, 50};
    WavSpec plain;
    plain.samples = samples;
    WavSpec busy = plain;
    // The LIST body has 5 bytes and the PEAK body 3, so a pad byte has to be skipped on either
    // side of \"fmt \".
    busy.beforeFmt = {{"LIST", {'I', 'N', 'F', 'O', 'x'}}, {"JUNK", std::vector<uint8_t>(6)}};
    busy.fmtExtra = {0, 0}; // 18-byte fmt chunk
    busy.betweenFmtAndData = {{"fact", {5, 0, 0, 0}}, {"PEAK", {1, 2, 3}}};
    // The format tag does not say PCM here; the sub-format inside the 40-byte fmt body does.
    WavSpec extensible = plain;
    extensible.formatTag = 0xFFFE;
    extensible.fmtExtra = {22, 0, 8, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B,
        0x71}; // cbSize, bits, mask, PCM sub-format

    // The plain file needs no chunk cut, so its result is the layout the other two have to reach
    // byte for byte, format tag and RIFF size included.
    WavClip reference = convert(buildWav(plain));
    for (const WavSpec* spec : {&busy, &extensible}) {
        WavClip clip = convert(buildWav(*spec));
        // 44 + 5 = 49 bytes. This is an ASSERT because the checks below index into the header.
        ASSERT_EQ(clip.bytes.size(), kWavHeaderSize + samples.size());
        EXPECT_EQ(clip.bytes, reference.bytes);
        EXPECT_EQ(std::string(clip.bytes.begin() + 36, clip.bytes.begin() + 40), "data");
        // The fmt chunks came in with sizes 18 and 40. The size field has to shrink along with the
        // bytes that are cut.
        EXPECT_EQ(u32At(clip.bytes, 16), 16u);
    }
}

TEST(SoundMixer, MalformedClipsAreRefusedWithinTheirBytes)
{
    WavSpec ok;
    ok.bits = 16;
    ok.samples = pcm16({1000, -1000});
    // Builds a file from a changed copy of `ok`, so a case departs from a valid file only in what
    // its lambda sets.
    auto with = [&](auto change) {
        WavSpec s = ok;
        change(s);
        return buildWav(s);
    };
    std::vector<uint8_t> valid = buildWav(ok);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        SoundMixResult expected;
    };
    std::vector<uint8_t> notRiff = valid;
    notRiff[0] = 'X';
    std::vector<uint8_t> hugeChunk = with([](WavSpec& s) { s.beforeFmt = {{"LIST", {1, 2}}}; });
    // The first chunk's size field is at 16 to 19 and becomes 0xFFFFFFF0. Added to the body's
    // offset 20 in 32 bits it would wrap to 4 and look as if it were inside the file.
    hugeChunk[16] = 0xF0, hugeChunk[17] = 0xFF, hugeChunk[18] = 0xFF, hugeChunk[19] = 0xFF;
    std::vector<uint8_t> hugeFmt = valid;
    // Gives the fmt chunk a size of 65535 in a file of 48 bytes.
    hugeFmt[16] = 0xFF, hugeFmt[17] = 0xFF;
    // The cut at 40 keeps the \"data\" id at 36 but loses its size field. The cut at 30 leaves 10
    // of the 16 bytes of the fmt body, which starts at 20.
    std::vector<uint8_t> truncatedHeader(valid.begin(), valid.begin() + 40);
    std::vector<uint8_t> cutInFmt(valid.begin(), valid.begin() + 30);
    const Case cases[] = {
        {"empty", {}, SoundMixResult::malformedClip},
        {"eight bytes", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, SoundMixResult::malformedClip},
        {"not RIFF", notRiff, SoundMixResult::malformedClip},
        {"no fmt", with([](WavSpec& s) { s.withFmt = false; }), SoundMixResult::malformedClip},
        {"no data", with([](WavSpec& s) { s.withData = false; }), SoundMixResult::malformedClip},
        {"no data, chunk after fmt", with([](WavSpec& s) {
             // A chunk after \"fmt \" makes the search for \"data\" step over it and arrive
             // exactly at the end of the file.
             s.withData = false, s.betweenFmtAndData = {{"LIST", {1, 2, 3, 4}}};
         }),
            SoundMixResult::malformedClip},
        {"chunk size past the end", hugeChunk, SoundMixResult::malformedClip},
        {"fmt size past the end", hugeFmt, SoundMixResult::malformedClip},
        {"header cut in data chunk", truncatedHeader, SoundMixResult::malformedClip},
        {"header cut in fmt", cutInFmt, SoundMixResult::malformedClip},
        {"24-bit", with([](WavSpec& s) { s.bits = 24; }), SoundMixResult::unsupportedClip},
        {"float", with([](WavSpec& s) { s.formatTag = 3, s.bits = 32; }), SoundMixResult::unsupportedClip},
        {"three channels", with([](WavSpec& s) { s.channels = 3; }), SoundMixResult::unsupportedClip},
        {"rate 0", with([](WavSpec& s) { s.rate = 0; }), SoundMixResult::unsupportedClip},
    };
    ScratchDirectory dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held in a buffer of exactly the file's size: AddressSanitizer sees any
        // read past its end.
        WavClip clip;
        clip.bytes.assign(c.file.begin(), c.file.end());
        clip.bytes.shrink_to_fit();
        EXPECT_EQ(readWavChunks(clip), c.expected);

        std::string path = (dir / "clip.wav"), out = (dir / "track.wav");
        // The same bytes also go through the whole mixer, which has to report the clip's own error
        // unchanged.
        writeFile(path, c.file);
        writeFile(out, {1, 2, 3}); // an earlier track
        SoundMixInputs inputs;
        inputs.clips = {{path, 0, 1.0f, 0.0f, 0.0f, 1.0f}};
        inputs.outputSeconds = 0.1f;
        inputs.outputPath = out;
        EXPECT_EQ(mixMovieSoundtrack(inputs), c.expected);
        // Without the three bytes written above, this check would hold even if the mixer removed
        // nothing.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The clips are mono at 22050 Hz, so only the 16 to 8 bit step changes them and an expected byte
// is s / 256 + 128: 2560 gives 138, -2560 gives 118 and 5120 gives 148.
TEST(SoundMixer, DataCutShortIsReadOnlyAsFarAsTheFileGoes)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> samples;
        uint32_t dataSizeField;
        std::vector<uint8_t> expected;
    };
    std::vector<uint8_t> odd = pcm16({2560, -2560});
    odd.push_back(0x7F); // a stray half sample
    // The size 5 is true but holds two and a half samples; 1000 claims more than the 4 bytes
    // present. 0xFFFFFFFF is what a writer may leave when it does not know the length in advance,
    // and added to offset 44 in 32 bits it would wrap to 43.
    const Case cases[] = {
        {"odd 16-bit length", odd, 5, {138, 118}},
        {"data size past the end", pcm16({2560, 5120}), 1000, {138, 148}},
        {"streaming size", pcm16({2560}), 0xFFFFFFFF, {138}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavSpec spec;
        spec.bits = 16;
        spec.samples = c.samples;
        spec.dataSizeField = c.dataSizeField;
        std::vector<uint8_t> file = buildWav(spec);
        WavClip clip;
        clip.bytes.assign(file.begin(), file.end());
        clip.bytes.shrink_to_fit();
        // Has to succeed before the next call, which works on a normalised clip.
        ASSERT_EQ(readWavChunks(clip), SoundMixResult::ok);
        ASSERT_EQ(convertClip(clip, 22050), SoundMixResult::ok);
        EXPECT_EQ(samplesOf(clip), c.expected);
    }
}

// Mixing: 8-bit mono 22050 Hz clips of constant level, so that every track
// sample says which clips cover it.
class SoundMixerTrack : public testing::Test {
protected:
    // Writes an 8-bit mono clip and returns its path. The sample count is truncated: 0.5 s at
    // 22050 Hz gives 11025 samples. A level L adds L - 128 to the track at gain 1.
    std::string clip(const std::string& name, uint8_t level, double seconds, int rate = 22050)
    {
        WavSpec spec;
        spec.rate = uint32_t(rate);
        spec.samples.assign(std::size_t(seconds * rate), level);
        std::string path = m_dir / name;
        writeFile(path, buildWav(spec));
        return path;
    }

    // Takes the inputs by value, so setting the output path leaves the caller's copy alone.
    // Returns the samples after the header and keeps the header in m_header.
    std::vector<uint8_t> mix(SoundMixInputs inputs)
    {
        inputs.outputPath = (m_dir / "track.wav");
        EXPECT_EQ(mixMovieSoundtrack(inputs), SoundMixResult::ok);
        std::vector<uint8_t> file = readFile(inputs.outputPath);
        EXPECT_GE(file.size(), kWavHeaderSize);
        // A failed EXPECT does not stop the function, so the minimum keeps the iterators inside a
        // file shorter than 44 bytes.
        m_header.assign(file.begin(), file.begin() + std::ptrdiff_t(std::min(file.size(), kWavHeaderSize)));
        return {file.begin() + std::ptrdiff_t(std::min(file.size(), kWavHeaderSize)), file.end()};
    }

    // Truncates to a sample index, 0.1 s being sample 2205, and holds only for tracks at 22050 Hz.
    // vector::at throws if the time lies past the track.
    static uint8_t at(const std::vector<uint8_t>& track, double seconds)
    {
        return track.at(std::size_t(seconds * 22050));
    }

    ScratchDirectory m_dir;
    // Header bytes of the latest mix() call.
    std::vector<uint8_t> m_header;
};

TEST_F(SoundMixerTrack, OneSecondTrackHas22051SamplesAndACanonicalHeader)
{
    SoundMixInputs inputs;
    inputs.clips = {{clip("a.wav", 138, 0.5), 0, 1.0f, 0.0f, 0.0f, 0.5f}};
    inputs.outputSeconds = 1.0f;
    std::vector<uint8_t> track = mix(inputs);
    ASSERT_EQ(track.size(), 22051u);
    std::vector<uint8_t> expectedHeader = {'R', 'I', 'F', 'F'};
    // The file has 44 + 22051 bytes, and the RIFF size leaves out the first 8 of them. The odd
    // data length gets no pad byte, neither here nor in the file.
    put32(expectedHeader, 36 + 22051);
    for (char ch : std::string("WAVEfmt "))
        expectedHeader.push_back(uint8_t(ch));
    // The fmt chunk in file order: body size, PCM tag, channels, sample rate, byte rate, block
    // align and bits. At one byte per frame the byte rate equals the sample rate.
    put32(expectedHeader, 16);
    put16(expectedHeader, 1);
    put16(expectedHeader, 1);
    put32(expectedHeader, 22050);
    put32(expectedHeader, 22050);
    put16(expectedHeader, 1);
    put16(expectedHeader, 8);
    for (char ch : std::string("data"))
        expectedHeader.push_back(uint8_t(ch));
    put32(expectedHeader, 22051);
    EXPECT_EQ(m_header, expectedHeader);
    EXPECT_EQ(at(track, 0.0), 138);
    EXPECT_EQ(track[11024], 138); // the clip's last sample
    EXPECT_EQ(track[11025], 128);
    EXPECT_EQ(track.back(), 128);
}

TEST_F(SoundMixerTrack, StopEventsCutTheFirstRunningClipOfTheirSound)
{
    std::string a = clip("a.wav", 138, 1.0);
    struct Case {
        const char* name;
        // The four times fall where the first clip plays alone, where both play, where both play
        // unless a stop at 0.8 s has cut one, and where only the second is left. One clip gives
        // 138, two give 148 and none gives 128.
        std::vector<SoundMixStop> stops;
        // Level at 0.1, 0.7, 0.9 and 1.4 s.
        uint8_t expected[4];
    };
    // Two clips of sound 3: one over 0..1 s, one over 0.6..1.6 s.
    const Case cases[] = {
        {"no stop", {}, {138, 148, 148, 138}},
        {"stop inside both spans", {{3, 0.8f}}, {138, 148, 138, 138}},
        {"stop of another sound", {{4, 0.8f}}, {138, 148, 148, 138}},
        {"two stops", {{3, 0.8f}, {3, 1.2f}}, {138, 148, 138, 128}},
        {"stop at the first clip's start", {{3, 0.0f}}, {138, 148, 148, 138}},
        // Not the first clip's: it lies inside the second clip's span.
        {"stop at the first clip's end", {{3, 1.0f}}, {138, 148, 148, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundMixInputs inputs;
        // Both clips share a file and a sound id, so their order in the list decides which takes a
        // stop. With one stop at 0.8 s the first clip uses it up and the second plays on to 1.6 s;
        // a second stop at 1.2 s then ends that one, hence 128 at 1.4 s.
        inputs.clips = {{a, 3, 1.0f, 0.0f, 0.0f, 1.0f}, {a, 3, 1.0f, 0.6f, 0.0f, 1.0f}};
        inputs.stops = c.stops;
        inputs.outputSeconds = 2.0f;
        std::vector<uint8_t> track = mix(inputs);
        EXPECT_EQ(at(track, 0.1), c.expected[0]);
        EXPECT_EQ(at(track, 0.7), c.expected[1]);
        EXPECT_EQ(at(track, 0.9), c.expected[2]);
        EXPECT_EQ(at(track, 1.4), c.expected[3]);
    }
}

TEST_F(SoundMixerTrack, SumsClampAndOutOfRangeClipsAddNothing)
{
    std::string loud = clip("loud.wav", 250, 0.5), low = clip("low.wav", 5, 0.5);
    struct Case {
        const char* name;
        std::vector<SoundMixClip> clips;
        uint8_t expectedAt0_2;
    };
    // Two clips of level 250 reach 128 + 2 * 122 = 372 and clamp to 255; two of level 5 reach 128
    // - 2 * 123 = -118 and clamp to 0. The clip started at -0.4 s is over at 0.1 s, before the
    // sample that is read.
    const Case cases[] = {
        {"above 255", {{loud, 1, 1.0f, 0, 0, 0.5f}, {loud, 2, 1.0f, 0, 0, 0.5f}}, 255},
        {"below 0", {{low, 1, 1.0f, 0, 0, 0.5f}, {low, 2, 1.0f, 0, 0, 0.5f}}, 0},
        {"gain", {{loud, 1, 0.5f, 0, 0, 0.5f}}, 189}, // 128 + 0.5 * 122
        {"start offset past the data", {{loud, 1, 1.0f, 0, 0.6f, 1.1f}}, 128},
        {"start time past the track", {{loud, 1, 1.0f, 5.0f, 0, 0.5f}}, 128},
        {"negative start time", {{loud, 1, 1.0f, -0.4f, 0, 0.5f}}, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundMixInputs inputs;
        inputs.clips = c.clips;
        inputs.outputSeconds = 1.0f;
        std::vector<uint8_t> track = mix(inputs);
        // The length comes from the inputs alone: a clip starting at 5 s does not extend the
        // track.
        ASSERT_EQ(track.size(), 22051u);
        EXPECT_EQ(at(track, 0.2), c.expectedAt0_2);
    }
    // A negative start time plays the clip's remainder from the track's start.
    SoundMixInputs early;
    early.clips = {{loud, 1, 1.0f, -0.4f, 0, 0.5f}};
    early.outputSeconds = 1.0f;
    std::vector<uint8_t> track = mix(early);
    // 0.4 s of the 0.5 s clip lie before the track, so it covers 0.1 s: 0.05 s is inside and 0.15
    // s is past its end.
    EXPECT_EQ(at(track, 0.05), 250);
    EXPECT_EQ(at(track, 0.15), 128);
}

TEST_F(SoundMixerTrack, ClipsOfOtherRatesAreResampledToTheTrackRate)
{
    // A 441 Hz tone of 0.5 s at 11025 Hz, placed at 0.25 s, first in the list so
    // that it would set the header's rate.
    WavSpec spec;
    spec.rate = 11025;
    // 25 samples per period, swinging between 28 and 228, so nothing clamps.
    for (int i = 0; i < 11025 / 2; ++i)
        spec.samples.push_back(uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * 441 * i / 11025.0))));
    std::string tone = (m_dir / "tone.wav");
    writeFile(tone, buildWav(spec));
    SoundMixInputs inputs;
    inputs.clips = {{tone, 0, 1.0f, 0.25f, 0.0f, 0.5f}};
    inputs.outputSeconds = 1.0f;
    std::vector<uint8_t> track = mix(inputs);
    // The sample rate field has to hold the track's rate, not the 11025 Hz of the clip.
    EXPECT_EQ(u32At(m_header, 24), 22050u);
    // Silent before and after, the tone in between at its own pitch: 441 Hz
    // crosses the mid level 441 times in 0.5 s.
    EXPECT_EQ(at(track, 0.2), 128);
    EXPECT_EQ(at(track, 0.8), 128);
    // Adds 1 whenever two neighbouring samples lie on different sides of 128, with 128 itself
    // counted as the upper side. The loop starts one sample late so that track[j - 1] is inside
    // the tone's span as well. The tolerance of 3 leaves room for the edges and the resampling.
    int crossings = 0;
    for (std::size_t j = std::size_t(0.25 * 22050) + 1; j < std::size_t(0.75 * 22050); ++j)
        crossings += (track[j - 1] < 128) != (track[j] < 128);
    EXPECT_NEAR(crossings, 441, 3);
}

TEST_F(SoundMixerTrack, FailuresAreReportedAndLeaveNoTrack)
{
    std::string good = clip("good.wav", 138, 0.2);
    std::string out = (m_dir / "out.wav");
    struct Case {
        const char* name;
        SoundMixInputs inputs;
        SoundMixResult expected;
    };
    // Listed after a readable clip below, so one good clip must not be enough to produce a track.
    SoundMixClip missing{(m_dir / "missing.wav"), 1, 1.0f, 0, 0, 1.0f};
    SoundMixClip fine{good, 1, 1.0f, 0, 0, 0.2f};
    // NaN has its own case because comparisons such as `length < 0` are false for it and would let
    // it through. The unwritable path names directories that were not created.
    const Case cases[] = {
        {"missing clip", {{fine, missing}, {}, 22050, 1.0f, out}, SoundMixResult::fileOpenError},
        {"no clip", {{}, {}, 22050, 1.0f, out}, SoundMixResult::invalidInputs},
        {"negative length", {{fine}, {}, 22050, -1.0f, out}, SoundMixResult::invalidInputs},
        {"NaN length", {{fine}, {}, 22050, std::nanf(""), out}, SoundMixResult::invalidInputs},
        {"rate 0", {{fine}, {}, 0, 1.0f, out}, SoundMixResult::invalidInputs},
        {"unwritable", {{fine}, {}, 22050, 1.0f, (m_dir / "no/dir/out.wav")}, SoundMixResult::writeError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, since a failing mix removes it.
        writeFile(out, {1, 2, 3});
        EXPECT_EQ(mixMovieSoundtrack(c.inputs), c.expected);
        EXPECT_FALSE(std::filesystem::exists(c.inputs.outputPath));
        // Compared as a string, so the text itself is tested and not the pointer.
        EXPECT_NE(std::string(describe(c.expected)), "");
    }
}

TEST_F(SoundMixerTrack, TrackConvertsToTheMoviesCaf)
{
    // A 16-bit stereo 44100 Hz voice, as the bundle ships them, through the
    // mixer and the CAF conversion the movie writer reads back.
    std::string voice = (m_dir / "voice.wav");
    os::media_test::writeSineWav(voice, 44100, 2, 0.5, 300.0, 0.5);
    SoundMixInputs inputs;
    // The clip covers samples 2205 to 13229 of the track, 0.1 s to 0.6 s at 22050 Hz, which is the
    // range searched for the peak below.
    inputs.clips = {{voice, 0, 1.0f, 0.1f, 0.0f, 0.5f}};
    inputs.outputSeconds = 1.0f;
    inputs.outputPath = (m_dir / "rs_movie_sound.wav");
    ASSERT_EQ(mixMovieSoundtrack(inputs), SoundMixResult::ok);
    std::string caf = (m_dir / "preview.caf");
    ASSERT_TRUE(os::convertWavToCaf(inputs.outputPath, caf));
    os::PcmAudio pcm;
    ASSERT_TRUE(os::readAudioFilePcm16(caf, pcm));
    EXPECT_EQ(pcm.sampleRate, 22050);
    EXPECT_EQ(pcm.channels, 1);
    // The track's odd sample count has to survive the conversion to CAF.
    EXPECT_EQ(pcm.frames(), 22051u);
    int16_t peak = 0;
    for (std::size_t i = 2205; i < 2205 + 11025; ++i)
        peak = std::max<int16_t>(peak, int16_t(std::abs(pcm.samples[i])));
    // The track passed through 8 bits, where one step is worth 256 in 16 bits, so 1024 allows for
    // four steps.
    EXPECT_NEAR(peak, 0.5 * 32768, 1024);
    // Sample 1000 lies before the clip's start at 2205; silence may be off by one 8-bit step.
    EXPECT_LE(std::abs(pcm.samples[1000]), 256);
}

} // namespace
} // namespace runtime
