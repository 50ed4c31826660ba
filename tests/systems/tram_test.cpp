// The tram: lever pump, energy drain, speed factor, motion and the body's
// hit test.
#include <math.h>

#include "tests/systems/crowd_fixture.h"

namespace {

const float kDt = 1.0f / 60.0f;
using TramTest = WorldTest;

TEST_F(TramTest, StartsStoppedAtTheGivenPose) {
  EXPECT_FALSE(world.tram_running);
  EXPECT_FLOAT_EQ(world.tram_angle, 2.15f);
  // The pose lies on the ellipse x = 6 sin a, z = 4 cos a - 0.6. At 2.15 rad that is 6 * 0.8369 =
  // 5.0214 and 4 * -0.54736 - 0.6 = -2.7894.
  EXPECT_FLOAT_EQ(world.tram_pos_x, 5.0214f);
  EXPECT_FLOAT_EQ(world.tram_pos_z, -2.7894f);
  EXPECT_EQ(tram_speed_factor(&world), 0.0f);
  tram_move(&world, 1.0f);
  EXPECT_FLOAT_EQ(world.tram_angle, 2.15f);
}

TEST_F(TramTest, LeverPump) {
  struct Case {
    const char* name;
    bool running;
    float energy;
    bool overcharge;
    float after;
  };
  // A pull adds 0.2. Without overcharge the sum stops at 1; with it, the part above 1 counts half
  // and the total stops at 1.25. So 0.95 becomes 1.15, which is kept as 1 + 0.15 / 2 = 1.075.
  const Case cases[] = {
      {"first pull starts at full energy", false, 0.0f, false, 1.0f},
      {"pump 0.2", true, 0.5f, false, 0.7f},
      {"0.95 tops up to 1", true, 0.95f, false, 1.0f},
      {"0.95 with overcharge", true, 0.95f, true, 1.075f},
      {"0.9 with overcharge", true, 0.9f, true, 1.05f},
      {"full with overcharge adds half", true, 1.0f, true, 1.1f},
      {"overcharge cap", true, 1.2f, true, 1.25f},
      {"full without overcharge stays", true, 1.0f, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.tram_running = c.running;
    world.lever_energy = c.energy;
    world.tuning.overcharge_unlocked = c.overcharge;
    // Read before the pull, because each pull must flip the side whatever the energy does.
    bool side = world.lever_side;
    tram_pull_lever(&world);
    EXPECT_TRUE(world.tram_running);
    EXPECT_NEAR(world.lever_energy, c.after, 1e-6f);
    EXPECT_NE(world.lever_side, side);
  }
}

TEST_F(TramTest, EnergyDrainTimes) {
  struct Case {
    const char* name;
    float from;
    float until;
    float seconds;
  };
  // Two drain rates follow from these rows: 1/30 a second up to full, and 0.25 / 10 = 1/40 a
  // second for the part above it.
  const Case cases[] = {{"a full tank lasts 30 s", 1.0f, 0.0f, 30.0f}, {"an overcharge of 0.25 lasts 10 s", 1.25f, 1.0f, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.tram_running = true;
    world.lever_energy = c.from;
    int ticks = 0;
    // The tick limit ends the loop if the energy ever stops falling, so a broken drain fails the
    // check below and does not hang.
    while (world.lever_energy > c.until && ticks < 100000) {
      tram_energy_drain(&world, kDt);
      ticks += 1;
    }
    EXPECT_NEAR((float)ticks * kDt, c.seconds, 2.0f * kDt);
  }
  // One step of 40 s asks for more than the 30 s a full tank holds, so the drain has to clamp.
  tram_energy_drain(&world, 40.0f);
  EXPECT_EQ(world.lever_energy, 0.0f);  // never below 0
  EXPECT_TRUE(world.tram_running);      // still crawling
}

TEST_F(TramTest, SpeedFactor) {
  world.tram_running = true;
  struct Case {
    float energy, factor;
  };
  // Below 0.5 the factor is 1 - (1 - 2e)^3 with a floor of 0.1: energy 0.1 gives 1 - 0.512 =
  // 0.488. From 0.5 it is 1, and from exactly 1.0 it jumps to 1.5.
  const Case cases[] = {
      {0.0f, 0.1f}, {0.1f, 1.0f - 0.8f * 0.8f * 0.8f}, {0.25f, 1.0f - 0.125f}, {0.5f, 1.0f},
      {0.99f, 1.0f}, {1.0f, 1.5f},  {1.2f, 1.5f},
  };
  for (const Case& c : cases) {
    world.lever_energy = c.energy;
    EXPECT_NEAR(tram_speed_factor(&world), c.factor, 1e-6f) << c.energy;
  }
  world.lever_energy = 0.01f;  // 1 - 0.98^3 < 0.1
  EXPECT_FLOAT_EQ(tram_speed_factor(&world), 0.1f);
  world.lever_energy = 0.5f;
  EXPECT_NEAR(tram_speed(&world), 20.0f / 3.6f, 1e-5f);
  // Five speed levels raise the numerator from 20 to 25, at a factor of 1 for energy 0.5.
  world.tuning.speed_level = 5.0f;
  world.tuning.tram_speed_mult = 0.0f;  // <= 0 counts as 1
  EXPECT_NEAR(tram_speed(&world), 25.0f / 3.6f, 1e-5f);
}

TEST_F(TramTest, MotionFollowsTheEllipse) {
  world.tram_running = true;
  world.lever_energy = 0.7f;
  float theta0 = world.tram_angle;
  tram_move(&world, kDt);
  float c = cosf(theta0), s = sinf(theta0);
  // The distance of one step is divided by the length of the ellipse's derivative, from half-axes
  // 6 and 4, which keeps the ground speed even around the oval. Energy 0.7 gives a speed factor of
  // 1, so none appears here.
  float expect = theta0 + (20.0f / 3.6f) * kDt / sqrtf(36.0f * c * c + 16.0f * s * s);
  EXPECT_NEAR(world.tram_angle, expect, 1e-6f);
  EXPECT_NEAR(world.tram_pos_x, 6.0f * sinf(world.tram_angle), 1e-5f);
  EXPECT_NEAR(world.tram_pos_z, 4.0f * cosf(world.tram_angle) - 0.6f, 1e-5f);
  EXPECT_NEAR(world.tram_heading, atan2f(world.tram_dir_x, world.tram_dir_z), 1e-6f);
  // About 333 s of travel, or some 58 laps, so the angle has to wrap into [0, 2 pi) many times.
  for (int i = 0; i < 20000; ++i) {
    tram_move(&world, kDt);
    ASSERT_GE(world.tram_angle, 0.0f);
    ASSERT_LT(world.tram_angle, 6.2831855f);
  }
  world.feature[WORLD_FEATURE_TRAM] = false;  // the tram switch gates motion
  float held = world.tram_angle;
  tram_move(&world, kDt);
  EXPECT_EQ(world.tram_angle, held);
}

TEST_F(TramTest, HitTestAgainstTheBodySegment) {
  tram_at(0.0f);  // at (0, 3.4), heading +x
  ASSERT_NEAR(world.tram_dir_x, 1.0f, 1e-6f);
  struct Case {
    float x, z, d2, nx, nz;
  };
  // d2 is the squared distance to the nearest point of a segment that ends 1.05 ahead of the
  // centre: x = 2.05 is 1.0 past it. On the axis there is no direction to normalise, so a
  // perpendicular stands in.
  const Case cases[] = {
      {0.0f, 4.0f, 0.36f, 0.0f, 1.0f},     // beside the middle
      {0.5f, 2.9f, 0.25f, 0.0f, -1.0f},    // the other side
      {2.05f, 3.4f, 1.0f, 1.0f, 0.0f},     // beyond the front end
      {0.3f, 3.4f, 0.0f, 0.0f, -1.0f},     // on the axis: normal (dir z, -dir x)
  };
  for (const Case& c : cases) {
    float nx, nz;
    float d2 = tram_hit_test(&world, c.x, c.z, &nx, &nz);
    EXPECT_NEAR(d2, c.d2, 1e-4f);
    EXPECT_NEAR(nx, c.nx, 1e-4f);
    EXPECT_NEAR(nz, c.nz, 1e-4f);
  }
}

TEST_F(TramTest, LeverHandleSwingsOverAndSettles) {
  // Taken before the pull, since the handle must settle at the mirror image of this angle.
  float rest = world.lever_angle;
  tram_pull_lever(&world);
  for (int i = 0; i < 600; ++i) lever_animate(&world, kDt);
  EXPECT_NEAR(world.lever_angle, -rest, 1e-3f);
  world.lever_hover = true;
  for (int i = 0; i < 600; ++i) lever_animate(&world, kDt);
  EXPECT_NEAR(world.lever_angle, -rest + 0.11f, 1e-3f);
}

}  // namespace
