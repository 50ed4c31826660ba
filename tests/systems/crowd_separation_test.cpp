// The crowd's separation: every pair closer than the sum of their radii is
// pushed apart by 0.3 x the overlap, however large the radii (VIPs reach
// about 1.1 m), and the pushes are summed from the positions before the step.
#include <math.h>

#include "tests/systems/crowd_fixture.h"

namespace {

struct Body {
  uint8_t tier;
  float size, width;  // radius 0.21 x size x width, + 0.55 for a VIP
  float x, z;
  float want_x, want_z;  // after one step
};

struct Case {
  const char* name;
  int count;
  Body body[3];
};

// Knocked people at rest on the ground stand still, so only the separation
// moves them.
const Case kCases[] = {
    // r 0.97 each, 1.6 m apart (three cells of 0.75 m): overlap 0.34, 0.102 each.
    {"two VIPs three cells apart", 2, {{TIER_VIP, 2.0f, 1.0f, -0.8f, 2.0f, -0.902f, 2.0f},
                                       {TIER_VIP, 2.0f, 1.0f, 0.8f, 2.0f, 0.902f, 2.0f}}},
    // r 1.1044 and 0.21, 1.25 m apart (two cells): overlap 0.0644, 0.01932 each.
    {"a VIP and a normal person two cells apart", 2, {{TIER_VIP, 2.2f, 1.2f, 2.9f, -1.0f, 2.88068f, -1.0f},
                                                      {TIER_NORMAL, 1.0f, 1.0f, 4.15f, -1.0f, 4.16932f, -1.0f}}},
    // r 0.21 each, 0.3 m apart: 0.036 each; the middle one is pushed both ways.
    {"three in a row", 3, {{TIER_NORMAL, 1.0f, 1.0f, -0.3f, -2.0f, -0.336f, -2.0f},
                           {TIER_NORMAL, 1.0f, 1.0f, 0.0f, -2.0f, 0.0f, -2.0f},
                           {TIER_NORMAL, 1.0f, 1.0f, 0.3f, -2.0f, 0.336f, -2.0f}}},
    // Diagonal: 0.3 m apart along (0.6, 0.8).
    {"diagonal neighbours", 2, {{TIER_NORMAL, 1.0f, 1.0f, -6.0f, 3.0f, -6.0216f, 2.9712f},
                                {TIER_NORMAL, 1.0f, 1.0f, -5.82f, 3.24f, -5.7984f, 3.2688f}}},
    // 0.5 m apart, radii 0.21: no overlap.
    {"apart", 2, {{TIER_NORMAL, 1.0f, 1.0f, 5.0f, 1.0f, 5.0f, 1.0f},
                  {TIER_NORMAL, 1.0f, 1.0f, 5.5f, 1.0f, 5.5f, 1.0f}}},
    // The one at the bound is pushed outwards and stays at the bound.
    {"at the bound", 2, {{TIER_NORMAL, 1.0f, 1.0f, 9.2f, 0.0f, 9.134f, 0.0f},
                         {TIER_NORMAL, 1.0f, 1.0f, 9.4f, 0.0f, 9.4f, 0.0f}}},
};

using CrowdSeparationTest = WorldTest;

TEST_F(CrowdSeparationTest, EveryOverlappingPairIsPushedApart) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    empty_block();
    int slot[3];
    CrowdPeople& p = world.people;
    for (int b = 0; b < c.count; ++b) {
      const Body& body = c.body[b];
      int s = add_person(body.x, body.z, body.tier);
      p.size[s] = body.size;
      p.scale2[s] = body.width;
      p.phase[s] = PHASE_KNOCKED;
      slot[b] = s;
    }
    crowd_step(&world, 1.0f / 60.0f);
    for (int b = 0; b < c.count; ++b) {
      EXPECT_NEAR(p.x[slot[b]], c.body[b].want_x, 1e-5f) << "person " << b;
      EXPECT_NEAR(p.z[slot[b]], c.body[b].want_z, 1e-5f) << "person " << b;
    }
  }
}

}  // namespace

// A dense crowd over the whole block, a fifth of it VIPs, sizes and widths
// mixed, some at the very bounds: the step's pushes are those of every pair,
// found by testing each against each, summed from the positions before.
TEST_F(CrowdSeparationTest, ADenseCrowdMovesAsEveryPairTestedAgainstEveryOtherWouldMoveIt) {
  enum { kPeople = 600 };
  empty_block();
  CrowdPeople& p = world.people;
  uint32_t seed = 0x9e3779b9u;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * (float)(seed >> 8) / 16777216.0f;
  };
  int slot[kPeople];
  float x0[kPeople], z0[kPeople], r[kPeople];
  for (int b = 0; b < kPeople; ++b) {
    uint8_t tier = b % 5 == 0 ? (uint8_t)TIER_VIP : (uint8_t)(b % 3);
    float x = b % 50 == 1 ? world.x_max : next(world.x_min, world.x_max);
    float z = b % 50 == 2 ? world.z_min : next(world.z_min, world.z_max);
    int s = add_person(x, z, tier);
    ASSERT_GE(s, 0);
    p.size[s] = next(0.8f, 2.2f);
    p.scale2[s] = next(0.8f, 1.2f);
    p.phase[s] = PHASE_KNOCKED;
    slot[b] = s;
    x0[b] = x;
    z0[b] = z;
    r[b] = 0.21f * p.size[s] * p.scale2[s] + (tier == TIER_VIP ? 0.55f : 0.0f);
  }
  float want_x[kPeople], want_z[kPeople];
  memcpy(want_x, x0, sizeof want_x);
  memcpy(want_z, z0, sizeof want_z);
  int pairs = 0;
  for (int a = 0; a < kPeople; ++a) {
    for (int b = a + 1; b < kPeople; ++b) {
      float dx = x0[b] - x0[a], dz = z0[b] - z0[a], d = sqrtf(dx * dx + dz * dz);
      if (!(d < r[a] + r[b])) continue;
      float ux = d > 1e-6f ? dx / d : 1.0f, uz = d > 1e-6f ? dz / d : 0.0f, push = 0.3f * (r[a] + r[b] - d);
      want_x[b] += ux * push;
      want_z[b] += uz * push;
      want_x[a] -= ux * push;
      want_z[a] -= uz * push;
      pairs += 1;
    }
  }
  ASSERT_GT(pairs, 2 * kPeople);  // dense enough that most people meet several
  crowd_step(&world, 1.0f / 60.0f);
  for (int b = 0; b < kPeople; ++b) {
    float wx = fminf(fmaxf(want_x[b], world.x_min), world.x_max);
    float wz = fminf(fmaxf(want_z[b], world.z_min), world.z_max);
    ASSERT_NEAR(p.x[slot[b]], wx, 1e-4f) << "person " << b;
    ASSERT_NEAR(p.z[slot[b]], wz, 1e-4f) << "person " << b;
  }
}
