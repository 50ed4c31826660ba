// The reward coins flying from a kill to the wallet counter "hud/coin_top":
// each coin's screen position, size, rotation and alpha from its burst and
// index alone (no per-coin state).
#pragma once

#include <stdint.h>

typedef struct CoinFlight {
  float x, y, size, rotation, alpha;
  bool shown;  // in flight and visible
} CoinFlight;

// The burst's random value r and coin k's five values u1..u5.
float coin_mix(uint32_t x);
void coin_randoms(uint64_t burst_id, uint32_t k, float* r, float u[5]);
// Coin k of a burst of n coins at (x, z) seen at `age` seconds; `start_x/y`
// is the burst-out end projected into layout units; `target` the wallet
// point; `sticker` the HUD's sticker width.
CoinFlight coin_flight(uint64_t burst_id, uint32_t k, uint32_t n, float age, float start_x, float start_y,
                       float target_x, float target_y, float sticker);
// The coin's burst-out end (t = 0.32 s) on the ground and its height.
void coin_burst_end(uint64_t burst_id, uint32_t k, uint32_t n, float x, float z, float* ex, float* ey, float* ez);
