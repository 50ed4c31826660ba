// Document exchange: a store and a new apply give back the same runtime;
// bad boss and boxes documents are reported and their defaults kept.
#include <string>

#include "game/systems/crowd.h"
#include "game/state/doc_gameplay_automation.h"
#include "game/state/doc_gameplay_boss.h"
#include "game/state/doc_gameplay_boxes.h"
#include "game/state/doc_gameplay_choices.h"
#include "game/state/doc_gameplay_population.h"
#include "game/state/doc_gameplay_ranks.h"
#include "game/state/doc_gameplay_rng.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

using DocumentsTest = RuntimeTest;

// Gives several documents values that a new game would not have, stores them, keeps a copy of the
// runtime for comparison and then builds a new game on top of the stored documents.
TEST_F(DocumentsTest, StoreThenApplyRestoresTheRuntime) {
  for (int i = 0; i < 90; ++i) frame(nullptr);
  rt()->ranks.kills = 77;
  rt()->ranks.delivered_mask = 5;
  rt()->campaign.active_act = 2;
  rt()->choices.decision[3] = 2;
  rt()->abilities.golden_active_until_ms = 123456;
  // One extra draw moves the boxes stream on, so that its restored state can be told from a fresh
  // one.
  rng_next(rt(), kGameplayRngIds[RNG_BOXES]);
  world()->people.tier[0] = TIER_RICH;
  world()->people.hp[0] = 42.0f;
  crowd_tie_at(world(), 1, world()->people.x[1], world()->people.z[1], PROVENANCE_PLAYER);
  gameplay_store_documents(rt());

  GameplayRuntime before = *rt();
  // People are looked up by stable id after the restore, because their slots may differ in the new
  // world.
  uint64_t id0 = world()->people.stable_id[0];
  uint64_t id1 = world()->people.stable_id[1];
  EXPECT_EQ(gameplay_rng_stream_count(gameplay_rng_live()), 7);
  // Map keys are text. Only decision 3 was set, so it takes the first entry, with key "3"; the 50
  // residents end with key "49".
  EXPECT_STREQ(gameplay_choices_live()->decisions[0].key, "3");
  EXPECT_STREQ(gameplay_population_live()->residents[49].key, "49");

  // The live documents still hold the stored state, so the new game takes its values from them.
  game_new_game(world(), &app.sim, wall);
  EXPECT_EQ(rt()->fixed_tick, before.fixed_tick);
  for (int i = 0; i < GAME_RNG_STREAM_COUNT; ++i) EXPECT_EQ(rt()->stream[i].state, before.stream[i].state) << i;
  EXPECT_EQ(rt()->ranks.kills, 77);
  // Never set above: the credited count has to come back equal to the restored kills.
  EXPECT_EQ(rt()->kills_credited, 77);
  EXPECT_EQ(rt()->ranks.delivered_mask, 5);
  EXPECT_EQ(rt()->campaign.active_act, 2);
  EXPECT_EQ(rt()->choices.decision[3], 2);
  EXPECT_EQ(rt()->abilities.golden_active_until_ms, 123456);
  EXPECT_EQ(crowd_counts(world()).total, 50);
  int r = crowd_find(world(), id0);
  ASSERT_GE(r, 0);
  EXPECT_EQ(world()->people.tier[r], TIER_RICH);
  EXPECT_EQ(world()->people.hp[r], 42.0f);
  int t = crowd_find(world(), id1);
  ASSERT_GE(t, 0);
  EXPECT_EQ(world()->people.phase[t], PHASE_TIED);
  EXPECT_EQ(world()->people.provenance[t], PROVENANCE_PLAYER);
  EXPECT_EQ(rt()->budget.tier_count[TIER_RICH], 1);
  // The next id must lie beyond the restored residents, or a new person would share an id with one
  // of them.
  EXPECT_GT(world()->next_stable_id, 50u);
}

TEST_F(DocumentsTest, BadBossDocumentIsReportedAndDefaultsKept) {
  struct Case {
    int act, hp, mask;
    bool alive;
    const char* line;
  };
  // Bit n of the mask stands for act n. In order: alive without hp; act 0 fought although bit 0
  // marks it defeated; hp without an act; bit 5, which is out of range; and a valid boss of act 1
  // after act 0 was defeated.
  const Case cases[] = {
      {0, 0, 0, true, "gameplay boss load failed: invalid boss state\n"},
      {0, 100, 1, true, "gameplay boss load failed: invalid boss state\n"},  // its act is defeated
      {-1, 5, 0, false, "gameplay boss load failed: invalid boss state\n"},
      {0, 0, 32, false, "gameplay boss load failed: invalid boss defeated mask\n"},
      {1, 900, 1, true, ""},
  };
  for (const Case& c : cases) {
    gameplay_boss_state* doc = gameplay_boss_live();
    doc->act_index = c.act;
    doc->hp = c.hp;
    doc->defeated_mask = c.mask;
    doc->alive = c.alive;
    testing::internal::CaptureStderr();
    gameplay_apply_documents(rt(), world(), &app.sim, wall);
    // The whole captured text is compared, so a message from another document would fail the case
    // as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    // An empty line marks the case that must load.
    if (c.line[0]) {
      EXPECT_EQ(rt()->boss.act_index, -1);
      EXPECT_FALSE(rt()->boss.alive);
    } else {
      EXPECT_EQ(rt()->boss.hp, 900);
      EXPECT_TRUE(rt()->boss.defeated[0]);
    }
  }
}

TEST_F(DocumentsTest, BoxesDocumentChecks) {
  struct Box {
    const char* key;
    float hp;
  };
  struct Case {
    Box boxes[2];
    int count;
    int64_t next_id;
    const char* line;
  };
  // A key is "box_" and a decimal id. "box_3x" has text after the number and "crate_3" the wrong
  // prefix. "box_3" and "box_03" are different keys for the same id 3, so they pass the key checks
  // and fail only in the restore.
  const Case cases[] = {
      {{{"box_3", 1.0f}, {"box_4", 2.0f}}, 2, 5, ""},
      {{{"box_3x", 1.0f}}, 1, 5, "gameplay boxes load failed: invalid persisted box\n"},
      {{{"crate_3", 1.0f}}, 1, 5, "gameplay boxes load failed: invalid boxes map key\n"},
      {{{"box_3", 1.0f}, {"box_03", 1.0f}}, 2, 5, "gameplay boxes load failed: boxes domain restore rejected state\n"},
      {{{"box_7", 1.0f}}, 1, 5, "gameplay boxes load failed: boxes domain restore rejected state\n"},  // not below next_id
  };
  for (const Case& c : cases) {
    gameplay_boxes_state* doc = gameplay_boxes_live();
    gameplay_boxes_defaults(doc);
    doc->next_id = c.next_id;
    // A case with one box leaves the second key null, so count must bound this loop.
    for (int i = 0; i < c.count; ++i) gameplay_box_put(doc, c.boxes[i].key)->hp = c.boxes[i].hp;
    testing::internal::CaptureStderr();
    gameplay_apply_documents(rt(), world(), &app.sim, wall);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.boxes[0].key;
    int live = 0;
    for (const GameplayBox& b : rt()->boxes.box) live += b.live ? 1 : 0;
    // A document is taken whole or not at all: the good "box_3" of the fourth case is dropped
    // together with its double.
    EXPECT_EQ(live, c.line[0] ? 0 : c.count);
    if (!c.line[0]) {
      // The id is read back out of the key text, and the store below turns it into a key again.
      EXPECT_EQ(rt()->boxes.box[0].id, 3u);
      EXPECT_EQ(rt()->boxes.next_id, 5);
      gameplay_store_documents(rt());
      EXPECT_STREQ(doc->boxes[1].key, "box_4");
    }
  }
}

TEST_F(DocumentsTest, HandClaimsOfMissingResidentsAreDropped) {
  // Stored first, so that the apply below finds the residents that the claims refer to.
  gameplay_store_documents(rt());  // residents 1..50
  // A resident the tutorial did not tie to the rails (those cannot be claimed).
  uint64_t free_id = 0;
  // Ids start at 1, so 0 can mean that nobody was found yet, and it ends the loop at the first
  // match.
  for (int i = 0; i < world()->person_count && !free_id; ++i) {
    if (world()->people.tutorial_role[i] == TUTORIAL_ROLE_NONE && crowd_grabbable(world(), i)) {
      free_id = world()->people.stable_id[i];
    }
  }
  ASSERT_NE(free_id, 0u);
  gameplay_automation_state* hands = gameplay_automation_live();
  gameplay_automation_defaults(hands);
  gameplay_hand* a = gameplay_hand_put(hands, "hand_0");
  a->has_claim = true;
  snprintf(a->target_id, sizeof a->target_id, "resident_%llu", (unsigned long long)free_id);
  gameplay_hand* b = gameplay_hand_put(hands, "hand_1");
  b->has_claim = true;
  // Only ids 1 to 50 exist, so this claim names nobody.
  snprintf(b->target_id, sizeof b->target_id, "resident_%d", 9999);
  gameplay_apply_documents(rt(), world(), &app.sim, wall);
  EXPECT_TRUE(rt()->hands.has_claim[0]);
  EXPECT_EQ(rt()->hand_target_id[0], free_id);
  int s = crowd_find(world(), free_id);
  ASSERT_GE(s, 0);
  // The claim was added after the store, so the carried phase and the automatic provenance come
  // from the claim and not from the resident's own record.
  EXPECT_EQ(world()->people.phase[s], PHASE_CARRIED);
  EXPECT_EQ(world()->people.provenance[s], PROVENANCE_AUTO);
  EXPECT_FALSE(rt()->hands.has_claim[1]);
  EXPECT_EQ(rt()->hand_target_id[1], 0u);
}

}  // namespace
