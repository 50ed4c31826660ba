/*
 * Runs the fixed-step accumulator with a limit of four steps per call and checks both the steps
 * returned and the time left over.
 */
#include <gtest/gtest.h>

#include "engine/core/core.h"

namespace {

TEST(FixedStepTest, Advance) {
  struct Case {
    const char* name;
    float accumulator;
    float dt;
    int32_t steps;
    float left;
  };
  const float step = 1.0f / 60.0f;
  const Case cases[] = {
      {"one frame at 60 Hz", 0.0f, step, 1, 0.0f},
      {"stall keeps the surplus", 0.0f, 0.1f, 4, 0.1f - 4 * step},
      {"carry completes a step", step * 0.5f, step * 0.6f, 1, step * 0.1f},
      {"short frame", 0.0f, 0.005f, 0, 0.005f},
      {"zero dt", 0.01f, 0.0f, 0, 0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_fixed_step acc{step, c.accumulator, 4};
    EXPECT_EQ(qv_fixed_step_advance(&acc, c.dt), c.steps);
    EXPECT_NEAR(acc.accumulator, c.left, 1e-6);
  }
}

TEST(FixedStepTest, SurplusDrainsOverLaterFrames) {
  qv_fixed_step acc{1.0f / 60.0f, 0.0f, 4};
  EXPECT_EQ(qv_fixed_step_advance(&acc, 0.21f), 4);  // 12.6 steps due
  EXPECT_EQ(qv_fixed_step_advance(&acc, 0.0f), 4);
  EXPECT_EQ(qv_fixed_step_advance(&acc, 0.0f), 4);
  // 12.6 steps less three times four leaves 0.6 of a step, about 0.01 s.
  EXPECT_LT(acc.accumulator, 1.0f / 60.0f);
}

}  // namespace
