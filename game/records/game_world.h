// GameWorld: what is on screen - the crowd in parallel per-person arrays, the
// tram and its lever, the scene bounds, the scene input and drag state, and
// the mirrors of runtime values that the crowd and the renderer read (boss
// body, hand visuals, ability glows, live boxes, the effect parameters).
//
// One fixed-size record, no heap; the systems in game/systems advance it. Part of
// GameApp; never freed.
#pragma once

#include <stdint.h>

#include "game/records/gameplay_types.h"

// >>crowd
// One array per attribute, indexed by slot (0 .. person_count - 1).
typedef struct CrowdPeople {
  uint64_t stable_id[GAME_PEOPLE_CAP];
  // identity
  uint8_t tier[GAME_PEOPLE_CAP];
  uint8_t variant[GAME_PEOPLE_CAP];
  uint8_t marked[GAME_PEOPLE_CAP];
  uint8_t tutorial_role[GAME_PEOPLE_CAP];
  uint8_t provenance[GAME_PEOPLE_CAP];
  int32_t tutorial_cohort_id[GAME_PEOPLE_CAP];
  // appearance
  uint8_t body_type[GAME_PEOPLE_CAP];
  uint8_t mesh_kind[GAME_PEOPLE_CAP];  // 0 standard, 1 round, 2 kid
  float scale1[GAME_PEOPLE_CAP];
  float scale2[GAME_PEOPLE_CAP];  // width: also scales radius and knock strength
  float scale3[GAME_PEOPLE_CAP];
  float base_size[GAME_PEOPLE_CAP];  // from the body type
  float size[GAME_PEOPLE_CAP];       // base size x tier size
  // motion
  float x[GAME_PEOPLE_CAP];
  float z[GAME_PEOPLE_CAP];
  float vx[GAME_PEOPLE_CAP];
  float vz[GAME_PEOPLE_CAP];
  float lift[GAME_PEOPLE_CAP];
  float vy[GAME_PEOPLE_CAP];
  float yaw[GAME_PEOPLE_CAP];
  float desired_yaw[GAME_PEOPLE_CAP];
  float gait[GAME_PEOPLE_CAP];
  float walk_speed[GAME_PEOPLE_CAP];
  float hp[GAME_PEOPLE_CAP];
  uint8_t phase[GAME_PEOPLE_CAP];
  float phase_time[GAME_PEOPLE_CAP];
  // social
  int16_t leader[GAME_PEOPLE_CAP];  // slot, -1 none
  uint64_t leader_id[GAME_PEOPLE_CAP];
  int16_t follower_count[GAME_PEOPLE_CAP];
  int16_t follower_capacity[GAME_PEOPLE_CAP];  // -1: not drawn yet
  float walk_timer[GAME_PEOPLE_CAP];
  float pause_timer[GAME_PEOPLE_CAP];  // > 0 while pausing
  float social_cooldown[GAME_PEOPLE_CAP];
  // tram interaction
  uint8_t tram_contact[GAME_PEOPLE_CAP];
  float startle_cooldown[GAME_PEOPLE_CAP];
  // waiting
  float tied_timer[GAME_PEOPLE_CAP];
  int8_t queue_index[GAME_PEOPLE_CAP];
  float queue_timer[GAME_PEOPLE_CAP];
  uint8_t mill_steps[GAME_PEOPLE_CAP];
  float mill_x[GAME_PEOPLE_CAP];
  float mill_z[GAME_PEOPLE_CAP];
  float target_x[GAME_PEOPLE_CAP];  // door target, or landing point of a throw
  float target_z[GAME_PEOPLE_CAP];
  uint8_t carried_by_hand[GAME_PEOPLE_CAP];
} CrowdPeople;

// The player's drag of people: a chain of carried slots that follows the
// pointer point; a pending drag has no head yet.
typedef struct CrowdDrag {
  bool active;
  int32_t pointer_id;
  int32_t count;
  int16_t slot[GAME_DRAG_CHAIN_CAP];
  uint64_t id[GAME_DRAG_CHAIN_CAP];
  int32_t preview_count;  // rail spread markers under the pointer
  float preview_x[GAME_DRAG_CHAIN_CAP];
  float preview_z[GAME_DRAG_CHAIN_CAP];
} CrowdDrag;

// Values the crowd step derives from per-person fields and keeps between
// ticks so that it need not compute them again: the sine and cosine of the
// last heading walked, and the stride factor. Never saved; every entry is
// keyed by what it was made from, so a stale or zeroed entry is made anew.
typedef struct CrowdDerived {
  uint32_t yaw_bits[GAME_PEOPLE_CAP];  // the heading the sine and cosine belong to
  float yaw_sin[GAME_PEOPLE_CAP];
  float yaw_cos[GAME_PEOPLE_CAP];      // sine and cosine both 0: no entry
  uint64_t stride_id[GAME_PEOPLE_CAP];  // the stable id the stride belongs to (0: none)
  uint8_t stride_tier[GAME_PEOPLE_CAP];
  float stride[GAME_PEOPLE_CAP];
} CrowdDerived;

// >>tuning
// The effect and reward values the tram and the crowd run on, pushed by the
// effect fold and the runtime's parameter push; start values at rebuild.
typedef struct WorldTuning {
  int32_t act;
  // tram and lever
  float speed_level;         // km/h added to 20
  float energy_level;        // seconds added to a full tank
  float overcharge_level;
  float rail_danger;
  float overcharge_damage;
  bool overcharge_unlocked;
  float tram_damage_base;
  float rail_time;
  float tram_speed_mult;
  float tram_damage_mult;
  float drain_mult;
  float overcharge_drain_mult;
  // the player's drag
  int32_t drag_capacity;
  float drag_reach;
  // kill rewards and coins
  float tier_reward_mult[4];
  float reward_mult;
  float marked_reward_mult;
  float marked_damage_mult;
  float coin_mult;
  float coin_bonus_normal;
  float coin_bonus_rich;
  float coin_bonus_vip;
  // the world's own spawn weights (initial crowd, not runtime-driven spawns)
  float tier_weight[4];
  float variant_probability[3];
  float marked_probability;
  // abilities as the crowd sees them
  int32_t snacks_mode;
  bool snacks_active;
} WorldTuning;

// >>mirrors of runtime state
typedef struct WorldBoss {
  int32_t act;  // -1 none
  int32_t max_hp;
  int32_t hp;
  bool alive;
  float x, z;
  float vx, vz;
  float lift, vy;
  float flight_time;
  float heading, desired_heading;
  float anim_phase;
  float walk_timer;
  float size;
  uint32_t rng;
  bool dragged;
  bool on_rails;
  bool flying;
  bool entering;
  bool tram_contact;
} WorldBoss;

typedef struct WorldHandVisual {
  bool shown;
  bool present;
  uint8_t model;  // 1 open, 2 grip
  uint8_t phase;
  float progress;
  float x, y, z;
  float angle_x, angle_y, angle_z;
  float scale;
  float target_x, target_z, target_lift, target_size;
  uint64_t target_id;
  float drop_x, drop_z;
} WorldHandVisual;

typedef struct WorldBoxVisual {
  uint64_t id;
  float x, z, hp;
  int32_t slot;  // the box's slot in the runtime (0-63): its place in the scene
} WorldBoxVisual;

// >>world
// The world's feature switches (all on in the game; tests turn them off).
enum {
  WORLD_FEATURE_TRAM = 0,         // the tram's motion and hits
  WORLD_FEATURE_SPARE = 1,        // read by nothing today
  WORLD_FEATURE_SCENE_INPUT = 2,  // the scene takes pointer input
  WORLD_FEATURE_STOP = 3,         // the stop platform with its queue and the lever
  WORLD_FEATURE_COUNT = 4,
};

typedef struct GameWorld {
  float clock;
  float bob;
  bool running;
  bool feature[WORLD_FEATURE_COUNT];  // WORLD_FEATURE_*
  bool runtime_driven;

  // crowd
  CrowdPeople people;
  CrowdDerived derived;
  int32_t person_count;
  uint64_t next_stable_id;
  uint32_t gen[2];  // crowd LCGs: 0 spawning and looks, 1 behaviour
  float scan_timer;
  int32_t last_door;  // -1 before the first door entry
  int16_t vip_list[GAME_VIP_LIST_CAP];
  int32_t vip_count;
  bool refresh_requested;  // a release asks for an immediate document refresh

  // scene bounds
  float x_min, x_max, z_min, z_max;

  // tram
  float tram_angle;
  float tram_pos_x, tram_pos_z;
  float tram_dir_x, tram_dir_z;
  float tram_heading;
  float lever_energy;
  bool tram_running;

  // lever handle
  bool lever_side;
  float lever_angle;
  float lever_velocity;
  float lever_kick;
  bool lever_hover;

  WorldTuning tuning;
  EffectFold fold;
  uint64_t fold_inputs;  // fingerprint of the track levels the fold was made from

  // scene input
  int32_t hint_timer;
  int32_t hint_number;
  float pointer_x, pointer_z;
  int32_t tracked_pointer;  // pointer id, -1 none
  CrowdDrag drag;
  bool boss_drag;
  int32_t boss_drag_pointer;

  // mirrors
  WorldBoss boss;
  WorldHandVisual hand[GAME_HAND_CAP];
  int32_t box_count;
  WorldBoxVisual box[GAME_BOX_CAP];
  float golden_glow, blades_glow;
  bool golden_glow_target, blades_glow_target;
} GameWorld;
