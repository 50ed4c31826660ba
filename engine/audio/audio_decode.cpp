// Whole-clip decoding: stb_vorbis reads the stream in steps, the frames are
// mapped to stereo as they come, and a clip at another rate is resampled
// once it is complete.
#include "engine/audio/audio_decode.h"
#include "engine/audio/vorbis_headers.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace {

// The decoder's working memory: enough for usual streams (about 200 KiB),
// then a larger try for streams with big codebooks.
const uint32_t kArenaSizes[] = {1u << 20, 8u << 20};

enum {
  kChunkFrames = 1024,
  kMaxChannels = 16,  // stb_vorbis's own limit: 64 KiB of stack for a chunk
};

stb_vorbis* stream(qv_audio_decoder* d) { return static_cast<stb_vorbis*>(d->vorbis); }

void say(char* why, size_t cap, const char* text) {
  if (why && cap) snprintf(why, cap, "%s", text);
}

// Linear interpolation between the two nearest native frames; the last
// frame holds to the end.
void resample(const float* in, uint32_t in_frames, uint32_t rate, float* out, uint32_t out_frames) {
  // Output frame j sits at native position j * rate / 48000, split into a whole frame i and a
  // fraction t. At 44100 Hz, j = 3 gives num = 132300, so i = 2 and t = 36300 / 48000 = 0.75625.
  // The product needs 64 bits: at that rate 32 bits would wrap after about two seconds of output.
  for (uint32_t j = 0; j < out_frames; ++j) {
    uint64_t num = (uint64_t)j * rate;
    uint32_t i = (uint32_t)(num / QV_AUDIO_RATE);
    float t = (float)(num % QV_AUDIO_RATE) / (float)QV_AUDIO_RATE;
    // Needs in_frames of at least 1, or the subtraction wraps; qv_audio_decoder_open refuses a
    // length of 0.
    uint32_t k = i + 1 < in_frames ? i + 1 : in_frames - 1;
    if (i >= in_frames) i = k = in_frames - 1;
    for (int c = 0; c < 2; ++c) out[2 * j + c] = in[2 * i + c] + (in[2 * k + c] - in[2 * i + c]) * t;
  }
}

// Stream frames (channels interleaved) to stereo frames.
void to_stereo(const float* in, uint32_t channels, uint32_t frames, float* out) {
  for (uint32_t f = 0; f < frames; ++f) {
    const float* s = in + (size_t)f * channels;
    out[2 * f] = s[0];
    out[2 * f + 1] = channels == 1 ? s[0] : channels == 2 ? s[1] : s[2];
  }
}

// The stream object itself lives in the arena, so it must be closed before the arena is freed.
// Clearing both pointers makes a second call harmless, and a null `vorbis` is how step and take
// see that reading is over. The sample buffers are left alone.
void finish_stream(qv_audio_decoder* d) {
  if (d->vorbis) stb_vorbis_close(stream(d));
  d->vorbis = nullptr;
  free(d->arena);
  d->arena = nullptr;
}

}  // namespace

bool qv_audio_decoder_open(qv_audio_decoder* d, const uint8_t* bytes, uint32_t size, uint64_t clip_limit,
                           uint64_t total_left, char* why, size_t why_cap) {
  // Zeroing first lets every failure path below, and a later close, free only what was really
  // allocated. Nothing held from an earlier clip is released here, so close the decoder before
  // reusing it.
  memset(d, 0, sizeof *d);
  // stb_vorbis takes the size as an int, hence the upper bound.
  if (!bytes || size == 0 || size > 0x7FFFFFFFu) {
    say(why, why_cap, "no audio data");
    return false;
  }
  // Headers stb_vorbis would mishandle are refused before it reads them.
  if (!qv_vorbis_headers_check(bytes, size, why, why_cap)) return false;
  // stb_vorbis works inside an arena of ours: whatever a broken stream
  // makes it give up on is freed with the arena, and a lying header cannot
  // make it allocate more than the largest arena.
  int error = 0;
  stb_vorbis* v = nullptr;
  for (uint32_t arena_bytes : kArenaSizes) {
    d->arena = malloc(arena_bytes);
    if (!d->arena) break;
    stb_vorbis_alloc arena = {static_cast<char*>(d->arena), (int)arena_bytes};
    v = stb_vorbis_open_memory(bytes, (int)size, &error, &arena);
    // Only running out of arena is worth the larger try; any other error would come back the same.
    if (v || error != VORBIS_outofmem) break;
    free(d->arena);
    d->arena = nullptr;
  }
  if (!v) {
    free(d->arena);
    d->arena = nullptr;
    if (why && why_cap) snprintf(why, why_cap, "not a readable Ogg Vorbis stream (error %d)", error);
    return false;
  }
  d->vorbis = v;
  stb_vorbis_info info = stb_vorbis_get_info(v);
  d->rate = info.sample_rate;
  d->channels = (uint32_t)info.channels;
  d->length = stb_vorbis_stream_length_in_samples(v);
  if (d->rate == 0 || d->channels == 0 || d->channels > kMaxChannels || d->length == 0) {
    say(why, why_cap, "stream reports no length");
    qv_audio_decoder_close(d);
    return false;
  }
  // Rounds to the nearest frame: 1000 frames at 44100 Hz are 1088.4 at 48000 and become 1088. One
  // frame at 192000 Hz would round to 0, which the next line raises to 1.
  uint64_t out_frames = ((uint64_t)d->length * QV_AUDIO_RATE + d->rate / 2) / d->rate;
  if (out_frames == 0) out_frames = 1;
  uint64_t out_bytes = out_frames * QV_AUDIO_FRAME_BYTES;
  // Zero means no separate native buffer: at 48000 Hz the stream decodes straight into the output.
  uint64_t native_bytes = d->rate == QV_AUDIO_RATE ? 0 : (uint64_t)d->length * QV_AUDIO_FRAME_BYTES;
  if (out_bytes > clip_limit || native_bytes > clip_limit || out_frames > 0xFFFFFFFFu) {
    if (why && why_cap)
      snprintf(why, why_cap, "clip of %llu bytes over the limit of %llu", (unsigned long long)out_bytes,
               (unsigned long long)clip_limit);
    qv_audio_decoder_close(d);
    return false;
  }
  if (out_bytes > total_left) {
    if (why && why_cap)
      snprintf(why, why_cap, "clip of %llu bytes over the %llu bytes left for decoded clips",
               (unsigned long long)out_bytes, (unsigned long long)total_left);
    qv_audio_decoder_close(d);
    return false;
  }
  d->out_frames = (uint32_t)out_frames;
  d->out_bytes = out_bytes;
  d->out = static_cast<float*>(malloc(out_bytes));
  // From here `native` may alias `out`, so code that frees either must compare them first.
  d->native = native_bytes ? static_cast<float*>(malloc(native_bytes)) : d->out;
  if (!d->out || !d->native) {
    say(why, why_cap, "out of memory for the decoded clip");
    qv_audio_decoder_close(d);
    return false;
  }
  return true;
}

int qv_audio_decoder_step(qv_audio_decoder* d, uint32_t max_frames, char* why, size_t why_cap) {
  // After the stream is finished, further calls repeat the outcome: DONE while the complete output
  // is still held, FAILED after an early end or once the output was taken.
  if (!d->vorbis) return d->out && d->read == d->length ? QV_AUDIO_DECODE_DONE : QV_AUDIO_DECODE_FAILED;
  float chunk[kChunkFrames * kMaxChannels];
  uint32_t budget = max_frames;
  while (budget > 0 && d->read < d->length) {
    uint32_t want = d->length - d->read;
    if (want > budget) want = budget;
    if (want > kChunkFrames) want = kChunkFrames;
    // The last argument counts floats, not frames, while the result counts frames per channel. A
    // call may return fewer than asked, so the loop advances by `got`.
    int got = stb_vorbis_get_samples_float_interleaved(stream(d), (int)d->channels, chunk,
                                                       (int)(want * d->channels));
    // The reported length was not reached. The partial output stays allocated until
    // qv_audio_decoder_close.
    if (got <= 0) {
      if (why && why_cap)
        snprintf(why, why_cap, "stream ended after %u of %u frames", d->read, d->length);
      finish_stream(d);
      return QV_AUDIO_DECODE_FAILED;
    }
    to_stereo(chunk, d->channels, (uint32_t)got, d->native + (size_t)d->read * 2);
    d->read += (uint32_t)got;
    budget -= (uint32_t)got;
  }
  if (d->read < d->length) return QV_AUDIO_DECODE_MORE;
  finish_stream(d);
  // Resampling runs over the whole clip inside the final step, so that step's cost is not bounded
  // by `max_frames`.
  if (d->native != d->out) {
    resample(d->native, d->length, d->rate, d->out, d->out_frames);
    free(d->native);
    // Back to the aliased state, so close does not free the native buffer again.
    d->native = d->out;
  }
  return QV_AUDIO_DECODE_DONE;
}

float* qv_audio_decoder_take(qv_audio_decoder* d, uint32_t* frames) {
  if (frames) *frames = 0;
  if (d->vorbis || !d->out || d->read != d->length) return nullptr;
  float* out = d->out;
  if (frames) *frames = d->out_frames;
  // Ownership passes to the caller; with both pointers cleared, close leaves the buffer alone and
  // a second take returns null.
  d->out = d->native = nullptr;
  return out;
}

// May be called after a failed open, midway through a clip, after take, or twice, since each
// pointer is cleared once released.
void qv_audio_decoder_close(qv_audio_decoder* d) {
  finish_stream(d);
  if (d->native && d->native != d->out) free(d->native);
  free(d->out);
  d->native = d->out = nullptr;
}

float* qv_audio_decode_clip(const uint8_t* bytes, uint32_t size, uint64_t clip_limit, uint32_t* frames, char* why,
                            size_t why_cap) {
  if (frames) *frames = 0;
  qv_audio_decoder d;
  // One clip stands alone here, so its own limit also serves as the total. A failed open has
  // already released everything, so returning without close leaks nothing.
  if (!qv_audio_decoder_open(&d, bytes, size, clip_limit, clip_limit, why, why_cap)) return nullptr;
  int r = QV_AUDIO_DECODE_MORE;
  while (r == QV_AUDIO_DECODE_MORE) r = qv_audio_decoder_step(&d, 0xFFFFFFFFu, why, why_cap);
  float* out = r == QV_AUDIO_DECODE_DONE ? qv_audio_decoder_take(&d, frames) : nullptr;
  qv_audio_decoder_close(&d);
  return out;
}
