// Abilities: golden rails and snacks (wall-clock deadlines in milliseconds,
// persisted, so they run on while the game is closed) and the blades (on
// simulation time, not persisted: they cycle by themselves once unlocked);
// the blade strike on the world, the glow levels the scene draws and the
// golden sparks' generator.
//
// Not here: the reward effects of golden (the parameter push and box coins),
// the crowd's reaction to snacks (the crowd step), drawing.
//
// Error policy: commands that do not apply (locked, cooling, active) return
// false and change nothing. Main thread only, no allocation.
#pragma once

#include <stdint.h>

#include "game/records/game_world.h"
#include "game/records/gameplay_records.h"

enum {
  ABILITY_GOLDEN = 11,
  ABILITY_BLADES = 12,
  ABILITY_SNACKS = 13,
};

#define BLADES_STRIKE_PERIOD 0.45f
#define ABILITY_GOLDEN_ACTIVE_MS 20000.0
#define ABILITY_GOLDEN_COOLDOWN_MS 120000.0
#define ABILITY_SNACKS_ACTIVE_MS 20000
#define ABILITY_SNACKS_COOLDOWN_MS 120000
// What the abilities do while active: the modules that apply them and the
// HUD's tooltips read these.
#define ABILITY_GOLDEN_REWARD_FACTOR 2.5
#define ABILITY_SNACKS_WALK_FACTOR 2.5f    // every walking person
#define ABILITY_SNACKS_LURE_RADIUS 2.25f   // metres from the rails (chips)
#define ABILITY_SNACKS_CAP_FACTOR 2        // population cap (soda)
#define ABILITY_SNACKS_SPAWN_FACTOR 2.5    // spawn rate (soda)

// The snacks a choice unlocked (the runtime parameters' snacks mode).
enum {
  SNACKS_MODE_NONE = 0,
  SNACKS_MODE_CHIPS = 1,  // people near the rails walk onto them
  SNACKS_MODE_SODA = 2,   // the crowd swells
};

// Command 11, 12, 13.
bool abilities_golden(GameplayRuntime* rt);
bool abilities_blades_now(GameplayRuntime* rt);
bool abilities_snacks(GameplayRuntime* rt);

// The blades' timers, once per inner tick (1/60 s of runtime time).
void abilities_blades_tick(GameplayRuntime* rt);
float abilities_blade_radius(const GameplayParams* p);
float abilities_blades_active_length(const GameplayParams* p);  // 5 + duration
float abilities_blades_cooldown_length(const GameplayParams* p);  // max(5, 25 - reduction)
float abilities_blades_rest(float cooldown_reduction);              // the same for a reduction
// What golden rails multiply rewards by now: 2.5 while active, else 1.
double abilities_golden_reward_factor(const GameplayRuntime* rt);
// Full lengths in seconds of golden (with the choices' factors) and snacks.
float abilities_golden_duration(const GameplayParams* p);
float abilities_golden_cooldown(const GameplayParams* p);
float abilities_snacks_duration(const GameplayParams* p);
float abilities_snacks_cooldown(const GameplayParams* p);

// Effect 12 on the world: everyone within the blade radius of the tram who
// is not carried, dying or dead loses a tenth of the tram's damage (a kill
// emits "crowd.kill" with cause 1); the living boss in reach takes a blade
// hit (boss_command_hit, what command 7 does).
void abilities_blade_strike(GameplayRuntime* rt, GameWorld* world);
// Effect 8 on the world: the glow target of golden or blades goes up at once.
void abilities_switched_on(GameWorld* world, uint32_t ability);

// Glow targets from the view (1 while active), then each glow moves towards
// its target: up 8 per second, down 2.6 per second.
void abilities_glow_targets(GameWorld* world, const GameplayView* view);
void abilities_glow_update(GameWorld* world, float dt);

// One golden spark (0-95) at world clock `t` and glow level `q`; false when
// it is not live.
typedef struct GoldenSpark {
  float angle;     // on the track, radians
  float offset;    // sideways, metres along the outward normal
  float height;
  float size;
  float spin;
  float heat;
} GoldenSpark;
bool abilities_golden_spark(int32_t index, float t, float q, GoldenSpark* out);
