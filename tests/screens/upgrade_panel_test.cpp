// The upgrade tree's model and the panel's purchase path on a whole new game.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/core/core.h"
#include "game/l10n/l10n.h"
#include "game/screens/ladder_modal.h"
#include "game/screens/upgrade_tree_model.h"
#include "game/state/progression.h"
#include "game/systems/upgrade_catalogue.h"
#include "systems_fixture.h"

namespace {

// Sets up the base fixture, then the frame arena and the texts, and only then starts a game.
// TearDown goes the other way, giving up the arena before the base fixture.
class UpgradePanel : public SystemsTest {
 protected:
  void SetUp() override {
    SystemsTest::SetUp();
    qv_frame_arena_create(1 << 16);
    l10n_init(l10n_builtin_table());
    // English is fixed because the tests compare finished texts such as "0.1 m".
    l10n_set_language(l10n_find_language("en"));
    new_game();
  }
  void TearDown() override {
    qv_frame_arena_destroy();
    SystemsTest::TearDown();
  }
  int32_t card(const char* track) const { return upgrade_card_find(track); }
};

TEST_F(UpgradePanel, StatusesAndSuffixesFollowTheProgression) {
  UpgradeNodeInfo root = upgrade_node_info(card("t.hand_capacity_1"));
  // A card whose requirement is met but whose price is not is AVAILABLE; LOCKED is kept for a card
  // whose parent has not been bought. A locked card still reports its price.
  EXPECT_EQ(root.status, UPGRADE_NODE_AVAILABLE);  // no coins yet
  EXPECT_STREQ(upgrade_node_suffix(&root), "");
  UpgradeNodeInfo child = upgrade_node_info(card("t.hand_reach_1"));
  EXPECT_EQ(child.status, UPGRADE_NODE_LOCKED);
  EXPECT_GT(child.next_cost, 0);

  give_coins(1000);
  EXPECT_EQ(upgrade_node_info(card("t.hand_capacity_1")).status, UPGRADE_NODE_AFFORDABLE);
  ASSERT_TRUE(upgrade_buy(&rt(), "t.hand_capacity_1"));
  UpgradeNodeInfo paid = upgrade_node_info(card("t.hand_capacity_1"));
  EXPECT_STREQ(upgrade_node_suffix(&paid), "/paid");
  // The first level of the parent is enough to unlock the child; the parent need not be at its
  // maximum.
  EXPECT_EQ(upgrade_node_info(card("t.hand_reach_1")).status, UPGRADE_NODE_AFFORDABLE);

  give_coins(100000);
  // Four more levels on top of the one already bought reach the maximum of 5.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(upgrade_buy(&rt(), "t.hand_capacity_1"));
  UpgradeNodeInfo maxed = upgrade_node_info(card("t.hand_capacity_1"));
  EXPECT_EQ(maxed.status, UPGRADE_NODE_MAXED);
  EXPECT_STREQ(upgrade_node_suffix(&maxed), "/max");
  EXPECT_FALSE(maxed.has_next);
  // At the maximum there is no next price, which is reported as -1, so has_next must be looked at
  // before the cost is used.
  EXPECT_EQ(maxed.next_cost, -1);

  // Every card has its name and description rows.
  for (int32_t c = 0; c < UPGRADE_CARD_COUNT; ++c) {
    UpgradeNodeInfo n = upgrade_node_info(c);
    EXPECT_GE(n.name_row, 0) << c;
    EXPECT_GE(n.desc_row, 0) << c;
    EXPECT_NE(n.status, UPGRADE_NODE_SOON) << c;
  }
}

TEST_F(UpgradePanel, EffectLineShowsCurrentAndNextValues) {
  give_coins(1000);
  ASSERT_TRUE(upgrade_buy(&rt(), "t.hand_capacity_1"));
  UpgradeNodeInfo reach = upgrade_node_info(card("t.hand_reach_1"));
  EXPECT_DOUBLE_EQ(reach.current_value, 0.0);
  EXPECT_NEAR(reach.next_value, 0.1, 1e-9);
  UpgradeEffectLine line = upgrade_effect_line(&reach);
  EXPECT_EQ(std::string(line.head), std::string(l10n_text(reach.name_row)) + ": 0 m");
  ASSERT_NE(line.change, nullptr);
  EXPECT_STREQ(line.change, " \xe2\x86\x92 ");  // the current value is not repeated
  EXPECT_STREQ(line.next, "0.1 m");

  give_coins(100000);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(upgrade_buy(&rt(), "t.hand_capacity_1"));
  UpgradeNodeInfo maxed = upgrade_node_info(card("t.hand_capacity_1"));
  UpgradeEffectLine max_line = upgrade_effect_line(&maxed);
  EXPECT_EQ(max_line.change, nullptr);  // no arrow at the maximum
  EXPECT_EQ(max_line.next, nullptr);
  EXPECT_NE(strstr(max_line.head, "5"), nullptr);
}

// Cards that make a pause shorter show the pause that results, not the
// seconds taken off: "6 s -> 5.2 s" for the hands, "25 s -> 23 s" for the
// blades, counting what the other cards of the kind already took.
TEST_F(UpgradePanel, PausePreviewsShowTheResultingPause) {
  struct Case {
    const char* track;
    const char* head_value;
    const char* next;
  } cases[] = {
      {"t.auto_grab_speed_1", "6 s", "5.2 s"},
      {"t.blades_cooldown_1", "25 s", "23 s"},
  };
  for (const Case& c : cases) {
    UpgradeNodeInfo n = upgrade_node_info(card(c.track));
    UpgradeEffectLine line = upgrade_effect_line(&n);
    EXPECT_EQ(std::string(line.head), std::string(l10n_text(n.name_row)) + ": " + c.head_value) << c.track;
    ASSERT_NE(line.next, nullptr) << c.track;
    EXPECT_STREQ(line.next, c.next) << c.track;
  }
  progression_set_level(progression_find_track("t.blades_cooldown_1"), 5, "test");
  UpgradeNodeInfo whetstone2 = upgrade_node_info(card("t.blades_cooldown_2"));
  UpgradeEffectLine second = upgrade_effect_line(&whetstone2);
  EXPECT_NE(strstr(second.head, ": 15 s"), nullptr) << second.head;  // 25 - 5 x 2
  EXPECT_STREQ(second.next, "13 s");
}

TEST_F(UpgradePanel, BuyingThroughThePanelRaisesTheLevelAndChargesThePrice) {
  UpgradePanelState s;
  // After a reset no card is selected. A buy then fails without the denied flash, unlike a buy
  // that fails for lack of coins.
  upgrade_panel_reset(&s);
  EXPECT_FALSE(upgrade_panel_buy(&s, &rt()));  // nothing selected
  EXPECT_FLOAT_EQ(s.denied, 0.0f);
  s.selected = card("t.hand_capacity_1");
  give_coins(30);
  EXPECT_FALSE(upgrade_panel_buy(&s, &rt()));  // 35 needed
  // A refused purchase starts the denied timer and leaves both coins and level alone.
  EXPECT_FLOAT_EQ(s.denied, UPGRADE_DENIED_FLASH);
  EXPECT_EQ(wallet(), 30);
  EXPECT_EQ(level("t.hand_capacity_1"), 0);
  // One second is enough to run the timer out, and it stops at zero.
  upgrade_panel_step(&s, 1.0f);
  EXPECT_FLOAT_EQ(s.denied, 0.0f);
  give_coins(70);  // 100 in all
  EXPECT_TRUE(upgrade_panel_buy(&s, &rt()));
  EXPECT_EQ(level("t.hand_capacity_1"), 1);
  // give_coins adds to the wallet: 30 + 70 = 100, and the first level costs 35, leaving 65.
  EXPECT_EQ(wallet(), 100 - 35);
  EXPECT_FLOAT_EQ(s.denied, 0.0f);
}

// An empty window gives scale 1, so nothing is divided by zero or drawn at no size. The narrow 300
// x 1000 window gives 276 / 540, about 0.51, so the scale can go below the 0.66 of the 800 x 500
// case. The close rule refuses tutorial step 3 and allows 0.
TEST(UpgradePanelLayout, ScaleAndTutorialCloseRule) {
  EXPECT_FLOAT_EQ(upgrade_panel_scale(1280, 720), 1.0f);
  EXPECT_FLOAT_EQ(upgrade_panel_scale(800, 500), 0.66f);
  EXPECT_FLOAT_EQ(upgrade_panel_scale(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(upgrade_panel_scale(300, 1000), 276.0f / 540.0f);
  EXPECT_FALSE(upgrade_panel_may_close(3));
  EXPECT_TRUE(upgrade_panel_may_close(0));
}

}  // namespace

namespace {

// The ladder tells what the tram deals and how fast it runs, and its tiers
// are the tram's generations: tier 6 is "mk6".
TEST(LadderStats, DamageIsTheTramsAndTiersAreItsGenerations) {
  LadderStats start = ladder_stats(0, 10, 20);
  EXPECT_DOUBLE_EQ(start.damage, 10);
  EXPECT_DOUBLE_EQ(start.next_damage, 11);
  EXPECT_DOUBLE_EQ(start.speed, 20);
  EXPECT_DOUBLE_EQ(start.next_speed, 21);
  struct Case {
    int32_t level, tier;
    const char* generation;
    float progress;
  } cases[] = {{0, 1, "mk1", 0.0f}, {9, 1, "mk1", 0.9f}, {10, 2, "mk2", 0.0f}, {49, 5, "mk5", 0.9f},
               {50, 6, "mk6", 0.0f}, {60, 6, "mk6", 0.5f}, {69, 6, "mk6", 0.95f}, {70, 6, "mk6", 1.0f}};
  for (const Case& c : cases) {
    LadderStats s = ladder_stats(c.level, 10, 20);
    EXPECT_EQ(s.tier_count, 6) << c.level;
    EXPECT_EQ(s.tier, c.tier) << c.level;
    EXPECT_STREQ(upgrade_trolley_generation(c.level), c.generation) << c.level;
    EXPECT_NEAR(s.tier_progress, c.progress, 1e-4f) << c.level;
  }
  EXPECT_TRUE(ladder_stats(70, 10, 20).maxed);
}

}  // namespace
