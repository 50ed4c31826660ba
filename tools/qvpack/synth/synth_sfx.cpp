// "card_place": a card laid on the table. A low body (a sine falling from
// 150 to 80 Hz), a muffled noise thump and a short papery rustle, ~120 ms.
#include <math.h>

#include "tools/qvpack/synth/synth.h"
#include "tools/qvpack/synth/synth_dsp.h"

using namespace qvsynth;

void qvsynth_render_card_place(qvsynth_audio* out) {
  const uint32_t rate = 48000;
  const uint32_t frames = rate * 120 / 1000;
  const uint32_t fade = rate * 25 / 1000;
  qvsynth_audio_alloc(out, frames, 2, rate);
  Rng rng{0xCA4D0001u};
  Biquad thump, paper, paper_hp;
  thump.set(Biquad::LOW, 900.0f, 0.7f, float(rate));
  paper.set(Biquad::BAND, 2800.0f, 0.9f, float(rate));
  paper_hp.set(Biquad::HIGH, 1200.0f, 0.7f, float(rate));
  const SineTable& s = sine_table();
  double phase = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    float t = float(i) / float(rate);
    float hz = 80.0f + 70.0f * expf(-t / 0.025f);
    phase += hz / rate;
    float body = s.at(phase) * fminf(1.0f, t / 0.002f) * expf(-t / 0.028f);
    float noise = rng.bipolar();
    float thud = thump.run(noise) * fminf(1.0f, t / 0.001f) * expf(-t / 0.012f);
    float rustle = paper_hp.run(paper.run(noise)) * expf(-t / 0.008f);
    float v = 1.0f * body + 0.9f * thud + 0.35f * rustle;
    // Fade to exact silence so the clip ends without a click.
    if (i + fade > frames) v *= 0.5f - 0.5f * cosf(float(kPi) * float(frames - 1 - i) / float(fade));
    out->samples[2 * i] = v;
    out->samples[2 * i + 1] = v;
  }
  qvsynth_normalize(out, 0.7f);
}
