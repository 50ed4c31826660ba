// The `gameplay_onboarding` document: table and schema text.
#include "game/state/doc_gameplay_onboarding.h"


#include "game/state/doc_table.h"

// Maps the tutorial record to JSON by way of schema text and a table that repeats the same fields,
// defaults and limits. Counted residents form a map, so their value type and map descriptor are
// built first and the root table then points at them. One descriptor joins that root to two static
// records, and the macros at the end turn it into the handler, the accessors and the map
// functions.
static const char kSchema[] = R"json({
  "schema": "game_seed.gameplay_onboarding",
  "document": "gameplay_onboarding",
  "fragment": "gameplay_onboarding",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {},
  "types": {
    "CountedResident": {
      "kind": "object",
      "fields": [
        {"path": "stable_id", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"}
      ]
    }
  },
  "fields": [
    {"path": "step", "type": "int", "default": 0, "min": 0, "max": 4},
    {"path": "progress", "type": "int", "default": 0, "min": 0, "max": 5},
    {"path": "done", "type": "bool", "default": false},
    {"path": "tutorial_revision", "type": "int", "default": 0, "min": 0, "max": 1000},
    {"path": "counted_residents", "type": "map<string,CountedResident>", "max_count": 5}
  ]
})json";

// The upper limit of 9000000000000000000 lies below the int64_t maximum of 9223372036854775807.
// The schema quotes i64 numbers because a double cannot hold each integer above 2^53.
static const game_doc_field kCountedFields[] = {
    DOC_I64(gameplay_counted_resident, stable_id, 0, 0, GAME_DOC_I64_MAX_VALUE),
};
static const game_doc_type kCounted = {.name = "CountedResident",
                                       .fields = kCountedFields,
                                       .field_count = DOC_COUNT(kCountedFields),
                                       .reserved = nullptr,
                                       .reserved_count = 0,
                                       .size = sizeof(gameplay_counted_resident)};
// The cap sizes the slot array in the header and has to match `max_count`, which is 5; a sixth key
// has no slot to go to.
static const game_doc_map kCountedMap =
    DOC_MAP_DESC(gameplay_counted_resident_slot, &kCounted, GAMEPLAY_COUNTED_RESIDENT_CAP);

static const game_doc_field kFields[] = {
    DOC_INT(gameplay_onboarding_state, step, 0, 0, 4),
    DOC_INT(gameplay_onboarding_state, progress, 0, 0, 5),
    DOC_BOOL(gameplay_onboarding_state, done, false),
    DOC_INT(gameplay_onboarding_state, tutorial_revision, 0, 0, 1000),
    DOC_MAP(gameplay_onboarding_state, counted_residents, &kCountedMap),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(gameplay_onboarding_state)};

// Static storage starts zeroed, and that equals the defaults here: step 0, progress 0, not done,
// revision 0 and no slot in use.
static gameplay_onboarding_state s_live;
static gameplay_onboarding_state s_scratch;

static const game_doc kDoc = {
    "gameplay_onboarding", "game_seed.gameplay_onboarding", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,               nullptr,                         nullptr, nullptr, false,
};

// Has to come before the next macro, which takes the handler record by name.
GAME_DOC_HANDLER(gameplay_onboarding, "gameplay_onboarding", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(gameplay_onboarding, gameplay_onboarding_state, kDoc, gameplay_onboarding_handler_record)
GAME_DOC_MAP_FUNCS(gameplay_counted_resident, gameplay_onboarding_state, gameplay_counted_resident, kDoc,
                   counted_residents)
