// The `gameplay_campaign` document: table and schema text.
#include "game/state/doc_gameplay_campaign.h"


#include "game/state/doc_table.h"

// Describes one small record twice, as JSON schema text and as a field table, and joins both to a
// live and a scratch record through a single descriptor. Each table row names a struct member with
// its default and range. The macros at the end take that descriptor to supply the handler and the
// accessors that the header declares. A changed limit has to be edited in the text, the table and
// the header's range note together.
static const char kSchema[] = R"json({
  "schema": "game_seed.gameplay_campaign",
  "document": "gameplay_campaign",
  "fragment": "gameplay_campaign",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {},
  "types": {},
  "fields": [
    {"path": "active_act", "type": "int", "default": 0, "min": 0, "max": 4},
    {"path": "pending_decree", "type": "bool", "default": false},
    {"path": "transition_id", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"}
  ],
  "reserved": ["boss_hp", "boss_alive", "boss_defeated_mask"]
})json";

// Has to list the same names as `reserved` in the schema text; DOC_COUNT keeps the count in step.
static const char* const kReserved[] = {"boss_hp", "boss_alive", "boss_defeated_mask"};
static const game_doc_field kFields[] = {
    DOC_INT(gameplay_campaign_state, active_act, 0, 0, 4),
    DOC_BOOL(gameplay_campaign_state, pending_decree, false),
    DOC_I64(gameplay_campaign_state, transition_id, 0, 0, GAME_DOC_I64_MAX_VALUE),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = kReserved,
                                    .reserved_count = DOC_COUNT(kReserved),
                                    .size = sizeof(gameplay_campaign_state)};

static gameplay_campaign_state s_live;
static gameplay_campaign_state s_scratch;

static const game_doc kDoc = {
    "gameplay_campaign", "game_seed.gameplay_campaign", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,             nullptr,                       nullptr, nullptr, false,
};

GAME_DOC_HANDLER(gameplay_campaign, "gameplay_campaign", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(gameplay_campaign, gameplay_campaign_state, kDoc, gameplay_campaign_handler_record)
