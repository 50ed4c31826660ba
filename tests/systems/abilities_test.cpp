// Abilities: golden and snacks deadlines, blade timings and strikes, glows,
// sparks.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "game/systems/abilities.h"
#include "game/systems/crowd.h"
#include "systems_fixture.h"

namespace {

// Checks the abilities against worked times and amounts. Golden and snacks store absolute
// deadlines in milliseconds, so the golden test moves now_ms; blades run in ticks of 1/60 s, so
// their test calls the tick in a loop. Glows move by a time step passed in, and sparks are
// computed from their arguments alone, which is why that test needs no fixture.
class Abilities : public SystemsTest {};

TEST_F(Abilities, GoldenDeadlines) {
  EXPECT_FALSE(abilities_golden(&rt()));  // locked
  rt().params.golden_unlocked = true;
  int64_t t = (int64_t)rt().now_ms;
  ASSERT_TRUE(abilities_golden(&rt()));
  EXPECT_EQ(rt().abilities.golden_active_until_ms, t + 20000);
  EXPECT_EQ(rt().abilities.golden_cooldown_until_ms, t + 120000);
  EXPECT_TRUE(gameplay_golden_active(&rt()));
  // One millisecond before the cooldown ends; the active time of 20 s is long over, and the next
  // start succeeds at exactly t + 120000.
  rt().now_ms = (uint64_t)(t + 119999);
  EXPECT_FALSE(abilities_golden(&rt()));
  EXPECT_FALSE(gameplay_golden_active(&rt()));
  rt().now_ms = (uint64_t)(t + 120000);
  EXPECT_TRUE(abilities_golden(&rt()));
  EXPECT_EQ(effects(EFFECT_ABILITY_ON).size(), 2u);

  // Choice 4 right: 25 s active, 90 s cooldown.
  rt().abilities.golden_cooldown_until_ms = 0;
  // The factors scale the base times: 20000 x 1.25 = 25000 and 120000 x 0.75 = 90000.
  rt().params.golden_duration_factor = 1.25f;
  rt().params.golden_cooldown_factor = 0.75f;
  t = (int64_t)rt().now_ms;
  ASSERT_TRUE(abilities_golden(&rt()));
  EXPECT_EQ(rt().abilities.golden_active_until_ms - t, 25000);
  EXPECT_EQ(rt().abilities.golden_cooldown_until_ms - t, 90000);
}

TEST_F(Abilities, SnacksNeedAMode) {
  EXPECT_FALSE(abilities_snacks(&rt()));
  rt().params.snacks_mode = 1;
  int64_t t = (int64_t)rt().now_ms;
  ASSERT_TRUE(abilities_snacks(&rt()));
  EXPECT_EQ(rt().abilities.snacks_active_until_ms, t + 20000);
  EXPECT_EQ(rt().abilities.snacks_cooldown_until_ms, t + 120000);
  EXPECT_FALSE(abilities_snacks(&rt()));
}

TEST_F(Abilities, BladesCycle) {
  // Adds to the base of 5 s, giving the 10 s expected below.
  rt().params.blade_duration = 5.0f;
  rt().effect_count = 0;
  abilities_blades_tick(&rt());  // locked: nothing
  EXPECT_FALSE(rt().abilities.blades_active);
  rt().params.blades_unlocked = true;
  abilities_blades_tick(&rt());  // no cooldown after a start: on at once
  ASSERT_TRUE(rt().abilities.blades_active);
  int ticks = 0, first = -1;
  // The limit ends the loop if the blades never switch off; 10 s should take about 600 ticks.
  while (rt().abilities.blades_active && ticks < 2000) {
    size_t before = effects(EFFECT_BLADES_STRIKE).size();
    abilities_blades_tick(&rt());
    ticks++;
    if (first < 0 && effects(EFFECT_BLADES_STRIKE).size() > before) first = ticks;
  }
  // One and a half ticks of slack cover rounding in the summed tick lengths.
  EXPECT_NEAR(ticks / 60.0, 10.0, 1.5 / 60.0);
  EXPECT_EQ(first, 27);  // 0.45 s
  // One strike per 0.45 s: 22 x 0.45 = 9.9 s fits into 10 s, a 23rd would not.
  EXPECT_EQ(effects(EFFECT_BLADES_STRIKE).size(), 22u);
  EXPECT_FLOAT_EQ(rt().abilities.blades_cooldown, 25.0f);
  EXPECT_FALSE(abilities_blades_now(&rt()));  // cooling
  int rest = 0;
  while (!rt().abilities.blades_active && rest < 3000) {
    abilities_blades_tick(&rt());
    rest++;
  }
  EXPECT_NEAR(rest / 60.0, 25.0, 1.5 / 60.0);
}

TEST_F(Abilities, BladeTimingsFromUpgrades) {
  // In these rows the radius is 1.5 x (1 + size), the active time 5 + duration, and the cooldown
  // 25 - reduction with a floor: in the last row 25 - 30 gives 5, not -5.
  struct Row {
    float size, reduction, duration;
    float radius, active, cooldown;
  } rows[] = {{0, 0, 0, 1.5f, 5, 25}, {1, 10, 5, 3.0f, 10, 15}, {2, 30, 5, 4.5f, 10, 5}};
  for (const Row& r : rows) {
    GameplayParams p;
    gameplay_params_defaults(&p);
    p.blade_size = r.size;
    p.blade_cooldown = r.reduction;
    p.blade_duration = r.duration;
    EXPECT_FLOAT_EQ(abilities_blade_radius(&p), r.radius);
    EXPECT_FLOAT_EQ(abilities_blades_active_length(&p), r.active);
    EXPECT_FLOAT_EQ(abilities_blades_cooldown_length(&p), r.cooldown);
  }
}

TEST_F(Abilities, StrikeKillsAndSparesTheCarried) {
  GameWorld& w = world();
  int32_t a = place_person(w.tram_pos_x + 0.5f, w.tram_pos_z);
  ASSERT_GE(a, 0);
  w.people.hp[a] = 0.5f;
  int32_t b = place_person(w.tram_pos_x - 0.5f, w.tram_pos_z);
  ASSERT_GE(b, 0);
  w.people.hp[b] = 0.5f;
  // Same distance and health as the first person, so only the carried phase can spare this one.
  w.people.phase[b] = PHASE_CARRIED;
  int32_t far = place_person(w.tram_pos_x + 5.0f, w.tram_pos_z);
  float far_hp = w.people.hp[far];
  abilities_blade_strike(&rt(), &w);
  EXPECT_EQ(w.people.phase[a], PHASE_DYING);
  EXPECT_EQ(w.people.phase[b], PHASE_CARRIED);
  EXPECT_EQ(w.people.hp[far], far_hp);
  EXPECT_EQ(bus_count("crowd.kill"), 1);
}

TEST_F(Abilities, GlowsMoveAtTheirRates) {
  GameWorld& w = world();
  abilities_switched_on(&w, ABILITY_GOLDEN);
  EXPECT_TRUE(w.golden_glow_target);
  abilities_glow_update(&w, 0.1f);
  // Rising at 8 per second, 0.1 s gives 0.8; a second step would reach 1.6 and is held at 1.
  EXPECT_FLOAT_EQ(w.golden_glow, 0.8f);
  abilities_glow_update(&w, 0.1f);
  EXPECT_FLOAT_EQ(w.golden_glow, 1.0f);  // never overshoots
  GameplayView v;
  memset(&v, 0, sizeof v);
  // The zeroed view has no ability active, so the glow falls, at 2.6 per second: 1 - 0.26 = 0.74.
  abilities_glow_targets(&w, &v);
  abilities_glow_update(&w, 0.1f);
  EXPECT_FLOAT_EQ(w.golden_glow, 0.74f);
  EXPECT_FLOAT_EQ(w.blades_glow, 0.0f);
}

TEST(GoldenSparks, LiveWindowAndBounds) {
  GoldenSpark s;
  EXPECT_FALSE(abilities_golden_spark(0, 1.0f, 0.0f, &s));
  EXPECT_FALSE(abilities_golden_spark(96, 1.0f, 1.0f, &s));
  EXPECT_FALSE(abilities_golden_spark(3, NAN, 1.0f, &s));
  int live = 0;
  for (int i = 0; i < 96; ++i) {
    if (!abilities_golden_spark(i, 7.25f, 1.0f, &s)) continue;
    live++;
    EXPECT_GT(s.size, 0.0015f);
    EXPECT_LE(s.size, 0.105f);
    EXPECT_GE(s.angle, 0.0f);
    // The bound is just above two pi, which leaves room for float rounding.
    EXPECT_LT(s.angle, 6.2832f);
    EXPECT_LE(fabsf(s.offset), 0.62f);
    EXPECT_GE(s.height, 0.0f);
    EXPECT_LE(s.height, 1.5f);
    GoldenSpark again;
    ASSERT_TRUE(abilities_golden_spark(i, 7.25f, 1.0f, &again));
    EXPECT_EQ(memcmp(&s, &again, sizeof s), 0);
  }
  EXPECT_GT(live, 30);  // about 72 % of the sparks are live at any time
  EXPECT_LT(live, 96);
}

}  // namespace
