// GameSim: frame-level game state around the persisted runtime - the coin
// bursts, impact flashes and death stains that the kill reactors keep, the
// frame's fixed-step accumulator, the reactor cursors, the screens' view
// snapshot and the audio state bits. Nothing here reaches the save.
//
// Capacities: 24 bursts with a pending ring of 1025, 16 flashes, 64 active
// and 64 fading stains.
#pragma once

#include <stdint.h>

#include "engine/core/core.h"
#include "game/events/game_events.h"
#include "game/records/gameplay_records.h"
#include "game/records/pose_overrides.h"

enum {
  COIN_BURST_CAP = 24,
  COIN_BURST_PENDING_CAP = 1025,
  IMPACT_FLASH_CAP = 16,
  DEATH_STAIN_CAP = 64,
};

typedef struct CoinBurst {
  uint64_t id;
  float x, z;
  float age;
  int32_t coins;
  bool active;
} CoinBurst;

typedef struct CoinBurstPending {
  uint64_t id;
  float x, z;
  int32_t coins;
  float clock;  // world clock at the event
} CoinBurstPending;

typedef struct CoinBursts {
  CoinBurst burst[COIN_BURST_CAP];
  CoinBurstPending pending[COIN_BURST_PENDING_CAP];
  uint32_t pending_head;
  uint32_t pending_count;
  game_event_cursor cursor;
} CoinBursts;

typedef struct ImpactFlash {
  uint64_t id;
  float x, z;
  float age;
  int32_t kind;  // 0 a box burst, 1 a blade kill
  bool active;
} ImpactFlash;

typedef struct ImpactFlashes {
  ImpactFlash flash[IMPACT_FLASH_CAP];
  uint32_t start;  // rotating start of the replacement search
  game_event_cursor cursor;
} ImpactFlashes;

typedef struct DeathStain {
  uint64_t id;  // first victim
  uint32_t serial;
  float min_x, min_z, max_x, max_z;
  float cx, cz;
  float age;
  float size1, size2;
  float rotation;
  float alpha;
  int32_t variant;
  bool merged;
  bool active;
} DeathStain;

typedef struct DeathStains {
  DeathStain active[DEATH_STAIN_CAP];
  DeathStain fading[DEATH_STAIN_CAP];
  uint32_t serial;
  bool changed;  // the decals need a rebuild
  game_event_cursor cursor;
} DeathStains;

// The coin reactor's binding to the wallet container.
typedef struct CoinReactor {
  bool bound;
  uint32_t wallet_container_id;
  game_event_cursor cursor;
  uint64_t credited;  // coins credited since the binding
  // Coins the crowd and the boxes paid that the income measure of the time
  // away has not taken yet.
  uint64_t earned;
  uint32_t kills_seen;
} CoinReactor;

// Navigator hooks recorded by game_runtime_prepare: the application's screen
// navigator updates the top screen, and the "game" screen's update runs
// game_screen_step. Without hooks the frame runs the game screen step itself.
struct GameApp;
struct GameInput;
typedef struct GameNavigatorHooks {
  void (*update)(void* user, struct GameApp* app, float dt, const struct GameInput* input);
  void* user;
} GameNavigatorHooks;

typedef struct GameSim {
  CoinBursts bursts;
  ImpactFlashes flashes;
  DeathStains stains;
  CoinReactor coins;
  GameplayRuntime runtime;
  qv_fixed_step accumulator;
  game_event_cursor shop_cursor;  // the shop's level-up reader
  BossTransition boss_transition;  // the game screen's decree timer
  GameplayView snapshot;  // the screens' copy of gameplay_view, refreshed by the tick and the game screen step
  uint32_t audio_bits;
  GameNavigatorHooks navigator;
  PoseOverrides poses;  // rebuilt every drawn frame
} GameSim;

// The frame accumulator at rest: GAME_TICK_SECONDS steps, at most
// GAME_FRAME_MAX_TICKS per frame, nothing owed.
static inline void game_sim_reset_accumulator(GameSim* sim) {
  sim->accumulator.step = GAME_TICK_SECONDS;
  sim->accumulator.accumulator = 0.0f;
  sim->accumulator.max_steps = GAME_FRAME_MAX_TICKS;
}
