// Decodes arbitrary bytes as a clip, whole and in small steps: either a
// clip comes out with the frame count the stream promised, or a refusal.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "engine/audio/audio_decode.h"

namespace {
// Small enough that a lying length header is refused, not allocated.
const uint64_t kLimit = 16ull << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  uint32_t frames = 0;
  char why[160];
  float* clip = qv_audio_decode_clip(data, (uint32_t)size, kLimit, &frames, why, sizeof why);
  if (clip && frames == 0) abort();
  free(clip);
  qv_audio_decoder d;
  if (qv_audio_decoder_open(&d, data, (uint32_t)size, kLimit, kLimit, why, sizeof why)) {
    int r = QV_AUDIO_DECODE_MORE;
    while (r == QV_AUDIO_DECODE_MORE) r = qv_audio_decoder_step(&d, 333, why, sizeof why);
    qv_audio_decoder_close(&d);
  }
  return 0;
}
