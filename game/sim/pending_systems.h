// Extension points of the gameplay tick for the systems built on top of the
// simulation core: hands, upgrades and the effect fold, loot boxes, bosses
// and acts, choices, ranks, abilities, onboarding and the crowd pose
// overrides. The runtime calls each of these at its fixed place in the frame
// and tick order; systems.cpp hands each place over to its system's module,
// and pending_systems.cpp keeps the neutral behaviour of what is not built
// yet (the crowd pose overrides).
#pragma once

#include <stdint.h>

#include "game/events/game_events.h"
#include "game/runtime/game_world.h"
#include "game/runtime/gameplay_runtime.h"

struct GameSim;

// >>tutorial gate (onboarding)
typedef struct TutorialGate {
  int32_t mode;  // 4 full play
  bool drag_people;
  bool lever;
  bool upgrades;
  bool full_play;
  bool first_interaction_pending;
} TutorialGate;
TutorialGate tutorial_gate(const GameplayView* view);

// >>inner tick (per 1/60 s of runtime time)
void boxes_spawn_tick(GameplayRuntime* rt, double dt);  // population spawn step 5
void hands_tick(GameplayRuntime* rt);
void blades_tick(GameplayRuntime* rt);

// >>runtime tick steps; each returns whether it changed the state
bool onboarding_tick(GameplayRuntime* rt, GameWorld* world);      // step 3
bool boxes_tram_hits(GameplayRuntime* rt, GameWorld* world);      // step 4
bool boss_contact_step(GameplayRuntime* rt, GameWorld* world);    // step 5
void hands_publish(GameplayRuntime* rt, GameWorld* world);        // step 7
bool ranks_credit_experience(GameplayRuntime* rt);                // step 8, before the level-ups
bool ranks_hand_out(GameplayRuntime* rt);                         // step 8, after the level-ups
void boss_and_boxes_publish(GameplayRuntime* rt, GameWorld* world);  // step 10

// Effect kinds whose world side belongs to a system (6, 8, 9, 11, 12, 13,
// 14 ...); false when nobody handled it.
bool gameplay_system_effect(GameplayRuntime* rt, GameWorld* world, const GameplayEffect* effect);
// Commands of the systems (2, 3, 5-17); false: no change.
bool gameplay_system_command(GameplayRuntime* rt, const GameplayCommand* command);

// >>effect fold (upgrades)
// Rebuilds the world's EffectFold from the track levels and pushes it into
// the world's tuning; then maps it into the runtime's parameter block.
void effects_fold(GameWorld* world);
void effects_runtime_params(GameWorld* world, GameplayRuntime* rt);
// Once per frame: refolds when the world's effect inputs changed.
void effects_refold_if_changed(GameWorld* world, GameplayRuntime* rt);

// >>the player's drag of the boss (scene input)
bool boss_grab(GameWorld* world, float x, float z);
void boss_drag(GameWorld* world, float x, float z);
bool boss_drop(GameWorld* world, float x, float z);  // true: dropped on the rails

// >>frame steps
// The game screen step's display state: tutorial gate, glow targets, boss and
// act display and the boss transition timer.
void game_screen_systems_update(struct GameSim* sim, GameWorld* world, float dt);
void ability_glow_update(GameWorld* world, const GameplayView* view, float dt);
void crowd_pose_overrides(GameWorld* world);
// The kill-count and level-up reader's share for the systems: one event of
// the reactor pass (ranks' experience, upgrades' refold on a level-up).
void systems_reactor_event(GameplayRuntime* rt, const game_event* event);

// >>documents
// After the documents are applied: onboarding revision rules and tutorial
// seeding, the first boss.
void onboarding_after_apply(GameplayRuntime* rt, GameWorld* world);
// Whether a loaded save's unfinished tutorial restarts the game.
bool onboarding_requires_restart(void);
