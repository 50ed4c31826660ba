// The `gameplay_population` document: table and schema text.
#include "game/state/doc_gameplay_population.h"


#include "game/state/doc_table.h"

// Describes the residents and the spawn budget for saving, once as schema text and once as tables
// that point at the struct members. Five name lists give the enum members their text, the resident
// type refers to those lists, and the map descriptor wraps that type in 1024 slots. The root type
// and the two static records meet in one descriptor, from which the closing macros build the
// handler, the accessors and the resident map functions. A new field needs a struct member, a
// schema line and a table row.
static const char kSchema[] = R"json({
  "schema": "game_seed.gameplay_population",
  "document": "gameplay_population",
  "fragment": "gameplay_population",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {
    "Tier": ["normal", "rich", "rare", "vip"],
    "Variant": ["none", "clown", "mime", "scientist"],
    "ResidentPhase": ["wander", "tied", "queued", "door", "carried"],
    "TutorialRole": ["none", "seeded"],
    "PlacementProvenance": ["none", "player", "auto", "tutorial"]
  },
  "types": {
    "Resident": {
      "kind": "object",
      "fields": [
        {"path": "stable_id", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"},
        {"path": "tier", "type": "enum", "enum": "Tier", "default": "normal"},
        {"path": "variant", "type": "enum", "enum": "Variant", "default": "none"},
        {"path": "phase", "type": "enum", "enum": "ResidentPhase", "default": "wander"},
        {"path": "tutorial_role", "type": "enum", "enum": "TutorialRole", "default": "none"},
        {"path": "tutorial_cohort_id", "type": "int", "default": 0, "min": 0, "max": 1000},
        {"path": "placement_provenance", "type": "enum", "enum": "PlacementProvenance", "default": "none"},
        {"path": "marked", "type": "bool", "default": false},
        {"path": "hp", "type": "float", "default": 10, "min": 0, "max": 1000000}
      ]
    }
  },
  "fields": [
    {"path": "initialized", "type": "bool", "default": false},
    {"path": "residents", "type": "map<string,Resident>", "max_count": 1024},
    {"path": "spawn_budget", "type": "float", "default": 0, "min": 0, "max": 1000000}
  ]
})json";

// Each list follows the order of its enum in the header, because the index is the stored number:
// `vip` at index 3 is GAMEPLAY_TIER_VIP. New names belong at the end of the list.
static const char* const kTierMembers[] = {"normal", "rich", "rare", "vip"};
static const char* const kVariantMembers[] = {"none", "clown", "mime", "scientist"};
static const char* const kPhaseMembers[] = {"wander", "tied", "queued", "door", "carried"};
static const char* const kRoleMembers[] = {"none", "seeded"};
static const char* const kPlacementMembers[] = {"none", "player", "auto", "tutorial"};
// The member counts in these five rows are literals. After adding a name, raise the number here
// too, or the new last member falls outside the count.
static const game_doc_enum kTier = {"Tier", kTierMembers, 4};
static const game_doc_enum kVariant = {"Variant", kVariantMembers, 4};
static const game_doc_enum kPhase = {"ResidentPhase", kPhaseMembers, 5};
static const game_doc_enum kRole = {"TutorialRole", kRoleMembers, 2};
static const game_doc_enum kPlacement = {"PlacementProvenance", kPlacementMembers, 4};

// A zeroed resident is not a default one: `hp` starts at 10, while 0 is also a valid value. New
// residents therefore need the defaults applied from this table, not just cleared memory.
static const game_doc_field kResidentFields[] = {
    DOC_I64(gameplay_resident, stable_id, 0, 0, GAME_DOC_I64_MAX_VALUE),
    DOC_ENUM(gameplay_resident, tier, GAMEPLAY_TIER_NORMAL, &kTier),
    DOC_ENUM(gameplay_resident, variant, GAMEPLAY_VARIANT_NONE, &kVariant),
    DOC_ENUM(gameplay_resident, phase, GAMEPLAY_PHASE_WANDER, &kPhase),
    DOC_ENUM(gameplay_resident, tutorial_role, GAMEPLAY_TUTORIAL_ROLE_NONE, &kRole),
    DOC_INT(gameplay_resident, tutorial_cohort_id, 0, 0, 1000),
    DOC_ENUM(gameplay_resident, placement_provenance, GAMEPLAY_PLACEMENT_NONE, &kPlacement),
    DOC_BOOL(gameplay_resident, marked, false),
    DOC_FLOAT(gameplay_resident, hp, 10, 0, 1000000),
};
// The size is that of the value struct, not of the slot around it; the slot type goes to the map
// descriptor below.
static const game_doc_type kResident = {.name = "Resident",
                                        .fields = kResidentFields,
                                        .field_count = DOC_COUNT(kResidentFields),
                                        .reserved = nullptr,
                                        .reserved_count = 0,
                                        .size = sizeof(gameplay_resident)};
// GAMEPLAY_RESIDENT_CAP also sizes the array in the state struct, so raising it means changing
// `max_count` in the schema as well.
static const game_doc_map kResidents = DOC_MAP_DESC(gameplay_resident_slot, &kResident, GAMEPLAY_RESIDENT_CAP);

static const game_doc_field kFields[] = {
    DOC_BOOL(gameplay_population_state, initialized, false),
    DOC_MAP(gameplay_population_state, residents, &kResidents),
    DOC_FLOAT(gameplay_population_state, spawn_budget, 0, 0, 1000000),
};
// The root has no type name, unlike `Resident`, which the schema's map field refers to by name.
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(gameplay_population_state)};

static gameplay_population_state s_live;
// A second record of full size, kept in static storage because the 1024 slots make it too bulky to
// place casually on the stack.
static gameplay_population_state s_scratch;

// Filled by position, so the order of values matters. The 32 repeats `string_max` and equals the
// key capacity in the header; the four nullptr values are where the items document puts its own
// encode, read, validate and reindex functions.
static const game_doc kDoc = {
    "gameplay_population", "game_seed.gameplay_population", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,               nullptr,                         nullptr, nullptr, false,
};

GAME_DOC_HANDLER(gameplay_population, "gameplay_population", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(gameplay_population, gameplay_population_state, kDoc, gameplay_population_handler_record)
GAME_DOC_MAP_FUNCS(gameplay_resident, gameplay_population_state, gameplay_resident, kDoc, residents)
