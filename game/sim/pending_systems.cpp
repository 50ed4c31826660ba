// Neutral behaviour of the systems that are not built yet (see
// pending_systems.h). Each function moves to its system's own file when the
// system lands.
#include "game/sim/pending_systems.h"

TutorialGate tutorial_gate(const GameplayView* view) {
  TutorialGate g;
  g.mode = 4;
  g.drag_people = g.lever = g.upgrades = g.full_play = true;
  g.first_interaction_pending = view ? !view->first_interaction : true;
  return g;
}

void boxes_spawn_tick(GameplayRuntime*, double) {}
void hands_tick(GameplayRuntime*) {}
void blades_tick(GameplayRuntime*) {}

bool onboarding_tick(GameplayRuntime*, GameWorld*) { return false; }
bool boxes_tram_hits(GameplayRuntime*, GameWorld*) { return false; }
bool boss_contact_step(GameplayRuntime*, GameWorld*) { return false; }
void hands_publish(GameplayRuntime*, GameWorld*) {}
bool ranks_credit_experience(GameplayRuntime*) { return false; }
bool ranks_hand_out(GameplayRuntime*) { return false; }
void boss_and_boxes_publish(GameplayRuntime*, GameWorld*) {}

bool gameplay_system_effect(GameplayRuntime*, GameWorld*, const GameplayEffect*) { return false; }
bool gameplay_system_command(GameplayRuntime*, const GameplayCommand*) { return false; }

void effects_fold(GameWorld*) {}
void effects_runtime_params(GameWorld*, GameplayRuntime*) {}
void effects_refold_if_changed(GameWorld*, GameplayRuntime*) {}

bool boss_grab(GameWorld*, float, float) { return false; }
void boss_drag(GameWorld*, float, float) {}
bool boss_drop(GameWorld*, float, float) { return false; }

void game_screen_systems_update(GameSim*, GameWorld*, float) {}
void ability_glow_update(GameWorld*, const GameplayView*, float) {}
void crowd_pose_overrides(GameWorld*) {}
void systems_reactor_event(GameplayRuntime*, const game_event*) {}

void onboarding_after_apply(GameplayRuntime*, GameWorld*) {}
bool onboarding_requires_restart(void) { return false; }
