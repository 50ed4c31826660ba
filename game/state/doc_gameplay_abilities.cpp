// The `gameplay_abilities` document: table and schema text.
#include "game/state/doc_gameplay_abilities.h"


#include "game/state/doc_table.h"

// Describes four independent 64-bit deadlines to the shared document code, once as schema text and
// once as a field table over the same struct. It has no logic of its own: the descriptor joins the
// table, the live record and the scratch record, and the macros at the end build the handler and
// accessors from it.
static const char kSchema[] = R"json({
  "schema": "game_seed.gameplay_abilities",
  "document": "gameplay_abilities",
  "fragment": "gameplay_abilities",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {},
  "types": {},
  "fields": [
    {"path": "golden_active_until_ms", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"},
    {"path": "golden_cooldown_until_ms", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"},
    {"path": "snacks_active_until_ms", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"},
    {"path": "snacks_cooldown_until_ms", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"}
  ],
  "reserved": ["blades_active", "blades_elapsed", "blades_cooldown"]
})json";

// The same three names stand in the schema text's reserved list, and none of them is a field, so
// both lists change together.
static const char* const kReserved[] = {"blades_active", "blades_elapsed", "blades_cooldown"};
// The default 0 is the epoch itself, a moment already past. The schema text writes these bounds as
// strings; a JSON number held as a double is not exact for every integer above 9007199254740992,
// far below the maximum here.
static const game_doc_field kFields[] = {
    DOC_I64(gameplay_abilities_state, golden_active_until_ms, 0, 0, GAME_DOC_I64_MAX_VALUE),
    DOC_I64(gameplay_abilities_state, golden_cooldown_until_ms, 0, 0, GAME_DOC_I64_MAX_VALUE),
    DOC_I64(gameplay_abilities_state, snacks_active_until_ms, 0, 0, GAME_DOC_I64_MAX_VALUE),
    DOC_I64(gameplay_abilities_state, snacks_cooldown_until_ms, 0, 0, GAME_DOC_I64_MAX_VALUE),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = kReserved,
                                    .reserved_count = DOC_COUNT(kReserved),
                                    .size = sizeof(gameplay_abilities_state)};

static gameplay_abilities_state s_live;
static gameplay_abilities_state s_scratch;

// No hook is set, so this document adds no rule across fields, such as an order between an active
// and a cooldown deadline.
static const game_doc kDoc = {
    "gameplay_abilities", "game_seed.gameplay_abilities", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,              nullptr,                        nullptr, nullptr, false,
};

GAME_DOC_HANDLER(gameplay_abilities, "gameplay_abilities", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(gameplay_abilities, gameplay_abilities_state, kDoc, gameplay_abilities_handler_record)
