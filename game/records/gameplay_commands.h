// Named constructors of the gameplay commands: one per kind, each filling
// the arguments that kind reads (see gameplay_command in
// game/runtime/gameplay_runtime.h) and zero elsewhere. Screens, input, the
// runner's script and the systems build their commands here instead of
// setting kind numbers by hand.
#pragma once

#include <stdint.h>

#include "game/records/gameplay_types.h"

static inline GameplayCommand gameplay_cmd_first_interaction(void) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_FIRST_INTERACTION;
  return c;
}
// Command 2: the seeded people are gone (`flag` 1: gone by the tram).
static inline GameplayCommand gameplay_cmd_onboarding_seeded_gone(int32_t flag) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_ONBOARDING_SEEDED_GONE;
  c.i0 = flag;
  return c;
}
static inline GameplayCommand gameplay_cmd_onboarding_count_resident(uint64_t stable_id) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT;
  c.id0 = stable_id;
  return c;
}
static inline GameplayCommand gameplay_cmd_grant_people(int32_t tier, uint64_t count, bool from_variants,
                                                        bool marked) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_GRANT_PEOPLE;
  c.id0 = count;
  c.id1 = marked ? 1u : 0u;
  c.i0 = tier;
  c.i1 = from_variants ? 1 : 0;
  return c;
}
static inline GameplayCommand gameplay_cmd_onboarding_skip(void) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_ONBOARDING_SKIP;
  return c;
}
static inline GameplayCommand gameplay_cmd_boss_tram_hit(float amount) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_BOSS_TRAM_HIT;
  c.f0 = amount;
  return c;
}
static inline GameplayCommand gameplay_cmd_boss_blade_hit(float amount) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_BOSS_BLADE_HIT;
  c.f0 = amount;
  return c;
}
static inline GameplayCommand gameplay_cmd_accept_decree(void) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_ACCEPT_DECREE;
  return c;
}
// Commands 9 and 10: `side` 1 left, 2 right.
static inline GameplayCommand gameplay_cmd_take_choice(int32_t choice, int32_t side) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_TAKE_CHOICE;
  c.i0 = choice;
  c.i1 = side;
  return c;
}
static inline GameplayCommand gameplay_cmd_switch_choice(int32_t choice, int32_t side) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_SWITCH_CHOICE;
  c.i0 = choice;
  c.i1 = side;
  return c;
}
static inline GameplayCommand gameplay_cmd_golden(void) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_GOLDEN;
  return c;
}
static inline GameplayCommand gameplay_cmd_blades(void) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_BLADES;
  return c;
}
static inline GameplayCommand gameplay_cmd_snacks(void) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_SNACKS;
  return c;
}
static inline GameplayCommand gameplay_cmd_hit_box(uint64_t box_id, bool touching, float damage) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_HIT_BOX;
  c.id0 = box_id;
  c.i0 = touching ? 1 : 0;
  c.f0 = damage;
  return c;
}
static inline GameplayCommand gameplay_cmd_onboarding_lever(void) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_ONBOARDING_LEVER;
  return c;
}
static inline GameplayCommand gameplay_cmd_onboarding_upgrade(void) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_ONBOARDING_UPGRADE;
  return c;
}
static inline GameplayCommand gameplay_cmd_reach_rank(int32_t rank) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_REACH_RANK;
  c.i0 = rank;
  return c;
}
static inline GameplayCommand gameplay_cmd_take_away_earnings(void) {
  GameplayCommand c = {};
  c.kind = GAMEPLAY_CMD_TAKE_AWAY_EARNINGS;
  return c;
}
