/*
 * Drives MovieWriter through real encodes in a scratch directory and judges the files from
 * outside: probed stream facts, pixels decoded by ffmpeg and decoded sound levels. One test
 * follows a whole recording, one misuses the writer and checks its failed state, and one abandons
 * a movie over an earlier one. paintFrame supplies pictures that show which way up they are, and
 * frameTimeMs supplies strictly rising times. The misuse and abandonment tests let the writer go
 * out of scope before looking at the disk, so its destructor has run by then.
 */
#include "os/media/MovieWriter.h"

#include "os/media/audio_file.h"
#include "os/media/media_error.h"
#include "os/media/media_test_support.h"
#include "os/media/sound_decode.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace os {
namespace {

using media_test::ScratchDirectory;

// Must equal the defaults of VideoSettings, because the tests create writers with `{}` and append
// buffers of this size.
constexpr int kWidth = 320;
constexpr int kHeight = 480;

// Top half red, bottom half blue, with a green bar that moves with `frame`.
// Written bottom-up when `bottomUp`, as a GL read-back delivers it.
void paintFrame(PixelBuffer& buffer, int frame, bool bottomUp)
{
    buffer.setRowsBottomUp(bottomUp);
    // The bar moves 4 pixels a frame and starts over after 80 frames (80 * 4 = 320). Near the
    // right edge it is cut off, not wrapped: at 316 it covers only columns 316 to 319.
    int bar = (frame * 4) % kWidth;
    for (int y = 0; y < kHeight; ++y) {
        // `y` counts picture rows from the top and `row` counts rows in memory. Bottom-up, picture
        // row 0 lands in memory row 479, so both layouts describe the same picture.
        int row = bottomUp ? kHeight - 1 - y : y;
        uint8_t* p = buffer.baseAddress() + std::size_t(row) * buffer.bytesPerRow();
        bool top = y < kHeight / 2;
        for (int x = 0; x < kWidth; ++x, p += 4) {
            bool green = x >= bar && x < bar + 16;
            p[0] = green ? 0 : top ? 0 : 255; // B
            p[1] = green ? 255 : 0;           // G
            p[2] = green ? 0 : top ? 255 : 0; // R
            p[3] = 255;
        }
    }
}

// Frame times as a recorder makes them: the first at 0, then about every 60 ms.
int64_t frameTimeMs(int frame)
{
    // Gives 0, 61, 122, 180, 241: steps of 61, 61 and 58 ms, uneven but strictly rising, as
    // appendPixelBuffer requires.
    return frame == 0 ? 0 : int64_t(frame) * 60 + frame % 3;
}

TEST(MovieWriter, RecordingWithCafTrackProbesAsH264AndPcm)
{
    ScratchDirectory dir;
    constexpr int kFrames = 225;
    // Start time of the last frame, not the end of the movie: frame 224 gives 13440 + 2 = 13442
    // ms, so 13.442 s.
    double seconds = double(frameTimeMs(kFrames - 1)) / 1000.0;
    // The recorder's sound track: a mono signed 8-bit CAF at 22050 Hz.
    std::string wav = (dir / "track.wav"), caf = (dir / "track.caf");
    media_test::writeSineWav(wav, 22050, 1, seconds, 330.0, 0.4);
    ASSERT_TRUE(convertWavToCaf(wav, caf));
    PcmAudio track;
    ASSERT_TRUE(readAudioFilePcm16(caf, track));
    // The append loop below relies on mono: it uses a frame index directly as an offset into the
    // samples.
    ASSERT_EQ(track.channels, 1);

    std::string movie = (dir / "rs_movie.mov");
    Error error;
    auto writer = MovieWriter::create(movie, {}, {}, &error);
    ASSERT_TRUE(writer) << error.description();
    ASSERT_TRUE(writer->startWriting()) << writer->error().description();
    PixelBuffer buffer(kWidth, kHeight);
    for (int i = 0; i < kFrames; ++i) {
        // Odd frames are bottom-up, so frames 0 and 1, decoded at the end, cover one of each row
        // order.
        paintFrame(buffer, i, /*bottomUp=*/i % 2 == 1);
        ASSERT_TRUE(writer->isReadyForMoreMediaData());
        ASSERT_TRUE(writer->appendPixelBuffer(buffer, frameTimeMs(i))) << writer->error().description();
    }
    // The track arrives in reader-sized pieces, after the frames.
    for (std::size_t at = 0; at < track.frames(); at += 8192) {
        // The last piece is shorter unless the track is an exact multiple of 8192 frames; without
        // the limit it would read past the samples.
        std::size_t n = std::min<std::size_t>(8192, track.frames() - at);
        ASSERT_TRUE(writer->appendAudio(track.samples.data() + at, n, track.sampleRate, 1));
    }
    // Only the audio is finished by hand; finishWriting must accept that and finish the video
    // input itself.
    ASSERT_TRUE(writer->markAudioFinished());
    ASSERT_TRUE(writer->finishWriting()) << writer->error().description();
    EXPECT_EQ(writer->status(), MovieWriter::Status::Completed);
    EXPECT_FALSE(std::filesystem::exists(movie + ".writing"));

    auto streams = media_test::probeStreams(movie);
    ASSERT_EQ(streams.size(), 2u) << "is ffprobe installed (scripts/install-deps)?";
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[0]["width"], "320");
    EXPECT_EQ(streams[0]["height"], "480");
    EXPECT_EQ(streams[0]["nb_frames"], "225");
    EXPECT_EQ(streams[1]["codec_name"], "pcm_s16le");
    EXPECT_EQ(streams[1]["sample_rate"], "22050");
    EXPECT_EQ(streams[1]["channels"], "2");
    // Source and track are both 22050 Hz, so going from mono to stereo must neither add nor lose
    // frames.
    EXPECT_EQ(streams[1]["nb_frames"], std::to_string(track.frames()));
    // The mono track is on both channels at its own level.
    DecodedSound sound;
    ASSERT_TRUE(decodeSoundFile(movie, sound, &error)) << error.description();
    int16_t peak[2] = {};
    for (std::size_t i = 0; i < sound.samples->size(); ++i)
        peak[i % 2] = std::max<int16_t>(peak[i % 2], (*sound.samples)[i]);
    // 0.4 of full scale is about 13107. One step of the 8-bit source is 256 on the 16-bit scale,
    // so the tolerance leaves room for its rounding.
    EXPECT_NEAR(peak[0], 0.4 * 32768, 400);
    EXPECT_EQ(peak[0], peak[1]);
    // The last frame has a duration too: the video lasts one interval past it.
    EXPECT_NEAR(std::stod(streams[0]["duration"]), seconds + 0.060, 0.003);

    // Both row orders come out upright: red on top, blue below.
    for (int frame : {0, 1}) {
        // The backslash keeps ffmpeg from reading the comma as a separator between filters, and
        // the single quotes keep the shell from altering the expression.
        std::string raw = media_test::commandOutput("ffmpeg -v error -i '" + movie + "' -vf 'select=eq(n\\," +
            std::to_string(frame) + ")' -frames:v 1 -f rawvideo -pix_fmt bgra -");
        // Stops before the pixel reads below if ffmpeg delivered nothing or a different size.
        ASSERT_EQ(raw.size(), std::size_t(kWidth * kHeight * 4));
        auto pixel = [&](int x, int y) { return reinterpret_cast<const uint8_t*>(raw.data()) + (y * kWidth + x) * 4; };
        SCOPED_TRACE(frame);
        // Column 300 is clear of the green bar, which ends at column 19 or earlier in these two
        // frames, and rows 40 and 440 lie far from the colour border at 240. The wide limits allow
        // for lossy encoding.
        EXPECT_GT(pixel(300, 40)[2], 200);
        EXPECT_LT(pixel(300, 40)[0], 60);
        EXPECT_GT(pixel(300, 440)[0], 200);
        EXPECT_LT(pixel(300, 440)[2], 60);
    }
}

TEST(MovieWriter, RefusedCallsReportErrorsAndLeaveNoFile)
{
    ScratchDirectory dir;
    Error error;
    // An odd width is refused, as is a third channel below; both come back as null from create,
    // before any writer exists.
    EXPECT_FALSE(MovieWriter::create((dir / "a.mov"), {321, 480}, {}, &error));
    EXPECT_EQ(error.domain, MediaErrorDomain);
    EXPECT_EQ(error.code, int64_t(MediaErrorCode::InvalidArgument));
    EXPECT_FALSE(MovieWriter::create((dir / "a.mov"), {}, {22050, 3}, &error));

    PixelBuffer frame(kWidth, kHeight), small(160, 240);
    struct Case {
        const char* name;
        std::function<bool(MovieWriter&)> misuse;
    };
    const Case cases[] = {
        {"append before start", [&](MovieWriter& w) { return w.appendPixelBuffer(frame, 0); }},
        {"wrong size", [&](MovieWriter& w) { return w.startWriting() && w.appendPixelBuffer(small, 0); }},
        {"time not rising",
            [&](MovieWriter& w) {
                // Equal times suffice for a refusal; the second need not be earlier.
                return w.startWriting() && w.appendPixelBuffer(frame, 100) && w.appendPixelBuffer(frame, 100);
            }},
        {"negative time", [&](MovieWriter& w) { return w.startWriting() && w.appendPixelBuffer(frame, -5); }},
        {"video after finished",
            [&](MovieWriter& w) { return w.startWriting() && w.markVideoFinished() && w.appendPixelBuffer(frame, 0); }},
        {"bad audio format",
            [&](MovieWriter& w) {
                // Samples, frame count and channel count are valid here, leaving the rate of 0 as
                // the only reason to refuse.
                int16_t s[2] = {};
                return w.startWriting() && w.appendAudio(s, 1, 0, 1);
            }},
        {"start twice", [&](MovieWriter& w) { return w.startWriting() && w.startWriting(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (dir / "refused.mov");
        {
            auto writer = MovieWriter::create(path, {}, {});
            ASSERT_TRUE(writer);
            EXPECT_FALSE(c.misuse(*writer));
            EXPECT_EQ(writer->status(), MovieWriter::Status::Failed);
            EXPECT_EQ(writer->error().domain, MediaErrorDomain);
            EXPECT_FALSE(writer->error().localizedDescription().empty());
            // Once failed, the writer stays failed with its first error.
            Error first = writer->error();
            // `first` is a copy because error() returns a reference; comparing that with itself
            // would prove nothing.
            EXPECT_FALSE(writer->finishWriting());
            EXPECT_EQ(writer->error(), first);
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }

    // create succeeds although the directory does not exist, since the file is first opened by
    // startWriting. The failure then carries FFmpeg's own error as the underlying one.
    auto unwritable = MovieWriter::create((dir / "no/such/dir/a.mov"), {}, {});
    ASSERT_TRUE(unwritable);
    EXPECT_FALSE(unwritable->startWriting());
    EXPECT_EQ(unwritable->error().code, int64_t(MediaErrorCode::CannotWrite));
    ASSERT_TRUE(unwritable->error().underlying);
    EXPECT_EQ(unwritable->error().underlying->domain, FFmpegErrorDomain);
}

TEST(MovieWriter, UnfinishedMovieKeepsEarlierFile)
{
    ScratchDirectory dir;
    std::string path = (dir / "rs_movie.mov");
    {
        auto writer = MovieWriter::create(path, {}, {});
        ASSERT_TRUE(writer && writer->startWriting());
        PixelBuffer frame(kWidth, kHeight);
        paintFrame(frame, 0, false);
        ASSERT_TRUE(writer->appendPixelBuffer(frame, 0));
        ASSERT_TRUE(writer->finishWriting());
    }
    // Size of the completed movie, the reference for showing that the abandoned one did not
    // replace it.
    auto size = std::filesystem::file_size(path);
    {
        auto writer = MovieWriter::create(path, {}, {});
        ASSERT_TRUE(writer && writer->startWriting());
        PixelBuffer frame(kWidth, kHeight);
        ASSERT_TRUE(writer->appendPixelBuffer(frame, 0));
        // Dropped without finishing.
    }
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_FALSE(std::filesystem::exists(path + ".writing"));
    auto streams = media_test::probeStreams(path);
    // A movie without sound has its video track only.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["nb_frames"], "1");
}

} // namespace
} // namespace os
