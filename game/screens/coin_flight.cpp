/*
 * Computes a reward coin's path from burst id, index and age alone, so equal inputs give the same
 * coin in every frame. coin_burst_end gives the world point that the coin reaches after 0.32 s,
 * and coin_flight carries on from that point in layout units; both draw on coin_randoms.
 */
#include "game/screens/coin_flight.h"

#include <math.h>

namespace {
const float kTwoPi = 6.28318531f;
const float kBurstOut = 0.32f;
}  // namespace

float coin_mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  // The mixed value stays below 2^24, so the factor, about 2^-24, scales it to between 0 and 1.
  return (float)((x >> 8) ^ (x >> 24)) * 5.960465e-8f;
}

void coin_randoms(uint64_t burst_id, uint32_t k, float* r, float u[5]) {
  uint32_t h = (uint32_t)burst_id ^ (uint32_t)(burst_id >> 32);
  *r = coin_mix(h);
  uint32_t s = ((k + 1) * 0x9E3779B9u) ^ h;
  u[0] = coin_mix(s);
  u[1] = coin_mix(s ^ 0xA341316Cu);
  u[2] = coin_mix(s ^ 0xC8013EA4u);
  u[3] = coin_mix(s ^ 0xAD90777Du);
  u[4] = coin_mix(s ^ 0x7E95761Eu);
}

static float theta_of(float r, const float u[5], uint32_t k, uint32_t n) {
  return kTwoPi * (float)k / (float)n + kTwoPi * r + 0.38f * (u[0] - 0.5f);
}

void coin_burst_end(uint64_t id, uint32_t k, uint32_t n, float x, float z, float* ex, float* ey, float* ez) {
  float r, u[5];
  coin_randoms(id, k, &r, u);
  float th = theta_of(r, u, k, n);
  float reach = (1.45f + 0.75f * u[1]) * (1 + 0.025f * (float)(n - 1));
  float rise = 2.45f + 0.65f * u[2];
  float t = kBurstOut;
  *ex = x + reach * t * cosf(th);
  *ey = 0.58f + rise * t - 2.6f * t * t;
  *ez = z + reach * t * sinf(th);
}

CoinFlight coin_flight(uint64_t id, uint32_t k, uint32_t n, float age, float px, float py, float tx, float ty,
                       float sticker) {
  CoinFlight c = {};
  if (n == 0 || age < kBurstOut || age >= 0.9f) return c;
  float r, u[5];
  coin_randoms(id, k, &r, u);
  // The flight lasts from 0.32 s to 0.9 s; at 0.61 s h is 0.5 and the arc is at its widest and
  // highest.
  float h = fminf(1.0f, (age - kBurstOut) / 0.58f);
  float m = h * h * (3 - 2 * h);
  float a = sinf(3.14159265f * h);
  c.x = px + (tx - px) * m + ((float)k - (float)(n - 1) / 2.0f) * 7.0f * a;
  c.y = py + (ty - py) * m - (34.0f + 7.0f * (float)(k % 2)) * a;
  float f = 0.19f * sticker;
  f = f < 20 ? 20 : f > 28 ? 28 : f;
  c.size = f * (1 - 0.28f * m);
  float th = theta_of(r, u, k, n);
  c.rotation = 0.35f * th + (4 + 3 * u[4]) * kBurstOut + h * (3.4f + 0.32f * (float)k);
  // Fading starts at h 0.68 and is complete at 0.94, just before the coin arrives.
  c.alpha = h > 0.68f ? 1 - fminf(1.0f, (h - 0.68f) / 0.26f) : 1.0f;
  c.shown = c.alpha > 0;
  return c;
}
