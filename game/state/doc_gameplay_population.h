// The `gameplay_population` document: the residents of the block and the
// spawn budget. The owner writes the residents under running decimal keys
// ("0" .. n-1, the live people in slot order).
//
// The simulation reads and writes the live record directly and marks the
// save dirty itself when it stores changes.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

// Defines the in-memory form of the population: a fixed array of keyed resident slots, a budget
// and an initialized flag, with no pointers inside. The enums give names to the numbers stored in
// a resident, and the .cpp file pairs those numbers with text by position. Access goes either
// straight to the live record or by key through the resident functions, which take the state to
// work on as an argument.
enum {
  GAMEPLAY_POPULATION_KEY_CAP = 32,
  GAMEPLAY_RESIDENT_CAP = 1024,
};

typedef enum gameplay_tier {
  GAMEPLAY_TIER_NORMAL = 0,
  GAMEPLAY_TIER_RICH = 1,
  GAMEPLAY_TIER_RARE = 2,
  GAMEPLAY_TIER_VIP = 3,
  GAMEPLAY_TIER_COUNT = 4,
} gameplay_tier;

typedef enum gameplay_variant {
  GAMEPLAY_VARIANT_NONE = 0,
  GAMEPLAY_VARIANT_CLOWN = 1,
  GAMEPLAY_VARIANT_MIME = 2,
  GAMEPLAY_VARIANT_SCIENTIST = 3,
  GAMEPLAY_VARIANT_COUNT = 4,
} gameplay_variant;

// Matches the phase names in the .cpp file by index, so `carried` is 4. Changing a number here
// without moving its name makes the two disagree.
typedef enum gameplay_resident_phase {
  GAMEPLAY_PHASE_WANDER = 0,
  GAMEPLAY_PHASE_TIED = 1,
  GAMEPLAY_PHASE_QUEUED = 2,
  GAMEPLAY_PHASE_DOOR = 3,
  GAMEPLAY_PHASE_CARRIED = 4,
  GAMEPLAY_PHASE_COUNT = 5,
} gameplay_resident_phase;

typedef enum gameplay_tutorial_role {
  GAMEPLAY_TUTORIAL_ROLE_NONE = 0,
  GAMEPLAY_TUTORIAL_ROLE_SEEDED = 1,
  GAMEPLAY_TUTORIAL_ROLE_COUNT = 2,
} gameplay_tutorial_role;

typedef enum gameplay_placement {
  GAMEPLAY_PLACEMENT_NONE = 0,
  GAMEPLAY_PLACEMENT_PLAYER = 1,
  GAMEPLAY_PLACEMENT_AUTO = 2,
  GAMEPLAY_PLACEMENT_TUTORIAL = 3,
  GAMEPLAY_PLACEMENT_COUNT = 4,
} gameplay_placement;

// The enum members are held as uint32_t, so the type itself does not keep a value within its enum;
// 5 would fit in `phase` but is no phase.
typedef struct gameplay_resident {
  int64_t stable_id;              // 0..9000000000000000000
  uint32_t tier;                  // gameplay_tier
  uint32_t variant;               // gameplay_variant
  uint32_t phase;                 // gameplay_resident_phase
  uint32_t tutorial_role;         // gameplay_tutorial_role
  int32_t tutorial_cohort_id;     // 0..1000
  uint32_t placement_provenance;  // gameplay_placement
  bool marked;
  float hp;  // 0..1000000, default 10
} gameplay_resident;

// The key buffer holds 31 characters and the terminator. The running decimal keys need at most
// four, as the last one is "1023".
typedef struct gameplay_resident_slot {
  bool in_use;
  char key[GAMEPLAY_POPULATION_KEY_CAP];
  gameplay_resident value;
} gameplay_resident_slot;

// With int64_t aligned to 8 bytes a slot takes 80 bytes, 33 padded to 40 plus a 40-byte value, so
// the whole record comes to about 80 KB. Pass it by pointer.
typedef struct gameplay_population_state {
  bool initialized;
  gameplay_resident_slot residents[GAMEPLAY_RESIDENT_CAP];
  float spawn_budget;  // 0..1000000
} gameplay_population_state;

gameplay_population_state* gameplay_population_live(void);
const game_doc* gameplay_population_doc(void);
const game_save_handler* gameplay_population_handler(void);
bool gameplay_population_validate(const gameplay_population_state* state, char* msg, int msg_len);
void gameplay_population_defaults(gameplay_population_state* state);

gameplay_resident* gameplay_resident_find(gameplay_population_state* state, const char* key);
gameplay_resident* gameplay_resident_put(gameplay_population_state* state, const char* key);
bool gameplay_resident_remove(gameplay_population_state* state, const char* key);
int gameplay_resident_count(const gameplay_population_state* state);
