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
