// Shared vocabulary of the gameplay simulation: enumerations, capacities and
// the small plain records that the runtime, the world and the systems pass
// between them. No functions, no heap; headless.
#pragma once

#include <stdint.h>

// >>capacities
enum {
  GAME_PEOPLE_CAP = 1024,
  GAME_BOX_CAP = 64,
  GAME_HAND_CAP = 6,
  GAME_EFFECT_QUEUE_CAP = 4096,
  GAME_RNG_STREAM_COUNT = 7,
  GAME_DRAG_CHAIN_CAP = 32,
  GAME_ACT_COUNT = 5,
  GAME_CHOICE_COUNT = 10,
  GAME_VIP_LIST_CAP = 8,
  GAME_ONBOARDING_COUNTED_CAP = 5,
  GAME_EFFECT_KIND_COUNT = 27,
};

// >>the fixed tick
// Every fixed tick is 1/60 s of simulation; a frame runs at most four.
#define GAME_TICK_SECONDS (1.0f / 60.0f)
enum { GAME_FRAME_MAX_TICKS = 4 };

// >>enumerations (document order)
enum {
  TIER_NORMAL = 0,
  TIER_RICH = 1,
  TIER_RARE = 2,
  TIER_VIP = 3,
};
enum {
  VARIANT_NONE = 0,
  VARIANT_CLOWN = 1,
  VARIANT_MIME = 2,
  VARIANT_SCIENTIST = 3,
};
enum {
  TUTORIAL_ROLE_NONE = 0,
  TUTORIAL_ROLE_SEEDED = 1,
};
enum {
  PROVENANCE_NONE = 0,
  PROVENANCE_PLAYER = 1,
  PROVENANCE_AUTO = 2,
  PROVENANCE_TUTORIAL = 3,
};
// The persisted projection of the crowd phases ("gameplay_population").
enum {
  RESIDENT_PHASE_WANDER = 0,
  RESIDENT_PHASE_TIED = 1,
  RESIDENT_PHASE_QUEUED = 2,
  RESIDENT_PHASE_DOOR = 3,
  RESIDENT_PHASE_CARRIED = 4,
};

// Crowd phases of a person.
enum {
  PHASE_WANDER = 0,
  PHASE_STARTLED = 1,
  PHASE_KNOCKED = 2,
  PHASE_CARRIED = 3,
  PHASE_TIED = 4,
  PHASE_DYING = 5,
  PHASE_DEAD = 6,
  PHASE_QUEUED = 7,
  PHASE_TO_QUEUE = 8,
  PHASE_MILLING = 9,
  PHASE_THROWN = 10,
  PHASE_ENTERING = 11,
  PHASE_FLEEING = 12,
};

enum {
  HAND_PHASE_COOLDOWN = 0,
  HAND_PHASE_REACH = 1,
  HAND_PHASE_SQUEEZE = 2,
  HAND_PHASE_HOLD = 3,
  HAND_PHASE_THROW = 4,
  HAND_PHASE_LINGER = 5,
  HAND_PHASE_RETRACT = 6,
};

// Effect kinds of the queue (consumed by the world, some informational).
enum {
  EFFECT_SPAWN_PERSON = 1,
  EFFECT_PEOPLE_GRANTED = 2,
  EFFECT_RANK_REACHED = 3,
  EFFECT_CHOICE_OFFERED = 4,
  EFFECT_CHOICE_MADE = 5,
  EFFECT_BOSS_DEFEATED = 6,
  EFFECT_ACT_CHANGED = 7,
  EFFECT_ABILITY_ON = 8,
  EFFECT_HAND_DELIVERED = 9,
  EFFECT_COIN_PAYOUT = 10,
  EFFECT_HAND_PICKED = 11,
  EFFECT_BLADES_STRIKE = 12,
  EFFECT_BOX_SPAWNED = 13,
  EFFECT_BOX_DESTROYED = 14,
};

// Gameplay command kinds.
enum {
  GAMEPLAY_CMD_FIRST_INTERACTION = 1,
  GAMEPLAY_CMD_ONBOARDING_SEEDED_GONE = 2,
  GAMEPLAY_CMD_ONBOARDING_COUNT_RESIDENT = 3,
  GAMEPLAY_CMD_GRANT_PEOPLE = 4,
  GAMEPLAY_CMD_ONBOARDING_SKIP = 5,
  GAMEPLAY_CMD_BOSS_TRAM_HIT = 6,
  GAMEPLAY_CMD_BOSS_BLADE_HIT = 7,
  GAMEPLAY_CMD_ACCEPT_DECREE = 8,
  GAMEPLAY_CMD_TAKE_CHOICE = 9,
  GAMEPLAY_CMD_SWITCH_CHOICE = 10,
  GAMEPLAY_CMD_GOLDEN = 11,
  GAMEPLAY_CMD_BLADES = 12,
  GAMEPLAY_CMD_SNACKS = 13,
  GAMEPLAY_CMD_HIT_BOX = 14,
  GAMEPLAY_CMD_ONBOARDING_LEVER = 15,
  GAMEPLAY_CMD_ONBOARDING_UPGRADE = 16,
  GAMEPLAY_CMD_REACH_RANK = 17,
  // The game's own beyond the seventeen: the welcome-back card takes what
  // the time away earned (game/systems/away.h).
  GAMEPLAY_CMD_TAKE_AWAY_EARNINGS = 18,
  GAMEPLAY_CMD_KIND_MAX = 18,
};

// >>records
// A named xorshift32 stream; the id is the XXH64 of its name.
typedef struct RngStream {
  uint64_t id;
  uint32_t state;
} RngStream;

// One entry of the effect queue.
typedef struct GameplayEffect {
  uint64_t seq;      // running count + fixed_tick * 4096 + 1
  uint64_t subject;  // a stable id or a box id
  uint32_t kind;
  uint32_t a;
  uint32_t b;
} GameplayEffect;

// A state change requested by screens, input or systems: a kind (1-17) and
// up to six arguments. The meaning of each argument is the kind's (see
// gameplay_command in gameplay_runtime.h).
typedef struct GameplayCommand {
  uint32_t kind;
  uint64_t id0;
  uint64_t id1;
  int32_t i0;
  int32_t i1;
  float f0;
  float f1;
} GameplayCommand;

// The folded effect accumulators of the upgrade tracks, one per effect kind
// 0-26 (integer kinds hold whole numbers, flag kinds 0 or 1).
typedef struct EffectFold {
  double kind[GAME_EFFECT_KIND_COUNT];
} EffectFold;

// The runtime's parameter block: the fold's kinds 0-25 followed by the
// choice-controlled parameters. The base block comes from the fold; the active
// block is the base with every decided choice applied.
typedef struct GameplayParams {
  int32_t drag_capacity;        // kind 0
  float drag_reach;             // kind 1
  float lever_energy;           // kind 2
  float tram_speed;             // kind 3
  int32_t npc_count;            // kind 4
  float coin_mult;              // kind 5
  float spawn_rate;             // kind 6
  float coin_bonus_normal;      // kind 7
  float coin_bonus_rich;        // kind 8
  float coin_bonus_vip;         // kind 9
  float rich_weight;            // kind 10
  float rare_weight;            // kind 11
  float vip_weight;             // kind 12
  float rail_danger;            // kind 13
  float rail_time;              // kind 14
  int32_t hand_count;           // kind 15
  float grab_speed;             // kind 16
  float blade_size;             // kind 17
  float blade_cooldown;         // kind 18
  float blade_duration;         // kind 19
  float overcharge_duration;    // kind 20
  float overcharge_damage;      // kind 21
  bool tram_unlocked;           // kind 22
  bool golden_unlocked;         // kind 23
  bool overcharge_unlocked;     // kind 24
  bool blades_unlocked;         // kind 25
  bool bursts_enabled;
  float burst_probability;
  int32_t burst_size;
  bool marking_enabled;
  float marked_probability;
  float marked_reward_mult;
  float marked_damage_mult;
  float variant_probability[3];  // clown, mime, scientist
  float tier_reward_mult[4];
  float spawn_multiplier;
  bool tier_weight_boost;
  float tier_weight_boost_factor;
  float boss_reward_factor;
  float golden_cooldown_factor;
  float golden_duration_factor;
  int32_t snacks_mode;  // 0 none, 1 lure, 2 crowd
  float tram_damage_mult;
  float tram_speed_mult;
  bool boxes_enabled;
  float overcharge_drain_mult;
  float energy_drain_mult;
} GameplayParams;

// Population budget: who exists, by tier, and the fractional people owed.
typedef struct PopulationBudget {
  int32_t population;
  int32_t tier_count[4];
  int32_t variant_count;
  int32_t marked_count;
  double spawn_budget;
} PopulationBudget;

typedef struct GameplayBox {
  uint64_t id;
  float hp;
  float x;
  float z;
  bool claimed;
  bool live;
} GameplayBox;

typedef struct GameplayBoxes {
  GameplayBox box[GAME_BOX_CAP];
  int64_t next_id;
  double spawn_budget;
} GameplayBoxes;

typedef struct GameplayCampaign {
  int32_t active_act;
  bool pending_decree;
  int64_t transition_id;
} GameplayCampaign;

typedef struct GameplayBoss {
  int32_t act_index;  // -1: no boss
  int32_t hp;
  bool alive;
  bool defeated[GAME_ACT_COUNT];
} GameplayBoss;

// The 5.6 s boss transition of the game screen: idle, running, done.
typedef struct BossTransition {
  int32_t state;
  float time;
} BossTransition;

typedef struct GameplayRanks {
  int32_t kills;
  int32_t delivered_mask;
  int32_t rank_level_seen;  // runtime only
} GameplayRanks;

typedef struct GameplayChoices {
  int32_t pending_mask;
  uint8_t decision[GAME_CHOICE_COUNT + 1];  // index 1-10; 0 none, 1 left, 2 right
  int32_t offered_choice;
  int32_t ending;  // 0 none, 1 "one_more_loop", 2 "machine_stopped"
} GameplayChoices;

typedef struct GameplayAbilities {
  int64_t golden_active_until_ms;
  int64_t golden_cooldown_until_ms;
  int64_t snacks_active_until_ms;
  int64_t snacks_cooldown_until_ms;
  bool blades_active;
  float blades_elapsed;
  float blades_strike_timer;
  float blades_cooldown;
} GameplayAbilities;

typedef struct GameplayHands {
  uint8_t phase[GAME_HAND_CAP];
  float remaining_sec[GAME_HAND_CAP];
  bool has_claim[GAME_HAND_CAP];
  uint32_t grabs;
} GameplayHands;

typedef struct GameplayOnboarding {
  int32_t step;
  int32_t progress;
  bool done;
  int32_t counted_count;
  uint64_t counted[GAME_ONBOARDING_COUNTED_CAP];
} GameplayOnboarding;

// One resident of the document exchange staging list.
typedef struct ResidentStage {
  uint64_t stable_id;
  uint8_t tier;
  uint8_t variant;
  uint8_t phase;  // RESIDENT_PHASE_*
  uint8_t tutorial_role;
  uint8_t placement_provenance;
  bool marked;
  int32_t tutorial_cohort_id;
  float hp;
} ResidentStage;
