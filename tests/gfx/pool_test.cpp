/*
 * Drives the handle pool directly and pins the exact numbers it hands out. A handle holds the slot
 * index, counted from 1, in its low 16 bits and the generation in the high 16, so 0 is free to
 * mean "no handle". The fixture gives every test in it a new pool of three slots, which is why
 * literal handle values can be expected.
 */
#include <gtest/gtest.h>

#include "engine/gfx/pool.h"

namespace {

class Pool : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qv_pool_init(&pool, 3)); }
  void TearDown() override { qv_pool_destroy(&pool); }
  qv_pool pool;
};

TEST_F(Pool, IssuesIndicesInOrderWithGenerationOne) {
  EXPECT_EQ(qv_pool_alloc(&pool), 0x00010001u);
  EXPECT_EQ(qv_pool_alloc(&pool), 0x00010002u);
  EXPECT_EQ(qv_pool_alloc(&pool), 0x00010003u);
  EXPECT_EQ(qv_pool_alloc(&pool), 0u) << "a full pool returns 0";
  EXPECT_EQ(qv_pool_live_count(&pool), 3u);
}

TEST_F(Pool, GenerationAdvancesByTwoPerCycle) {
  uint32_t first = qv_pool_alloc(&pool);
  qv_pool_free(&pool, first);
  uint32_t second = qv_pool_alloc(&pool);
  // Slot 1 is reused and its generation goes from 1 to 3, so 0x00010001 becomes 0x00030001.
  EXPECT_EQ(second, 0x00030001u);
  qv_pool_free(&pool, second);
  EXPECT_EQ(qv_pool_alloc(&pool), 0x00050001u);
}

TEST_F(Pool, StaleAndForeignHandlesAreNeverValid) {
  uint32_t h = qv_pool_alloc(&pool);
  EXPECT_TRUE(qv_pool_valid(&pool, h));
  qv_pool_free(&pool, h);
  EXPECT_FALSE(qv_pool_valid(&pool, h)) << "freed";
  uint32_t again = qv_pool_alloc(&pool);
  EXPECT_FALSE(qv_pool_valid(&pool, h)) << "stale generation after reuse";
  EXPECT_TRUE(qv_pool_valid(&pool, again));
  // In turn: no handle, index 0, index 4 just past the three slots, the largest index, and the
  // live slot with its generation one too high.
  const uint32_t bad[] = {0u, 0x00010000u, 0x00010004u, 0x0001FFFFu, again + 0x10000u};
  for (uint32_t b : bad) EXPECT_FALSE(qv_pool_valid(&pool, b)) << std::hex << b;
}

TEST_F(Pool, DoubleAndStaleFreesChangeNothing) {
  uint32_t a = qv_pool_alloc(&pool);
  uint32_t b = qv_pool_alloc(&pool);
  qv_pool_free(&pool, a);
  qv_pool_free(&pool, a);  // double free
  qv_pool_free(&pool, 0);
  qv_pool_free(&pool, 0x00010009u);  // out of range
  EXPECT_EQ(qv_pool_live_count(&pool), 1u);
  EXPECT_TRUE(qv_pool_valid(&pool, b));
  // Exactly two slots are free again: the double free did not push index 1 twice.
  EXPECT_NE(qv_pool_alloc(&pool), 0u);
  EXPECT_NE(qv_pool_alloc(&pool), 0u);
  EXPECT_EQ(qv_pool_alloc(&pool), 0u);
}

TEST(PoolDeath, ZeroCapacityIsAProgrammingError) {
  qv_pool p;
  EXPECT_DEATH(qv_pool_init(&p, 0), "qv_pool_init: capacity must be non-zero");
}

}  // namespace
