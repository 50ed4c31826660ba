// Bosses and campaign acts: the boss of each act (spawn, damage, defeat and
// its payouts), the decree that moves the campaign to the next act, the
// boss's body in the world (placement, walk, entry, flight after a knock,
// the player's drag and drop, the tram's hit), the defeat event and the
// 5.6 s boss transition that accepts a pending decree by itself.
//
// Not here: the act table (act_table.h), drawing the boss and its banner.
//
// Error policy: damage and spawn requests that do not apply return 0/false
// and change nothing. Main thread only, no allocation.
#pragma once

#include <stdint.h>

#include "game/records/game_world.h"
#include "game/records/gameplay_records.h"

enum {
  BOSS_DAMAGE_NOTHING = 0,
  BOSS_DAMAGE_HURT = 1,
  BOSS_DAMAGE_DEFEATED = 2,
};

#define BOSS_TRANSITION_SECONDS 5.6f
#define BOSS_GRAB_REACH 1.35f
#define BOSS_SIZE 2.6f

// >>runtime boss
// Only for act <= 4, hp > 0, no living boss and the act not yet defeated.
bool boss_spawn(GameplayBoss* boss, int32_t act, int32_t hp);
// Damage rounded up to a whole number; 2 when the boss falls.
int32_t boss_damage(GameplayBoss* boss, int32_t act, float amount);
// The boss's id in events: act + 1.
int32_t boss_id(const GameplayBoss* boss);

// Commands 6 (tram hit, paying coins per hit) and 7 (blade hit).
bool boss_command_hit(GameplayRuntime* rt, float amount, bool tram);
// Command 8: accept the decree and move to the next act.
bool boss_accept_decree(GameplayRuntime* rt);
// Spawns the boss of the current act when none lives and it is undefeated.
bool boss_spawn_current(GameplayRuntime* rt);

// >>world body
void boss_world_reset(GameWorld* world);
void boss_world_sync(GameWorld* world, int32_t act, int32_t hp, bool alive);
bool boss_body_grab(GameWorld* world, float x, float z);
void boss_body_drag(GameWorld* world, float x, float z);
// True when the drop point is on the rails (the boss then lies on them).
bool boss_body_drop(GameWorld* world, float x, float z);

typedef struct BossHit {
  bool hit;
  int32_t act;
  float damage;
} BossHit;
// One 1/60 s step of the body (walk, entry, flight, fidget) and the tram's
// contact; nothing unless the boss is alive.
BossHit boss_tram_contact(GameWorld* world, float dt);
// Step 5 of the runtime tick: the body step and a tram hit (what command 6
// does) in the current act. True when the state changed.
bool boss_contact_step_runtime(GameplayRuntime* rt, GameWorld* world);
// Effect 6: "gameplay.boss_defeated" with the body's position.
void boss_defeated_effect(GameWorld* world, const GameplayEffect* effect);

// >>transition
enum {
  BOSS_TRANSITION_IDLE = 0,
  BOSS_TRANSITION_RUNNING = 1,
  BOSS_TRANSITION_DONE = 2,
};
// One frame; true exactly once per decree, when command 8 must be sent.
bool boss_transition_update(BossTransition* t, bool pending_decree, float dt);
