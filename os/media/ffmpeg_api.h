/*
 * Redirects FFmpeg calls to function pointers held in one table. The list macro generates the
 * table's members here and their loading in the source file, while the defines at the end turn
 * each plain function name into a lookup through api(). The order matters: FFmpeg's own
 * declarations come first, then the table that takes its types from them, then the defines. A new
 * function needs both a list entry and a define; with the entry alone, calls would still refer to
 * the linked symbol.
 */
#pragma once

// FFmpeg's libraries, opened on first use rather than when the program
// starts. They and the hundred-odd libraries they need in turn cost every
// process that links them about a fifth of a second of loading, which a
// program that never decodes or records a movie (most test programs, an
// application that plays no sound and records nothing yet) pays for nothing.
// Every FFmpeg function os/media calls goes through api(); a file that
// includes this header calls them by their own names.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// X(name) for each function.
#define OS_FFMPEG_FUNCTIONS(X)                                                                                         \
    X(av_audio_fifo_alloc)                                                                                             \
    X(av_audio_fifo_free)                                                                                              \
    X(av_audio_fifo_read)                                                                                              \
    X(av_audio_fifo_size)                                                                                              \
    X(av_audio_fifo_write)                                                                                             \
    X(av_channel_layout_copy)                                                                                          \
    X(av_channel_layout_default)                                                                                       \
    X(av_channel_layout_uninit)                                                                                        \
    X(av_find_best_stream)                                                                                             \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_get_buffer)                                                                                             \
    X(av_frame_make_writable)                                                                                          \
    X(av_frame_unref)                                                                                                  \
    X(av_free)                                                                                                         \
    X(av_interleaved_write_frame)                                                                                      \
    X(av_log_set_level)                                                                                                \
    X(av_mallocz)                                                                                                      \
    X(av_opt_set)                                                                                                      \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_rescale_ts)                                                                                            \
    X(av_packet_unref)                                                                                                 \
    X(av_read_frame)                                                                                                   \
    X(av_seek_frame)                                                                                                   \
    X(av_strerror)                                                                                                     \
    X(av_write_trailer)                                                                                                \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_find_decoder)                                                                                            \
    X(avcodec_find_encoder)                                                                                            \
    X(avcodec_find_encoder_by_name)                                                                                    \
    X(avcodec_flush_buffers)                                                                                           \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_get_name)                                                                                                \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_from_context)                                                                                 \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_receive_packet)                                                                                          \
    X(avcodec_send_frame)                                                                                              \
    X(avcodec_send_packet)                                                                                             \
    X(avformat_alloc_output_context2)                                                                                  \
    X(avformat_close_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                       \
    X(avformat_free_context)                                                                                           \
    X(avformat_new_stream)                                                                                             \
    X(avformat_open_input)                                                                                             \
    X(avformat_write_header)                                                                                           \
    X(avio_closep)                                                                                                     \
    X(avio_open)                                                                                                       \
    X(swr_alloc_set_opts2)                                                                                             \
    X(swr_convert)                                                                                                     \
    X(swr_free)                                                                                                        \
    X(swr_get_out_samples)                                                                                             \
    X(swr_init)                                                                                                        \
    X(swr_set_matrix)                                                                                                  \
    X(sws_freeContext)                                                                                                 \
    X(sws_getCachedContext)                                                                                            \
    X(sws_getContext)                                                                                                  \
    X(sws_scale)

namespace os::ffmpeg {

// Each pointer has the type of the real declaration, so the compiler still checks arguments and
// results at every call.
struct Api {
// The leading :: reaches the global function rather than the member of the same name. decltype
// does not evaluate its operand, so no reference to the FFmpeg symbol is left for the linker.
#define OS_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    // All entries are loaded together, so one name absent from the libraries ends the process on
    // first use, even if nothing calls that function.
    OS_FFMPEG_FUNCTIONS(OS_FFMPEG_POINTER)
#undef OS_FFMPEG_POINTER
};

// The functions, loaded once (from any thread). A library or function that
// cannot be loaded ends the process with its name, as the dynamic loader
// would have done at start.
const Api& api();

}

#ifndef OS_FFMPEG_API_LOADER
// With this define, av_audio_fifo_alloc(f, c, n) becomes
// ::os::ffmpeg::api().av_audio_fifo_alloc(f, c, n). The preprocessor does not expand a macro's
// name again inside its own expansion, so the member name survives.
#define av_audio_fifo_alloc ::os::ffmpeg::api().av_audio_fifo_alloc
#define av_audio_fifo_free ::os::ffmpeg::api().av_audio_fifo_free
// FIFO counts are samples per channel: 1024 samples of interleaved stereo fill 2048 values.
#define av_audio_fifo_read ::os::ffmpeg::api().av_audio_fifo_read
#define av_audio_fifo_size ::os::ffmpeg::api().av_audio_fifo_size
#define av_audio_fifo_write ::os::ffmpeg::api().av_audio_fifo_write
// A copied layout may own memory when it has a custom channel order, so copies are released with
// av_channel_layout_uninit.
#define av_channel_layout_copy ::os::ffmpeg::api().av_channel_layout_copy
#define av_channel_layout_default ::os::ffmpeg::api().av_channel_layout_default
#define av_channel_layout_uninit ::os::ffmpeg::api().av_channel_layout_uninit
#define av_find_best_stream ::os::ffmpeg::api().av_find_best_stream
#define av_frame_alloc ::os::ffmpeg::api().av_frame_alloc
// Takes the address of the caller's pointer and sets that pointer to null. Writing &av_frame_free
// in a file that has these defines gives the address of the table's member, not a function
// pointer; a deleter should use the plain name.
#define av_frame_free ::os::ffmpeg::api().av_frame_free
// The frame's format and its dimensions, or its sample count and layout, must be set beforehand,
// since they decide the buffer sizes.
#define av_frame_get_buffer ::os::ffmpeg::api().av_frame_get_buffer
// An encoder may still hold a reference to a frame it was sent. Calling this before refilling the
// frame copies the data if it is shared, so queued pictures do not change.
#define av_frame_make_writable ::os::ffmpeg::api().av_frame_make_writable
#define av_frame_unref ::os::ffmpeg::api().av_frame_unref
// Only whole identifiers are replaced, so this leaves av_frame_free alone. It also leaves av_freep
// alone, which has no entry in the list and would bypass the table.
#define av_free ::os::ffmpeg::api().av_free
// Takes over the packet's data reference and leaves the packet blank, so the caller must not use
// its contents afterwards.
#define av_interleaved_write_frame ::os::ffmpeg::api().av_interleaved_write_frame
#define av_log_set_level ::os::ffmpeg::api().av_log_set_level
#define av_mallocz ::os::ffmpeg::api().av_mallocz
#define av_opt_set ::os::ffmpeg::api().av_opt_set
#define av_packet_alloc ::os::ffmpeg::api().av_packet_alloc
#define av_packet_free ::os::ffmpeg::api().av_packet_free
// Converts timestamps and duration between time bases: a pts of 3 in 1/25 s becomes 1536 in
// 1/12800 s.
#define av_packet_rescale_ts ::os::ffmpeg::api().av_packet_rescale_ts
// Drops the data but keeps the packet itself for reuse, as in a loop around av_read_frame;
// av_packet_free ends the packet too.
#define av_packet_unref ::os::ffmpeg::api().av_packet_unref
#define av_read_frame ::os::ffmpeg::api().av_read_frame
// Moves only the demuxer. An open decoder still holds frames from the old position until
// avcodec_flush_buffers is called.
#define av_seek_frame ::os::ffmpeg::api().av_seek_frame
// Inline helpers in FFmpeg's headers are parsed before this define, so av_err2str still reaches
// av_strerror directly, not through the table.
#define av_strerror ::os::ffmpeg::api().av_strerror
// Valid only after avformat_write_header has succeeded, and needed before the output is closed.
#define av_write_trailer ::os::ffmpeg::api().av_write_trailer
#define avcodec_alloc_context3 ::os::ffmpeg::api().avcodec_alloc_context3
#define avcodec_find_decoder ::os::ffmpeg::api().avcodec_find_decoder
#define avcodec_find_encoder ::os::ffmpeg::api().avcodec_find_encoder
#define avcodec_find_encoder_by_name ::os::ffmpeg::api().avcodec_find_encoder_by_name
#define avcodec_flush_buffers ::os::ffmpeg::api().avcodec_flush_buffers
#define avcodec_free_context ::os::ffmpeg::api().avcodec_free_context
#define avcodec_get_name ::os::ffmpeg::api().avcodec_get_name
#define avcodec_open2 ::os::ffmpeg::api().avcodec_open2
// Copies from a codec context to a stream's parameters; the next function goes the other way. For
// an encoder it belongs after avcodec_open2, which can fill in the extra data a container needs.
#define avcodec_parameters_from_context ::os::ffmpeg::api().avcodec_parameters_from_context
#define avcodec_parameters_to_context ::os::ffmpeg::api().avcodec_parameters_to_context
// AVERROR(EAGAIN) here means more input is needed, not a failure, so callers loop until it
// appears.
#define avcodec_receive_frame ::os::ffmpeg::api().avcodec_receive_frame
#define avcodec_receive_packet ::os::ffmpeg::api().avcodec_receive_packet
// A null frame starts draining, after which the remaining packets are received until AVERROR_EOF.
#define avcodec_send_frame ::os::ffmpeg::api().avcodec_send_frame
#define avcodec_send_packet ::os::ffmpeg::api().avcodec_send_packet
#define avformat_alloc_output_context2 ::os::ffmpeg::api().avformat_alloc_output_context2
// Closes and frees a context from avformat_open_input. An output context goes to
// avformat_free_context instead, which does not close its file; avio_closep does that.
#define avformat_close_input ::os::ffmpeg::api().avformat_close_input
#define avformat_find_stream_info ::os::ffmpeg::api().avformat_find_stream_info
#define avformat_free_context ::os::ffmpeg::api().avformat_free_context
#define avformat_new_stream ::os::ffmpeg::api().avformat_new_stream
#define avformat_open_input ::os::ffmpeg::api().avformat_open_input
// The muxer may change a stream's time base here, so packets must be rescaled to the value read
// after this call.
#define avformat_write_header ::os::ffmpeg::api().avformat_write_header
#define avio_closep ::os::ffmpeg::api().avio_closep
#define avio_open ::os::ffmpeg::api().avio_open
// Only allocates and sets options: swr_init must follow before converting, and swr_set_matrix has
// to come between the two.
#define swr_alloc_set_opts2 ::os::ffmpeg::api().swr_alloc_set_opts2
// Input and output counts are per channel. Null input flushes the samples the resampler still
// holds.
#define swr_convert ::os::ffmpeg::api().swr_convert
#define swr_free ::os::ffmpeg::api().swr_free
// Gives an upper bound for sizing the output buffer; swr_convert returns the real count.
#define swr_get_out_samples ::os::ffmpeg::api().swr_get_out_samples
#define swr_init ::os::ffmpeg::api().swr_init
#define swr_set_matrix ::os::ffmpeg::api().swr_set_matrix
// Takes the pointer by value, so unlike swr_free it leaves the caller's variable pointing at freed
// memory.
#define sws_freeContext ::os::ffmpeg::api().sws_freeContext
// Returns the given context if its settings still match, otherwise frees it and makes another, so
// the result must replace the old pointer.
#define sws_getCachedContext ::os::ffmpeg::api().sws_getCachedContext
#define sws_getContext ::os::ffmpeg::api().sws_getContext
#define sws_scale ::os::ffmpeg::api().sws_scale
#endif
