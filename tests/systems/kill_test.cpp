// Hits and kills: damage rules, the "crowd.kill" payload, kill coins, and
// the coin-burst, impact-flash and death-stain reactors.
#include <math.h>
#include <string.h>

#include "game/events/game_event_names.h"
#include "game/systems/kill.h"
#include "game/systems/kill_reactors.h"
#include "game/systems/track.h"
#include "tests/systems/crowd_fixture.h"

namespace {

// Puts single people at chosen spots by the track, steps the crowd once or a few times, and checks
// the damage, the phase and the kill event that follow. The later tests leave the crowd out: they
// emit kill or box events themselves, let a reactor pass read them, and then age the effects with
// the matching update call. That order matters, because a pass only takes in events already
// emitted, and the update moves time on.
const float kDt = 1.0f / 60.0f;
using KillTest = WorldTest;

// Walks the log from the newest entry back and returns nullptr when no kill is found. The result
// points into the log itself, so the caller reads it before stepping the crowd again.
const game_event* last_kill() {
  uint32_t count = 0;
  const game_event* log = game_events_log(&count);
  for (uint32_t i = count; i-- > 0;) {
    if (log[i].type == qv_hash64_str("crowd.kill")) return &log[i];
  }
  return nullptr;
}

TEST_F(KillTest, TiedPersonUnderTheTramDiesWithTheExactPayload) {
  empty_block();
  world.tuning.act = 2;
  world.tuning.tier_reward_mult[0] = 1.5f;
  world.tuning.reward_mult = 2.0f;
  world.tuning.marked_reward_mult = 3.0f;
  world.tuning.marked_damage_mult = 2.0f;
  int s = add_person(0.0f, 3.4f);
  world.people.hp[s] = 15.0f;  // survives 10, not 20
  world.people.marked[s] = 1;
  world.people.variant[s] = VARIANT_MIME;
  world.people.tutorial_cohort_id[s] = 7;
  crowd_tie_at(&world, s, 0.0f, 3.4f, PROVENANCE_PLAYER);
  tram_at(0.0f, 0.0f);  // crawling at E = 0 still hits (0.1 >= 0.05)
  crowd_step(&world, kDt);
  ASSERT_EQ(kill_events(), 1u);
  EXPECT_EQ(world.people.phase[s], PHASE_DYING);
  EXPECT_FLOAT_EQ(world.people.lift[s], 0.25f);

  const game_event* e = last_kill();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->size, 64u);
  uint8_t expect[64];
  // The buffer is zeroed first because bytes 36 to 39, between provenance and reward, hold no
  // field. The memcmp covers them too, so the emitted payload must have zeros there.
  memset(expect, 0, sizeof expect);
  uint64_t id = world.people.stable_id[s];
  int32_t tier = 0, variant = 2, cause = 0, role = 0, cohort = 7, provenance = 1;
  uint32_t marked = 1;
  // The reward is the base 4 for act 2, times the tier's 1.5, the general 2 and the marked 3,
  // which makes 36.
  double reward = 4.0 * 1.5 * 2.0 * 3.0, x = (double)world.people.x[s], z = (double)world.people.z[s];
  memcpy(expect + 0, &id, 8);
  memcpy(expect + 8, &tier, 4);
  memcpy(expect + 12, &variant, 4);
  memcpy(expect + 16, &marked, 4);
  memcpy(expect + 20, &cause, 4);
  memcpy(expect + 24, &role, 4);
  memcpy(expect + 28, &cohort, 4);
  memcpy(expect + 32, &provenance, 4);
  memcpy(expect + 40, &reward, 8);
  memcpy(expect + 48, &x, 8);
  memcpy(expect + 56, &z, 8);
  EXPECT_EQ(memcmp(e->payload, expect, 64), 0);
  // The payload holds doubles and a 64-bit id, so a reader that casts the pointer needs it aligned
  // to 8 bytes.
  EXPECT_EQ((uintptr_t)e->payload % 8, 0u);

  // 17 steps are 0.283 s, just past the 0.28 s limit, while 16 would be 0.267 s and leave the
  // person dying.
  for (int i = 0; i < 17; ++i) crowd_step(&world, kDt);
  EXPECT_EQ(world.people.phase[s], PHASE_DEAD);  // 0.28 s after dying
}

TEST_F(KillTest, HitOnceUntilThePersonLeavesOneMetre) {
  empty_block();
  int s = add_person(0.0f, 3.4f, TIER_RICH);  // 50 hp
  crowd_tie_at(&world, s, 0.0f, 3.4f, PROVENANCE_PLAYER);
  tram_at(0.0f, 0.7f);
  crowd_step(&world, kDt);
  // One hit costs 10 of the 50 hp, so the person is knocked rather than killed, and later hits can
  // be told apart by the hp.
  EXPECT_FLOAT_EQ(world.people.hp[s], 40.0f);
  EXPECT_EQ(world.people.phase[s], PHASE_KNOCKED);
  EXPECT_EQ(world.people.tram_contact[s], 1);
  // Put the person back on the track beside the tram: the contact flag holds.
  CrowdPeople& p = world.people;
  // The knock is undone by hand, so the next step meets a walker on the ground 0.5 m from the
  // tram, well inside the one metre.
  p.phase[s] = PHASE_WANDER;
  p.lift[s] = 0.0f;
  p.x[s] = 0.2f;
  p.z[s] = 3.9f;
  // The step is tiny so that the positions set above barely change before contact is checked.
  crowd_step(&world, 0.0001f);
  EXPECT_FLOAT_EQ(p.hp[s], 40.0f);
  EXPECT_EQ(p.phase[s], PHASE_KNOCKED);  // knocked again, no damage
  p.phase[s] = PHASE_WANDER;
  p.lift[s] = 0.0f;
  p.x[s] = 0.0f;
  p.z[s] = 4.5f;  // 1.1 m away: the flag clears
  crowd_step(&world, 0.0001f);
  EXPECT_EQ(p.tram_contact[s], 0);
  p.phase[s] = PHASE_WANDER;
  p.x[s] = 0.0f;
  p.z[s] = 3.9f;
  crowd_step(&world, 0.0001f);
  // Contact was cleared by the step at 1.1 m, so coming back counts as a new hit: 40 - 10 = 30.
  EXPECT_FLOAT_EQ(p.hp[s], 30.0f);
}

TEST_F(KillTest, DamageRules) {
  struct Case {
    const char* name;
    bool tied;
    bool marked;
    bool seeded;
    float energy;
    float rail_danger;
    float overcharge_damage;
    float hp_after;
    uint8_t phase_after;
  };
  // A plain hit takes 10. Rail danger 0.5 raises it to 15 for a tied person only, and overcharge
  // damage is added as a share once energy reaches 1: 1.0 gives 20, 0.5 gives 15. The marked
  // multiplier of 2 gives 20. Marked or seeded people lose hp but keep their place on the rails.
  const Case cases[] = {
      {"tied: rail danger applies", true, false, false, 0.7f, 0.5f, 0.0f, 85.0f, PHASE_KNOCKED},
      {"on foot: no rail danger", false, false, false, 0.7f, 0.5f, 0.0f, 90.0f, PHASE_KNOCKED},
      {"overcharged", true, false, false, 1.1f, 0.0f, 1.0f, 80.0f, PHASE_KNOCKED},
      {"at full energy counts as overcharged", false, false, false, 1.0f, 0.0f, 0.5f, 85.0f, PHASE_KNOCKED},
      {"marked stays tied", true, true, false, 0.7f, 0.0f, 0.0f, 80.0f, PHASE_TIED},
      {"seeded stays tied", true, false, true, 0.7f, 0.0f, 0.0f, 90.0f, PHASE_TIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    empty_block();
    world.tuning.rail_danger = c.rail_danger;
    world.tuning.overcharge_damage = c.overcharge_damage;
    world.tuning.marked_damage_mult = 2.0f;
    int s = add_person(0.0f, 3.4f, TIER_RARE);
    // With 100 hp even the hardest hit in the table leaves 80, so the phase after the hit is never
    // a death.
    world.people.hp[s] = 100.0f;
    world.people.marked[s] = c.marked;
    world.people.tutorial_role[s] = c.seeded ? TUTORIAL_ROLE_SEEDED : TUTORIAL_ROLE_NONE;
    if (c.tied) crowd_tie_at(&world, s, 0.0f, 3.4f, PROVENANCE_PLAYER);
    tram_at(0.0f, c.energy);
    crowd_step(&world, 0.0001f);
    EXPECT_FLOAT_EQ(world.people.hp[s], c.hp_after);
    EXPECT_EQ(world.people.phase[s], c.phase_after);
    EXPECT_EQ(kill_events(), 0u);
  }
}

TEST_F(KillTest, WalkersAreStartledNearTheTramAndNobodyIsHitWhileItIsOff) {
  empty_block();
  int near = add_person(0.0f, 4.7f);            // 1.3 m: startled
  // At z = 2.1 this person is also 1.3 m from the tram, on the inner side, so only the tier
  // explains the different outcome.
  int vip = add_person(0.0f, 2.1f, TIER_VIP);   // VIPs are never startled
  int on = add_person(0.5f, 3.5f);              // on the track, killed (10 hp, 10 damage)
  world.tram_running = false;
  tram_at(0.0f, 0.7f);
  world.feature[WORLD_FEATURE_TRAM] = false;  // the tram switch off: no contact at all
  crowd_step(&world, 0.0001f);
  EXPECT_EQ(kill_events(), 0u);
  EXPECT_EQ(world.people.phase[near], PHASE_WANDER);
  // Nothing but the feature switch changes between the two steps, so the second result must come
  // from it.
  world.feature[WORLD_FEATURE_TRAM] = true;
  crowd_step(&world, 0.0001f);
  EXPECT_EQ(world.people.phase[near], PHASE_STARTLED);
  EXPECT_EQ(world.people.phase[vip], PHASE_WANDER);
  EXPECT_EQ(world.people.phase[on], PHASE_DYING);
  EXPECT_EQ(kill_events(), 1u);
}

TEST(KillCoinsTest, Table) {
  KillCoinInputs base = {1.0f, 0.0f, 0.0f, 0.0f};
  struct Case {
    const char* name;
    double reward;
    int32_t tier, variant;
    KillCoinInputs in;
    int64_t coins;
  };
  // Per unit of reward the rows work out to 5 coins for a normal person, 25 for rich, 50 for rare
  // and 150 for a VIP, so 4.0 times 150 is 600. A normal clown earns 10 and a scientist 15. The
  // rich bonus of 2 adds 10 coins, and the coin multiplier turns 5 into 6.
  const Case cases[] = {
      {"act 2 VIP", 4.0, TIER_VIP, 0, base, 600},
      {"normal clown", 3.0, TIER_NORMAL, VARIANT_CLOWN, base, 30},
      {"normal scientist", 1.0, TIER_NORMAL, VARIANT_SCIENTIST, base, 15},
      {"rare ignores bonuses", 1.0, TIER_RARE, 0, {1.0f, 9.0f, 9.0f, 9.0f}, 50},
      {"rich bonus", 1.0, TIER_RICH, 0, {1.0f, 0.0f, 2.0f, 0.0f}, 35},
      {"a variant on a rich person counts nothing", 1.0, TIER_RICH, VARIANT_MIME, base, 25},
      {"half rounds to even (2.5 -> 2)", 0.5, TIER_NORMAL, 0, base, 2},
      {"half rounds to even (7.5 -> 8)", 1.5, TIER_NORMAL, 0, base, 8},
      {"coin multiplier", 1.0, TIER_NORMAL, 0, {1.2f, 0.0f, 0.0f, 0.0f}, 6},
      {"nothing for zero reward", 0.0, TIER_VIP, 0, base, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kill_coins(c.reward, c.tier, c.variant, &c.in), c.coins) << c.name;
  }
}

TEST_F(KillTest, StainsEvictToFadingThenMerge) {
  CrowdKillPayload k;
  memset(&k, 0, sizeof k);
  for (int i = 0; i < 128; ++i) {
    k.stable_id = (uint64_t)i + 1;
    // The stains lie only 0.1 m apart and still stay separate, so merging depends on the places
    // running out and not on distance.
    k.x = -9.0 + 0.1 * i;
    k.z = 0.0;
    kill_emit(&k);
    EXPECT_TRUE(kill_reactors_stain_pass(&sim));
    kill_reactors_stains_update(&sim, 0.01f);  // ages, so the first is always the oldest
  }
  int fading = 0;
  for (const DeathStain& s : sim.stains.fading) fading += s.active ? 1 : 0;
  EXPECT_EQ(fading, 64);
  // The first stain is pushed out by kill 65. Its age then jumps to 16, where fading begins, and
  // the 64 updates of 0.01 s that follow make it 16.64.
  EXPECT_NEAR(sim.stains.fading[0].age, 16.0f + 0.01f * 64, 1e-4f);
  // The 129th kill has no fading place left: it merges into the nearest stain.
  k.stable_id = 999;
  k.x = 3.72;  // nearest to the stain of kill 128 at x = 3.7
  kill_emit(&k);
  kill_reactors_stain_pass(&sim);
  const DeathStain* merged = nullptr;
  for (const DeathStain& s : sim.stains.active) {
    if (s.merged) merged = &s;
  }
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->id, 128u);
  EXPECT_NEAR(merged->max_x, 3.72f, 1e-5f);
  // The merged stain's extent grows to take in the new kill, and its centre moves to the middle of
  // the extent: (3.7 + 3.72) / 2 = 3.71. Its age starts again from 0, so a merged stain lasts as
  // if new.
  EXPECT_NEAR(merged->cx, 0.5f * (3.7f + 3.72f), 1e-5f);
  EXPECT_EQ(merged->age, 0.0f);
  EXPECT_EQ(merged->serial, 129u);

  float s1, s2, rot;
  int32_t variant;
  // The two halves of the id, 1 and 2, are combined by xor into 3 and mixed below in the same
  // steps as the code under test. Changing the mixing would give existing ids another look.
  kill_reactors_stain_shape(0x0000000100000002ull, &s1, &s2, &rot, &variant);
  uint32_t x = 3u;  // low ^ high
  x ^= x >> 16;
  uint32_t g = x * 0x7feb352du;
  g ^= g >> 15;
  g *= 0x846ca68bu;
  uint32_t h = g ^ (g >> 16);
  // The low ten bits of h spread this size from 1.32 to 1.74. The rotation uses ten bits of g,
  // taken before the last shift, and the variant uses the lowest two bits of h.
  EXPECT_FLOAT_EQ(s1, 1.32f + 0.42f * (float)(h & 1023u) / 1023.0f);
  EXPECT_FLOAT_EQ(rot, (float)((g >> 20) & 1023u) / 1023.0f * 6.28318530717958647692f);
  EXPECT_EQ(variant, (int32_t)(h & 3u));
}

TEST_F(KillTest, FadedAlphaAndExpiry) {
  DeathStain s;
  memset(&s, 0, sizeof s);
  s.alpha = 0.92f;
  s.age = 16.0f;
  EXPECT_FLOAT_EQ(kill_reactors_stain_alpha(&s), 0.92f);
  // Fading runs from age 16 to 20, so 18 is halfway. The smooth curve gives 0.25 * 2 = 0.5 there,
  // which leaves an alpha of 0.46.
  s.age = 18.0f;  // u = 0.5
  EXPECT_FLOAT_EQ(kill_reactors_stain_alpha(&s), 0.92f * 0.25f * 2.0f);
  s.age = 20.0f;
  EXPECT_EQ(kill_reactors_stain_alpha(&s), 0.0f);
}

TEST_F(KillTest, CoinBurstsAndImpactFlashes) {
  CrowdKillPayload k;
  memset(&k, 0, sizeof k);
  k.stable_id = 5;
  k.tier = TIER_RARE;
  k.cause = 1;  // a blade kill also flashes
  k.x = 1.0;
  kill_emit(&k);
  BoxDestroyedPayload box = {77, 0, 2.0, 3.0};
  game_events_emit(qv_hash64_str("boxes.destroyed"), &box, sizeof box, 8);
  // Both passes read the same two events. The kill yields a coin burst and a flash, while the box
  // yields a flash only, hence one pending burst but two flashes.
  kill_reactors_burst_pass(&sim);
  kill_reactors_flash_pass(&sim);
  EXPECT_EQ(sim.bursts.pending_count, 1u);
  kill_reactors_bursts_update(&sim, 0.1f);
  EXPECT_TRUE(sim.bursts.burst[0].active);
  EXPECT_EQ(sim.bursts.burst[0].coins, 6);
  // The updates now add up to 0.9 s and the burst still runs; the next 0.1 s brings them to 1 s
  // and ends it.
  kill_reactors_bursts_update(&sim, 0.8f);
  EXPECT_TRUE(sim.bursts.burst[0].active);
  kill_reactors_bursts_update(&sim, 0.1f);
  EXPECT_FALSE(sim.bursts.burst[0].active);
  EXPECT_EQ(sim.flashes.flash[0].kind, 1);
  EXPECT_EQ(sim.flashes.flash[1].kind, 0);
  EXPECT_EQ(sim.flashes.flash[1].id, 77u);
  // All 16 places taken: the oldest is replaced.
  for (int i = 0; i < 14; ++i) game_events_emit(qv_hash64_str("boxes.destroyed"), &box, sizeof box, 8);
  kill_reactors_flash_pass(&sim);
  kill_reactors_flashes_update(&sim, 0.1f);
  // Place 4 is made the oldest by hand, at 0.5 against 0.1 for the others. The new flash must
  // therefore choose by age and not take place 0, and start moves on to 5.
  sim.flashes.flash[4].age = 0.5f;
  box.box_id = 99;
  game_events_emit(qv_hash64_str("boxes.destroyed"), &box, sizeof box, 8);
  kill_reactors_flash_pass(&sim);
  EXPECT_EQ(sim.flashes.flash[4].id, 99u);
  EXPECT_EQ(sim.flashes.start, 5u);
}

}  // namespace
