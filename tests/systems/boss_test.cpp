// Bosses and acts: the act table, spawn and damage rules, payouts, the
// decree, the transition timer, the body's placement, walk, drag and the
// tram's hit.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "game/runtime/gameplay_documents.h"
#include "game/systems/act_table.h"
#include "game/systems/boss.h"
#include "game/systems/track.h"
#include "game/state/doc_gameplay_boss.h"
#include "systems_fixture.h"

namespace {

// Exercises the boss from three sides: the bare rules on a local GameplayBoss or BossTransition,
// the commands on the fixture's runtime, and the body in the game world. Damage flows from the
// rules into effects, which carry the payouts and the defeat. A defeat sets a pending decree, and
// accepting it moves the campaign on and spawns the next boss. The world body is fed by
// boss_world_sync with act, hp and alive flag, and stepped by boss_tram_contact. Within a test the
// calls build on each other's state, so their order matters.
TEST(ActTable, Rows) {
  // The expected numbers are written out, not computed, so a change to the act table has to be
  // made here too. The four hp values are those of the four person tiers. They grow by half per
  // act and are rounded: 10, 15, 22.5 as 23, 33.75 as 34, 50.625 as 51.
  struct Row {
    int32_t coin, cap, boss, hp[4];
  } rows[GAME_ACT_COUNT] = {
      {1, 120, 250, {10, 50, 150, 250}},   {2, 200, 900, {15, 75, 225, 375}},     {4, 300, 3200, {23, 113, 338, 563}},
      {8, 400, 11000, {34, 169, 506, 844}}, {16, 500, 38000, {51, 253, 759, 1266}},
  };
  for (int a = 0; a < GAME_ACT_COUNT; ++a) {
    SCOPED_TRACE(a);
    const ActRow* r = act_row(a);
    EXPECT_EQ(r->coin_multiplier, rows[a].coin);
    EXPECT_EQ(r->population_cap, rows[a].cap);
    EXPECT_EQ(r->boss_hp, rows[a].boss);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(r->hp[t], rows[a].hp[t]);
  }
}

TEST(BossRules, SpawnAndDamage) {
  GameplayBoss b;
  memset(&b, 0, sizeof b);
  // Zero is a valid act, so after the memset "no boss" has to be set as -1.
  b.act_index = -1;
  // Acts run from 0 to 4, so act 5 is refused, and so is a boss with no hp.
  EXPECT_FALSE(boss_spawn(&b, 5, 100));
  EXPECT_FALSE(boss_spawn(&b, 0, 0));
  ASSERT_TRUE(boss_spawn(&b, 0, 250));
  EXPECT_FALSE(boss_spawn(&b, 1, 900));  // one living boss
  EXPECT_EQ(boss_damage(&b, 1, 10.0f), BOSS_DAMAGE_NOTHING);  // another act
  EXPECT_EQ(boss_damage(&b, 0, NAN), BOSS_DAMAGE_NOTHING);
  EXPECT_EQ(boss_damage(&b, 0, -1.0f), BOSS_DAMAGE_NOTHING);
  EXPECT_EQ(boss_damage(&b, 0, 10.2f), BOSS_DAMAGE_HURT);
  EXPECT_EQ(b.hp, 239);  // rounded up: 11
  // Damage equal to the hp left is enough for a defeat.
  EXPECT_EQ(boss_damage(&b, 0, 239.0f), BOSS_DAMAGE_DEFEATED);
  EXPECT_EQ(b.hp, 0);
  EXPECT_FALSE(b.alive);
  EXPECT_TRUE(b.defeated[0]);
  EXPECT_FALSE(boss_spawn(&b, 0, 250));  // defeated acts stay down
  EXPECT_EQ(boss_id(&b), 1);
}

TEST(BossRules, TransitionTimer) {
  BossTransition t = {};
  EXPECT_FALSE(boss_transition_update(&t, false, 1.0f / 60.0f));
  int sent = 0, frame_sent = -1;
  // The loop runs 64 frames past the end to show that the timer reports once and then holds its
  // time.
  for (int f = 1; f <= 400; ++f) {
    if (boss_transition_update(&t, true, 1.0f / 60.0f)) {
      sent++;
      frame_sent = f;
    }
  }
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(frame_sent, 336);  // 5.6 s of frames
  EXPECT_EQ(t.state, BOSS_TRANSITION_DONE);
  EXPECT_FLOAT_EQ(t.time, 5.6f);
  // Dropping the flag takes the finished timer back to idle, which lets the next true start a new
  // run.
  EXPECT_FALSE(boss_transition_update(&t, false, 0.1f));
  EXPECT_EQ(t.state, BOSS_TRANSITION_IDLE);
  EXPECT_FALSE(boss_transition_update(&t, true, 0.0f));  // starts, no time passes
  EXPECT_EQ(t.state, BOSS_TRANSITION_RUNNING);
  // One step longer than the whole 5.6 s still reports the end.
  EXPECT_TRUE(boss_transition_update(&t, true, 6.0f));
}

class Boss : public SystemsTest {
 protected:
  // The spawn takes its act from the campaign, so the active act is set first. The ASSERT leaves
  // only this helper on failure, not the test that called it.
  void spawn(int32_t act) {
    rt().campaign.active_act = act;
    rt().boss.act_index = -1;
    ASSERT_TRUE(boss_spawn_current(&rt()));
  }
  // Sums the coins (b) of the payout effects whose reason (a) matches: 1 is paid per hit, 2 for
  // the defeat. Gives 0 when there are none.
  int64_t payout_total(uint32_t reason) {
    int64_t n = 0;
    for (const GameplayEffect& e : effects(EFFECT_COIN_PAYOUT)) n += e.a == reason ? e.b : 0;
    return n;
  }
  // Angle, position and direction must describe the same spot, because the tests do not move the
  // tram after this. Energy 0.8 keeps the hit free of the overcharge bonus.
  void put_tram_at(float theta) {
    GameWorld& w = world();
    w.tram_running = true;
    w.lever_energy = 0.8f;
    w.tram_angle = theta;
    track_point(theta, &w.tram_pos_x, &w.tram_pos_z);
    track_tangent(theta, &w.tram_dir_x, &w.tram_dir_z);
  }
};

TEST_F(Boss, ActZeroNeedsTwentyFiveHitsAndPays) {
  spawn(0);
  rt().effect_count = 0;  // only this test's effects
  int hits = 0;
  // The limit of 100 ends the loop if hits stop lowering the hp.
  while (rt().boss.alive && hits < 100) {
    ASSERT_TRUE(boss_command_hit(&rt(), 10.0f, true));
    hits++;
  }
  EXPECT_EQ(hits, 25);
  // 250 hp at 10 a hit takes 25 hits. The first 24 pay 25 coins each, 600 in all, and the last
  // pays the 1500 defeat reward in their place.
  EXPECT_EQ(payout_total(1), 24 * 25);
  EXPECT_EQ(payout_total(2), 1500);
  EXPECT_EQ(rt().ranks.kills, 1);
  EXPECT_TRUE(rt().campaign.pending_decree);
  std::vector<GameplayEffect> defeat = effects(EFFECT_BOSS_DEFEATED);
  ASSERT_EQ(defeat.size(), 1u);
  EXPECT_EQ(defeat[0].subject, 1u);
  EXPECT_EQ(defeat[0].a, 0u);
  EXPECT_FALSE(boss_command_hit(&rt(), 10.0f, true));  // nobody left to hit
}

TEST_F(Boss, BladeHitsPayNothingUntilTheDefeat) {
  spawn(2);
  rt().effect_count = 0;
  EXPECT_TRUE(boss_command_hit(&rt(), 1.0f, false));
  EXPECT_EQ(payout_total(1), 0);
  EXPECT_EQ(rt().boss.hp, 3199);
  rt().params.coin_mult = 1.5f;
  rt().params.boss_reward_factor = 2.5f;
  EXPECT_TRUE(boss_command_hit(&rt(), 5000.0f, false));
  // Act 2 has coin multiplier 4, so 4 * 1500 * 1.5 * 2.5 gives 22500. These factors are exact in
  // binary, so a plain equality holds.
  EXPECT_EQ(payout_total(2), 4 * 1500 * 1.5 * 2.5);
}

TEST_F(Boss, DecreeMovesTheCampaign) {
  EXPECT_FALSE(boss_accept_decree(&rt()));  // none pending
  spawn(0);
  // 1000 damage beats the 250 hp of act 0 in one hit and leaves the decree pending.
  boss_command_hit(&rt(), 1000.0f, true);
  ASSERT_TRUE(rt().campaign.pending_decree);
  EXPECT_TRUE(boss_accept_decree(&rt()));
  EXPECT_FALSE(rt().campaign.pending_decree);
  EXPECT_EQ(rt().campaign.active_act, 1);
  EXPECT_EQ(rt().campaign.transition_id, 1);
  // Accepting the decree also spawns the next boss, with the 900 hp of act 1 in the act table.
  EXPECT_TRUE(rt().boss.alive);
  EXPECT_EQ(rt().boss.act_index, 1);
  EXPECT_EQ(rt().boss.hp, 900);
  std::vector<GameplayEffect> act = effects(EFFECT_ACT_CHANGED);
  ASSERT_EQ(act.size(), 1u);
  EXPECT_EQ(act[0].a, 1u);
  EXPECT_EQ(act[0].b, 1u);
  // The first accept used up the decree, so a repeated one cannot skip an act.
  EXPECT_FALSE(boss_accept_decree(&rt()));
}

TEST_F(Boss, LastBossSetsNoDecree) {
  spawn(4);
  EXPECT_TRUE(boss_command_hit(&rt(), 38000.0f, true));
  EXPECT_FALSE(rt().boss.alive);
  EXPECT_TRUE(rt().boss.defeated[4]);
  EXPECT_FALSE(rt().campaign.pending_decree);
  rt().campaign.pending_decree = true;  // even a stray decree does not move act 4
  EXPECT_FALSE(boss_accept_decree(&rt()));
  EXPECT_EQ(rt().campaign.active_act, 4);
}

TEST_F(Boss, BodyOfActZeroIsPlacedFromItsSeed) {
  boss_world_reset(&world());
  boss_world_sync(&world(), 0, 250, true);
  const WorldBoss& b = world().boss;
  // Repeats the seed formula for act 0, where the product is zero. The unsigned arithmetic wraps
  // at 32 bits, and the game's generator has to wrap the same way.
  uint32_t s = (0u * 0x9e3779b9u + 0x9e3779b9u) ^ 0xb055c0deu;
  float u[4];
  // Each draw keeps the top 24 bits and divides by 2^24, giving a value from 0 up to but not
  // including 1. The order of draws is fixed: x, z, one not checked here, then the walk timer.
  for (float& v : u) {
    s = s * 1664525u + 1013904223u;
    v = (float)(s >> 8) / 16777216.0f;
  }
  EXPECT_FLOAT_EQ(b.x, -9.4f + 18.8f * u[0]);
  EXPECT_FLOAT_EQ(b.z, -4.3f + (4.59f + 4.3f) * u[1]);
  EXPECT_FLOAT_EQ(b.walk_timer, 1.5f + 2.5f * u[3]);
  // The body keeps the generator state after exactly four draws, so an extra draw at placement
  // would fail here.
  EXPECT_EQ(b.rng, s);
  EXPECT_EQ(b.max_hp, 250);
  EXPECT_TRUE(b.alive);
  boss_world_sync(&world(), 0, 0, false);
  EXPECT_FALSE(world().boss.alive);
}

TEST_F(Boss, LaterBossesEnterAndWalk) {
  boss_world_reset(&world());
  boss_world_sync(&world(), 1, 900, true);
  const WorldBoss& b = world().boss;
  EXPECT_FLOAT_EQ(b.x, 0.0f);
  EXPECT_FLOAT_EQ(b.z, 4.24f);
  EXPECT_FLOAT_EQ(b.heading, 3.14159265f);
  EXPECT_TRUE(b.entering);
  // With the tram stopped, boss_tram_contact still advances the walk, so it must be called every
  // tick.
  world().tram_running = false;
  int steps = 0;
  while (b.entering && steps < 2000) {
    boss_tram_contact(&world(), 1.0f / 60.0f);
    steps++;
  }
  EXPECT_FALSE(b.entering);
  EXPECT_FLOAT_EQ(b.z, 1.75f);
  EXPECT_FLOAT_EQ(b.x, 0.0f);  // only z moves while entering
  // 2.49 m at 0.55 m/s is about 4.53 s, or 272 steps; the tolerance allows three steps either way.
  EXPECT_NEAR(steps / 60.0f, (4.24f - 1.75f) / 0.55f, 0.05f);
  // Two simulated minutes of walking, with the bounds checked after every step.
  for (int i = 0; i < 60 * 120; ++i) {
    boss_tram_contact(&world(), 1.0f / 60.0f);
    ASSERT_GE(b.x, world().x_min);
    ASSERT_LE(b.x, world().x_max);
    ASSERT_GE(b.z, world().z_min);
    ASSERT_LE(b.z, world().z_max);
  }
}

TEST_F(Boss, DragDropAndTheRailHit) {
  boss_world_reset(&world());
  boss_world_sync(&world(), 0, 250, true);
  WorldBoss& b = world().boss;
  // A position set by hand replaces the seeded one, so the grab distances below are known.
  b.x = 0.0f;
  b.z = 0.5f;
  EXPECT_FALSE(boss_body_grab(&world(), 2.0f, 0.5f));  // beyond 1.35 m
  ASSERT_TRUE(boss_body_grab(&world(), 1.3f, 0.5f));
  EXPECT_FALSE(boss_body_grab(&world(), 1.3f, 0.5f));  // already dragged
  boss_body_drag(&world(), 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(b.x, 1.0f);
  // The drop reports whether the body landed on the rails. It ends the drag either way, which is
  // why the next grab works.
  EXPECT_FALSE(boss_body_drop(&world(), 0.0f, 0.5f));  // off the rails
  EXPECT_FALSE(b.on_rails);

  // 1.3 m outside the track at angle 0: on the rails.
  ASSERT_TRUE(boss_body_grab(&world(), 0.0f, 0.5f));
  float rx, rz;
  track_point(0.0f, &rx, &rz);
  EXPECT_TRUE(boss_body_drop(&world(), rx, rz + 1.3f));
  EXPECT_TRUE(b.on_rails);
  // The drop was 1.3 m outside, but the body is pulled onto the track itself.
  EXPECT_FLOAT_EQ(b.z, rz);
  EXPECT_FALSE(boss_body_grab(&world(), b.x, b.z));  // lies on the rails until hit

  world().tuning.rail_danger = 0.4f;
  // Near angle 0 one radian is about 6 m of track, so this is some 0.3 m short of the body.
  put_tram_at(-0.05f);  // just behind
  BossHit h = boss_tram_contact(&world(), 1.0f / 60.0f);
  ASSERT_TRUE(h.hit);
  EXPECT_EQ(h.act, 0);
  // Base damage 10, raised by the rail danger of 0.4, gives 14.
  EXPECT_FLOAT_EQ(h.damage, 10.0f * 1.4f);
  EXPECT_TRUE(b.flying);
  EXPECT_FALSE(b.on_rails);
  EXPECT_TRUE(b.tram_contact);
  // Flying bosses are not hit again; after 3.2 s the flight ends.
  for (int i = 0; i < 200; ++i) EXPECT_FALSE(boss_tram_contact(&world(), 1.0f / 60.0f).hit);
  EXPECT_FALSE(b.flying);
  EXPECT_FLOAT_EQ(b.lift, 0.0f);
}

TEST_F(Boss, OverchargeMultipliesTheHit) {
  boss_world_reset(&world());
  boss_world_sync(&world(), 0, 250, true);
  put_tram_at(1.0f);
  // Energy above 1 is overcharge. The bonus is the full 0.4, not scaled by the 0.1 of excess.
  world().lever_energy = 1.1f;
  world().tuning.overcharge_damage = 0.4f;
  WorldBoss& b = world().boss;
  b.x = world().tram_pos_x;
  b.z = world().tram_pos_z + 0.5f;
  BossHit h = boss_tram_contact(&world(), 1.0f / 60.0f);
  ASSERT_TRUE(h.hit);
  EXPECT_FLOAT_EQ(h.damage, 14.0f);  // off the rails: no rail danger
}

TEST_F(Boss, SavedStateChecks) {
  gameplay_boss_state* doc = gameplay_boss_live();
  // In order: alive without hp, dead with hp, alive without an act, alive in an act already marked
  // defeated (mask 4 is bit 2), and bit 5 set where acts use bits 0 to 4. The last row is valid:
  // act 0 beaten, act 1 alive.
  struct Row {
    int32_t act, hp;
    bool alive;
    int32_t mask;
    const char* msg;
  } rows[] = {
      {0, 0, true, 0, "invalid boss state"},   {0, 10, false, 0, "invalid boss state"},
      {-1, 5, true, 0, "invalid boss state"},  {2, 100, true, 4, "invalid boss state"},
      {1, 100, true, 32, "invalid boss defeated mask"}, {1, 100, true, 1, nullptr},
  };
  // Each row writes all four fields of the live document, so nothing carries over from the row
  // before.
  for (const Row& r : rows) {
    doc->act_index = r.act;
    doc->hp = r.hp;
    doc->alive = r.alive;
    doc->defeated_mask = r.mask;
    GameplayBoss b;
    char msg[128] = "";
    bool ok = boss_restore(&b, msg, sizeof msg);
    EXPECT_EQ(ok, r.msg == nullptr) << r.act << " " << r.hp;
    if (r.msg) {
      EXPECT_STREQ(msg, r.msg);
    }
  }
}

}  // namespace
