// The runtime: fixed ticks of the frame, the inner clock, the spawn budget,
// the effect queue, commands, the coin payout and the scene input.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "game/systems/wallet.h"
#include "game/systems/crowd.h"
#include "game/systems/kill.h"
#include "game/systems/population.h"
#include "game/systems/track.h"
#include "game/state/doc_game.h"
#include "game/state/doc_gameplay_population.h"
#include "game/state/doc_gameplay_rng.h"
#include "game/state/doc_settings.h"
#include "game/systems/onboarding.h"
#include "game/save/save.h"
#include "tests/runtime/runtime_fixture.h"
#include "tests/support/temp_dir.h"

// The one definition of the fixture's static members. They are static because the wall clock
// callback is a plain function without an object; SetUp sets both again before each test.
GameApp RuntimeTest::app;
int64_t RuntimeTest::wall;

namespace {

// One fixed simulation step in seconds, as a double like the runtime's own step argument.
const double kStep = 1.0 / 60.0;

TEST_F(RuntimeTest, BuiltStateIsLoadedWithTheNewWorld) {
  EXPECT_TRUE(rt()->loaded);
  EXPECT_TRUE(app.runtime_ready);
  EXPECT_TRUE(world()->runtime_driven);
  EXPECT_EQ(rt()->budget.population, 50);
  EXPECT_EQ(rt()->boss.act_index, -1);
  // The clock starts at the fixture's fixed wall time, which lets the tests below check exact
  // milliseconds.
  EXPECT_EQ(rt()->now_ms, (uint64_t)wall);
  EXPECT_EQ(crowd_counts(world()).total, 50);
  EXPECT_TRUE(app.sim.coins.bound);
  EXPECT_EQ(app.load_report.state, 0);
}

TEST_F(RuntimeTest, FrameBeforeTheStartOnlyEndsTheBusTick) {
  app.started = false;
  uint32_t tick = game_events_tick();
  // Half a second is worth 30 steps, so a tick count of 0 shows that the simulation was skipped
  // and not merely short of time.
  frame(nullptr, 0.5f);
  EXPECT_EQ(game_events_tick(), tick + 1);
  EXPECT_EQ(rt()->fixed_tick, 0);
}

TEST_F(RuntimeTest, LongFrameRunsFourTicksAndKeepsTheRest) {
  // 0.1 s is six steps, but one frame runs at most four. The other two, about 0.033 s, stay in the
  // accumulator instead of being lost.
  frame(nullptr, 0.1f);
  EXPECT_EQ(rt()->fixed_tick, 4);
  EXPECT_NEAR(app.sim.accumulator.accumulator, 0.1f - 4.0f / 60.0f, 1e-6f);
  frame(nullptr, 1.0f / 60.0f);  // the rest and this frame: three steps due, two whole
  // Rounding leaves the third step just short of whole, so the count is 6 and not 7, and almost a
  // full step remains.
  EXPECT_EQ(rt()->fixed_tick, 6);
  EXPECT_LT(app.sim.accumulator.accumulator, 1.0f / 60.0f);
}

TEST_F(RuntimeTest, InnerClockFollowsAWallClockJumpButNotItsTicks) {
  int64_t tick = rt()->fixed_tick;
  uint64_t now = rt()->now_ms;
  gameplay_runtime_tick(rt(), kStep, wall);
  EXPECT_EQ(rt()->fixed_tick, tick + 1);
  // A tick of 1/60 s moves the clock by 16 whole milliseconds.
  EXPECT_EQ(rt()->now_ms, now + 16);
  int64_t jumped = wall + 3600000;  // an hour later
  gameplay_runtime_tick(rt(), kStep, jumped);
  EXPECT_EQ(rt()->fixed_tick, tick + 2);  // one tick for one step
  EXPECT_EQ(rt()->now_ms, (uint64_t)jumped);
  // A wall clock behind the simulation changes nothing.
  gameplay_runtime_tick(rt(), kStep, wall);
  EXPECT_EQ(rt()->now_ms, (uint64_t)jumped + 16);
  // Half steps make a tick every second call.
  gameplay_runtime_tick(rt(), kStep / 2, 0);
  // The third tick came from the full step above. This half step only fills the accumulator, and
  // the wall time of 0 lies behind the clock, so it cannot move it.
  EXPECT_EQ(rt()->fixed_tick, tick + 3);
  gameplay_runtime_tick(rt(), kStep / 2, 0);
  EXPECT_EQ(rt()->fixed_tick, tick + 4);
  // Nothing runs while not loaded or for a step of 0.
  gameplay_runtime_tick(rt(), 0.0, 0);
  // Cleared last, since no tick runs from here on.
  rt()->loaded = false;
  gameplay_runtime_tick(rt(), kStep, 0);
  EXPECT_EQ(rt()->fixed_tick, tick + 4);
}

TEST_F(RuntimeTest, PopulationCapAndRate) {
  struct Case {
    const char* name;
    int32_t act, npc, population;
    bool snacks_crowd;
    int32_t cap;
    float rate;
  };
  // The rates fit 3 x (8 x r x r + 1), where r is 0.75 minus the filled share of the cap, and not
  // below 0. With 25 of 50, r is 0.25 and the rate 3 x 1.5 = 4.5; a full world keeps the base rate
  // of 3. The snacks crowd doubles the cap from 50 to 100 and multiplies the rate by 2.5, which
  // gives 41.25 for an empty world.
  const Case cases[] = {
      {"no upgrades: 50", 0, 0, 25, false, 50, 4.5f},
      {"act cap", 0, 100, 60, false, 120, (8.0f * 0.25f * 0.25f + 1.0f) * 3.0f},
      {"full: base rate", 2, 500, 300, false, 300, 3.0f},
      {"snacks crowd doubles", 0, 0, 0, true, 100, (8.0f * 0.75f * 0.75f + 1.0f) * 3.0f * 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt()->campaign.active_act = c.act;
    rt()->params.npc_count = c.npc;
    rt()->budget.population = c.population;
    rt()->params.snacks_mode = c.snacks_crowd ? 2 : 0;
    // The end time lies 1000 ms ahead of the clock, so the ability is still running; 0 means it is
    // not active.
    rt()->abilities.snacks_active_until_ms = c.snacks_crowd ? (int64_t)rt()->now_ms + 1000 : 0;
    EXPECT_EQ(population_cap(rt()), c.cap);
    EXPECT_NEAR(population_rate(rt()), c.rate, 1e-4f);
  }
}

TEST_F(RuntimeTest, SpawnBudgetOwesPeopleAtTheRate) {
  PopulationBudget& b = rt()->budget;
  b.population = 25;
  // The tier count is set together with the population, so that the two agree before anybody
  // spawns.
  b.tier_count[0] = 25;
  b.spawn_budget = 0.0;
  // Effects may already be queued, so the checks below count from here.
  uint32_t queued = rt()->effect_count;
  // 13 steps owe 13 x 4.5 / 60 = 0.975 people, which is not yet a whole one. The 14th makes it
  // 1.05: one person spawns and 0.05 stays owed.
  for (int i = 0; i < 13; ++i) population_spawn_step(rt(), kStep);  // 4.5 people a second
  EXPECT_NEAR(b.spawn_budget, 13 * 4.5 / 60.0, 1e-9);
  EXPECT_EQ(rt()->effect_count, queued);
  population_spawn_step(rt(), kStep);
  EXPECT_EQ(b.population, 26);
  EXPECT_EQ(b.tier_count[0], 26);
  EXPECT_NEAR(b.spawn_budget, 14 * 4.5 / 60.0 - 1.0, 1e-9);
  ASSERT_EQ(rt()->effect_count, queued + 1);
  // The queue is a ring, so the index counts from the head and wraps at the capacity.
  const GameplayEffect& e = rt()->effect[(rt()->effect_head + queued) % GAME_EFFECT_QUEUE_CAP];
  EXPECT_EQ(e.kind, (uint32_t)EFFECT_SPAWN_PERSON);
  EXPECT_EQ(e.a, 0u);
  EXPECT_EQ(e.b, 0u);

  // Below 15 % of the cap a fifth of the cap comes at once.
  b.population = 7;
  // 7 of 50 is 14 %, so 10 people come at once. The step itself owes only about 0.2 of a person,
  // which adds nobody.
  b.spawn_budget = 0.0;
  population_spawn_step(rt(), kStep);
  EXPECT_EQ(b.population, 17);
  // Never above the cap.
  b.population = 50;
  b.spawn_budget = 5.0;
  population_spawn_step(rt(), kStep);
  EXPECT_EQ(b.population, 50);
  // The five people owed are dropped at the cap. If they were kept, they would all burst in as
  // soon as room appeared.
  EXPECT_LT(b.spawn_budget, 1.0);
}

TEST_F(RuntimeTest, TiersVariantsAndMarksComeFromTheirStreams) {
  GameplayParams& p = rt()->params;
  p.vip_weight = 1e9f;  // every draw lands on the VIP weight
  uint32_t tiers = rt()->stream[RNG_TIERS].state;
  // An empty population leaves room below the cap, so the spawn cannot be refused for lack of it.
  rt()->budget.population = 0;
  ASSERT_TRUE(population_spawn_one(rt()));
  EXPECT_EQ(rt()->budget.tier_count[TIER_VIP], 1);
  // A changed state shows that the tier was drawn from its own stream, even with a certain result.
  EXPECT_NE(rt()->stream[RNG_TIERS].state, tiers);
  p.vip_weight = 0.0f;
  p.variant_probability[0] = 1.0f;  // clown
  p.marking_enabled = true;
  p.marked_probability = 1.0f;
  ASSERT_TRUE(population_spawn_one(rt()));
  // The newest entry of the ring, which belongs to the second spawn.
  const GameplayEffect& e = rt()->effect[(rt()->effect_head + rt()->effect_count - 1) % GAME_EFFECT_QUEUE_CAP];
  EXPECT_EQ(e.a, (uint32_t)TIER_NORMAL);
  // The field packs two values: the variant in the low bits and the mark in bit 8.
  EXPECT_EQ(e.b, (uint32_t)VARIANT_CLOWN | (1u << 8));
  EXPECT_EQ(rt()->budget.variant_count, 1);
  EXPECT_EQ(rt()->budget.marked_count, 1);
  gameplay_effects_apply(rt());  // the world spawns what the effects say
  // Ids are handed out in rising order and the clown was queued last, so it has the id just below
  // the next one.
  int s = crowd_find(world(), world()->next_stable_id - 1);
  ASSERT_GE(s, 0);
  EXPECT_EQ(world()->people.variant[s], VARIANT_CLOWN);
  EXPECT_EQ(world()->people.marked[s], 1);
}

TEST_F(RuntimeTest, EffectQueueOverwritesItsOldestEntry) {
  rt()->fixed_tick = 3;
  ASSERT_EQ(rt()->effect_count, 0u);
  uint64_t running = rt()->effect_running;
  gameplay_effect_push(rt(), EFFECT_PEOPLE_GRANTED, 9, 1, 2);
  const GameplayEffect first = rt()->effect[(rt()->effect_head + rt()->effect_count - 1) % GAME_EFFECT_QUEUE_CAP];
  // The sequence number is the running count plus 4096 for each tick: in tick 3 the first push
  // gets running + 12288 + 1.
  EXPECT_EQ(first.seq, running + 3 * 4096 + 1);
  EXPECT_EQ(first.subject, 9u);
  // Together with the push above this makes one more than the capacity, so exactly one entry is
  // overwritten. The count stays at the capacity and the head moves on by one.
  for (int i = 0; i < GAME_EFFECT_QUEUE_CAP; ++i) gameplay_effect_push(rt(), EFFECT_PEOPLE_GRANTED, 0, 0, 0);
  EXPECT_EQ(rt()->effect_count, (uint32_t)GAME_EFFECT_QUEUE_CAP);
  const GameplayEffect& oldest = rt()->effect[rt()->effect_head];
  EXPECT_EQ(oldest.seq, first.seq + 1);  // the first one is gone
  // The running number counts pushes, including the one whose entry was lost.
  EXPECT_EQ(rt()->effect_running, running + 1 + GAME_EFFECT_QUEUE_CAP);
  gameplay_effects_apply(rt());
  // The applied sequence number remembers how far the queue was worked off, and the second call
  // must leave it alone.
  uint64_t last = rt()->effect_applied_seq;
  gameplay_effects_apply(rt());  // nothing is applied twice
  EXPECT_EQ(rt()->effect_applied_seq, last);
}

TEST_F(RuntimeTest, Commands) {
  GameplayCommand c;
  memset(&c, 0, sizeof c);
  c.kind = GAMEPLAY_CMD_FIRST_INTERACTION;
  EXPECT_TRUE(gameplay_command(rt(), &c));
  EXPECT_FALSE(gameplay_command(rt(), &c));  // only once

  c.kind = GAMEPLAY_CMD_GRANT_PEOPLE;
  c.i0 = TIER_NORMAL;
  c.id0 = 3;
  EXPECT_TRUE(gameplay_command(rt(), &c));
  EXPECT_EQ(rt()->budget.population, 47);
  EXPECT_EQ(rt()->ranks.kills, 3);
  c.i0 = TIER_VIP;  // nobody of that tier in the budget
  EXPECT_FALSE(gameplay_command(rt(), &c));
  EXPECT_EQ(rt()->ranks.kills, 3);

  // Kinds outside 1-18 report no change (the systems' kinds are tested with
  // the systems, tests/systems).
  for (uint32_t kind : {0u, 19u, 1000u}) {
    c.kind = kind;
    EXPECT_FALSE(gameplay_command(rt(), &c)) << kind;
  }
}

TEST_F(RuntimeTest, KillPaysCoinsAsOneItemTransaction) {
  int64_t before = wallet_balance(&app.sim);
  world()->tuning.act = 2;
  world()->tuning.coin_bonus_vip = 1.0f;
  CrowdKillPayload k;
  memset(&k, 0, sizeof k);
  k.stable_id = 12;
  k.tier = TIER_VIP;
  k.reward_factor = 4.0;
  // This only logs the event. Nothing is paid before the reactor pass reads it.
  kill_emit(&k);
  // The kill is made up, so the budget needs a VIP by hand for the kill-count reader to take out
  // again.
  rt()->budget.tier_count[TIER_VIP] = 1;
  rt()->budget.population += 1;
  // Remembers the length of the log, so that the loop below sees only what the pass itself adds.
  uint32_t first = 0;
  game_events_log(&first);
  game_reactor_pass(&app);
  uint32_t count = 0;
  const game_event* log = game_events_log(&count);
  int txns = 0;
  for (uint32_t i = first; i < count; ++i) {
    if (log[i].type != qv_hash64_str("items.txn")) continue;
    txns += 1;
    items_txn_payload t;
    // The payload is raw bytes, so it is copied into a struct of its own. Its text fields are
    // looked up in the complete payload.
    memcpy(&t, log[i].payload, sizeof t);
    EXPECT_STREQ(game_state_payload_text(log[i].payload, log[i].size, t.op), "add");
    EXPECT_STREQ(game_state_payload_text(log[i].payload, log[i].size, t.def_id), "trolley.coins");
    EXPECT_STREQ(game_state_payload_text(log[i].payload, log[i].size, t.reason), "loot:crowd_kill");
    EXPECT_EQ(t.container_id, (int64_t)game_root_live()->wallet_container_id);
    EXPECT_EQ(t.requested_delta, 720);  // 4 x (1 x (6 x 30 x 1))
    EXPECT_EQ(t.applied_delta, 720);
    EXPECT_EQ(t.after_count - t.before_count, 720);
  }
  EXPECT_EQ(txns, 1);
  EXPECT_EQ(wallet_balance(&app.sim), before + 720);
  EXPECT_EQ(rt()->ranks.kills, 1);  // the kill-count reader took the VIP out of the budget
  EXPECT_EQ(rt()->budget.tier_count[TIER_VIP], 0);
  game_reactor_pass(&app);  // a second pass sees nothing new
  EXPECT_EQ(wallet_balance(&app.sim), before + 720);
}

TEST_F(RuntimeTest, DocumentsRefreshAtLeastEverySixtyTicks) {
  gameplay_rng_state* doc = gameplay_rng_live();
  ASSERT_EQ(doc->fixed_tick, 0);
  // One tick short of the limit, so that the next one alone causes the refresh.
  for (int i = 0; i < 59; ++i) gameplay_runtime_tick(rt(), kStep, wall);
  EXPECT_EQ(doc->fixed_tick, 0);  // nothing changed: no refresh yet
  gameplay_runtime_tick(rt(), kStep, wall);
  EXPECT_EQ(doc->fixed_tick, 60);
  EXPECT_TRUE(gameplay_population_live()->initialized);
  EXPECT_EQ(gameplay_resident_count(gameplay_population_live()), 50);
  // A change refreshes at once.
  gameplay_effect_push(rt(), EFFECT_PEOPLE_GRANTED, 0, 0, 0);
  gameplay_runtime_tick(rt(), kStep, wall);
  // Tick 61 comes long before the next regular refresh at 120, so the queued effect must have
  // caused it.
  EXPECT_EQ(doc->fixed_tick, 61);
}

TEST_F(RuntimeTest, LeverPressStartsTheTram) {
  GameplayCommand skip;
  memset(&skip, 0, sizeof skip);
  skip.kind = GAMEPLAY_CMD_ONBOARDING_SKIP;  // the tutorial's first step allows no lever
  ASSERT_TRUE(gameplay_command(rt(), &skip));
  // A point on the ground, which the fixture turns into the pointer position that the camera view
  // shows it at.
  GameInput press = input_at(0.3f, -7.5f, true, true, false);
  frame(&press);
  EXPECT_TRUE(world()->tram_running);
  EXPECT_NEAR(world()->lever_energy, 1.0f, 0.01f);
  EXPECT_TRUE(rt()->first_interaction);
}

TEST_F(RuntimeTest, DragThroughTheInputTiesAPersonAndRefreshesAtOnce) {
  // Somebody wandering to pick up.
  int s = -1;
  for (int i = 0; i < world()->person_count && s < 0; ++i) {
    if (world()->people.phase[i] == PHASE_WANDER) s = i;
  }
  ASSERT_GE(s, 0);
  float x = world()->people.x[s], z = world()->people.z[s];
  GameInput in = input_at(x, z, true, true, false);
  frame(&in);
  ASSERT_TRUE(world()->drag.active);
  ASSERT_EQ(world()->drag.count, 1);
  // Kept because the drag is over by the time the person is checked.
  int carried = world()->drag.slot[0];
  float rx, rz;
  // Gives a ground position on the track, the place where the person is to be tied.
  track_point(-1.0f, &rx, &rz);
  for (int i = 0; i < 30; ++i) {
    in = input_at(rx, rz, true, false, false);
    frame(&in);
  }
  EXPECT_EQ(world()->drag.preview_count, 1);
  // Only 31 ticks have run, fewer than the 60 of a regular refresh, so the one checked after the
  // release comes from the release.
  EXPECT_FALSE(gameplay_population_live()->initialized);
  in = input_at(rx, rz, false, false, true);
  frame(&in);
  EXPECT_FALSE(world()->drag.active);
  EXPECT_TRUE(gameplay_population_live()->initialized);  // refreshed on release
  // Gives the released person a second to get to the tied phase.
  for (int i = 0; i < 60; ++i) frame(&in);
  EXPECT_EQ(world()->people.phase[carried], PHASE_TIED);
  EXPECT_EQ(world()->people.provenance[carried], PROVENANCE_PLAYER);
}

TEST_F(RuntimeTest, PressOnNobodyLeavesAPendingDragThatPicksUpLater) {
  int s = -1;
  for (int i = 0; i < world()->person_count && s < 0; ++i) {
    if (world()->people.phase[i] == PHASE_WANDER) s = i;
  }
  float x = world()->people.x[s], z = world()->people.z[s];
  GameInput in = input_at(9.9f, -9.9f, true, true, false);  // far from everyone
  frame(&in);
  // The drag is active but holds nobody, so the held pointer can still pick someone up without a
  // new press.
  EXPECT_TRUE(world()->drag.active);
  EXPECT_EQ(world()->drag.count, 0);
  in = input_at(x, z, true, false, false);
  frame(&in);
  EXPECT_EQ(world()->drag.count, 1);
}

TEST_F(RuntimeTest, NewGameRequestRebuildsTheWorld) {
  for (int i = 0; i < 120; ++i) frame(nullptr);
  EXPECT_GT(rt()->fixed_tick, 0);
  // This only leaves a request, which the next frame carries out.
  game_save_request_new_game("settings");
  frame(nullptr);
  // The frame that rebuilds the world may still run one tick in it.
  EXPECT_LE(rt()->fixed_tick, 1);
  EXPECT_EQ(crowd_counts(world()).total, 50);
  EXPECT_TRUE(app.sim.coins.bound);
}

// A save whose tutorial is unfinished starts the game over, keeping the
// player's settings.
TEST_F(RuntimeTest, TutorialRestartKeepsTheSettings) {
  // A folder of its own: other cases of this fixture write saves at the same time.
  TestTempDir tmp("lurrow-restart-");
  ASSERT_FALSE(tmp.path().empty());
  const std::string root = tmp.path();
  ASSERT_TRUE(game_storage_set_root_override(root.c_str(), nullptr, 0));
  game_app_reset(&app);
  game_app_build_state(&app, false, nullptr);
  ASSERT_TRUE(onboarding_document_requires_restart());
  settings_set_language(SETTINGS_LANGUAGE_EN);
  settings_set_music_volume(0.25f);
  ASSERT_TRUE(game_save_save_now(nullptr, 0, false));
  game_app_reset(&app);
  game_app_build_state(&app, false, nullptr);
  EXPECT_EQ(settings_live()->language, (uint32_t)SETTINGS_LANGUAGE_EN);
  EXPECT_EQ(settings_live()->music_volume, 0.25f);
  EXPECT_EQ(rt()->fixed_tick, 0);
}

}  // namespace
