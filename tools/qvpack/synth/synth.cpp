// qvsynth: buffers, normalisation and the patch table.
#include "tools/qvpack/synth/synth.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/qvpack/synth/synth_dsp.h"

const qvsynth::SineTable& qvsynth::sine_table() {
  // Built on the first call and shared by later ones.
  static const SineTable table;
  return table;
}

void qvsynth_audio_alloc(qvsynth_audio* a, uint32_t frames, uint32_t channels, uint32_t rate) {
  // The extra sample keeps the request above zero bytes when there are no frames.
  a->samples = static_cast<float*>(qvpack_calloc(size_t(frames) * channels + 1, sizeof(float), "qvsynth_audio_alloc"));
  a->frames = frames;
  a->channels = channels;
  a->rate = rate;
}

void qvsynth_audio_free(qvsynth_audio* a) {
  free(a->samples);
  memset(a, 0, sizeof *a);
}

void qvsynth_normalize(qvsynth_audio* a, float peak) {
  size_t n = size_t(a->frames) * a->channels;
  float top = 0;
  for (size_t i = 0; i < n; ++i) top = fmaxf(top, fabsf(a->samples[i]));
  // Silence would otherwise divide by zero below.
  if (top <= 0) return;
  // A loudest sample of 0.25 and a peak of 0.5 give a gain of 2, applied alike to all channels, so
  // their balance is kept.
  float g = peak / top;
  for (size_t i = 0; i < n; ++i) a->samples[i] *= g;
}

namespace {
struct Patch {
  const char* name;
  qvsynth_render_fn render;
};
const Patch kPatches[] = {
    {"relax", qvsynth_render_relax},
    {"card_place", qvsynth_render_card_place},
};
}  // namespace

qvsynth_render_fn qvsynth_find_patch(const char* name) {
  for (const Patch& p : kPatches)
    if (strcmp(p.name, name) == 0) return p.render;
  return nullptr;
}

// Written out by hand, so it has to be changed together with kPatches.
const char* qvsynth_patch_names(void) { return "relax, card_place"; }
