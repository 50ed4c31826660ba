// Choices: each side's effect on the parameter block, composition and
// switching, the offer, the final choice and the ending, bonus arguments.
#include <gtest/gtest.h>
#include <string.h>

#include "game/runtime/gameplay_documents.h"
#include "game/systems/boss.h"
#include "game/systems/choices.h"
#include "systems_fixture.h"

namespace {

// Follows a choice from a reached rank to its effect on the parameters. Reaching a rank makes the
// choice of the same number pending, and the lowest pending one is offered. Taking or switching a
// side then derives the parameter block again from a base and all decisions. Choice 10 differs: it
// depends on the last boss, sets the ending and cannot be switched. This helper derives the
// defaults with a single decision applied, so that each side can be checked on its own.
GameplayParams derive_one(int32_t n, int32_t side) {
  GameplayParams base, out;
  gameplay_params_defaults(&base);
  GameplayChoices c;
  memset(&c, 0, sizeof c);
  // The array is indexed by the choice number itself, 1 to 10. A value of 0 is undecided, 1 is the
  // left side and 2 the right.
  c.decision[n] = (uint8_t)side;
  choices_derive(&base, &c, &out);
  return out;
}

TEST(ChoiceEffects, EachSide) {
  struct Row {
    int32_t n, side;
    // Lambdas without captures convert to this plain function pointer. A failure names only the
    // choice and side, not which part of the condition was false.
    bool (*check)(const GameplayParams&);
  } rows[] = {
      {1, 1, [](const GameplayParams& p) { return p.bursts_enabled && p.burst_probability == 0.05f && p.burst_size == 5; }},
      {1, 2, [](const GameplayParams& p) {
         // The floats are compared exactly, so the derived values must equal these literals to the
         // last bit.
         return p.marking_enabled && p.marked_probability == 0.1f && p.marked_reward_mult == 3.0f &&
                p.marked_damage_mult == 2.0f;
       }},
      {2, 1, [](const GameplayParams& p) { return p.variant_probability[0] == 0.25f && p.variant_probability[1] == 0.0f; }},
      {2, 2, [](const GameplayParams& p) { return p.variant_probability[1] == 0.25f && p.variant_probability[0] == 0.0f; }},
      {3, 1, [](const GameplayParams& p) {
         // Left pays five times for the two lower tiers and raises the spawn rate. The untouched
         // third tier is checked too, so a boost that spreads too far fails.
         return p.tier_reward_mult[0] == 5.0f && p.tier_reward_mult[1] == 5.0f && p.tier_reward_mult[2] == 1.0f &&
                p.spawn_multiplier == 1.2f && !p.tier_weight_boost;
       }},
      {3, 2, [](const GameplayParams& p) {
         // Right is the mirror case: the two upper tiers and the boss pay 2.5 times, at the price
         // of fewer spawns.
         return p.tier_weight_boost && p.tier_reward_mult[2] == 2.5f && p.tier_reward_mult[3] == 2.5f &&
                p.tier_reward_mult[0] == 1.0f && p.boss_reward_factor == 2.5f && p.spawn_multiplier == 0.85f &&
                p.tier_weight_boost_factor == 1.7f;
       }},
      {4, 1, [](const GameplayParams& p) { return p.coin_mult == 1.1f; }},
      {4, 2, [](const GameplayParams& p) { return p.golden_cooldown_factor == 0.75f && p.golden_duration_factor == 1.25f; }},
      {5, 1, [](const GameplayParams& p) { return p.snacks_mode == 1; }},
      {5, 2, [](const GameplayParams& p) { return p.snacks_mode == 2; }},
      {6, 1, [](const GameplayParams& p) { return p.tram_damage_mult == 1.3f && p.tram_speed_mult == 1.0f; }},
      {6, 2, [](const GameplayParams& p) { return p.tram_speed_mult == 1.15f && p.tram_damage_mult == 1.0f; }},
      {7, 1, [](const GameplayParams& p) { return p.variant_probability[2] == 0.25f && !p.boxes_enabled; }},
      {7, 2, [](const GameplayParams& p) { return p.boxes_enabled; }},
      {8, 1, [](const GameplayParams& p) { return p.overcharge_drain_mult == 1.2f; }},
      {8, 2, [](const GameplayParams& p) { return p.energy_drain_mult == 1.5f; }},
      {9, 1, [](const GameplayParams& p) { return p.coin_mult == 1.5f; }},
      {9, 2, [](const GameplayParams& p) { return p.coin_mult == 1.25f; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "choice " << r.n << " side " << r.side);
    EXPECT_TRUE(r.check(derive_one(r.n, r.side)));
  }
  GameplayParams base;
  gameplay_params_defaults(&base);
  GameplayParams ten = derive_one(10, 2);  // the endings bend no rule
  // A byte comparison covers the whole block, including parameters that no row above looks at.
  EXPECT_EQ(memcmp(&base, &ten, sizeof base), 0);
}

TEST(ChoiceEffects, ComposeInChoiceOrder) {
  GameplayParams base, out;
  gameplay_params_defaults(&base);
  // A base other than 1 separates adding from multiplying. Adding gives 2 + 0.1 + 0.25 = 2.35,
  // while multiplying would give 2 * 1.1 * 1.25 = 2.75.
  base.coin_mult = 2.0f;
  GameplayChoices c;
  memset(&c, 0, sizeof c);
  c.decision[2] = 1;  // clowns 0.25
  c.decision[7] = 1;  // scientists 0.25
  c.decision[4] = 1;  // +0.1
  c.decision[9] = 2;  // +0.25
  choices_derive(&base, &c, &out);
  // Choices 2 and 7 write different entries of the variant table, so neither overwrites the other.
  EXPECT_EQ(out.variant_probability[0], 0.25f);
  EXPECT_EQ(out.variant_probability[1], 0.0f);
  EXPECT_EQ(out.variant_probability[2], 0.25f);
  EXPECT_NEAR(out.coin_mult, 2.35f, 1e-6);
  EXPECT_EQ(base.coin_mult, 2.0f);  // the base block is left alone
}

TEST(ChoiceTexts, KeysAndBonusArguments) {
  char key[64];
  // The number in the key is one above the choice number, so choice 9 reads r10, and choice 10
  // reads r_final. The second argument picks the field, from 0 for the title to 5 for the right
  // side's bonus.
  ASSERT_TRUE(choices_text_key(1, 0, key, sizeof key));
  EXPECT_STREQ(key, "choice.r2.title");
  ASSERT_TRUE(choices_text_key(10, 5, key, sizeof key));
  EXPECT_STREQ(key, "choice.r_final.right.bonus");
  ASSERT_TRUE(choices_text_key(9, 2, key, sizeof key));
  EXPECT_STREQ(key, "choice.r10.left.label");
  EXPECT_FALSE(choices_text_key(11, 0, key, sizeof key));
  EXPECT_FALSE(choices_text_key(1, 6, key, sizeof key));

  // The flag in an argument tells which member holds the number. Probabilities and changes become
  // whole percentages without a sign: 0.05 becomes 5, and a cooldown factor of 0.75 becomes 25.
  // Factors shown as such stay floats, like 2.5. Sides with nothing to print give a count of 0.
  struct Row {
    int32_t n;
    bool left;
    int32_t count;
    ChoiceBonusArg args[3];
  } rows[] = {
      {1, true, 2, {{true, 5, 0}, {true, 5, 0}, {}}},
      {1, false, 3, {{true, 10, 0}, {false, 0, 3.0}, {false, 0, 2.0}}},
      {2, true, 1, {{true, 25, 0}, {}, {}}},
      {3, false, 3, {{false, 0, 2.5}, {false, 0, 0.85f}, {false, 0, 1.7f}}},
      {4, false, 2, {{true, 25, 0}, {true, 25, 0}, {}}},
      {6, true, 1, {{true, 30, 0}, {}, {}}},
      {9, false, 1, {{true, 25, 0}, {}, {}}},
      {5, true, 0, {}},
      {7, false, 0, {}},
      {10, true, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "choice " << r.n << (r.left ? " left" : " right"));
    const ChoiceRow* row = choices_row(r.n);
    ChoiceBonusArg got[3];
    // The output array needs room for three arguments, the largest count in the table.
    ASSERT_EQ(choices_bonus_args(r.left ? &row->left : &row->right, got), r.count);
    for (int i = 0; i < r.count; ++i) {
      EXPECT_EQ(got[i].integer, r.args[i].integer) << i;
      if (r.args[i].integer) EXPECT_EQ(got[i].i, r.args[i].i) << i;
      else EXPECT_NEAR(got[i].f, r.args[i].f, 1e-6) << i;
    }
  }
  EXPECT_TRUE(choices_row(10)->final_choice);
  EXPECT_FALSE(choices_row(9)->final_choice);
}

// >>commands on a runtime
class Choices : public SystemsTest {};

TEST_F(Choices, RanksMakeChoicesPendingOnce) {
  EXPECT_TRUE(choices_reach_rank(&rt(), 1));
  // Rank 2 arrives while choice 1 is still on offer, which sets up the offer checks at the end.
  EXPECT_TRUE(choices_reach_rank(&rt(), 2));
  EXPECT_FALSE(choices_reach_rank(&rt(), 2));
  EXPECT_FALSE(choices_reach_rank(&rt(), 0));
  // Rank 10 does not exist; its bit would not fit the saved masks.
  EXPECT_FALSE(choices_reach_rank(&rt(), 10));
  // Rank r sets bit r - 1, so ranks 1 and 2 give 1 + 2 = 3.
  EXPECT_EQ(rt().choices.pending_mask, 3);
  EXPECT_EQ(rt().ranks.delivered_mask, 3);
  EXPECT_EQ(rt().choices.offered_choice, 1);  // the lowest first
  EXPECT_EQ(effects(EFFECT_RANK_REACHED).size(), 2u);
  // Two ranks but one offer: the second rank waits behind the first and does not announce itself.
  EXPECT_EQ(effects(EFFECT_CHOICE_OFFERED).size(), 1u);
}

TEST_F(Choices, TakeAnyPendingAndSwitchLater) {
  choices_reach_rank(&rt(), 1);
  choices_reach_rank(&rt(), 3);
  EXPECT_FALSE(choices_take(&rt(), 2, 1));  // not pending
  EXPECT_FALSE(choices_take(&rt(), 3, 0));  // no side
  EXPECT_TRUE(choices_take(&rt(), 3, 1));  // before choice 1: allowed
  EXPECT_FALSE(choices_take(&rt(), 3, 2));  // decided
  EXPECT_EQ(rt().params.tier_reward_mult[0], 5.0f);
  // Taking choice 3 out of turn leaves choice 1 on offer.
  EXPECT_EQ(rt().choices.offered_choice, 1);
  // A switch derives the parameters afresh instead of adding to the current ones; otherwise the
  // old side's effect would remain.
  EXPECT_TRUE(choices_switch(&rt(), 3, 2));
  EXPECT_EQ(rt().params.tier_reward_mult[0], 1.0f);  // the x5 is gone
  EXPECT_EQ(rt().params.tier_reward_mult[3], 2.5f);
  EXPECT_FALSE(choices_switch(&rt(), 3, 2));  // already there
  EXPECT_FALSE(choices_switch(&rt(), 1, 2));  // not decided
  EXPECT_TRUE(choices_take(&rt(), 1, 2));
  EXPECT_EQ(rt().choices.offered_choice, 0);
  EXPECT_EQ(rt().choices.pending_mask, 0);
  // Two takes and one switch each leave an effect; the refused calls leave none.
  EXPECT_EQ(effects(EFFECT_CHOICE_MADE).size(), 3u);
}

TEST_F(Choices, FinalChoiceAndEnding) {
  for (int r = 1; r <= 9; ++r) choices_reach_rank(&rt(), r);
  // Choice 9 is left pending on purpose, to compete with the final one.
  for (int n = 1; n <= 8; ++n) ASSERT_TRUE(choices_take(&rt(), n, 1));
  rt().boss.defeated[4] = true;
  // The defeat is written straight into the state, not through the boss command, so the offer has
  // to be recomputed by hand.
  choices_offer_update(&rt());
  EXPECT_EQ(rt().choices.offered_choice, 9);
  EXPECT_FALSE(choices_take(&rt(), 10, 1));  // not offered while 9 is pending
  ASSERT_TRUE(choices_take(&rt(), 9, 2));
  // Taking a choice updates the offer itself, so no separate call is needed here.
  EXPECT_EQ(rt().choices.offered_choice, 10);
  EXPECT_FALSE(choices_switch(&rt(), 10, 1));
  EXPECT_TRUE(choices_take(&rt(), 10, 2));
  EXPECT_EQ(rt().choices.ending, ENDING_MACHINE_STOPPED);
  EXPECT_EQ(rt().choices.decision[10], 2);
  EXPECT_EQ(rt().choices.offered_choice, 0);
  EXPECT_FALSE(choices_take(&rt(), 10, 1));
  EXPECT_FALSE(choices_switch(&rt(), 10, 1));
  choices_offer_update(&rt());
  EXPECT_EQ(rt().choices.offered_choice, 0);  // never offered again
  EXPECT_STREQ(choices_ending_name(rt().choices.ending), "machine_stopped");
  EXPECT_STREQ(choices_ending_name(ENDING_ONE_MORE_LOOP), "one_more_loop");
}

// Ranks 1-9 reached and the nine choices decided before the last boss
// falls: its defeat (through the game's command) offers the final choice,
// and so does a load of a save taken in between.
TEST_F(Choices, LastBossDefeatOffersTheFinalChoice) {
  for (int r = 1; r <= 9; ++r) ASSERT_TRUE(choices_reach_rank(&rt(), r));
  for (int n = 1; n <= 9; ++n) ASSERT_TRUE(choices_take(&rt(), n, 1));
  // Nothing is pending and the last boss still stands, so there is no offer.
  ASSERT_EQ(rt().choices.offered_choice, 0);
  rt().campaign.active_act = 4;
  rt().boss.act_index = -1;
  ASSERT_TRUE(boss_spawn_current(&rt()));
  // 38000 is the full hp of the act 4 boss, so one hit defeats it.
  ASSERT_TRUE(command(GAMEPLAY_CMD_BOSS_TRAM_HIT, 0, 0, 0, 38000.0f));
  ASSERT_TRUE(rt().boss.defeated[4]);
  EXPECT_EQ(rt().choices.offered_choice, CHOICE_FINAL);
  ASSERT_TRUE(command(GAMEPLAY_CMD_TAKE_CHOICE, 0, CHOICE_FINAL, 2));
  EXPECT_EQ(rt().choices.ending, ENDING_MACHINE_STOPPED);
}

TEST_F(Choices, LoadRecomputesTheOffer) {
  for (int r = 1; r <= 9; ++r) ASSERT_TRUE(choices_reach_rank(&rt(), r));
  for (int n = 1; n <= 9; ++n) ASSERT_TRUE(choices_take(&rt(), n, 1));
  rt().boss.defeated[4] = true;  // a save whose offer was never recomputed
  rt().choices.offered_choice = 0;
  // The state goes into the documents and the new game is built from them. The offer was cleared
  // before that, so the 10 below can only come from the load.
  gameplay_store_documents(&rt());
  game_new_game(&world(), &sim(), g_test_wall_ms);
  EXPECT_EQ(rt().choices.offered_choice, CHOICE_FINAL);
  EXPECT_TRUE(command(GAMEPLAY_CMD_TAKE_CHOICE, 0, CHOICE_FINAL, 1));
  EXPECT_EQ(rt().choices.ending, ENDING_ONE_MORE_LOOP);
}

// The final choice opens only once the last boss has fallen and the nine
// other choices are decided: a campaign that reached the last boss at a low
// rank waits for the remaining ranks and their choices.
TEST_F(Choices, FinalNeedsTheLastBossAndEveryOtherChoice) {
  choices_offer_update(&rt());
  EXPECT_EQ(rt().choices.offered_choice, 0);
  rt().boss.defeated[3] = true;
  rt().boss.defeated[4] = true;
  choices_offer_update(&rt());
  EXPECT_EQ(rt().choices.offered_choice, 0);  // no choice seen yet
  for (int r = 1; r <= 6; ++r) ASSERT_TRUE(choices_reach_rank(&rt(), r));
  for (int n = 1; n <= 6; ++n) ASSERT_TRUE(choices_take(&rt(), n, 1));
  EXPECT_EQ(rt().choices.offered_choice, 0);  // ranks 7-9 not reached: nothing pending, three undecided
  EXPECT_FALSE(choices_take(&rt(), 10, 1));
  for (int r = 7; r <= 9; ++r) ASSERT_TRUE(choices_reach_rank(&rt(), r));
  for (int n = 7; n <= 8; ++n) ASSERT_TRUE(choices_take(&rt(), n, 2));
  EXPECT_EQ(rt().choices.offered_choice, 9);
  ASSERT_TRUE(choices_take(&rt(), 9, 2));
  EXPECT_EQ(rt().choices.offered_choice, 10);
  EXPECT_TRUE(choices_take(&rt(), 10, 1));
  EXPECT_EQ(rt().choices.ending, ENDING_ONE_MORE_LOOP);
}

}  // namespace
