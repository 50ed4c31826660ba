// Random streams and the id hash against values worked out by hand from the
// formulas (SplitMix64 finaliser, 32-bit fold, xorshift32 13/17/5).
#include <gtest/gtest.h>

#include <string.h>

#include "engine/core/hash.h"
#include "game/records/gameplay_records.h"

namespace {

// Checks the random number code against fixed numbers: the seeded state and first two draws of
// each stream, the fallback for a zero seed, probability draws and the bytes of the id hash.
// Streams are advanced in place inside the runtime, so each expected draw depends on the ones
// before it. A changed seed, name or formula shows up here as a different number.
TEST(RngTest, StreamsStartFromTheSeededStates) {
  struct Case {
    const char* name;
    uint32_t state, first, second;
  };
  // The rows follow the stream index. A row too many does not compile, while a stream without a
  // row gets a null name and zeros.
  const Case cases[GAME_RNG_STREAM_COUNT] = {
      {"population", 0x3124daafu, 0xe45c9d77u, 0x89ba974eu}, {"tiers", 0x07510d26u, 0xf84e15dcu, 0x64449c66u},
      {"variants", 0x08d25fb6u, 0x27b37aa4u, 0x541c0437u},   {"marked", 0xb9adc171u, 0x31ffd7b0u, 0xaa3ff4b4u},
      {"burst", 0x35229adau, 0xa944d526u, 0x4fe19616u},      {"boxes", 0xcd5c919eu, 0xb280bb09u, 0x19d8f6d9u},
      {"automation", 0xf5390292u, 0x780e2cc7u, 0x0f44d38cu},
  };
  GameplayRuntime* rt = new GameplayRuntime;
  memset(rt, 0, sizeof *rt);
  rng_seed_streams(rt);
  for (int i = 0; i < GAME_RNG_STREAM_COUNT; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_STREQ(kGameplayRngNames[i], cases[i].name);
    EXPECT_EQ(rt->stream[i].id, kGameplayRngIds[i]);
    EXPECT_EQ(rt->stream[i].state, cases[i].state);
    EXPECT_EQ(rng_next(rt, kGameplayRngIds[i]), cases[i].first);
    EXPECT_EQ(rng_next(rt, kGameplayRngIds[i]), cases[i].second);
    // A draw returns the new state itself, so the state now equals the second draw.
    EXPECT_EQ(rt->stream[i].state, cases[i].second);
  }
  EXPECT_EQ(rng_next(rt, 0x1234), 0u);  // names no stream
  delete rt;
}

// Xorshift never leaves a zero state, so a zero fold must be replaced by some other number.
TEST(RngTest, ZeroFoldBecomesTheFallbackState) {
  // The finaliser maps 0 to 0, so this salt folds to 0.
  EXPECT_EQ(rng_stream_seed_state(GAMEPLAY_RNG_SEED, (uint64_t)GAMEPLAY_RNG_SEED << 32), 1831565813u);
}

TEST(RngTest, ProbabilityDraws) {
  struct Case {
    uint32_t value;
    double p;
    bool hit;
  };
  const Case cases[] = {
      {99, 0.0001, true},       {100, 0.0001, false}, {1000099, 0.0001, true}, {0, 0.0, false},
      {999999, 1.0, true},      {500000, 0.5, false}, {499999, 0.5, true},     {123, -1.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(rng_chance(c.value, c.p), c.hit) << c.value << " " << c.p;
}

// Byte 0 is the lowest of the hash and byte 7 the highest, each scaled to 0..1: 0xdb is 219, so
// byte 0 gives 219 / 255, about 0.859.
TEST(RngTest, IdHashBytes) {
  EXPECT_EQ(id_hash(1), 0x90865b806ef00fdbull);
  EXPECT_FLOAT_EQ(id_hash_byte(1, 0), (float)0xdb / 255.0f);
  EXPECT_FLOAT_EQ(id_hash_byte(1, 6), (float)0x86 / 255.0f);
  EXPECT_FLOAT_EQ(id_hash_byte(1, 7), (float)0x90 / 255.0f);
}

}  // namespace
