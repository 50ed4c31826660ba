// The game systems at their places in the runtime's tick, frame, commands,
// effects and document exchange (pending_systems.h lists the places): each
// place hands over to the system's own module.
#include <string.h>

#include "game/runtime/game_sim.h"
#include "game/runtime/gameplay_documents.h"
#include "game/sim/abilities.h"
#include "game/sim/boss.h"
#include "game/sim/boxes.h"
#include "game/sim/choices.h"
#include "game/sim/hands.h"
#include "game/sim/onboarding.h"
#include "game/sim/pending_systems.h"
#include "game/sim/ranks.h"
#include "game/sim/upgrade_catalogue.h"
#include "game/state/doc_progression.h"
#include "game/state/events.h"

namespace {

// Zeroing the whole struct first means a command that sets nothing but its kind carries zeros in
// its arguments instead of stack leftovers.
GameplayCommand make_command(uint32_t kind) {
  GameplayCommand c;
  memset(&c, 0, sizeof c);
  c.kind = kind;
  return c;
}

// A fingerprint of every stored track level: the fold's inputs.
uint64_t levels_fingerprint(void) {
  // The hash walks the slots in index order and mixes in a used slot's key bytes, then its level.
  // A new track, a changed level or a track moved to another slot therefore changes the result,
  // barring a collision.
  const progression_state* s = progression_live();
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < PROGRESSION_ENTRY_CAP; ++i) {
    const progression_track_slot& t = s->tracks[i];
    // Leftover bytes in a free slot must not count, or equal levels could give different
    // fingerprints.
    if (!t.in_use) continue;
    for (const char* c = t.key; *c; ++c) h = (h ^ (uint8_t)*c) * 1099511628211ull;
    // The cast through uint32_t stops sign extension: a level of -1 is mixed in as 4294967295.
    h = (h ^ (uint64_t)(uint32_t)t.value.level) * 1099511628211ull;
  }
  return h;
}

// The order matters: the parameters are mapped from the world, so its fold has to be rebuilt
// first. Recording the fingerprint keeps effects_refold_if_changed from folding again for the same
// levels.
void refold(GameWorld* world, GameplayRuntime* rt) {
  upgrades_fold_world(world);
  world->fold_inputs = levels_fingerprint();
  upgrades_runtime_params(world, rt);
}

}  // namespace

// >>tutorial gate
TutorialGate tutorial_gate(const GameplayView* view) { return tutorial_gate_for(view); }

// >>inner tick
void boxes_spawn_tick(GameplayRuntime* rt, double dt) { boxes_spawn_step(rt, dt); }
void hands_tick(GameplayRuntime* rt) { hands_phase_tick(rt); }
void blades_tick(GameplayRuntime* rt) { abilities_blades_tick(rt); }

// >>runtime tick steps
bool onboarding_tick(GameplayRuntime* rt, GameWorld* world) { return onboarding_step_actions(rt, world); }
bool boxes_tram_hits(GameplayRuntime* rt, GameWorld* world) { return boxes_tram_step(rt, world); }
bool boss_contact_step(GameplayRuntime* rt, GameWorld* world) { return boss_contact_step_runtime(rt, world); }
void hands_publish(GameplayRuntime* rt, GameWorld* world) { hands_publish_world(rt, world); }
bool ranks_credit_experience(GameplayRuntime* rt) { return ranks_experience_from_kills(rt); }
bool ranks_hand_out(GameplayRuntime* rt) { return ranks_commands_from_levels(rt); }

void boss_and_boxes_publish(GameplayRuntime* rt, GameWorld* world) {
  // State flows one way here, from the runtime's boss record into the world's body.
  boss_world_sync(world, rt->boss.act_index, rt->boss.hp, rt->boss.alive);
  boxes_publish(rt, world);
}

// >>effects on the world
bool gameplay_system_effect(GameplayRuntime* rt, GameWorld* world, const GameplayEffect* e) {
  // The result tells the caller whether a system took the effect, not whether the world changed;
  // unknown kinds give false.
  switch (e->kind) {
    case EFFECT_BOSS_DEFEATED: boss_defeated_effect(world, e); return true;
    case EFFECT_ABILITY_ON: abilities_switched_on(world, e->a); return true;
    case EFFECT_HAND_DELIVERED: hands_deliver(rt, world, e->a); return true;
    case EFFECT_HAND_PICKED: hands_pick(rt, world, e->a, e->b); return true;
    case EFFECT_BLADES_STRIKE: abilities_blade_strike(rt, world); return true;
    // Informational: the world draws boxes from the published mirror, and
    // ranks, offers, choices and act changes have no world side.
    case EFFECT_BOX_SPAWNED:
    case EFFECT_BOX_DESTROYED:
    case EFFECT_RANK_REACHED:
    case EFFECT_CHOICE_OFFERED:
    case EFFECT_CHOICE_MADE:
    case EFFECT_ACT_CHANGED: return true;
    default: return false;
  }
}

// >>commands
bool gameplay_system_command(GameplayRuntime* rt, const GameplayCommand* c) {
  switch (c->kind) {
    // These kinds share one handler, which gets the whole command and so can tell them apart by
    // kind.
    case GAMEPLAY_CMD_ONBOARDING_SEEDED_GONE:
    case GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT:
    case GAMEPLAY_CMD_ONBOARDING_SKIP:
    case GAMEPLAY_CMD_ONBOARDING_LEVER:
    case GAMEPLAY_CMD_ONBOARDING_UPGRADE: return onboarding_command(rt, c);
    // Tram and blade hits end in the same function; the flag is true for the tram and false for a
    // blade, and f0 passes through unchanged.
    case GAMEPLAY_CMD_BOSS_TRAM_HIT: return boss_command_hit(rt, c->f0, true);
    case GAMEPLAY_CMD_BOSS_BLADE_HIT: return boss_command_hit(rt, c->f0, false);
    case GAMEPLAY_CMD_ACCEPT_DECREE: return boss_accept_decree(rt);
    case GAMEPLAY_CMD_TAKE_CHOICE: return choices_take(rt, c->i0, c->i1);
    case GAMEPLAY_CMD_SWITCH_CHOICE: return choices_switch(rt, c->i0, c->i1);
    case GAMEPLAY_CMD_GOLDEN: return abilities_golden(rt);
    case GAMEPLAY_CMD_BLADES: return abilities_blades_now(rt);
    case GAMEPLAY_CMD_SNACKS: return abilities_snacks(rt);
    case GAMEPLAY_CMD_HIT_BOX: return boxes_command_hit(rt, c->id0, c->i0 != 0, c->f0);
    case GAMEPLAY_CMD_REACH_RANK: return choices_reach_rank(rt, c->i0);
    default: return false;
  }
}

// >>effect fold
void effects_fold(GameWorld* world) {
  // Unlike refold, this leaves the runtime's parameters alone. Since the fingerprint is recorded,
  // effects_refold_if_changed will see no difference afterwards, so the caller has to run
  // effects_runtime_params itself.
  upgrades_fold_world(world);
  world->fold_inputs = levels_fingerprint();
}

void effects_runtime_params(GameWorld* world, GameplayRuntime* rt) { upgrades_runtime_params(world, rt); }

void effects_refold_if_changed(GameWorld* world, GameplayRuntime* rt) {
  // Comparing fingerprints catches level changes whichever way they were made, at the cost of one
  // pass over the track slots; the fold itself runs only on a mismatch.
  if (levels_fingerprint() != world->fold_inputs) refold(world, rt);
}

// >>the player's drag of the boss
bool boss_grab(GameWorld* world, float x, float z) { return boss_body_grab(world, x, z); }
void boss_drag(GameWorld* world, float x, float z) { boss_body_drag(world, x, z); }
bool boss_drop(GameWorld* world, float x, float z) { return boss_body_drop(world, x, z); }

// >>frame steps
void game_screen_systems_update(GameSim* sim, GameWorld* world, float dt) {
  abilities_glow_targets(world, &sim->view);
  // When the transition reports true, the decree is accepted through the ordinary command path, so
  // the runtime's state is changed by boss_accept_decree and not from here.
  if (boss_transition_update(&sim->boss_transition, sim->view.pending_decree, dt)) {
    GameplayCommand cmd = make_command(GAMEPLAY_CMD_ACCEPT_DECREE);
    gameplay_command(&sim->runtime, &cmd);
  }
}

void ability_glow_update(GameWorld* world, const GameplayView*, float dt) { abilities_glow_update(world, dt); }

void systems_reactor_event(GameplayRuntime* rt, const game_event* e) {
  bool levelup = e->type == game_state_event_type(GAME_STATE_EVENT_LEVELUP);
  bool set = e->type == game_state_event_type(GAME_STATE_EVENT_LEVEL_SET) ||
             e->type == game_state_event_type(GAME_STATE_EVENT_TRACK_RESET);
  // Level-ups, direct level sets and track resets pass; other events end here.
  if (!levelup && !set) return;
  // The payload starts with a 4-byte offset that leads to the track name, so a shorter one cannot
  // be read. It is copied with memcpy because payload bytes need not be aligned for a uint32_t.
  if (e->size < 4) return;
  uint32_t offset;
  memcpy(&offset, e->payload, sizeof offset);
  const char* track = game_state_payload_text(e->payload, e->size, offset);
  // A change of the rank track causes no refold and no document store here.
  if (strcmp(track, UPGRADE_RANK_TRACK) == 0) return;
  GameWorld* world = rt->world;
  if (!world || !rt->loaded) return;
  upgrades_fold_world(world);
  world->fold_inputs = levels_fingerprint();
  // Only a real level-up of this track counts for onboarding; setting or resetting its level does
  // not. The command runs after the world's fold and before the parameters are mapped.
  if (levelup && strcmp(track, ONBOARDING_FIRST_UPGRADE) == 0) {
    GameplayCommand cmd = make_command(GAMEPLAY_CMD_ONBOARDING_UPGRADE);
    gameplay_command(rt, &cmd);
  }
  upgrades_runtime_params(world, rt);
  // Storing comes last, so the documents are written after the fold, the command and the new
  // parameters.
  gameplay_store_documents(rt);
}

// >>documents
void onboarding_after_apply(GameplayRuntime* rt, GameWorld* world) {
  // This must run before the publish below, which copies the runtime's boss state into the world.
  onboarding_after_documents(rt, world);
  boss_and_boxes_publish(rt, world);  // the boss's body and the boxes are there before the first tick
}
bool onboarding_requires_restart(void) { return onboarding_document_requires_restart(); }
