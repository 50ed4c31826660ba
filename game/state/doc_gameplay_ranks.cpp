// The `gameplay_ranks` document: table and schema text.
#include "game/state/doc_gameplay_ranks.h"


#include "game/state/doc_table.h"

// Describes a record of two integers for saving, with schema text and a field table that have to
// state the same limits. The descriptor ties the table to a live and a scratch record, and the
// last two macros take it to supply the handler and the accessors.
static const char kSchema[] = R"json({
  "schema": "game_seed.gameplay_ranks",
  "document": "gameplay_ranks",
  "fragment": "gameplay_ranks",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {},
  "types": {},
  "fields": [
    {"path": "kills", "type": "int", "default": 0, "min": 0, "max": 2000000000},
    {"path": "delivered_mask", "type": "int", "default": 0, "min": 0, "max": 511}
  ],
  "reserved": ["rank_index"]
})json";

static const char* const kReserved[] = {"rank_index"};
// The kill limit of 2000000000 stays under the int32_t maximum of 2147483647, so adding one to a
// full counter does not overflow. The mask limit 511 is 2^9 - 1, which leaves bits 0 to 8.
static const game_doc_field kFields[] = {
    DOC_INT(gameplay_ranks_state, kills, 0, 0, 2000000000),
    DOC_INT(gameplay_ranks_state, delivered_mask, 0, 0, 511),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = kReserved,
                                    .reserved_count = DOC_COUNT(kReserved),
                                    .size = sizeof(gameplay_ranks_state)};

static gameplay_ranks_state s_live;
static gameplay_ranks_state s_scratch;

static const game_doc kDoc = {
    "gameplay_ranks", "game_seed.gameplay_ranks", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,          nullptr,                    nullptr, nullptr, false,
};

GAME_DOC_HANDLER(gameplay_ranks, "gameplay_ranks", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(gameplay_ranks, gameplay_ranks_state, kDoc, gameplay_ranks_handler_record)
