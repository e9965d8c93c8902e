/*
 * Writes a QuickTime movie with H.264 video and 16-bit PCM sound from pixel buffers and samples.
 * create() prepares both encoders and their tracks, startWriting() opens a temporary file and
 * writes the header, the append methods convert, encode and mux, and finishWriting() drains
 * everything and puts the file in place. Each video frame waits for its successor, which fixes its
 * duration; sound waits in a FIFO until a packet is full. The status guards the order of calls,
 * and the first failure is final.
 */
#include "os/media/MovieWriter.h"

#include "os/data/atomic_file.h"
#include "os/media/ffmpeg_util.h"
#include "os/media/media_error.h"

#include <cstdio>
#include <unordered_map>
#include <utility>

namespace os {

namespace {

// Video timestamps count milliseconds, so the caller's frame times serve as pts unchanged.
constexpr AVRational kMillisecond{1, 1000};
// Frame rate the encoder plans its rate control for; the frames themselves
// carry their own times.
constexpr AVRational kNominalFrameRate{15, 1};
// Duration of a movie's only frame, one frame at the nominal rate.
constexpr int64_t kSingleFrameDurationMs = 1000 / 15;
// Audio is encoded in packets of this many frames.
constexpr int kAudioPacketFrames = 1024;
// Frames are encoded on the recorder's thread inside its frame; this preset
// keeps a 320x480 frame near 1.5 ms, at a quality "medium" barely betters
// at this size.
constexpr const char* kVideoPreset = "veryfast";

struct AudioFifoDeleter {
    void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};

} // namespace

struct MovieWriter::Impl {
    VideoSettings video;
    AudioSettings audio;
    // The movie is written beside its path as "<path>.writing" and put in
    // place only when it is complete.
    AtomicFileWriter file;

    // Owned here and freed in the destructor; null until create() has made it.
    AVFormatContext* output = nullptr;
    // True while `output->pb` is open and the temporary file still has to be either committed or
    // discarded.
    bool fileOpen = false;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    ffmpeg::CodecContext videoCodec;
    ffmpeg::CodecContext audioCodec;
    ffmpeg::Packet packet{av_packet_alloc()};

    // Video: each frame is held back until the next one gives its duration.
    ffmpeg::Sws sws;
    // The two frames trade places at each append: `incoming` is filled, then becomes `pending`
    // until the next one arrives.
    ffmpeg::Frame pending{av_frame_alloc()};
    ffmpeg::Frame incoming{av_frame_alloc()};
    bool havePending = false;
    // Time of the newest frame, which is the one in `pending`. It starts at -1 so that a first
    // frame at 0 counts as later.
    int64_t lastTimeMs = -1;
    // Starts at 66 (1000 / 15 rounded down) and then follows the gap between the last two frames.
    int64_t lastIntervalMs = kSingleFrameDurationMs;
    std::unordered_map<int64_t, int64_t> durations; // pts -> duration, until muxed
    bool videoFinished = false;
    int64_t videoFrames = 0;

    // Audio: converted to the track format and cut into packets.
    ffmpeg::Swr swr;
    // The input format `swr` was built for; a buffer in another format needs a new one.
    int swrRate = 0;
    int swrChannels = 0;
    std::unique_ptr<AVAudioFifo, AudioFifoDeleter> fifo;
    ffmpeg::Frame audioFrame{av_frame_alloc()};
    std::vector<int16_t> converted;
    // Sample frames handed to the encoder so far, which is also the pts of the next packet.
    // Samples waiting in the FIFO are not yet counted.
    int64_t audioPts = 0;
    bool audioFinished = false;

    // Freeing the format context does not close its file, so the file is closed first. The context
    // may still be null when create() gives up early, which FFmpeg accepts.
    ~Impl()
    {
        if (fileOpen)
            avio_closep(&output->pb);
        avformat_free_context(output);
    }
};

std::unique_ptr<MovieWriter> MovieWriter::create(
    const std::string& path, const VideoSettings& video, const AudioSettings& audio, Error* error)
{
    // Returning from create() destroys `impl`, and with it whatever had been set up by then.
    auto refuse = [&](Error reason) -> std::unique_ptr<MovieWriter> {
        setError(error, std::move(reason));
        return nullptr;
    };
    // In 4:2:0 one chroma sample covers 2x2 pixels, so an odd width or height would leave half a
    // sample at the edge.
    if (video.width <= 0 || video.height <= 0 || video.width % 2 || video.height % 2)
        return refuse(mediaError(MediaErrorCode::InvalidArgument, "video size must be positive and even"));
    if (audio.sampleRate <= 0 || audio.channels < 1 || audio.channels > 2)
        return refuse(
            mediaError(MediaErrorCode::InvalidArgument, "audio must have a positive rate and 1 or 2 channels"));

    ffmpeg::quietLogging();

    auto impl = std::make_unique<Impl>();
    impl->video = video;
    impl->audio = audio;
    // The member initialisers allocate these, so their failure can first be noticed here.
    if (!impl->packet || !impl->pending || !impl->incoming || !impl->audioFrame)
        return refuse(mediaError(MediaErrorCode::OutOfMemory, "out of memory"));
    // The container is fixed as "mov" whatever the path's extension. No file is created until
    // startWriting().
    if (int rc = avformat_alloc_output_context2(&impl->output, nullptr, "mov", path.c_str()); rc < 0)
        return refuse(mediaError(MediaErrorCode::CodecFailed, "cannot make a QuickTime movie", rc));
    // When the container keeps codec headers in its own header, the encoders must be told before
    // they are opened.
    bool globalHeader = impl->output->oformat->flags & AVFMT_GLOBALHEADER;

    // Video: H.264 in 4:2:0, times in milliseconds.
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    // Any other H.264 encoder will do if libx264 is not built in.
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        return refuse(mediaError(MediaErrorCode::Unsupported, "no H.264 encoder"));
    impl->videoCodec.reset(avcodec_alloc_context3(h264));
    AVCodecContext* vc = impl->videoCodec.get();
    vc->width = video.width;
    vc->height = video.height;
    vc->pix_fmt = AV_PIX_FMT_YUV420P;
    vc->time_base = kMillisecond;
    vc->framerate = kNominalFrameRate;
    // 0 lets the encoder choose its number of threads.
    vc->thread_count = 0;
    if (globalHeader)
        vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The result is ignored on purpose of the fallback: an encoder without this option simply
    // keeps its own defaults.
    av_opt_set(vc->priv_data, "preset", kVideoPreset, 0);
    if (int rc = avcodec_open2(vc, h264, nullptr); rc < 0)
        return refuse(mediaError(MediaErrorCode::CodecFailed, "cannot open the H.264 encoder", rc));
    impl->videoStream = avformat_new_stream(impl->output, nullptr);
    if (!impl->videoStream)
        return refuse(mediaError(MediaErrorCode::OutOfMemory, "out of memory"));
    // A request to the muxer, which may choose another time base when the header is written;
    // muxPackets() converts for that reason.
    impl->videoStream->time_base = kMillisecond;
    // Must follow avcodec_open2, which produces the codec headers copied here.
    avcodec_parameters_from_context(impl->videoStream->codecpar, vc);

    impl->sws.reset(sws_getContext(video.width, video.height, AV_PIX_FMT_BGRA, video.width, video.height,
        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!impl->sws)
        return refuse(mediaError(MediaErrorCode::Unsupported, "cannot convert BGRA frames"));
    for (AVFrame* frame : {impl->pending.get(), impl->incoming.get()}) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = video.width;
        frame->height = video.height;
        if (av_frame_get_buffer(frame, 0) < 0)
            return refuse(mediaError(MediaErrorCode::OutOfMemory, "out of memory"));
    }

    // Audio: signed 16-bit little-endian PCM.
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!pcm)
        return refuse(mediaError(MediaErrorCode::Unsupported, "no PCM encoder"));
    impl->audioCodec.reset(avcodec_alloc_context3(pcm));
    AVCodecContext* ac = impl->audioCodec.get();
    ac->sample_fmt = AV_SAMPLE_FMT_S16;
    ac->sample_rate = audio.sampleRate;
    // One unit is one sample frame, so audio timestamps are plain sample counts.
    ac->time_base = AVRational{1, audio.sampleRate};
    av_channel_layout_default(&ac->ch_layout, audio.channels);
    if (globalHeader)
        ac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(ac, pcm, nullptr); rc < 0)
        return refuse(mediaError(MediaErrorCode::CodecFailed, "cannot open the PCM encoder", rc));
    impl->audioStream = avformat_new_stream(impl->output, nullptr);
    if (!impl->audioStream)
        return refuse(mediaError(MediaErrorCode::OutOfMemory, "out of memory"));
    impl->audioStream->time_base = ac->time_base;
    avcodec_parameters_from_context(impl->audioStream->codecpar, ac);
    // The size is a starting capacity; the FIFO grows when more is written.
    impl->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, audio.channels, kAudioPacketFrames));
    if (!impl->fifo)
        return refuse(mediaError(MediaErrorCode::OutOfMemory, "out of memory"));

    return std::unique_ptr<MovieWriter>(new MovieWriter(path, std::move(impl)));
}

MovieWriter::MovieWriter(std::string path, std::unique_ptr<Impl> impl)
    : m_path(std::move(path))
    , m_impl(std::move(impl))
{
}

// Abandons a movie that was started but not completed: the file is closed, then discarded.
// Clearing `fileOpen` keeps Impl's destructor from closing it again.
MovieWriter::~MovieWriter()
{
    if (m_status != Status::Completed && m_impl->fileOpen) {
        avio_closep(&m_impl->output->pb);
        m_impl->fileOpen = false;
        m_impl->file.discard();
    }
}

// Keeps the first error, since later ones tend to be its consequences, and returns false so that
// callers can write `return fail(...)`.
bool MovieWriter::fail(Error error)
{
    if (m_status != Status::Failed) {
        m_status = Status::Failed;
        m_error = std::move(error);
    }
    return false;
}

int64_t MovieWriter::videoFrameCount() const
{
    return m_impl->videoFrames;
}
int64_t MovieWriter::audioFrameCount() const
{
    return m_impl->audioPts;
}

bool MovieWriter::startWriting()
{
    // A writer starts once. One that has failed keeps its original error; in any other state the
    // wrong call itself becomes the failure. The other methods guard their state in the same way.
    if (m_status != Status::Unknown)
        return m_status == Status::Failed ? false
                                          : fail(mediaError(MediaErrorCode::WrongState, "writing has already started"));
    Impl& d = *m_impl;
    // FFmpeg creates the file; the atomic writer then takes it over (nothing
    // is written before the header) to put it in place at the end.
    const std::string temporaryPath = m_path + ".writing";
    if (int rc = avio_open(&d.output->pb, temporaryPath.c_str(), AVIO_FLAG_WRITE); rc < 0)
        return fail(mediaError(MediaErrorCode::CannotWrite, "cannot create " + temporaryPath, rc));
    // The suffix must match the one in `temporaryPath`, so that both names mean the same file.
    if (!d.file.open(m_path, nullptr, ".writing")) {
        // `fileOpen` is not set yet, so the destructors would not clean up and it is done by hand.
        avio_closep(&d.output->pb);
        std::remove(temporaryPath.c_str());
        return fail(mediaError(MediaErrorCode::CannotWrite, "cannot create " + temporaryPath));
    }
    // Set before the header is written, so that a failure there still leads to closing and
    // discarding the file.
    d.fileOpen = true;
    if (int rc = avformat_write_header(d.output, nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::CannotWrite, "cannot write the movie header", rc));
    m_status = Status::Writing;
    return true;
}

namespace {

// Moves every packet the encoder has ready into the muxer. Video packets get
// the duration recorded for their frame; the muxer needs one for the last
// frame of the track.
int muxPackets(AVFormatContext* output, AVCodecContext* codec, AVStream* stream, AVPacket* packet,
    std::unordered_map<int64_t, int64_t>* durations, int64_t fallbackDuration)
{
    for (;;) {
        int rc = avcodec_receive_packet(codec, packet);
        // Either the encoder wants more input or it is fully drained; both mean there is nothing
        // left to move for now.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return 0;
        if (rc < 0)
            return rc;
        // Audio passes null and keeps the durations its encoder set.
        if (durations) {
            // The lookup uses the pts in the codec's time base, the same milliseconds the frame
            // was recorded under, so it must come before the rescaling below.
            auto found = durations->find(packet->pts);
            packet->duration = found != durations->end() ? found->second : fallbackDuration;
            // Erasing used entries keeps the map as small as the number of frames the encoder is
            // holding.
            if (found != durations->end())
                durations->erase(found);
        }
        packet->stream_index = stream->index;
        // If the muxer chose 1/90000 for the track, a pts of 50 ms becomes 4500.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // round. It may hold packets back to interleave the two tracks by time.
        if (rc = av_interleaved_write_frame(output, packet); rc < 0)
            return rc;
    }
}

} // namespace

// Converts and stores the new frame, then encodes the one before it. With frames at 0, 50 and 120
// ms, the second call encodes frame 0 with a duration of 50 and the third encodes frame 50 with
// 70; frame 120 waits for markVideoFinished().
bool MovieWriter::appendPixelBuffer(const PixelBuffer& buffer, int64_t timeMs)
{
    if (m_status != Status::Writing)
        return m_status == Status::Failed ? false
                                          : fail(mediaError(MediaErrorCode::WrongState, "the writer is not writing"));
    Impl& d = *m_impl;
    if (d.videoFinished)
        return fail(mediaError(MediaErrorCode::WrongState, "video was marked finished"));
    if (buffer.width() != d.video.width || buffer.height() != d.video.height || !buffer.baseAddress())
        return fail(mediaError(MediaErrorCode::InvalidArgument, "pixel buffer size differs from the movie's"));
    // Times must strictly rise: this keeps each duration positive and each pts a unique key in
    // `durations`.
    if (timeMs < 0 || timeMs <= d.lastTimeMs)
        return fail(mediaError(MediaErrorCode::InvalidArgument,
            "frame time " + std::to_string(timeMs) + " ms is not after the previous frame"));

    AVFrame* frame = d.incoming.get();
    // The encoder may still refer to this frame's buffer from an earlier append; in that case
    // FFmpeg gives the frame a new one instead of letting it be overwritten.
    if (int rc = av_frame_make_writable(frame); rc < 0)
        return fail(mediaError(MediaErrorCode::CodecFailed, "cannot get a frame buffer", rc));
    const uint8_t* source = buffer.baseAddress();
    int stride = buffer.bytesPerRow();
    if (buffer.rowsBottomUp()) {
        // Starts at the last row in memory and steps backwards, so that the top row comes first.
        // For 480 rows of 1280 bytes the start moves by 479 * 1280 = 613120 and the stride becomes
        // -1280.
        source += std::ptrdiff_t(buffer.height() - 1) * stride;
        stride = -stride;
    }
    sws_scale(d.sws.get(), &source, &stride, 0, buffer.height(), frame->data, frame->linesize);
    frame->pts = timeMs;

    if (d.havePending) {
        d.lastIntervalMs = timeMs - d.lastTimeMs;
        AVFrame* held = d.pending.get();
        // Recorded before sending, because the encoder may return the packet at once or several
        // frames later.
        d.durations[held->pts] = d.lastIntervalMs;
        if (int rc = avcodec_send_frame(d.videoCodec.get(), held); rc < 0)
            return fail(mediaError(MediaErrorCode::CodecFailed, "cannot encode a frame", rc));
        if (int rc =
                muxPackets(d.output, d.videoCodec.get(), d.videoStream, d.packet.get(), &d.durations, d.lastIntervalMs);
            rc < 0)
            return fail(mediaError(MediaErrorCode::CannotWrite, "cannot write a frame", rc));
    }
    // Done after the held frame has been sent, so its slot is free to be the next `incoming`.
    std::swap(d.pending, d.incoming);
    d.havePending = true;
    d.lastTimeMs = timeMs;
    ++d.videoFrames;
    return true;
}

bool MovieWriter::markVideoFinished()
{
    if (m_status != Status::Writing)
        return m_status == Status::Failed ? false
                                          : fail(mediaError(MediaErrorCode::WrongState, "the writer is not writing"));
    Impl& d = *m_impl;
    // A repeated call succeeds without effect, which lets finishWriting() call this whether or not
    // the caller already has.
    if (d.videoFinished)
        return true;
    d.videoFinished = true;
    AVCodecContext* codec = d.videoCodec.get();
    if (d.havePending) {
        // No successor will come, so the last frame repeats the previous interval; a movie's only
        // frame gets the initial 66 ms.
        d.durations[d.pending->pts] = d.lastIntervalMs;
        if (int rc = avcodec_send_frame(codec, d.pending.get()); rc < 0)
            return fail(mediaError(MediaErrorCode::CodecFailed, "cannot encode a frame", rc));
        d.havePending = false;
    }
    // A null frame tells the encoder that no more will follow, so that it releases the frames it
    // has held for reordering and lookahead.
    if (int rc = avcodec_send_frame(codec, nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::CodecFailed, "cannot finish the video", rc));
    if (int rc = muxPackets(d.output, codec, d.videoStream, d.packet.get(), &d.durations, d.lastIntervalMs); rc < 0)
        return fail(mediaError(MediaErrorCode::CannotWrite, "cannot write a frame", rc));
    return true;
}

namespace {

// Encodes whole packets from the FIFO; with `all`, also the partial rest.
int encodeAudio(MovieWriter::AudioSettings audio, AVAudioFifo* fifo, AVFrame* frame, int64_t& pts,
    AVFormatContext* output, AVCodecContext* codec, AVStream* stream, AVPacket* packet, bool all)
{
    // With 2500 frames waiting, two packets of 1024 go out and 452 stay behind; with `all`, those
    // 452 make a third, shorter packet.
    while (av_audio_fifo_size(fifo) >= kAudioPacketFrames || (all && av_audio_fifo_size(fifo) > 0)) {
        int frames = std::min(av_audio_fifo_size(fifo), kAudioPacketFrames);
        // Drops the previous buffer, which the encoder may still refer to, and clears every field,
        // so the format has to be filled in again for each packet.
        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = audio.sampleRate;
        frame->nb_samples = frames;
        if (int rc = av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout); rc < 0)
            return rc;
        if (int rc = av_frame_get_buffer(frame, 0); rc < 0)
            return rc;
        // The count was taken from the FIFO just above, so a short read can only mean an internal
        // error.
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), frames) != frames)
            return AVERROR_BUG;
        // Consecutive packets get 0, 1024, 2048 and so on, leaving no gaps in the track.
        frame->pts = pts;
        pts += frames;
        if (int rc = avcodec_send_frame(codec, frame); rc < 0)
            return rc;
        if (int rc = muxPackets(output, codec, stream, packet, nullptr, 0); rc < 0)
            return rc;
    }
    return 0;
}

} // namespace

bool MovieWriter::appendAudio(const int16_t* samples, std::size_t frames, int sampleRate, int channels)
{
    if (m_status != Status::Writing)
        return m_status == Status::Failed ? false
                                          : fail(mediaError(MediaErrorCode::WrongState, "the writer is not writing"));
    Impl& d = *m_impl;
    if (d.audioFinished)
        return fail(mediaError(MediaErrorCode::WrongState, "audio was marked finished"));
    // The input may have up to 8 channels; the resampler mixes them to the track's 1 or 2.
    if (sampleRate <= 0 || channels < 1 || channels > 8 || (frames > 0 && !samples))
        return fail(mediaError(MediaErrorCode::InvalidArgument, "audio buffer has no valid format"));
    if (frames == 0)
        return true;

    // The resampler is kept while the format stays the same, because it carries samples from one
    // buffer into the next and a new one for each call would break the sound at the joins.
    if (!d.swr || d.swrRate != sampleRate || d.swrChannels != channels) {
        AVChannelLayout in{};
        av_channel_layout_default(&in, channels);
        int rc = 0;
        d.swr = ffmpeg::makeResampler(
            d.audioCodec->ch_layout, AV_SAMPLE_FMT_S16, d.audio.sampleRate, in, AV_SAMPLE_FMT_S16, sampleRate, rc);
        av_channel_layout_uninit(&in);
        if (!d.swr)
            return fail(mediaError(MediaErrorCode::CodecFailed, "cannot convert the audio", rc));
        d.swrRate = sampleRate;
        d.swrChannels = channels;
    }
    // An upper bound that includes samples held from earlier calls; swr_convert then returns the
    // real count, which may be smaller.
    int outFrames = swr_get_out_samples(d.swr.get(), int(frames));
    d.converted.resize(std::size_t(std::max(outFrames, 0)) * d.audio.channels);
    // Taken after the resize, which may move the storage. The samples are interleaved, so one
    // pointer covers all channels.
    uint8_t* out = reinterpret_cast<uint8_t*>(d.converted.data());
    const uint8_t* in = reinterpret_cast<const uint8_t*>(samples);
    int got = swr_convert(d.swr.get(), &out, outFrames, &in, int(frames));
    if (got < 0)
        return fail(mediaError(MediaErrorCode::CodecFailed, "cannot convert the audio", got));
    if (av_audio_fifo_write(d.fifo.get(), reinterpret_cast<void**>(&out), got) != got)
        return fail(mediaError(MediaErrorCode::OutOfMemory, "out of memory"));
    // Fewer than 1024 frames stay in the FIFO for the next call or for markAudioFinished().
    if (int rc = encodeAudio(d.audio, d.fifo.get(), d.audioFrame.get(), d.audioPts, d.output, d.audioCodec.get(),
            d.audioStream, d.packet.get(), false);
        rc < 0)
        return fail(mediaError(MediaErrorCode::CannotWrite, "cannot write audio", rc));
    return true;
}

bool MovieWriter::markAudioFinished()
{
    if (m_status != Status::Writing)
        return m_status == Status::Failed ? false
                                          : fail(mediaError(MediaErrorCode::WrongState, "the writer is not writing"));
    Impl& d = *m_impl;
    if (d.audioFinished)
        return true;
    d.audioFinished = true;
    // There is no resampler if no sound was ever appended, and then nothing to flush.
    if (d.swr) {
        // Samples a resampler still holds.
        int outFrames = swr_get_out_samples(d.swr.get(), 0);
        if (outFrames > 0) {
            d.converted.resize(std::size_t(outFrames) * d.audio.channels);
            uint8_t* out = reinterpret_cast<uint8_t*>(d.converted.data());
            // Null input makes the resampler give out its remaining samples.
            int got = swr_convert(d.swr.get(), &out, outFrames, nullptr, 0);
            if (got > 0 && av_audio_fifo_write(d.fifo.get(), reinterpret_cast<void**>(&out), got) != got)
                return fail(mediaError(MediaErrorCode::OutOfMemory, "out of memory"));
        }
    }
    AVCodecContext* codec = d.audioCodec.get();
    // The order matters: first the partial packet, then the null frame that ends the encoder's
    // input, then the packets still inside it. Each step runs only if the one before succeeded.
    int rc = encodeAudio(
        d.audio, d.fifo.get(), d.audioFrame.get(), d.audioPts, d.output, codec, d.audioStream, d.packet.get(), true);
    if (rc >= 0)
        rc = avcodec_send_frame(codec, nullptr);
    if (rc >= 0)
        rc = muxPackets(d.output, codec, d.audioStream, d.packet.get(), nullptr, 0);
    if (rc < 0)
        return fail(mediaError(MediaErrorCode::CannotWrite, "cannot write audio", rc));
    return true;
}

bool MovieWriter::finishWriting()
{
    if (m_status != Status::Writing)
        return m_status == Status::Failed ? false
                                          : fail(mediaError(MediaErrorCode::WrongState, "the writer is not writing"));
    // Both tracks must be drained before the trailer. Either call has already recorded its error
    // when it returns false.
    if (!markVideoFinished() || !markAudioFinished())
        return false;
    Impl& d = *m_impl;
    // A null packet empties the muxer's interleaving queue into the file.
    if (int rc = av_interleaved_write_frame(d.output, nullptr); rc < 0)
        return fail(mediaError(MediaErrorCode::CannotWrite, "cannot write the movie", rc));
    // Writes the index that players need to find the samples, so it has to follow the last packet.
    if (int rc = av_write_trailer(d.output); rc < 0)
        return fail(mediaError(MediaErrorCode::CannotWrite, "cannot complete the movie", rc));
    // Cleared before closing, because avio_closep gives up the handle even when it reports an
    // error; the destructors must not close it again.
    d.fileOpen = false;
    if (int rc = avio_closep(&d.output->pb); rc < 0) {
        d.file.discard();
        return fail(mediaError(MediaErrorCode::CannotWrite, "cannot close the movie", rc));
    }
    // The file moves to its final path only after a successful close, when buffered data has been
    // written out. Until then nothing appears under that path.
    if (!d.file.commit())
        return fail(mediaError(MediaErrorCode::CannotWrite, "cannot move the movie to " + m_path));
    m_status = Status::Completed;
    return true;
}

} // namespace os
