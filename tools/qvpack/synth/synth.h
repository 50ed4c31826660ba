// qvsynth: the game's music and sound effects, rendered by code at pack
// build time and encoded as Ogg Vorbis.
//
// Patches are named ("relax", "card_place") and render deterministic
// interleaved float audio: no time-based seeds, the same samples on every
// run. The music renders as one period of a loop: notes that ring past the
// loop end are folded back onto its start, and the delay and reverb are run
// twice round the loop so their tails at the start are the ones the end
// leaves behind; playing it looped has no seam. Levels are normalised below
// full scale with headroom for the encoder.
//
// Out of memory aborts; an unknown patch name is reported by the caller.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/qvpack/buf.h"

struct qvsynth_audio {
  float* samples;  // interleaved, frames * channels
  uint32_t frames;
  uint32_t channels;
  uint32_t rate;
};

void qvsynth_audio_alloc(qvsynth_audio* a, uint32_t frames, uint32_t channels, uint32_t rate);
void qvsynth_audio_free(qvsynth_audio* a);
// Scales so the largest absolute sample is `peak` (no-op on silence).
void qvsynth_normalize(qvsynth_audio* a, float peak);

typedef void (*qvsynth_render_fn)(qvsynth_audio* out);
// The renderer of a named patch, or null.
qvsynth_render_fn qvsynth_find_patch(const char* name);
// Names of all patches, for messages ("relax, card_place").
const char* qvsynth_patch_names(void);

// "relax": 64 s calm loop, 48000 Hz stereo, peak -6 dBFS.
void qvsynth_render_relax(qvsynth_audio* out);
// "card_place": ~120 ms soft paper thud, 48000 Hz stereo.
void qvsynth_render_card_place(qvsynth_audio* out);

// Ogg Vorbis (VBR `quality` -0.1 .. 1.0) with a fixed stream serial number,
// so the bytes depend only on the samples and the libvorbis version.
bool qvsynth_encode_vorbis(const qvsynth_audio* a, float quality, uint32_t serial, qvpack_buf* out, char* err,
                           size_t err_cap);
