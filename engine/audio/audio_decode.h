// Whole-clip Ogg Vorbis decoding for the audio module: one clip in memory
// becomes interleaved 32-bit float stereo at 48000 Hz. Mono is copied to
// both sides; streams of three or more channels keep their front left and
// front right (Vorbis channel order); other rates are resampled linearly.
//
// The decoder works in steps so a long clip can be spread over frames; the
// Ogg bytes must stay in place until it is closed. It never touches the
// audio device.
//
// Memory: the output (frames x 8 bytes) is allocated at open, and only when
// it fits both limits the caller passes; a clip at another rate also needs
// its native-rate stereo frames, which must fit the per-clip limit. The
// stream decoder works in an arena of 1 MiB (8 MiB for streams that need
// more) while the clip decodes. Bad data and refused sizes are answered with
// a reason in the caller's buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
  QV_AUDIO_RATE = 48000,
  QV_AUDIO_CHANNELS = 2,
  QV_AUDIO_FRAME_BYTES = 8,  // two 32-bit floats
};

enum {
  QV_AUDIO_DECODE_MORE = 0,
  QV_AUDIO_DECODE_DONE = 1,
  QV_AUDIO_DECODE_FAILED = 2,
};

typedef struct qv_audio_decoder {
  void* vorbis;        // the stb_vorbis stream, null once finished
  void* arena;         // the stream's working memory
  uint32_t rate;       // of the stream
  uint32_t channels;   // of the stream
  uint32_t length;     // frames at the stream's rate, as the stream reports it
  uint32_t read;       // frames read so far
  float* native;       // stereo frames at the stream's rate (== out at 48000 Hz)
  float* out;          // stereo frames at 48000 Hz
  uint32_t out_frames;
  uint64_t out_bytes;  // out_frames x 8
} qv_audio_decoder;

// Opens the stream and allocates the output. False (with a reason) for data
// that is not a readable Vorbis stream, a stream without a known length, or
// a size over `clip_limit` or `total_left` bytes.
bool qv_audio_decoder_open(qv_audio_decoder* d, const uint8_t* bytes, uint32_t size, uint64_t clip_limit,
                           uint64_t total_left, char* why, size_t why_cap);
// Reads up to `max_frames` more frames; QV_AUDIO_DECODE_DONE once all
// `length` frames are read (and resampled), FAILED when the stream ends or
// breaks before that.
int qv_audio_decoder_step(qv_audio_decoder* d, uint32_t max_frames, char* why, size_t why_cap);
// Hands the finished output to the caller (free() it); null unless done.
float* qv_audio_decoder_take(qv_audio_decoder* d, uint32_t* frames);
// Frees whatever the decoder still holds.
void qv_audio_decoder_close(qv_audio_decoder* d);

// Open, step to the end, take: the whole clip in one call (tools, tests and
// the benchmark). Null with a reason on failure.
float* qv_audio_decode_clip(const uint8_t* bytes, uint32_t size, uint64_t clip_limit, uint32_t* frames, char* why,
                            size_t why_cap);
