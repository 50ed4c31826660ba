// Onboarding: the step commands, the gate, the step actions with the
// wallet top-up, the tutorial's people, the load rules.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "game/systems/crowd.h"
#include "game/systems/onboarding.h"
#include "game/systems/track.h"
#include "game/state/doc_gameplay_onboarding.h"
#include "systems_fixture.h"

namespace {

// Walks the tutorial through its steps, by commands and by what happens in the world, and checks
// what each step unlocks. The helper here builds a zeroed command, which the fixture's send passes
// to onboarding_command; the result tells whether it was accepted. onboarding_step_actions reaches
// the same steps by looking at the world instead, and both work on the one onboarding state in the
// runtime. Finishing or skipping also brings in the first boss, so the fixture starts without one.
GameplayCommand cmd(uint32_t kind, uint64_t id = 0, int32_t i0 = 0) {
  GameplayCommand c;
  memset(&c, 0, sizeof c);
  c.kind = kind;
  c.id0 = id;
  c.i0 = i0;
  return c;
}

TEST(TutorialGate, ByStep) {
  struct Row {
    int32_t step;
    bool done;
    int32_t mode;
    // A finished tutorial wins over the step number: step 1 with done set gives full play. Step 2,
    // where the player only watches, and the unknown step 7 both give mode 0 with everything
    // locked.
    bool drag, lever, upgrades, full;
  } rows[] = {
      {4, false, 4, true, true, true, true},  {1, true, 4, true, true, true, true},
      {0, false, 1, true, false, false, false}, {1, false, 2, false, true, false, false},
      {3, false, 3, false, false, true, false}, {2, false, 0, false, false, false, false},
      {7, false, 0, false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "step " << r.step << " done " << r.done);
    GameplayView v;
    // The zeroed view leaves first_interaction false, so the pending flag starts true in each row,
    // whatever the step.
    memset(&v, 0, sizeof v);
    v.onboarding_step = r.step;
    v.onboarding_done = r.done;
    TutorialGate g = tutorial_gate(&v);
    EXPECT_EQ(g.mode, r.mode);
    EXPECT_EQ(g.drag_people, r.drag);
    EXPECT_EQ(g.lever, r.lever);
    EXPECT_EQ(g.upgrades, r.upgrades);
    EXPECT_EQ(g.full_play, r.full);
    EXPECT_TRUE(g.first_interaction_pending);
    v.first_interaction = true;
    EXPECT_FALSE(tutorial_gate(&v).first_interaction_pending);
  }
}

class Onboarding : public SystemsTest {
 protected:
  void SetUp() override {
    // The base setup has to run first, because the lines after it overwrite parts of the runtime:
    // onboarding goes back to step 0 and the boss is removed.
    SystemsTest::SetUp();
    memset(&rt().onboarding, 0, sizeof rt().onboarding);
    rt().boss.alive = false;
    rt().boss.act_index = -1;
  }
  // The command is taken by value, so a test can pass a temporary and its address stays valid for
  // the call.
  bool send(GameplayCommand c) { return onboarding_command(&rt(), &c); }
};

TEST_F(Onboarding, StepsInOrder) {
  GameplayOnboarding& o = rt().onboarding;
  EXPECT_FALSE(send(cmd(GAMEPLAY_CMD_ONBOARDING_LEVER)));  // a lever pull in step 0 skips nothing
  EXPECT_TRUE(send(cmd(GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT, 11)));
  EXPECT_FALSE(send(cmd(GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT, 11)));  // tied twice counts once
  // Id 0 is refused and does not use up one of the three counted places.
  EXPECT_FALSE(send(cmd(GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT, 0)));
  EXPECT_TRUE(send(cmd(GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT, 12)));
  EXPECT_EQ(o.step, 0);
  EXPECT_EQ(o.progress, 2);
  EXPECT_TRUE(send(cmd(GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT, 13)));
  EXPECT_EQ(o.step, 1);
  EXPECT_FALSE(send(cmd(GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT, 14)));  // the fourth is not counted
  EXPECT_EQ(o.counted_count, 3);
  // The command is well formed but comes in step 1, and a command for a later step must not move
  // the tutorial ahead.
  EXPECT_FALSE(send(cmd(GAMEPLAY_CMD_ONBOARDING_SEEDED_GONE, 0, 1)));
  EXPECT_TRUE(send(cmd(GAMEPLAY_CMD_ONBOARDING_LEVER)));
  EXPECT_EQ(o.step, 2);
  EXPECT_FALSE(send(cmd(GAMEPLAY_CMD_ONBOARDING_SEEDED_GONE, 0, 0)));  // the flag must be 1
  EXPECT_FALSE(send(cmd(GAMEPLAY_CMD_ONBOARDING_UPGRADE)));
  EXPECT_TRUE(send(cmd(GAMEPLAY_CMD_ONBOARDING_SEEDED_GONE, 0, 1)));
  EXPECT_EQ(o.step, 3);
  // Progress belongs to the current step, so the 3 residents counted in step 0 must not show up
  // here.
  EXPECT_EQ(o.progress, 0);
  EXPECT_FALSE(rt().boss.alive);
  EXPECT_TRUE(send(cmd(GAMEPLAY_CMD_ONBOARDING_UPGRADE)));
  EXPECT_TRUE(o.done);
  EXPECT_EQ(o.step, 4);
  EXPECT_TRUE(rt().boss.alive);  // the first boss comes with the end
  EXPECT_EQ(rt().boss.hp, 250);
  EXPECT_FALSE(send(cmd(GAMEPLAY_CMD_ONBOARDING_UPGRADE)));  // the second one changes nothing
  EXPECT_FALSE(send(cmd(GAMEPLAY_CMD_ONBOARDING_SKIP)));
}

TEST_F(Onboarding, SkipFromAnywhereSpawnsTheBoss) {
  rt().onboarding.step = 2;
  EXPECT_TRUE(send(cmd(GAMEPLAY_CMD_ONBOARDING_SKIP)));
  EXPECT_TRUE(rt().onboarding.done);
  EXPECT_EQ(rt().onboarding.step, 4);
  EXPECT_TRUE(rt().boss.alive);
  EXPECT_EQ(rt().boss.act_index, 0);
  EXPECT_EQ(rt().boss.hp, 250);
}

TEST_F(Onboarding, SeedingPutsSevenOnTheFarSide) {
  GameWorld& w = world();
  // Roles left from the fixture are cleared first, because tutorial_seed adds nobody when the
  // cohort is already there, as the second call shows.
  for (int32_t i = 0; i < w.person_count; ++i) w.people.tutorial_role[i] = TUTORIAL_ROLE_NONE;
  EXPECT_EQ(tutorial_seed(&w, 1, 7), 7);
  EXPECT_EQ(onboarding_seeded_alive(&w, 1), 7);
  EXPECT_EQ(tutorial_seed(&w, 1, 7), 0);  // already there
  int k = 0;
  for (int32_t i = 0; i < w.person_count; ++i) {
    if (w.people.tutorial_role[i] != TUTORIAL_ROLE_SEEDED) continue;
    EXPECT_EQ(w.people.phase[i], PHASE_TIED);
    EXPECT_EQ(w.people.provenance[i], PROVENANCE_TUTORIAL);
    EXPECT_EQ(w.people.tutorial_cohort_id[i], 1);
    EXPECT_NEAR(w.people.lift[i], 0.14f, 1e-6);
    float x, z;
    // The seven stand 0.16 rad apart around the angle pi: k = 3 is exactly at pi, and k = 0 and k
    // = 6 are 0.48 rad to either side. As k counts up with the slots, the test also expects
    // seeding to fill them in ascending order.
    track_point(3.14159265f + 0.16f * ((float)k - 3.0f), &x, &z);
    EXPECT_NEAR(w.people.x[i], x, 1e-4) << k;
    EXPECT_NEAR(w.people.z[i], z, 1e-4) << k;
    k++;
  }
}

TEST_F(Onboarding, StepActions) {
  GameWorld& w = world();
  // Step 0: only people the player tied count.
  int32_t a = place_person(0.0f, 3.4f);
  crowd_tie_at(&w, a, 0.0f, 3.4f, PROVENANCE_PLAYER);
  // The second person is tied in the same way but by a hand, so the count of 1 below shows that
  // provenance decides.
  int32_t b = place_person(1.0f, 3.4f);
  crowd_tie_at(&w, b, 1.0f, 3.4f, PROVENANCE_AUTO);
  onboarding_step_actions(&rt(), &w);
  EXPECT_EQ(rt().onboarding.counted_count, 1);
  // Step 1 ends at once when the tram already runs.
  rt().onboarding.step = 1;
  // No lever command is sent here. The step action sees the running tram itself, so a player whose
  // tram was already on does not get stuck.
  w.tram_running = true;
  EXPECT_TRUE(onboarding_step_actions(&rt(), &w));
  EXPECT_EQ(rt().onboarding.step, 2);
  // Step 2 ends when no seeded person lives.
  for (int32_t i = 0; i < w.person_count; ++i) {
    if (w.people.tutorial_role[i] == TUTORIAL_ROLE_SEEDED) w.people.phase[i] = PHASE_DEAD;
  }
  EXPECT_TRUE(onboarding_step_actions(&rt(), &w));
  EXPECT_EQ(rt().onboarding.step, 3);
}

TEST_F(Onboarding, FirstPurchaseIsToppedUp) {
  // The wallet is raised from 0 to 35 in step 3, so a player without coins can still make the
  // purchase that ends the tutorial.
  rt().onboarding.step = 3;
  EXPECT_EQ(wallet(), 0);
  EXPECT_TRUE(onboarding_step_actions(&rt(), &world()));
  EXPECT_EQ(wallet(), 35);
  EXPECT_FALSE(onboarding_step_actions(&rt(), &world()));  // already enough
  give_coins(-1);
  EXPECT_EQ(wallet(), 35);
}

TEST_F(Onboarding, RestartRuleOfALoadedDocument) {
  gameplay_onboarding_state* doc = gameplay_onboarding_live();
  struct Row {
    bool done;
    int32_t revision, step;
    bool restart;
  } rows[] = {
      {false, 3, 0, true}, {false, 3, 2, true},  {false, 3, 3, false}, {true, 3, 4, false},
      {false, 2, 3, true}, {true, 1, 0, false},
  };
  for (const Row& r : rows) {
    doc->done = r.done;
    doc->tutorial_revision = r.revision;
    doc->step = r.step;
    EXPECT_EQ(onboarding_document_requires_restart(), r.restart) << r.done << r.revision << r.step;
  }
}

TEST_F(Onboarding, FinishedTutorialGetsItsBossBack) {
  rt().onboarding.done = true;
  rt().onboarding.step = 4;
  // The runtime starts with the tutorial done but no boss alive, and no command will come to spawn
  // one, so this call has to do it.
  onboarding_after_documents(&rt(), &world());
  EXPECT_TRUE(rt().boss.alive);
  // Not when the act's boss already fell.
  rt().boss.alive = false;
  rt().boss.hp = 0;
  // The defeated flag tells a boss that has fallen from one that was never spawned; in both cases
  // alive is false.
  rt().boss.defeated[0] = true;
  onboarding_after_documents(&rt(), &world());
  EXPECT_FALSE(rt().boss.alive);
}

}  // namespace
