// "relax": the menu and gameplay music. 64 s in D major at 90 beats a
// minute: 24 bars, a four-chord progression of two bars each played three
// times, with soft saw pads, a sine bass, FM bell plucks in eighths, a bell
// melody in the second and third rounds, a ping-pong delay and a reverb.
#include <stdlib.h>
#include <string.h>

#include "tools/qvpack/synth/synth.h"
#include "tools/qvpack/synth/synth_dsp.h"

using namespace qvsynth;

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kBeat = 32000;  // 90 beats a minute
constexpr uint32_t kEighth = kBeat / 2;
constexpr uint32_t kBar = 4 * kBeat;
constexpr uint32_t kChordBars = 2;
constexpr uint32_t kRounds = 3;
constexpr uint32_t kChords = 4;
constexpr uint32_t kLoop = kBar * kChordBars * kChords * kRounds;  // 3 072 000 frames = 64 s
// The music starts a sixteenth into the loop, so the loop point falls between
// two plucks rather than on a bright attack.
constexpr uint32_t kLead = kEighth / 2;

struct Chord {
  int pad[4];
  int bass;
  int arp[5];
};

// Dmaj9, Bm11, Gmaj9, A6sus: close voicings that move by steps.
const Chord kProgression[kChords] = {
    {{57, 61, 64, 66}, 38, {62, 66, 69, 73, 76}},
    {{54, 57, 62, 64}, 35, {59, 62, 66, 69, 73}},
    {{54, 57, 59, 62}, 43, {55, 59, 62, 66, 69}},
    {{52, 57, 59, 61}, 45, {57, 61, 64, 66, 69}},
};

struct MelodyNote {
  int eighth;  // from the chord's start, 0..15
  int note;
  int length;  // eighths
};
const MelodyNote kMelody[kChords][3] = {
    {{0, 78, 4}, {6, 76, 2}, {8, 73, 6}},
    {{0, 74, 4}, {6, 73, 2}, {8, 69, 6}},
    {{0, 71, 4}, {6, 74, 2}, {8, 78, 6}},
    {{0, 76, 6}, {8, 73, 4}, {12, 69, 4}},
};
const int kArpPattern[8] = {0, 2, 1, 3, 2, 4, 3, 1};
const float kArpRest[kRounds] = {0.45f, 0.25f, 0.35f};

// A stereo bus exactly one loop long: writes past the end wrap to the start,
// which is what makes the loop seamless.
struct Bus {
  float* l;
  float* r;
  void add(uint32_t i, float vl, float vr) {
    l[i] += vl;
    r[i] += vr;
  }
};

// Loop position of a frame, and the next position round the loop.
inline uint32_t loop_pos(uint64_t frame) { return uint32_t(frame % kLoop); }
inline uint32_t loop_next(uint32_t i) { return i + 1 == kLoop ? 0 : i + 1; }

Bus alloc_bus() {
  Bus b;
  b.l = static_cast<float*>(qvpack_calloc(kLoop, sizeof(float), "qvsynth_render_relax"));
  b.r = static_cast<float*>(qvpack_calloc(kLoop, sizeof(float), "qvsynth_render_relax"));
  return b;
}

void free_bus(Bus* b) {
  free(b->l);
  free(b->r);
}

// >>voices
// cos(pi x) from the sine table.
inline float half_cos(const SineTable& s, float x) { return s.at(0.5 * x + 0.25); }

// Two detuned saws (one per side) through a gentle two-pole lowpass that
// opens with the envelope; slow attack, long release.
void pad_note(Bus& dry, Bus& rev, uint64_t start, uint32_t length, int note, float gain, Rng& rng) {
  const float attack = 1.8f * kRate, release = 2.6f * kRate;
  const uint32_t total = length + uint32_t(release);
  const double hz = midi_hz(note);
  Saw sl, sr;
  sl.inc = hz * pow(2.0, -6.0 / 1200.0) / kRate;
  sr.inc = hz * pow(2.0, 6.0 / 1200.0) / kRate;
  sl.phase = rng.uniform();
  sr.phase = rng.uniform();
  OnePoleLP fl1, fl2, fr1, fr2;
  const SineTable& s = sine_table();
  uint32_t at = loop_pos(start);
  for (uint32_t i = 0; i < total; ++i, at = loop_next(at)) {
    float env = i < attack ? 0.5f - 0.5f * half_cos(s, float(i) / attack) : 1.0f;
    if (i >= length) env *= 0.5f + 0.5f * half_cos(s, float(i - length) / release);
    if ((i & 63) == 0) {
      float cutoff = 450.0f + 750.0f * env;
      fl1.set(cutoff, kRate);
      fl2 = {fl1.a, fl2.z};
      fr1.set(cutoff * 1.03f, kRate);
      fr2 = {fr1.a, fr2.z};
    }
    float l = fl2.run(fl1.run(sl.next())) * env * gain;
    float r = fr2.run(fr1.run(sr.next())) * env * gain;
    dry.add(at, l, r);
    rev.add(at, l * 0.4f, r * 0.4f);
  }
}

void bass_note(Bus& dry, Bus& rev, uint64_t start, uint32_t length, int note, float gain) {
  const float attack = 0.06f * kRate, release = 0.7f * kRate;
  const uint32_t total = length + uint32_t(release);
  const double inc = midi_hz(note) / kRate;
  const SineTable& s = sine_table();
  const double fall = exp(-1.0 / (1.2 * kRate));
  double settle = 1.0;
  uint32_t at = loop_pos(start);
  for (uint32_t i = 0; i < total; ++i, settle *= fall, at = loop_next(at)) {
    float env = i < attack ? float(i) / attack : 1.0f;
    env *= 0.75f + 0.25f * float(settle);
    if (i >= length) env *= 0.5f + 0.5f * half_cos(s, float(i - length) / release);
    double ph = inc * i;
    float v = (s.at(ph) + 0.15f * s.at(2 * ph)) * env * gain;
    dry.add(at, v, v);
    rev.add(at, v * 0.08f, v * 0.08f);
  }
}

// FM bell: a sine carrier phase-modulated at twice its frequency, the index
// fading faster than the tone so the attack is bright and the tail pure.
void bell_note(Bus& dry, Bus& dly, Bus& rev, uint64_t start, int note, float gain, float decay_s, float index,
               float pan, float delay_send, float reverb_send) {
  const uint32_t total = uint32_t((decay_s * 5.0f + 0.05f) * kRate);  // to -43 dB
  const uint32_t fade = kRate / 20;
  const double inc = midi_hz(note) / kRate;
  const float attack = 0.004f * kRate;
  const SineTable& s = sine_table();
  const float gl = gain * (0.5f - 0.5f * pan) * 1.4f, gr = gain * (0.5f + 0.5f * pan) * 1.4f;
  // Exponential decays as running products: exact enough, and cheap.
  const double tone_fall = exp(-1.0 / (double(decay_s) * kRate)), index_fall = exp(-1.0 / (0.18 * kRate));
  double tone = 1.0, bright = index;
  uint32_t at = loop_pos(start);
  double carrier = 0, modulator = 0;  // phases in [0, 1)
  for (uint32_t i = 0; i < total; ++i, tone *= tone_fall, bright *= index_fall, at = loop_next(at)) {
    float env = (i < attack ? float(i) / attack : 1.0f) * float(tone);
    if (i + fade > total) env *= float(total - i) / fade;
    double p = carrier + bright * (1.0 / (2.0 * kPi)) * s.at_wrapped(modulator);
    p = p < 0 ? p + 1 : p >= 1 ? p - 1 : p;
    float v = s.at_wrapped(p) * env;
    if ((carrier += inc) >= 1) carrier -= 1;
    if ((modulator += 2 * inc) >= 1) modulator -= 1;
    float l = v * gl, r = v * gr;
    dry.add(at, l, r);
    dly.add(at, l * delay_send, r * delay_send);
    rev.add(at, l * reverb_send, r * reverb_send);
  }
}

// >>arrangement
void compose(Bus& dry, Bus& dly, Bus& rev) {
  Rng rng{0x5EED1234u};
  for (uint32_t round = 0; round < kRounds; ++round) {
    for (uint32_t c = 0; c < kChords; ++c) {
      const Chord& ch = kProgression[c];
      const uint64_t at = kLead + uint64_t(kBar) * kChordBars * (round * kChords + c);
      // The last chord ends the phrase: its pad lets go after one bar, the
      // bass and the plucks stop early, and by the loop point only soft tails
      // remain. The encoder's error scales with the level, so the quiet
      // moment keeps the decoded seam as smooth as the rendered one.
      const bool phrase_end = round + 1 == kRounds && c + 1 == kChords;
      const uint32_t chord_len = phrase_end ? kBar : kBar * kChordBars;
      for (int n : ch.pad) pad_note(dry, rev, at, chord_len, n, 0.045f, rng);
      bass_note(dry, rev, at, kBar + kBar / 2, ch.bass, 0.16f);
      if (!phrase_end) bass_note(dry, rev, at + kBar + kBar / 2, kBar / 2, ch.bass + (c == 3 ? 7 : 12), 0.11f);
      for (uint32_t step = 0; step < (phrase_end ? 8u : 16u); ++step) {
        float roll = rng.uniform();
        float vel = 0.55f + 0.35f * rng.uniform();
        float pan = rng.bipolar() * 0.5f;
        if (step != 0 && roll < kArpRest[round]) continue;
        int note = ch.arp[kArpPattern[step % 8]] + (step >= 8 && round == 1 ? 12 : 0);
        bell_note(dry, dly, rev, at + uint64_t(step) * kEighth, note, 0.05f * vel, 0.55f, 1.1f, pan, 0.35f, 0.3f);
      }
      if (round == 0) continue;
      for (const MelodyNote& m : kMelody[c]) {
        if (round == 2 && m.eighth != 0) continue;
        float decay = 0.35f + 0.18f * float(m.length);
        bell_note(dry, dly, rev, at + uint64_t(m.eighth) * kEighth, m.note, 0.06f, decay, 0.7f, 0.15f, 0.25f, 0.45f);
      }
    }
  }
}

// >>effects
struct PingPong {
  static constexpr uint32_t LEN = 3 * kEighth / 2;  // a dotted eighth
  float* l;
  float* r;
  uint32_t pos;
  OnePoleLP damp_l, damp_r;
};

// Runs the delay and the reverb twice round the loop and keeps the second
// round, so the tails entering the start come from the loop's own end.
void run_effects(const Bus& dly_in, const Bus& rev_in, Bus& out) {
  PingPong pp;
  pp.l = static_cast<float*>(qvpack_calloc(PingPong::LEN, sizeof(float), "qvsynth_render_relax"));
  pp.r = static_cast<float*>(qvpack_calloc(PingPong::LEN, sizeof(float), "qvsynth_render_relax"));
  Reverb* rv = static_cast<Reverb*>(qvpack_calloc(1, sizeof(Reverb), "qvsynth_render_relax"));
  pp.pos = 0;
  pp.damp_l.set(3200.0f, kRate);
  pp.damp_r.set(3200.0f, kRate);
  rv->init(kRate, 0.84f, 0.3f);
  const float feedback = 0.38f;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < kLoop; ++i) {
      float yl = pp.l[pp.pos], yr = pp.r[pp.pos];
      pp.l[pp.pos] = 0.5f * (dly_in.l[i] + dly_in.r[i]) + pp.damp_r.run(yr) * feedback;
      pp.r[pp.pos] = pp.damp_l.run(yl) * feedback;
      if (++pp.pos == PingPong::LEN) pp.pos = 0;
      float send_l = rev_in.l[i] + 0.3f * yl, send_r = rev_in.r[i] + 0.3f * yr;
      float wl = rv->run_side(0, (send_l + send_r) * 0.015f);
      float wr = rv->run_side(1, (send_l + send_r) * 0.015f);
      if (pass == 1) {
        out.l[i] += 0.45f * yl + wl;
        out.r[i] += 0.45f * yr + wr;
      }
    }
  }
  free(pp.l);
  free(pp.r);
  free(rv);
}

}  // namespace

void qvsynth_render_relax(qvsynth_audio* out) {
  Bus dry = alloc_bus(), dly = alloc_bus(), rev = alloc_bus();
  compose(dry, dly, rev);
  run_effects(dly, rev, dry);
  qvsynth_audio_alloc(out, kLoop, 2, kRate);
  for (uint32_t i = 0; i < kLoop; ++i) {
    out->samples[2 * i] = dry.l[i];
    out->samples[2 * i + 1] = dry.r[i];
  }
  free_bus(&dry);
  free_bus(&dly);
  free_bus(&rev);
  qvsynth_normalize(out, 0.5f);
}
