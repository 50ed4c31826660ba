// qvsynth building blocks: a seeded noise source, a table sine, a band-limited
// saw, filters and a reverb. Private to the synthesiser.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

namespace qvsynth {

constexpr double kPi = 3.14159265358979323846;

// xorshift32: deterministic noise, never seeded from the clock.
struct Rng {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float uniform() { return float(next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
  float bipolar() { return uniform() * 2.0f - 1.0f; }
};

// Sine by table with linear interpolation; phase in cycles.
struct SineTable {
  static constexpr int N = 4096;
  float t[N + 1];
  SineTable() {
    for (int i = 0; i <= N; ++i) t[i] = float(sin(2.0 * kPi * i / N));
  }
  float at(double phase) const { return at_wrapped(phase - floor(phase)); }
  // For a phase already in [0, 1).
  float at_wrapped(double p) const {
    double x = p * N;
    int i = int(x);
    float f = float(x - i);
    return t[i] + (t[i + 1] - t[i]) * f;
  }
};
const SineTable& sine_table();

inline double midi_hz(double note) { return 440.0 * pow(2.0, (note - 69.0) / 12.0); }

// Saw with polyBLEP correction at the wrap: soft enough for pads without
// the harsh aliasing of a naive ramp.
struct Saw {
  double phase = 0, inc = 0;
  float next() {
    double p = phase;
    phase += inc;
    if (phase >= 1.0) phase -= 1.0;
    float v = float(2.0 * p - 1.0);
    if (p < inc) {
      double t = p / inc;
      v -= float(t + t - t * t - 1.0);
    } else if (p > 1.0 - inc) {
      double t = (p - 1.0) / inc;
      v -= float(t * t + t + t + 1.0);
    }
    return v;
  }
};

struct OnePoleLP {
  float a = 0, z = 0;
  void set(float hz, float rate) { a = 1.0f - expf(float(-2.0 * kPi * hz / rate)); }
  float run(float x) { return z += a * (x - z); }
};

// RBJ biquad (lowpass, highpass, bandpass).
struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
  enum Kind { LOW, HIGH, BAND };
  void set(Kind k, float hz, float q, float rate) {
    double w = 2.0 * kPi * hz / rate, c = cos(w), s = sin(w), alpha = s / (2.0 * q);
    double nb0, nb1, nb2;
    if (k == LOW) {
      nb0 = (1 - c) / 2, nb1 = 1 - c, nb2 = (1 - c) / 2;
    } else if (k == HIGH) {
      nb0 = (1 + c) / 2, nb1 = -(1 + c), nb2 = (1 + c) / 2;
    } else {
      nb0 = alpha, nb1 = 0, nb2 = -alpha;
    }
    double a0 = 1 + alpha;
    b0 = float(nb0 / a0), b1 = float(nb1 / a0), b2 = float(nb2 / a0);
    a1 = float(-2 * c / a0), a2 = float((1 - alpha) / a0);
  }
  float run(float x) {
    float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// Freeverb-style reverb: eight damped combs and four allpasses per side.
struct Reverb {
  enum { COMBS = 8, ALLPASSES = 4, MAX_LEN = 2048 };
  struct Comb {
    float buf[MAX_LEN];
    int len, pos;
    float store;
  };
  struct Allpass {
    float buf[MAX_LEN];
    int len, pos;
  };
  Comb comb[2][COMBS];
  Allpass ap[2][ALLPASSES];
  float feedback, damp;

  void init(float rate, float room, float damping) {
    static const int comb_len[COMBS] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int ap_len[ALLPASSES] = {556, 441, 341, 225};
    const float scale = rate / 44100.0f;
    for (int s = 0; s < 2; ++s) {
      for (int i = 0; i < COMBS; ++i) {
        memset(&comb[s][i], 0, sizeof(Comb));
        comb[s][i].len = int((comb_len[i] + 23 * s) * scale);
      }
      for (int i = 0; i < ALLPASSES; ++i) {
        memset(&ap[s][i], 0, sizeof(Allpass));
        ap[s][i].len = int((ap_len[i] + 23 * s) * scale);
      }
    }
    feedback = room;
    damp = damping;
  }
  float run_side(int s, float in) {
    float out = 0;
    for (int i = 0; i < COMBS; ++i) {
      Comb& c = comb[s][i];
      float y = c.buf[c.pos];
      c.store = y * (1 - damp) + c.store * damp;
      c.buf[c.pos] = in + c.store * feedback;
      if (++c.pos >= c.len) c.pos = 0;
      out += y;
    }
    for (int i = 0; i < ALLPASSES; ++i) {
      Allpass& a = ap[s][i];
      float b = a.buf[a.pos];
      a.buf[a.pos] = out + b * 0.5f;
      if (++a.pos >= a.len) a.pos = 0;
      out = b - out;
    }
    return out;
  }
};

}  // namespace qvsynth
