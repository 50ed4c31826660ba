/*
 * Exercises the frame arena, a single global buffer that hands out aligned pieces in order and is
 * emptied as a whole by a reset. The fixture creates 64 bytes for each test and destroys them
 * afterwards, while the last test works with no arena at all.
 */
#include <gtest/gtest.h>
#include <stdint.h>

#include "engine/core/core.h"

namespace {

class FrameArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { qv_frame_arena_create(64); }
  void TearDown() override { qv_frame_arena_destroy(); }
};

TEST_F(FrameArenaTest, BumpsWithAlignmentAndTracksHighWater) {
  uint8_t* base = (uint8_t*)qv_frame_arena_alloc(1, 1);
  uint8_t* b = (uint8_t*)qv_frame_arena_alloc(4, 4);
  uint8_t* c = (uint8_t*)qv_frame_arena_alloc(8, 8);
  // The first byte ends at offset 1, so the next piece is rounded up to 4 and ends at 8, where the
  // third already fits. The total is 16 bytes, padding included.
  EXPECT_EQ(b - base, 4);
  EXPECT_EQ(c - base, 8);
  EXPECT_EQ(qv_frame_arena_state()->used, 16u);
  qv_frame_arena_reset();
  EXPECT_EQ(qv_frame_arena_state()->used, 0u);
  EXPECT_EQ(qv_frame_arena_high_water(), 16u);
  EXPECT_EQ(qv_frame_arena_alloc(64, 1), base);  // the whole buffer fits exactly
  EXPECT_EQ(qv_frame_arena_high_water(), 64u);
}

TEST_F(FrameArenaTest, ArrayAllocation) {
  void* p = qv_frame_arena_alloc_array(4, 8, 8);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(qv_frame_arena_state()->used, 32u);
}

TEST_F(FrameArenaTest, MisuseAborts) {
  EXPECT_DEATH(qv_frame_arena_alloc(0, 1), "size must be non-zero");
  // An alignment of 16 is a power of two, yet it is refused with the same message as 3 and 0.
  EXPECT_DEATH(qv_frame_arena_alloc(1, 3), "power of two");
  EXPECT_DEATH(qv_frame_arena_alloc(1, 16), "power of two");
  EXPECT_DEATH(qv_frame_arena_alloc(1, 0), "power of two");
  EXPECT_DEATH(qv_frame_arena_alloc(65, 1), "exhausted");
  EXPECT_DEATH(
      {
        qv_frame_arena_alloc(60, 1);
        qv_frame_arena_alloc(4, 8);  // aligned offset 64 leaves no room
      },
      "exhausted");
  // The product does not fit in size_t and must be caught before it wraps to a small size.
  EXPECT_DEATH(qv_frame_arena_alloc_array(SIZE_MAX / 2, 4, 1), "overflow");
  EXPECT_DEATH(qv_frame_arena_alloc_array(0, 4, 1), "size must be non-zero");
  EXPECT_DEATH(qv_frame_arena_create(64), "already created");
}

TEST(FrameArenaLifecycleDeathTest, UseBeforeCreateAborts) {
  EXPECT_DEATH(qv_frame_arena_reset(), "not created");
  EXPECT_DEATH(qv_frame_arena_alloc(1, 1), "not created");
  EXPECT_DEATH(qv_frame_arena_destroy(), "not created");
  EXPECT_DEATH(qv_frame_arena_create(0), "non-zero");
}

}  // namespace
