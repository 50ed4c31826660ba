// The HUD's snapshot of real game states and what the HUD shows from it:
// the rank call-out (rank = level + 1, progress, goal, the top rank), the
// golden rails' and the snacks' tooltips with the numbers the game applies.
#include <string>
#include <vector>

#include "game/screens/choice_screens.h"
#include "game/screens/hud.h"
#include "game/systems/abilities.h"
#include "game/systems/boss.h"
#include "game/systems/choices.h"
#include "game/systems/ranks.h"
#include "game/systems/track.h"
#include "game/systems/tram.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/systems/wallet.h"
#include "tests/screens/screens_fixture.h"

namespace {

class HudViewTest : public ScreensTest {
 protected:
  HudView view() {
    HudView v;
    hud_view_from_game(&app, 1280, 720, 1.0f, &v);
    return v;
  }
  // The kills are credited, ranked and shown within a few frames.
  void kills(int32_t n) {
    ranks_add_kills(&app.sim.runtime, n);
    for (int i = 0; i < 4; ++i) step(-10, -10, false);
  }
  void close_choice_card() {
    ASSERT_TRUE(choice_screens_shown());
    game_nav_back();
    step(-10, -10, false);
    ASSERT_FALSE(choice_screens_shown());
    step(-10, -10, false);
  }
  void buy(const char* track) {
    wallet_credit(&app.sim, upgrade_next_cost(track), "loot:box");
    ASSERT_TRUE(upgrade_buy(&app.sim.runtime, track)) << track;
  }
  void take(int32_t choice, int32_t side, int32_t kind) {
    GameplayCommand cmd = {};
    cmd.kind = kind;
    cmd.i0 = choice;
    cmd.i1 = side;
    ASSERT_TRUE(gameplay_command(&app.sim.runtime, &cmd));
    step(-10, -10, false);
  }
  void english() { l10n_set_language(l10n_find_language("en")); }
};

// The tutorial's drag shows a way a player can take: from the pavement
// (where people walk, off the rails) to a point on the rails, clear of the
// tram's stop beside the lever.
TEST_F(HudViewTest, TheTutorialsDragLeadsFromThePavementOntoTheRails) {
  HudView v = view();
  ASSERT_GE(v.drag_from_x, 0);
  ASSERT_GE(v.drag_to_x, 0);
  float fx, fz, tx, tz;
  ASSERT_TRUE(game_view_pointer_to_ground(&app.view, 1280, 720, v.drag_from_x, v.drag_from_y, &fx, &fz));
  ASSERT_TRUE(game_view_pointer_to_ground(&app.view, 1280, 720, v.drag_to_x, v.drag_to_y, &tx, &tz));
  EXPECT_FALSE(track_on_rails(fx, fz));
  EXPECT_TRUE(track_on_rails(tx, tz));
  float lx, ly;
  ASSERT_TRUE(game_view_ground_to_pointer(&app.view, 1280, 720, TRAM_LEVER_X, TRAM_LEVER_Z, &lx, &ly));
  EXPECT_GT(v.drag_to_y, v.drag_from_y);  // towards the player, as the rails in front lie
  EXPECT_GT(fabsf(v.drag_to_x - lx), 60.0f) << "beside the lever, not on its stop";
}

// The lever's sign keeps below the rails nearest to it, and the boss bar
// rests over the boss's head, at both shapes of the view.
TEST_F(HudViewTest, TheRailsEdgeAndTheBossBarFollowTheView) {
  const int32_t sizes[][2] = {{1280, 720}, {480, 854}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s[0]);
    game_view_compute(&app.view, s[0], s[1]);
    app.world.boss.alive = true;
    app.world.boss.act = 0;
    app.world.boss.x = 0.0f;
    app.world.boss.z = 2.0f;
    app.world.boss.lift = 0.0f;
    app.world.boss.size = BOSS_SIZE;
    HudView v;
    hud_view_from_game(&app, s[0], s[1], 1.0f, &v);
    float rx, ry, lx, ly, bx, by;
    ASSERT_TRUE(game_view_ground_to_pointer(&app.view, s[0], s[1], TRAM_LEVER_X, -4.6f, &rx, &ry));  // the rail
    ASSERT_TRUE(game_view_ground_to_pointer(&app.view, s[0], s[1], TRAM_LEVER_X, TRAM_LEVER_Z, &lx, &ly));
    EXPECT_GT(v.track_front_y, ry);
    EXPECT_LT(v.track_front_y, ly);
    ASSERT_TRUE(game_view_ground_to_pointer(&app.view, s[0], s[1], 0.0f, 2.0f, &bx, &by));  // the boss's feet
    float e = app.view.elevation_deg * 3.14159265f / 180.0f;
    float metre = float(s[1]) / (2.0f * app.view.half_height);  // pixels per metre up the screen
    EXPECT_NEAR(v.boss_x, bx, 0.5f);
    EXPECT_LT(v.boss_y, by - BOSS_SIZE * cosf(e) * metre);  // above a figure of its size
  }
}

TEST_F(HudViewTest, TheRankIsTheLevelPlusOneWithItsProgressTowardsTheNext) {
  finish_tutorial();
  english();
  struct Case {
    int32_t add;  // kills added before the look
    int32_t rank, progress, goal;
    bool maxed;
    const char* line;
  } cases[] = {
      {0, 1, 0, 100, false, "RANK 1   0/100"},
      {130, 2, 30, 150, false, "RANK 2   30/150"},  // 100 made rank 2
      {120, 3, 0, 250, false, "RANK 3   0/250"},
      {5000, 10, 0, 0, true, "RANK 10   MAX"},
  };
  for (const Case& c : cases) {
    if (c.add > 0) kills(c.add);
    step(-10, -10, false);
    HudView v = view();
    EXPECT_EQ(v.rank, c.rank) << c.line;
    EXPECT_EQ(v.rank_progress, c.progress) << c.line;
    EXPECT_EQ(v.rank_goal, c.goal) << c.line;
    EXPECT_EQ(v.rank_maxed, c.maxed) << c.line;
    EXPECT_TRUE(shows(c.line)) << c.line;
  }
}

TEST_F(HudViewTest, TheRankCalloutsHoverBarShowsTheProgress) {
  finish_tutorial();
  kills(130);  // rank 2, 30 of 150
  close_choice_card();  // the first choice's card opened
  hover("gameplay/dilemma_rank_callout/hover");
  qv_layout_rect bar{};
  ASSERT_TRUE(rect("gameplay/dilemma_rank_callout/bar", &bar));
  qv_layout_rect track{};
  ASSERT_TRUE(rect("gameplay/dilemma_rank_callout/track", &track));
  EXPECT_NEAR(bar.width, track.width * 30.0f / 150.0f, 0.5f);
}

TEST_F(HudViewTest, GoldenRailsTellTheFactorTheGamePays) {
  finish_tutorial();
  english();
  for (const char* t : {"t.hand_capacity_1", "t.hand_reach_1", "t.unlock_rich_1", "t.golden_rails_unlock"}) buy(t);
  step(-10, -10, false);
  step(-10, -10, false);  // the interface draws the view of the frame before
  HudView v = view();
  ASSERT_TRUE(v.golden.owned);
  EXPECT_FLOAT_EQ(v.golden.numbers[0], (float)ABILITY_GOLDEN_REWARD_FACTOR);
  EXPECT_FLOAT_EQ(v.golden.numbers[0], 2.5f);
  hover("gameplay/ability/golden/button");
  EXPECT_TRUE(shows("GOLDEN RAILS")) << "no tooltip";
  EXPECT_TRUE(shows("×2.5 coins"));
  EXPECT_TRUE(shows("20s, 120s cooldown"));
}

TEST_F(HudViewTest, TheSnacksTooltipFollowsTheChoiceTaken) {
  finish_tutorial();
  english();
  // Choice 5 ("choice.r6"): the snacks.
  ASSERT_TRUE(choices_reach_rank(&app.sim.runtime, 5));
  step(-10, -10, false);
  step(-10, -10, false);
  take(5, CHOICE_SIDE_LEFT, GAMEPLAY_CMD_TAKE_CHOICE);  // chips: people near the rails walk onto them
  close_choice_card();
  HudView chips = view();
  ASSERT_TRUE(chips.snacks.owned);
  EXPECT_EQ(chips.snacks_kind, SNACKS_MODE_CHIPS);
  hover("gameplay/ability/snacks/button");
  EXPECT_TRUE(shows("CHIPS"));
  EXPECT_TRUE(shows("Magnet: 2.25 m"));
  EXPECT_TRUE(shows("20s, 120s cooldown"));

  take(5, CHOICE_SIDE_RIGHT, GAMEPLAY_CMD_SWITCH_CHOICE);
  step(-10, -10, false);  // soda: the crowd swells
  EXPECT_EQ(view().snacks_kind, SNACKS_MODE_SODA);
  hover("gameplay/ability/snacks/button");
  EXPECT_TRUE(shows("SODA"));
  EXPECT_TRUE(shows("×2.5 spawn, ×2 cap, ×2.5 speed"));
  EXPECT_TRUE(shows("20s, 120s cooldown"));
}

}  // namespace
