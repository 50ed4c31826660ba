// The upgrade catalogue: its tables and consistency rules, the effect fold
// and the shop.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/systems/upgrade_catalogue.h"
#include "game/state/progression.h"
#include "systems_fixture.h"

namespace {

// >>tables
TEST(UpgradeCatalogue, TracksAndPrices) {
  struct Row {
    const char* track;
    int32_t level;  // the step from level - 1 to level
    int64_t cost;
  } rows[] = {
      {"t.hand_capacity_1", 1, 35},      {"t.hand_capacity_1", 5, 180},    {"t.trolley_unlock", 1, 1000},
      {"t.auto_grab_count_1", 3, 4800},  {"t.npc_count_6", 5, 470000},     {"t.overdrive_damage_2", 5, 1040000},
      {"t.trolley_level", 1, 500},       {"t.trolley_level", 2, 500},      {"t.trolley_level", 11, 4397},
      {"t.trolley_level", 40, 214420},   {"t.trolley_level", 70, 5688017},
  };
  const progression_track_def* defs = upgrade_progression_tracks();
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.track << " level " << r.level);
    int32_t t = upgrade_track_find(r.track);
    ASSERT_GE(t, 0);
    EXPECT_EQ(defs[t].mode, PROGRESSION_MANUAL);
    // Stops the test before the row lookup below could read past the track's table.
    ASSERT_LE(r.level, defs[t].max_level);
    // Rows count from 0 while levels count from 1, so the step to level 5 is levels[4].
    const progression_level_row& row = defs[t].levels[r.level - 1];
    ASSERT_EQ(row.cost_count, 1);
    EXPECT_STREQ(row.costs[0].def, "trolley.coins");
    EXPECT_EQ(row.costs[0].amount, r.cost);
    EXPECT_EQ(row.grant_count, 0);
  }
  int32_t rank = upgrade_track_find("t.rank");
  ASSERT_EQ(rank, UPGRADE_TRACK_RANK);
  EXPECT_EQ(defs[rank].mode, PROGRESSION_THRESHOLD);
  ASSERT_EQ(defs[rank].max_level, 9);
  // Each threshold is the extra amount for one rank and not a running total, so the nine have to
  // be added up.
  int64_t total = 0;
  for (int l = 0; l < 9; ++l) {
    EXPECT_EQ(defs[rank].levels[l].cost_count, 0);
    total += defs[rank].levels[l].xp_threshold;
  }
  EXPECT_EQ(total, 5000);  // the last rank needs 5000 kills
  // The fixed constants are used directly as indexes into the track table, so they must agree with
  // the lookup by name.
  EXPECT_EQ(upgrade_track_find("t.trolley_level"), UPGRADE_TRACK_TROLLEY_LEVEL);
  EXPECT_EQ(upgrade_track_find("t.nothing"), -1);
}

TEST(UpgradeCatalogue, StatsAreLinearAndCappedAtTheMaximum) {
  int32_t reach = upgrade_track_find("t.hand_reach_1");
  EXPECT_DOUBLE_EQ(upgrade_stat(reach, 3, 0), 0.0);
  // Three steps of 0.1 in double arithmetic. The comparison allows a few units in the last place,
  // so the order of the multiplication or addition does not matter.
  EXPECT_DOUBLE_EQ(upgrade_stat(reach, 3, 3), 0.30000000000000004);
  // A level above the maximum is clamped, not refused: level 9 gives the same as level 5.
  EXPECT_DOUBLE_EQ(upgrade_stat(reach, 3, 9), upgrade_stat(reach, 3, 5));
  EXPECT_DOUBLE_EQ(upgrade_stat(reach, 0, 5), 0.0);  // no such channel
  // Channel 0 grows by 0.025 a level, so 40 levels give 1.0, while channels 1 and 2 grow by 1 a
  // level.
  EXPECT_DOUBLE_EQ(upgrade_stat(UPGRADE_TRACK_TROLLEY_LEVEL, 0, 40), 1.0);
  EXPECT_DOUBLE_EQ(upgrade_stat(UPGRADE_TRACK_TROLLEY_LEVEL, 1, 40), 40.0);
  EXPECT_DOUBLE_EQ(upgrade_stat(UPGRADE_TRACK_TROLLEY_LEVEL, 2, 40), 40.0);
}

TEST(UpgradeCatalogue, KeysAndGenerations) {
  char name[96], desc[96];
  // Both text keys are built from the track name without its leading "t.".
  upgrade_card_keys(upgrade_card_find("t.golden_rails_unlock"), name, sizeof name, desc, sizeof desc);
  EXPECT_STREQ(name, "upgrades.node.golden_rails_unlock.name");
  EXPECT_STREQ(desc, "upgrades.node.golden_rails_unlock.desc");
  // The generation is level / 10 + 1 in whole numbers, held at 6. Level 49 gives 4 + 1 = mk5 and
  // level 50 gives mk6; level 70 would give 8 but stays at mk6.
  struct {
    int32_t level;
    const char* mk;
  } rows[] = {{0, "mk1"}, {9, "mk1"}, {10, "mk2"}, {29, "mk3"}, {49, "mk5"}, {50, "mk6"}, {70, "mk6"}};
  for (auto& r : rows) EXPECT_STREQ(upgrade_trolley_generation(r.level), r.mk) << r.level;
}

TEST(UpgradeCatalogue, BuiltInTableIsConsistent) {
  char msg[160] = "";
  std::vector<UpgradeTrack> tracks;
  // The check takes one contiguous array, while the accessor hands out one track at a time, so the
  // tracks are copied together first.
  for (int t = 0; t < UPGRADE_TRACK_COUNT; ++t) tracks.push_back(*upgrade_track(t));
  EXPECT_TRUE(upgrade_catalogue_check(kUpgradeCards, UPGRADE_CARD_COUNT, tracks.data(), UPGRADE_TRACK_COUNT, msg, sizeof msg))
      << msg;
  for (int c = 0; c < UPGRADE_CARD_COUNT; ++c) {
    EXPECT_GE(kUpgradeCards[c].family, 0);
    EXPECT_LE(kUpgradeCards[c].family, 25);
  }
  // A parent must be an earlier card, so the first card can only be a root, marked by -1.
  EXPECT_EQ(kUpgradeCards[0].parent, -1);
  EXPECT_EQ(kUpgradeCards[0].grid_x, 0);
  EXPECT_EQ(kUpgradeCards[0].grid_y, 0);
}

TEST(UpgradeCatalogue, ConsistencyRulesNameTheFault) {
  std::vector<UpgradeTrack> base;
  for (int t = 0; t < UPGRADE_TRACK_COUNT; ++t) base.push_back(*upgrade_track(t));
  std::vector<UpgradeCard> cards(kUpgradeCards, kUpgradeCards + UPGRADE_CARD_COUNT);
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, so an edit can reach only
    // the two vectors passed in.
    void (*edit)(std::vector<UpgradeCard>&, std::vector<UpgradeTrack>&);
    const char* msg;
  } cases[] = {
      {"unknown track", [](auto& c, auto&) { c[3].track = "t.missing"; }, "card 3: track t.missing does not exist"},
      {"not manual", [](auto&, auto& t) { t[5].mode = PROGRESSION_AUTO; }, "card 5: track t.coin_income_1 is not manual"},
      {"channel", [](auto& c, auto&) { c[2].pair[0].channel = 1; }, "card 2: track t.trolley_speed_1 has no channel 1"},
      {"kind", [](auto& c, auto&) { c[7].pair[0].kind = 27; }, "card 7: effect kind 27 is not below 27"},
      {"parent", [](auto& c, auto&) { c[4].parent = 9; }, "card 4: parent 9 is not an earlier card"},
      {"rank", [](auto&, auto& t) { t[UPGRADE_TRACK_RANK].max_level = 8; }, "t.rank must have 9 levels"},
      {"trolley", [](auto&, auto& t) { t[UPGRADE_TRACK_TROLLEY_LEVEL].channel_mask = 0x3; },
       "t.trolley_level must have channels 0, 1 and 2"},
      {"cardless", [](auto& c, auto&) { c.pop_back(); }, "track t.overdrive_damage_2 has no card"},
  };
  // Every case edits fresh copies, so exactly one rule is broken at a time and the message can be
  // compared word for word. Kind 27 is the first value out of range, and mask 0x3 keeps channels 0
  // and 1 but drops 2. The parent rule makes a card's index higher than its parent's, which rules
  // out cycles.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<UpgradeCard> c = cards;
    std::vector<UpgradeTrack> t = base;
    k.edit(c, t);
    char msg[160] = "";
    EXPECT_FALSE(upgrade_catalogue_check(c.data(), (int32_t)c.size(), t.data(), (int32_t)t.size(), msg, sizeof msg));
    EXPECT_STREQ(msg, k.msg);
  }
}

// >>fold
struct FoldCase {
  const char* what;
  std::vector<std::pair<const char*, int>> levels;
  // Kept apart from the levels above because the trolley level has no card, and so no slot in the
  // per-card array.
  int trolley;
  std::vector<std::pair<int, double>> expect;
};

TEST(EffectFold, FromLevels) {
  // Effects start from a base and add up over cards and the trolley level. Capacity is 1 + 4 * 5 =
  // 21. Trolley level 40 gives damage 10 + 40 = 50 and coins 1 + 40 * 0.025 = 2. Reach is 1 + 3 *
  // 0.1 + 2 * 0.1 = 1.5, and speed 9 is 4 from the trolley level plus 2 * 2.5 from the card.
  const FoldCase cases[] = {
      {"no upgrades", {}, 0,
       {{EFF_DRAG_CAPACITY, 1}, {EFF_DRAG_REACH, 1.0}, {EFF_TRAM_SPEED, 0}, {EFF_TRAM_BASE_DAMAGE, 10},
        {EFF_COIN_MULT, 1.0}, {EFF_HAND_COUNT, 0}, {EFF_OVERCHARGE_UNLOCK, 0}, {EFF_GOLDEN_UNLOCK, 0}}},
      {"four hand-capacity cards at 5",
       {{"t.hand_capacity_1", 5}, {"t.hand_capacity_2", 5}, {"t.hand_capacity_3", 5}, {"t.hand_capacity_4", 5}}, 0,
       {{EFF_DRAG_CAPACITY, 21}}},
      {"trolley level 40", {}, 40, {{EFF_TRAM_BASE_DAMAGE, 50}, {EFF_TRAM_SPEED, 40}, {EFF_COIN_MULT, 2.0}}},
      {"reach and speed", {{"t.hand_reach_1", 3}, {"t.hand_reach_2", 2}, {"t.trolley_speed_1", 2}}, 4,
       {{EFF_DRAG_REACH, 1.5}, {EFF_TRAM_SPEED, 9.0}}},
      {"hands", {{"t.auto_grab_count_1", 3}, {"t.auto_grab_count_2", 3}, {"t.auto_grab_speed_1", 5}}, 0,
       {{EFF_HAND_COUNT, 6}, {EFF_HAND_SPEED, 4.0}}},
      {"population and weights", {{"t.npc_count_1", 2}, {"t.npc_count_3", 2}, {"t.unlock_vip_1", 1}}, 0,
       {{EFF_NPC_COUNT, 50}, {EFF_VIP_WEIGHT, 5}}},
      {"unlock flags", {{"t.golden_rails_unlock", 1}, {"t.overdrive_unlock", 1}, {"t.blades_unlock", 1}}, 0,
       {{EFF_GOLDEN_UNLOCK, 1}, {EFF_OVERCHARGE_UNLOCK, 1}, {EFF_BLADES_UNLOCK, 1}, {EFF_TRAM_UNLOCK, 0}}},
      {"blades", {{"t.blades_size_1", 5}, {"t.blades_cooldown_1", 5}, {"t.blades_cooldown_2", 3}, {"t.blades_duration_1", 5}},
       0, {{EFF_BLADE_SIZE, 1.0}, {EFF_BLADE_COOLDOWN, 16}, {EFF_BLADE_DURATION, 5}}},
  };
  for (const FoldCase& k : cases) {
    SCOPED_TRACE(k.what);
    // Indexed by card, not by track; a card that a case does not name stays at level 0.
    int32_t levels[UPGRADE_CARD_COUNT] = {};
    for (auto& l : k.levels) {
      int32_t c = upgrade_card_find(l.first);
      // A failed lookup gives -1, which would write in front of the array, so the test must stop
      // here.
      ASSERT_GE(c, 0) << l.first;
      levels[c] = l.second;
    }
    // Left uninitialised, so the fold itself has to write the base values that the "no upgrades"
    // case expects.
    EffectFold fold;
    upgrade_fold_table(kUpgradeCards, UPGRADE_CARD_COUNT, levels, k.trolley, &fold);
    for (auto& e : k.expect) EXPECT_NEAR(fold.kind[e.first], e.second, 1e-9) << "kind " << e.first;
  }
}

TEST(EffectFold, UnknownKindIsSkippedWithAnError) {
  // The capture has to exist before the fold runs, or the error line would be missed.
  LogLines log;
  UpgradeCard cards[2] = {kUpgradeCards[0], kUpgradeCards[1]};
  cards[1].pair[0].kind = 31;
  int32_t levels[2] = {2, 4};
  EffectFold fold;
  upgrade_fold_table(cards, 2, levels, 0, &fold);
  // The good card still counts: 1 + 2 levels = 3. The second card's level 4 would have made the
  // reach 1.4, but with its kind unknown it adds nothing and the base of 1.0 remains.
  EXPECT_EQ(fold.kind[EFF_DRAG_CAPACITY], 3.0);
  EXPECT_EQ(fold.kind[EFF_DRAG_REACH], 1.0);
  EXPECT_EQ(log.count("eff_fold: t.hand_reach_1 has unhandled EffKind 31 -- add an apply_kind() case"), 1);
}

TEST(EffectFold, TuningClampsTheDragCapacity) {
  EffectFold fold;
  // The conversion reads more kinds than the three set here, so the rest must hold a defined
  // value.
  memset(&fold, 0, sizeof fold);
  fold.kind[EFF_DRAG_CAPACITY] = 40;
  fold.kind[EFF_TRAM_BASE_DAMAGE] = 12;
  fold.kind[EFF_OVERCHARGE_UNLOCK] = 1;
  WorldTuning t;
  memset(&t, 0, sizeof t);
  upgrade_fold_to_tuning(&fold, &t);
  EXPECT_EQ(t.drag_capacity, 32);
  EXPECT_EQ(t.tram_damage_base, 12.0f);
  EXPECT_TRUE(t.overcharge_unlocked);
  // The lower end of the clamp: 0 becomes 1, just as 40 became 32 above.
  fold.kind[EFF_DRAG_CAPACITY] = 0;
  upgrade_fold_to_tuning(&fold, &t);
  EXPECT_EQ(t.drag_capacity, 1);
}

// >>shop (a whole game state)
class Shop : public SystemsTest {};

TEST_F(Shop, StartValuesInTheWorld) {
  upgrade_fold_world(&world());
  const WorldTuning& t = world().tuning;
  EXPECT_EQ(t.drag_capacity, 1);
  EXPECT_FLOAT_EQ(t.drag_reach, 1.0f);
  EXPECT_FLOAT_EQ(t.speed_level, 0.0f);
  EXPECT_FLOAT_EQ(t.tram_damage_base, 10.0f);
  EXPECT_FLOAT_EQ(t.coin_mult, 1.0f);
  EXPECT_FALSE(t.overcharge_unlocked);
  // Carrying the folded values into the gameplay runtime's params is a second step, separate from
  // filling the world's tuning.
  upgrade_runtime_params(&world(), &rt());
  EXPECT_EQ(rt().params.hand_count, 0);
}

TEST_F(Shop, ParentGatesTheCard) {
  give_coins(10000);
  EXPECT_FALSE(upgrade_can_buy("t.hand_reach_1"));
  EXPECT_FALSE(upgrade_buy(&rt(), "t.hand_reach_1"));
  // A refused purchase must not take coins, even when the wallet could pay.
  EXPECT_EQ(wallet(), 10000);
  // One level of the parent is enough to open the child card.
  EXPECT_TRUE(upgrade_buy(&rt(), "t.hand_capacity_1"));
  EXPECT_EQ(wallet(), 10000 - 35);
  EXPECT_TRUE(upgrade_can_buy("t.hand_reach_1"));
  EXPECT_TRUE(upgrade_buy(&rt(), "t.hand_reach_1"));
  EXPECT_EQ(level("t.hand_reach_1"), 1);
  // The test calls no fold here, so the purchase itself must refresh both the tuning and the
  // runtime params: 1 + 1 = 2 for capacity and 1 + 0.1 = 1.1 for reach.
  EXPECT_EQ(world().tuning.drag_capacity, 2);
  EXPECT_FLOAT_EQ(world().tuning.drag_reach, 1.1f);
  EXPECT_FLOAT_EQ(rt().params.drag_reach, 1.1f);
}

TEST_F(Shop, RefusalsChangeNothing) {
  give_coins(34);
  EXPECT_FALSE(upgrade_buy(&rt(), "t.hand_capacity_1"));  // 35 needed
  const char* refused[] = {"t.rank", "t.missing", "", nullptr,
                           "t.a_name_long_enough_that_its_shop_reason_would_run_past_ninety_five_characters_in_all"};
  // With this much in the wallet, lack of coins cannot be the reason for the refusals below. They
  // cover a threshold track, an unknown name, an empty one, null and a very long one.
  give_coins(100000);
  for (const char* name : refused) {
    SCOPED_TRACE(name ? name : "(null)");
    EXPECT_FALSE(upgrade_can_buy(name));
    EXPECT_FALSE(upgrade_buy(&rt(), name));
  }
  // 34 + 100000: neither the purchase that was one coin short nor the refused names took anything.
  EXPECT_EQ(wallet(), 100034);
  EXPECT_EQ(upgrade_next_cost("t.hand_capacity_1"), 35);
  EXPECT_EQ(upgrade_next_cost("t.rank"), -1);
}

TEST_F(Shop, MaximumAndTheTramLadder) {
  give_coins(5000000);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(upgrade_buy(&rt(), "t.hand_capacity_1"));
  EXPECT_FALSE(upgrade_can_buy("t.hand_capacity_1"));
  // -1 stands for "no next step", both at the maximum level and for a track that is not sold, such
  // as the rank.
  EXPECT_EQ(upgrade_next_cost("t.hand_capacity_1"), -1);
  EXPECT_TRUE(upgrade_buy(&rt(), "t.trolley_level"));  // no card, no parent
  EXPECT_EQ(level("t.trolley_level"), 1);
  // One trolley level moves three values at once: damage 10 + 1, speed 0 + 1 and coins 1 + 0.025.
  EXPECT_FLOAT_EQ(world().tuning.tram_damage_base, 11.0f);
  EXPECT_FLOAT_EQ(world().tuning.speed_level, 1.0f);
  EXPECT_FLOAT_EQ(world().tuning.coin_mult, 1.025f);
}

}  // namespace
