// The game's event catalogue: every event name in the order it is announced
// at start-up, and the fixed payload layouts that several modules share.
// Variable-text payloads ("items.*", "progression.*") are laid out by their
// emitters in game/state.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum { GAME_EVENT_NAME_COUNT = 22 };

// The names in announcement order.
const char* const* game_event_names(void);
// Announces every name to the bus; called once at start-up after
// `game_events_init`.
void game_events_register_game_names(void);

// "crowd.kill": 64 bytes, alignment 8.
typedef struct CrowdKillPayload {
  uint64_t stable_id;
  int32_t tier;
  int32_t variant;
  uint32_t marked;
  int32_t cause;  // 0 the tram, 1 the blades
  int32_t tutorial_role;
  int32_t tutorial_cohort_id;
  int32_t placement_provenance;
  uint32_t padding;
  double reward_factor;
  double x;
  double z;
} CrowdKillPayload;
static_assert(sizeof(CrowdKillPayload) == 64, "crowd.kill payload is 64 bytes");
static_assert(offsetof(CrowdKillPayload, reward_factor) == 40, "crowd.kill reward factor at 40");
static_assert(offsetof(CrowdKillPayload, z) == 56, "crowd.kill z at 56");

// "gameplay.boss_defeated": 32 bytes, alignment 8.
typedef struct BossDefeatedPayload {
  int32_t boss_id;
  int32_t act;
  int32_t count;
  uint32_t padding;
  double x;
  double z;
} BossDefeatedPayload;
static_assert(sizeof(BossDefeatedPayload) == 32, "gameplay.boss_defeated payload is 32 bytes");
static_assert(offsetof(BossDefeatedPayload, x) == 16, "gameplay.boss_defeated x at 16");

// "boxes.destroyed": 24 bytes, alignment 8.
typedef struct BoxDestroyedPayload {
  int32_t box_id;  // the id's low 32 bits
  uint32_t padding;
  double x;
  double z;
} BoxDestroyedPayload;
static_assert(sizeof(BoxDestroyedPayload) == 24, "boxes.destroyed payload is 24 bytes");
