// The runtime's named random streams and the per-person id hash.
#include <math.h>

#include "game/records/gameplay_records.h"

// A stream is found by its 64-bit id and advanced by one xorshift32 step per draw, so draws from
// one stream leave the others' sequences alone. Seeding must run before the first draw, since
// lookups compare the ids it stores. The id hash keeps no state: the same person gives the same
// bytes every time.
const char* const kGameplayRngNames[GAME_RNG_STREAM_COUNT] = {
    "population", "tiers", "variants", "marked", "burst", "boxes", "automation",
};
// Names, ids and salts share one order, that of the RNG_ constants; reordering one table alone
// would pair streams with the wrong seeds.
const uint64_t kGameplayRngIds[GAME_RNG_STREAM_COUNT] = {
    0xf678a31855334984ull, 0x636b4a4a03d99e10ull, 0xe2273188699c9065ull, 0xcc07687606e6e6f7ull,
    0xa1dda1e9209422e7ull, 0x36eccd9d0a9180c0ull, 0x1f420e04b935fed4ull,
};
const uint64_t kGameplayRngSalts[GAME_RNG_STREAM_COUNT] = {
    0x684fdaa12a793591ull, 0xfd5c33f37c93e205ull, 0x7c10483116d6ec70ull, 0x523011cf79ac9ae2ull,
    0x3fead8505fde5ef2ull, 0xa8dbb42475dbfcd5ull, 0x817577bdc67f82c1ull,
};

uint64_t rng_splitmix64_finalize(uint64_t z) {
  z ^= z >> 30;
  z *= 0xbf58476d1ce4e5b9ull;
  z ^= z >> 27;
  z *= 0x94d049bb133111ebull;
  z ^= z >> 31;
  return z;
}

uint32_t rng_stream_seed_state(uint64_t seed, uint64_t salt) {
  uint64_t z = rng_splitmix64_finalize((seed << 32) ^ salt);
  uint32_t s = (uint32_t)(z >> 32) ^ (uint32_t)z;
  // Zero is a fixed point of xorshift32, so a stream starting there would return 0 forever.
  return s == 0 ? 1831565813u : s;
}

void rng_seed_streams(GameplayRuntime* rt) {
  for (int i = 0; i < GAME_RNG_STREAM_COUNT; ++i) {
    rt->stream[i].id = kGameplayRngIds[i];
    rt->stream[i].state = rng_stream_seed_state(GAMEPLAY_RNG_SEED, kGameplayRngSalts[i]);
  }
}

uint32_t rng_xorshift32(uint32_t s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

uint32_t rng_next(GameplayRuntime* rt, uint64_t stream_id) {
  for (int i = 0; i < GAME_RNG_STREAM_COUNT; ++i) {
    if (rt->stream[i].id == stream_id) {
      rt->stream[i].state = rng_xorshift32(rt->stream[i].state);
      return rt->stream[i].state;
    }
  }
  return 0;
}

bool rng_chance(uint32_t value, double probability) {
  // Written as a negation so that NaN is refused too.
  if (!(probability > 0.0)) return false;
  if (probability >= 1.0) return true;
  // Probability 0.1 gives a threshold of 100000, so remainders 0 to 99999 pass. Anything below one
  // in a million truncates to 0 and never passes.
  return (value % 1000000u) < (uint32_t)(probability * 1000000.0);
}

uint64_t id_hash(uint64_t stable_id) { return rng_splitmix64_finalize(stable_id + 0x6a09e667f3bcc909ull); }

// The byte index must be 0 to 7, 0 being the lowest. Both ends are reachable: byte 0 gives 0.0, 51
// gives 0.2 and 255 gives 1.0.
float id_hash_byte(uint64_t stable_id, int byte) {
  return (float)((id_hash(stable_id) >> (8 * byte)) & 0xffu) / 255.0f;
}
