// The gameplay records: the persisted GameplayRuntime (streams, tick
// counter, budget, boxes, campaign and boss, ranks, choices, abilities,
// hands, onboarding, the effect queue and the staging list of the document
// exchange), the GameplayView snapshot the screens read, and the operations
// that belong to the records themselves: the random streams, pushing onto
// the effect queue and the parameter block's defaults. The systems
// (game/systems) work on these records; the runtime (game/runtime) drives
// them. Nothing here calls a system.
//
// Capacities: 7 streams, 64 boxes, 6 hands, 4096 queued effects (a full
// queue overwrites its oldest entry), 1024 staged residents.
// Error policy: a stream id that names no stream gives 0. Main thread only,
// no allocation.
#pragma once

#include <stdint.h>

#include "game/events/game_events.h"
#include "game/records/gameplay_types.h"

struct GameWorld;
struct GameSim;

// >>view
// The snapshot screens read (and the tick uses); built on demand.
typedef struct GameplayView {
  int64_t fixed_tick;
  int32_t population;
  int32_t population_cap;
  float spawn_rate;
  int32_t refill_size;
  int32_t tier_count[4];
  int32_t variant_count;
  int32_t marked_count;
  int32_t box_count;
  struct {
    float x, z, hp;
  } box[GAME_BOX_CAP];
  int32_t active_act;
  int32_t kills;
  int32_t boss_hp;
  bool boss_alive;
  bool pending_decree;
  int32_t pending_choices;
  int32_t pending_mask;
  uint8_t decision[GAME_CHOICE_COUNT + 1];
  int32_t offered_choice;
  int32_t ending;
  int32_t hand_count;
  uint8_t hand_phase[GAME_HAND_CAP];
  float hand_remaining[GAME_HAND_CAP];
  uint32_t grabs;
  // abilities: golden, blades, snacks
  bool golden_unlocked, golden_active, golden_cooling;
  float golden_active_left, golden_cooldown_left, golden_duration, golden_cooldown;
  bool blades_unlocked, blades_active, blades_cooling;
  float blades_active_left, blades_cooldown_left, blades_duration, blades_cooldown, blade_radius;
  bool snacks_unlocked, snacks_active, snacks_cooling;
  float snacks_active_left, snacks_cooldown_left, snacks_duration, snacks_cooldown;
  int32_t snacks_mode;
  bool first_interaction;
  bool onboarding_done;
  int32_t onboarding_step;
  // What the time away earned and the welcome-back card offers (0: no card)
  // for how long an absence.
  int64_t away_offer_coins;
  int32_t away_offer_seconds;
} GameplayView;
static_assert(sizeof(GameplayView) <= 1024, "the screens copy the view into 1024 bytes");

// >>runtime
typedef struct GameplayRuntime {
  // 1. load state and the tick counter
  bool loaded;
  int64_t fixed_tick;
  // 2. streams: population, tiers, variants, marked, burst, boxes, automation
  RngStream stream[GAME_RNG_STREAM_COUNT];
  // 3. inner tick clock
  double clock_accumulator;
  double sim_ms;
  uint64_t now_ms;
  // 4. effect parameters: the fold's block and the block with choices applied
  GameplayParams base_params;
  GameplayParams params;
  // 5. population budget
  PopulationBudget budget;
  // 6. boxes
  GameplayBoxes boxes;
  // 7. campaign, boss, ranks, choices, abilities, hands, onboarding
  GameplayCampaign campaign;
  GameplayBoss boss;
  GameplayRanks ranks;
  GameplayChoices choices;
  GameplayAbilities abilities;
  GameplayHands hands;
  GameplayOnboarding onboarding;
  bool first_interaction;
  // 8. effect queue (ring)
  GameplayEffect effect[GAME_EFFECT_QUEUE_CAP];
  uint32_t effect_head;   // index of the oldest entry
  uint32_t effect_count;  // entries in the ring
  uint64_t effect_running;  // effects queued since creation
  uint64_t effect_applied_seq;
  // 9. bookkeeping
  struct GameWorld* world;
  struct GameSim* sim;
  game_event_cursor reader;  // the kill-count and level-up reader
  int64_t last_refresh_tick;
  bool changed;  // steps 3-8 of the tick changed something
  ResidentStage staging[GAME_PEOPLE_CAP];
  int32_t staging_count;
  uint64_t hand_target_id[GAME_HAND_CAP];
  int32_t kills_credited;
  // The document refresh of the runtime above the systems, installed at
  // creation: the shop refreshes the documents after a purchase.
  void (*store_documents)(struct GameplayRuntime* rt);
} GameplayRuntime;

// >>random streams
// The seed of every stream and the streams' names, ids and salts in order.
enum { GAMEPLAY_RNG_SEED = 1738640921 };
enum {
  RNG_POPULATION = 0,
  RNG_TIERS = 1,
  RNG_VARIANTS = 2,
  RNG_MARKED = 3,
  RNG_BURST = 4,
  RNG_BOXES = 5,
  RNG_AUTOMATION = 6,
};
extern const char* const kGameplayRngNames[GAME_RNG_STREAM_COUNT];
extern const uint64_t kGameplayRngIds[GAME_RNG_STREAM_COUNT];
extern const uint64_t kGameplayRngSalts[GAME_RNG_STREAM_COUNT];

uint64_t rng_splitmix64_finalize(uint64_t z);
// The state a stream starts from (never 0).
uint32_t rng_stream_seed_state(uint64_t seed, uint64_t salt);
void rng_seed_streams(GameplayRuntime* rt);
// Advances the stream with that id and returns its new state; 0 for an id
// that names no stream.
uint32_t rng_next(GameplayRuntime* rt, uint64_t stream_id);
uint32_t rng_xorshift32(uint32_t s);
// A draw of (value mod 1000000) against probability x 1000000 truncated.
bool rng_chance(uint32_t value, double probability);
// The per-person id hash: the SplitMix64 finaliser of id + 0x6a09e667f3bcc909.
uint64_t id_hash(uint64_t stable_id);
// Byte n of the id hash as a fraction of 255.
float id_hash_byte(uint64_t stable_id, int byte);

// >>effect queue
// Queues an effect for step 6 of the tick (the runtime applies it).
void gameplay_effect_push(GameplayRuntime* rt, uint32_t kind, uint64_t subject, uint32_t a, uint32_t b);

// >>parameters
void gameplay_params_defaults(GameplayParams* p);
bool gameplay_golden_active(const GameplayRuntime* rt);
bool gameplay_snacks_active(const GameplayRuntime* rt);
