// Onboarding: the four tutorial steps (put three people on the rails, pull
// the lever, let the tram run over the seven seeded people, buy the first
// upgrade with a topped-up wallet), the skip, the first boss when it ends,
// the tutorial gate that tells the scene and the HUD what is allowed, the
// seeding of the tutorial's people and the load rules (revision migration,
// restart of an unfinished tutorial, the boss of a finished one).
//
// Not here: the tutorial overlay's drawing and texts.
// Error policy: commands that do not apply return false and change nothing.
// Main thread only, no allocation.
#pragma once

#include <stdint.h>

#include "game/records/game_world.h"
#include "game/records/gameplay_records.h"

enum {
  ONBOARDING_STEP_PLACE = 0,
  ONBOARDING_STEP_LEVER = 1,
  ONBOARDING_STEP_RUN_OVER = 2,
  ONBOARDING_STEP_UPGRADE = 3,
  ONBOARDING_STEP_DONE = 4,
  ONBOARDING_COUNT_GOAL = 3,
  TUTORIAL_COHORT = 1,
  TUTORIAL_SEEDED_COUNT = 7,
  ONBOARDING_REVISION = 3,
};

// The tutorial gate of the scene input and the HUD: a mode and four
// permissions, and whether the first interaction is still to come.
typedef struct TutorialGate {
  int32_t mode;  // 4 full play
  bool drag_people;
  bool lever;
  bool upgrades;
  bool full_play;
  bool first_interaction_pending;
} TutorialGate;

#define ONBOARDING_GIFT_REASON "gift:tutorial_first_purchase"
#define ONBOARDING_FIRST_UPGRADE "t.hand_capacity_1"

// Commands 2 (seeded people gone, flag), 3 (count a resident), 15 (lever
// pulled), 16 (first upgrade bought), 5 (skip). True when the step changed
// (command 3 also when a resident was counted).
bool onboarding_command(GameplayRuntime* rt, const GameplayCommand* cmd);
// Step 3 of the runtime tick: the current step's actions. True on a change.
bool onboarding_step_actions(GameplayRuntime* rt, GameWorld* world);
// The gate of the scene input and the HUD for an onboarding state.
TutorialGate tutorial_gate(const GameplayView* view);
// Puts the tutorial's people on the far side of the track until `count`
// living seeded people of `cohort` exist; returns how many were seeded.
int32_t tutorial_seed(GameWorld* world, int32_t cohort, int32_t count);
// Living seeded people of a cohort.
int32_t onboarding_seeded_alive(const GameWorld* world, int32_t cohort);
// After the documents are applied: the tutorial's people for steps 0-1, and
// the boss of a finished tutorial that has none.
void onboarding_after_documents(GameplayRuntime* rt, GameWorld* world);
// Whether the loaded onboarding document is an unfinished tutorial at steps
// 0-2 (after the revision rule), which restarts the game.
bool onboarding_document_requires_restart(void);
