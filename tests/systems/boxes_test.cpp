// Loot boxes: the live cap, spawn places, hits once per contact, payouts,
// and the saved form's checks.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>


#include "game/runtime/gameplay_documents.h"
#include "game/systems/boxes.h"
#include "game/state/doc_gameplay_boxes.h"
#include "tests/json/json_text.h"
#include "systems_fixture.h"

namespace {

// Covers loot boxes from spawning to saving. Elapsed time fills a spawn budget, and whole boxes
// are taken from it while the live count is under the cap. boxes_hit changes a single box,
// boxes_command_hit adds the kill, payout and effects, and boxes_tram_step finds the contact from
// the tram's place in the world. The last test feeds saved forms through the document's decoder
// and through the runtime's own restore.
class Boxes : public SystemsTest {};

TEST_F(Boxes, LiveCapFollowsThePopulationCap) {
  rt().params.boxes_enabled = true;
  rt().params.npc_count = 70;  // cap min(120, 120)
  // 120 s at 0.45 boxes per second would be worth 54 boxes, so it is the cap and not the time that
  // stops the count at 12.
  for (int i = 0; i < 60 * 120; ++i) boxes_spawn_step(&rt(), 1.0 / 60.0);
  EXPECT_EQ(boxes_count_live(&rt().boxes), 12);
  // Ids start at 1 and are handed out only with a real box, so 12 boxes leave 13 as the next.
  EXPECT_EQ(rt().boxes.next_id, 13);
  for (const GameplayBox& b : rt().boxes.box) {
    if (!b.live) continue;
    // On the ellipse 1.08 times the track's.
    float u = b.x / 6.48f, v = (b.z + 0.6f) / 4.32f;
    // The track's half axes are 6 and 4 m around (0, -0.6). Times 1.08 they are 6.48 and 4.32, and
    // a point on that ellipse gives a sum of 1.
    EXPECT_NEAR(u * u + v * v, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(b.hp, 1.0f);
  }
  EXPECT_EQ(effects(EFFECT_BOX_SPAWNED).size(), 12u);
}

// The budget works off whole boxes at 0.45 per second in 1/60 s steps; the
// rounding of those steps must never leave it below zero, or the boxes
// document refuses to store and the autosave keeps a stale copy.
TEST_F(Boxes, SpawnBudgetNeverGoesNegative) {
  char msg[128];
  for (int tick = 0; tick < 2000; ++tick) {
    boxes_spawn(&rt(), 1.0 / 60.0, BOXES_RATE, GAME_BOX_CAP, 1.0f);
    ASSERT_GE(rt().boxes.spawn_budget, 0.0) << "tick " << tick;
    ASSERT_TRUE(boxes_store(&rt().boxes, msg, sizeof msg)) << "tick " << tick << ": " << msg;
    if (boxes_count_live(&rt().boxes) >= GAME_BOX_CAP - 1) {
      for (GameplayBox& b : rt().boxes.box) b.live = false;  // keep room for more spawns
    }
  }
  // About 33 s at 0.45 per second is worth 15 boxes, so this shows that the loop did spend the
  // budget many times.
  EXPECT_GT(rt().boxes.next_id, 10);
}

TEST_F(Boxes, HpFollowsTheAct) {
  // Box hp grows by half per act, rounded to one decimal: 2.25 becomes 2.3, 3.375 becomes 3.4 and
  // 5.0625 becomes 5.1.
  const float hp[5] = {1.0f, 1.5f, 2.3f, 3.4f, 5.1f};
  for (int a = 0; a < 5; ++a) {
    memset(&rt().boxes, 0, sizeof rt().boxes);
    // The memset leaves 0 here, which is not a usable box id, so the counter is put back to 1.
    rt().boxes.next_id = 1;
    rt().campaign.active_act = a;
    // 3 s at 0.45 per second is 1.35, enough for exactly one box.
    boxes_spawn_step(&rt(), 3.0);
    ASSERT_EQ(boxes_count_live(&rt().boxes), 1) << a;
    EXPECT_FLOAT_EQ(rt().boxes.box[0].hp, hp[a]) << a;
  }
}

TEST_F(Boxes, BadInputsSpawnNothing) {
  // Each call has one bad argument: no time, NaN time, a negative rate, zero hp. The budget must
  // stay at 0 as well, since a NaN added once would stay in every later sum.
  boxes_spawn(&rt(), 0.0, 0.45, 10, 1.0f);
  boxes_spawn(&rt(), NAN, 0.45, 10, 1.0f);
  boxes_spawn(&rt(), 10.0, -1.0, 10, 1.0f);
  boxes_spawn(&rt(), 10.0, 0.45, 10, 0.0f);
  EXPECT_EQ(boxes_count_live(&rt().boxes), 0);
  EXPECT_EQ(rt().boxes.spawn_budget, 0.0);
}

TEST_F(Boxes, OneHitPerContact) {
  // Slot 0 holds the first of the spawned boxes, with 25 hp.
  boxes_spawn(&rt(), 10.0, 0.45, 10, 25.0f);
  uint64_t id = rt().boxes.box[0].id;
  EXPECT_EQ(boxes_hit(&rt().boxes, id, true, 10.0f), BOX_HIT_CHANGED);
  // While the contact lasts, further hits cost nothing, so damage does not depend on the frame
  // rate.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(boxes_hit(&rt().boxes, id, true, 10.0f), BOX_HIT_NOTHING);
  EXPECT_FLOAT_EQ(rt().boxes.box[0].hp, 15.0f);
  EXPECT_EQ(boxes_hit(&rt().boxes, id, false, 10.0f), BOX_HIT_CHANGED);  // contact over
  EXPECT_EQ(boxes_hit(&rt().boxes, id, false, 10.0f), BOX_HIT_NOTHING);
  // Infinite damage is refused without opening a contact; otherwise the good hit below would count
  // for nothing.
  EXPECT_EQ(boxes_hit(&rt().boxes, id, true, INFINITY), BOX_HIT_NOTHING);
  EXPECT_EQ(boxes_hit(&rt().boxes, 0, true, 10.0f), BOX_HIT_NOTHING);
  EXPECT_EQ(boxes_hit(&rt().boxes, 999, true, 10.0f), BOX_HIT_NOTHING);
  EXPECT_EQ(boxes_hit(&rt().boxes, id, true, 10.0f), BOX_HIT_CHANGED);
  // The end of a contact does no damage even when a value is passed: the hp stays at 5, which the
  // next hit takes exactly.
  EXPECT_EQ(boxes_hit(&rt().boxes, id, false, 1.0f), BOX_HIT_CHANGED);
  EXPECT_EQ(boxes_hit(&rt().boxes, id, true, 5.0f), BOX_HIT_DESTROYED);
  EXPECT_EQ(boxes_find(&rt().boxes, id), nullptr);
}

TEST_F(Boxes, PayoutsAndKill) {
  // The payout is 25 times the act's coin multiplier, times 2.5 while golden, times coin_mult,
  // with the fraction dropped. Act 0 golden gives 62.5, paid as 62; act 4 golden gives 25 * 16 *
  // 2.5 * 1.5 = 1500.
  struct Row {
    int32_t act;
    bool golden;
    float coin_mult;
    int64_t coins;
  } rows[] = {{0, false, 1.0f, 25}, {0, true, 1.0f, 62}, {2, false, 1.0f, 100}, {4, true, 1.5f, 1500}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "act " << r.act << " golden " << r.golden);
    memset(&rt().boxes, 0, sizeof rt().boxes);
    rt().boxes.next_id = 1;
    rt().effect_count = 0;
    rt().campaign.active_act = r.act;
    rt().params.coin_mult = r.coin_mult;
    // Golden is stored as an end time in milliseconds, so a time ahead of now means active and 0
    // means off.
    rt().abilities.golden_active_until_ms = r.golden ? (int64_t)rt().now_ms + 1000 : 0;
    boxes_spawn(&rt(), 10.0, 0.45, 10, 1.0f);
    // The kill count runs on from row to row, so only the difference is checked.
    int32_t kills = rt().ranks.kills;
    ASSERT_TRUE(boxes_command_hit(&rt(), rt().boxes.box[0].id, true, 10.0f));
    EXPECT_EQ(rt().ranks.kills, kills + 1);
    std::vector<GameplayEffect> pay = effects(EFFECT_COIN_PAYOUT);
    ASSERT_EQ(pay.size(), 1u);
    EXPECT_EQ(pay[0].a, 3u);  // "loot:box"
    EXPECT_EQ((int64_t)pay[0].b, r.coins);
    EXPECT_EQ(effects(EFFECT_BOX_DESTROYED).size(), 1u);
  }
}

TEST_F(Boxes, TramContactDestroysAndAnnounces) {
  // 2.3 s at 0.45 per second is 1.035, just enough for one box.
  boxes_spawn(&rt(), 2.3, 0.45, 10, 1.0f);
  ASSERT_EQ(boxes_count_live(&rt().boxes), 1);
  // A copy, because the slot itself changes when the box is destroyed.
  GameplayBox b = rt().boxes.box[0];
  world().tram_running = true;
  world().lever_energy = 1.0f;
  world().tram_pos_x = b.x;
  world().tram_pos_z = b.z + 0.5f;
  EXPECT_TRUE(boxes_tram_step(&rt(), &world()));
  EXPECT_EQ(boxes_count_live(&rt().boxes), 0);
  EXPECT_EQ(bus_count("boxes.destroyed"), 1);
  world().tram_running = false;  // a stopped tram smashes nothing
  boxes_spawn(&rt(), 10.0, 0.45, 10, 1.0f);
  EXPECT_FALSE(boxes_tram_step(&rt(), &world()));
}

// The saved form: restore messages, next_id kept.
TEST_F(Boxes, RestoreChecks) {
  struct Row {
    const char* json;
    const char* msg;
  } rows[] = {
      {R"({"boxes":{"box_3x":{"hp":1,"x":0,"z":0}},"next_id":"9"})", "invalid persisted box"},
      {R"({"boxes":{"crate_3":{"hp":1,"x":0,"z":0}},"next_id":"9"})", "invalid boxes map key"},
      {R"({"boxes":{"box_0":{"hp":1,"x":0,"z":0}},"next_id":"9"})", "invalid persisted box"},
      {R"({"boxes":{"box_03":{"hp":1},"box_3":{"hp":1}},"next_id":"9"})", "boxes domain restore rejected state"},
      {R"({"boxes":{"box_12":{"hp":1}},"next_id":"9"})", "boxes domain restore rejected state"},
      {R"({"boxes":{"box_4":{"hp":2,"claimed":true,"x":1,"z":2}},"next_id":"9","spawn_budget":0.5})", nullptr},
  };
  const game_save_handler* h = gameplay_boxes_handler();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.json);
    JsonDoc doc(r.json);
    const qv_json_value* j = doc.root();
    char msg[128] = "";
    // The document refuses at load what the runtime would refuse, with the
    // same message; path writes (which do not validate) still reach the
    // runtime's own check.
    bool decoded = h->decode(j, msg, sizeof msg);
    EXPECT_EQ(decoded, r.msg == nullptr) << msg;
    if (r.msg) {
      EXPECT_STREQ(msg, r.msg);
      ASSERT_TRUE(h->set_path("boxes", qv_json_get(j, "boxes"), msg, sizeof msg)) << msg;
      ASSERT_TRUE(h->set_path("next_id", qv_json_get(j, "next_id"), msg, sizeof msg)) << msg;
    }
    GameplayBoxes out;
    bool ok = boxes_restore(&out, msg, sizeof msg);
    EXPECT_EQ(ok, r.msg == nullptr);
    if (r.msg) {
      EXPECT_STREQ(msg, r.msg);
    } else {
      EXPECT_EQ(out.next_id, 9);
      EXPECT_EQ(boxes_count_live(&out), 1);
      EXPECT_EQ(out.box[0].id, 4u);
      EXPECT_TRUE(out.box[0].claimed);
    }
  }
}

}  // namespace
