// The systems at their places in the game: ranks through the tick, the
// decree transition through frames, hands through effects, the tutorial of a
// new game, the shop's refold through the reactor, and the saved state of
// every system (the ending included) coming back from an exported save.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <set>

#include "game/runtime/gameplay_documents.h"
#include "game/save/save.h"
#include "game/systems/act_table.h"
#include "game/systems/boss.h"
#include "game/systems/boxes.h"
#include "game/systems/choices.h"
#include "game/systems/crowd.h"
#include "game/systems/onboarding.h"
#include "game/systems/ranks.h"
#include "game/systems/track.h"
#include "game/systems/upgrade_catalogue.h"
#include "game/state/progression.h"
#include "systems_fixture.h"

namespace {

// Tests write straight into rt() and world(), then let time pass and look at what the systems made
// of it. The two ways of passing time differ: tick() calls the gameplay tick alone, while the
// fixture's frames() is used where the decree transition, the crowd, the tram or the per-frame
// refold must take part as well.
class Wired : public SystemsTest {
 protected:
  // Each step is 1/60 s of game time, so tick(5) advances 5/60 s. The loop passes g_test_wall_ms
  // as it stands, so deadlines kept in wall time do not come closer by ticking.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) gameplay_runtime_tick(&rt(), 1.0 / 60.0, g_test_wall_ms);
  }
  // A failed ASSERT inside a helper leaves only the helper: the test is marked as failed, but its
  // body goes on.
  void skip_tutorial() { ASSERT_TRUE(command(GAMEPLAY_CMD_ONBOARDING_SKIP)); }
  // The refold follows at once, so rt().params already shows the new level when this returns.
  // HandsPutPeopleOnTheRails relies on that when it checks hand_count before any frame has run.
  void set_level(const char* track, int level) {
    progression_set_level(progression_find_track(track), level, "admin:test");
    upgrade_refold_if_changed(&world(), &rt());
  }
};

// >>ranks
TEST_F(Wired, HundredthKillMakesTheFirstChoicePending) {
  // One kill short of the first rank, so that 99 and 100 pin the threshold from both sides.
  rt().ranks.kills = 99;
  tick();
  EXPECT_EQ(ranks_level(), 0);
  EXPECT_EQ(rt().choices.pending_mask, 0);
  rt().ranks.kills = 100;
  tick();
  EXPECT_EQ(ranks_level(), 1);
  // Bit n - 1 of the mask stands for choice n, so the first choice alone gives 1.
  EXPECT_EQ(rt().choices.pending_mask, 1);
  EXPECT_EQ(rt().choices.offered_choice, 1);
}

TEST_F(Wired, ManyKillsAtOnceTakeSeveralRanks) {
  rt().ranks.kills = 250;
  tick();
  EXPECT_EQ(ranks_level(), 2);
  // 250 kills pass two ranks in a single tick: bits 0 and 1 are set, which is 3, and the lower of
  // the two choices is offered first.
  EXPECT_EQ(rt().choices.pending_mask, 3);
  EXPECT_EQ(rt().choices.offered_choice, 1);
  rt().ranks.kills = 6000;  // beyond the last rank: still counted
  tick();
  EXPECT_EQ(ranks_level(), 9);
  // Nine ranks delivered, one bit each: 2^9 - 1 = 511.
  EXPECT_EQ(rt().ranks.delivered_mask, 511);
  // The level stops at 9 but the surplus is kept as experience: 6000 kills leave 1000 and 6500
  // leave 1500, so both count from 5000.
  EXPECT_EQ(progression_xp(UPGRADE_TRACK_RANK), 1000);
  rt().ranks.kills = 6500;
  tick();
  EXPECT_EQ(progression_xp(UPGRADE_TRACK_RANK), 1500);
}

TEST_F(Wired, LoadedRanksAreNotHandedOutAgain) {
  progression_set_level(UPGRADE_TRACK_RANK, 3, "admin:test");
  // Bits 0 to 2 match level 3, so all three ranks are already marked as delivered; only
  // rank_level_seen lags behind.
  rt().ranks.delivered_mask = 7;
  rt().ranks.rank_level_seen = 0;  // as after a load
  tick();
  // The tick must catch up from 0 to 3 without making choices 1 to 3 pending a second time.
  EXPECT_EQ(rt().ranks.rank_level_seen, 3);
  EXPECT_EQ(rt().choices.pending_mask, 0);
}

// >>bosses through frames
TEST_F(Wired, DecreeIsAcceptedFiveSixSecondsAfterTheDefeat) {
  skip_tutorial();
  ASSERT_TRUE(rt().boss.alive);
  frames(1);
  ASSERT_TRUE(command(GAMEPLAY_CMD_BOSS_TRAM_HIT, 0, 0, 0, 300.0f));
  ASSERT_TRUE(rt().campaign.pending_decree);
  int frame = 0;
  // The limit of 1000 turns a transition that never comes into a failed count below instead of an
  // endless loop.
  while (rt().campaign.active_act == 0 && frame < 1000) {
    frames(1);
    frame++;
  }
  // 336 frames at 60 a second are 5.6 s, the delay in the test's name. The count is exact, so a
  // change of even one frame in the transition shows here.
  EXPECT_EQ(frame, 336);
  EXPECT_EQ(rt().campaign.active_act, 1);
  EXPECT_TRUE(rt().boss.alive);
  EXPECT_EQ(rt().boss.hp, 900);
  EXPECT_FLOAT_EQ(world().boss.x, 0.0f);
  EXPECT_NEAR(world().boss.z, 4.24f, 0.02f);  // entering
  EXPECT_TRUE(world().boss.entering);
}

TEST_F(Wired, DefeatEventCarriesTheBodysPosition) {
  skip_tutorial();
  frames(1);
  // Read before the hit, because the position after the defeat is compared with it; the tolerance
  // of 0.1 leaves room for the movement of one tick.
  float x = world().boss.x, z = world().boss.z;
  ASSERT_TRUE(command(GAMEPLAY_CMD_BOSS_BLADE_HIT, 0, 0, 0, 1000.0f));
  tick();  // the effect reaches the world
  EXPECT_EQ(bus_count("gameplay.boss_defeated"), 1);
  EXPECT_NEAR(world().boss.x, x, 0.1f);
  EXPECT_NEAR(world().boss.z, z, 0.1f);
}

// >>hands through effects
TEST_F(Wired, HandsPutPeopleOnTheRails) {
  skip_tutorial();
  set_level("t.auto_grab_count_1", 2);
  ASSERT_EQ(rt().params.hand_count, 2);
  world().feature[WORLD_FEATURE_TRAM] = false;  // nobody is run over: every delivery stays on the rails
  std::set<uint64_t> tied_by_hands;  // tied people stay only a few seconds, so watch every frame
  for (int f = 0; f < 60 * 10; ++f) {
    frames(1);
    for (int32_t i = 0; i < world().person_count; ++i) {
      // Provenance separates the people tied by the automatic hands from those who came to the
      // rails in another way.
      if (world().people.phase[i] == PHASE_TIED && world().people.provenance[i] == PROVENANCE_AUTO) {
        // The stable id is stored, not the slot, and a set drops repeats, so a person seen tied on
        // many frames counts once.
        tied_by_hands.insert(world().people.stable_id[i]);
      }
    }
  }
  EXPECT_GE(rt().hands.grabs, 2u);
  size_t delivered = effects(EFFECT_HAND_DELIVERED).size();
  EXPECT_GE(delivered, 2u);
  // The sizes differ if two deliveries concern the same person, or if a delivery never led to a
  // tied person.
  EXPECT_EQ(tied_by_hands.size(), delivered) << "each delivery ties its own person to the rails";
  EXPECT_EQ(rt().ranks.kills, 0);
  EXPECT_TRUE(world().hand[0].shown || rt().hands.phase[0] == HAND_PHASE_COOLDOWN);
}

TEST_F(Wired, SavedHandsComeBackInTheirPhases) {
  skip_tutorial();
  set_level("t.auto_grab_count_1", 2);
  // Run until hand 0 holds somebody.
  int guard = 0;
  while (!(rt().hands.phase[0] == HAND_PHASE_SQUEEZE && rt().hands.has_claim[0]) && guard++ < 2000) tick();
  // The loop above also ends when its guard runs out after 2000 ticks, so the claim is asserted
  // before the target and the remaining time are taken as reference values.
  ASSERT_TRUE(rt().hands.has_claim[0]);
  uint64_t target = rt().hand_target_id[0];
  float left = rt().hands.remaining_sec[0];
  // game_new_game fills the runtime from the stored documents, so the live state has to be written
  // to them first. The three values above are copies because the runtime is overwritten here.
  gameplay_store_documents(&rt());
  game_new_game(&world(), &sim(), g_test_wall_ms);
  EXPECT_EQ(rt().hands.phase[0], HAND_PHASE_SQUEEZE);
  EXPECT_FLOAT_EQ(rt().hands.remaining_sec[0], left);
  EXPECT_TRUE(rt().hands.has_claim[0]);
  EXPECT_EQ(rt().hand_target_id[0], target);
  // The person is looked up by id, since the slot held before the reload need not be the same one
  // now.
  int32_t slot = crowd_find(&world(), target);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(world().people.phase[slot], PHASE_CARRIED);
}

// >>shop through the reactor
TEST_F(Wired, PurchaseEndsTheTutorialAndRefolds) {
  // Jumps straight to the purchase step; the earlier steps are not played.
  rt().onboarding.step = ONBOARDING_STEP_UPGRADE;
  tick();  // the top-up
  EXPECT_EQ(wallet(), 35);
  ASSERT_TRUE(upgrade_buy(&rt(), "t.hand_capacity_1"));
  // Checked before any tick or frame: the purchase itself must end the tutorial, bring the boss
  // and refold the tuning.
  EXPECT_TRUE(rt().onboarding.done);
  EXPECT_TRUE(rt().boss.alive);
  EXPECT_EQ(world().tuning.drag_capacity, 2);
  frames(1);  // the level-up event: a second command 16 changes nothing
  EXPECT_TRUE(rt().onboarding.done);
  // A level set from outside the shop is seen by the frame's refold.
  progression_set_level(progression_find_track("t.golden_rails_unlock"), 1, "admin:test");
  frames(1);
  // The command on the next line needs this unlock, and the multiplier of 2.5 is read only after a
  // further tick.
  EXPECT_TRUE(rt().params.golden_unlocked);
  EXPECT_TRUE(command(GAMEPLAY_CMD_GOLDEN));
  tick();
  EXPECT_FLOAT_EQ(world().tuning.reward_mult, 2.5f);
}

// >>a new game's tutorial
TEST_F(Wired, NewGameSeedsTheTutorial) {
  EXPECT_EQ(onboarding_seeded_alive(&world(), 1), 7);
  EXPECT_FALSE(rt().boss.alive);
  TutorialGate g = tutorial_gate(&sim().snapshot);
  frames(1);
  g = tutorial_gate(&sim().snapshot);
  EXPECT_EQ(g.mode, 1);
  // The seven on the far side die under the tram in step 2.
  rt().onboarding.step = ONBOARDING_STEP_RUN_OVER;
  // The step was set by hand, so the tram has to be set going by hand too.
  world().tram_running = true;
  world().lever_energy = 1.0f;
  // At most 3600 frames, after which the step check below fails.
  int guard = 0;
  while (rt().onboarding.step == ONBOARDING_STEP_RUN_OVER && guard++ < 60 * 60) frames(1);
  EXPECT_EQ(rt().onboarding.step, ONBOARDING_STEP_UPGRADE);
  EXPECT_EQ(onboarding_seeded_alive(&world(), 1), 0);
}

// >>everything persists
TEST_F(Wired, ExportedSaveBringsEverySystemBack) {
  skip_tutorial();
  frames(10);
  // From here the runtime is put by hand into a late state whose parts agree with each other: act
  // 4, five defeated bosses, nine delivered ranks and nine decisions.
  rt().campaign.active_act = 4;
  rt().campaign.transition_id = 4;
  rt().boss.act_index = 4;
  rt().boss.alive = false;
  rt().boss.hp = 0;
  for (bool& d : rt().boss.defeated) d = true;
  rt().ranks.kills = 5200;
  rt().ranks.delivered_mask = 511;
  rt().kills_credited = 5200;
  // Odd choices get option 1 and even ones option 2, so entries that come back shifted by one
  // place do not match.
  for (int n = 1; n <= 9; ++n) rt().choices.decision[n] = (uint8_t)(n % 2 ? 1 : 2);
  // With nothing pending and decisions 1 to 9 made, the offer update below can move on to choice
  // 10.
  rt().choices.pending_mask = 0;
  choices_apply(&rt());
  choices_offer_update(&rt());
  ASSERT_EQ(rt().choices.offered_choice, 10);
  ASSERT_TRUE(command(GAMEPLAY_CMD_TAKE_CHOICE, 0, 10, 2));
  // Both deadlines lie ahead of the test's wall time, so the abilities are still running when the
  // save is loaded.
  rt().abilities.golden_cooldown_until_ms = g_test_wall_ms + 50000;
  rt().abilities.snacks_active_until_ms = g_test_wall_ms + 7000;
  boxes_spawn(&rt(), 5.0, 0.45, 10, 1.0f);
  int64_t next_box = rt().boxes.next_id;
  // The export takes no runtime as an argument; it works from the documents, so they must be up to
  // date before it.
  gameplay_store_documents(&rt());
  // A copy by value, since rt() is overwritten by each new game below.
  GameplayRuntime before = rt();

  char msg[128] = "";
  char* text = game_save_export(msg, sizeof msg);
  ASSERT_NE(text, nullptr) << msg;
  // Wiping the documents and starting a new game shows that the state is gone, so whatever is
  // found later must have come from the text.
  game_save_reset_documents();
  game_new_game(&world(), &sim(), g_test_wall_ms);
  ASSERT_EQ(rt().choices.ending, ENDING_NONE);  // really gone
  ASSERT_TRUE(game_save_import(text, msg, sizeof msg)) << msg;
  // The caller owns the exported text and gives it back with the save module's own function, after
  // the import has read it.
  game_save_free_text(text);
  // The import fills only the documents; this second new game carries them into the runtime.
  game_new_game(&world(), &sim(), g_test_wall_ms);

  EXPECT_EQ(rt().choices.ending, ENDING_MACHINE_STOPPED);
  EXPECT_EQ(rt().choices.decision[10], 2);
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(rt().choices.decision[n], before.choices.decision[n]) << n;
  EXPECT_EQ(rt().campaign.active_act, 4);
  EXPECT_EQ(rt().campaign.transition_id, 4);
  EXPECT_EQ(rt().boss.act_index, 4);
  EXPECT_FALSE(rt().boss.alive);
  for (int a = 0; a < 5; ++a) EXPECT_TRUE(rt().boss.defeated[a]);
  EXPECT_EQ(rt().ranks.kills, 5200);
  EXPECT_EQ(rt().ranks.delivered_mask, 511);
  EXPECT_EQ(rt().abilities.golden_cooldown_until_ms, before.abilities.golden_cooldown_until_ms);
  EXPECT_EQ(rt().abilities.snacks_active_until_ms, before.abilities.snacks_active_until_ms);
  EXPECT_TRUE(rt().onboarding.done);
  // The counter must come back as well as the boxes, or a new box could get an id that was used
  // before.
  EXPECT_EQ(rt().boxes.next_id, next_box);
  EXPECT_EQ(boxes_count_live(&rt().boxes), boxes_count_live(&before.boxes));
  // The choices' effects are applied again from the decisions.
  EXPECT_EQ(memcmp(&rt().params, &before.params, sizeof before.params), 0);
  // Several ticks give the offer logic the chance to offer choice 10 again, which it must not do.
  tick(5);
  EXPECT_EQ(rt().choices.offered_choice, 0);  // the final choice stays taken
  EXPECT_EQ(rt().choices.ending, ENDING_MACHINE_STOPPED);
}

}  // namespace
