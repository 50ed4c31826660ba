// The `gameplay_automation` document: table and schema text.
#include "game/state/doc_gameplay_automation.h"


#include "game/state/doc_table.h"

// Stores up to six automatic hands as a map from string key to a small record of phase, time left,
// target and claim. The tables nest: the root holds one map, the map describes its slots, and each
// slot's value follows the hand type with its phase enum. The descriptor joins them to the live
// record, which the simulation changes in place, and the closing macros build the handler, the
// accessors and the map functions.
static const char kSchema[] = R"json({
  "schema": "game_seed.gameplay_automation",
  "document": "gameplay_automation",
  "fragment": "gameplay_automation",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {
    "HandPhase": ["cooldown", "reach", "squeeze", "hold", "throw", "linger", "retract"]
  },
  "types": {
    "Hand": {
      "kind": "object",
      "fields": [
        {"path": "phase", "type": "enum", "enum": "HandPhase", "default": "cooldown"},
        {"path": "remaining_sec", "type": "float", "default": 0, "min": 0, "max": 60},
        {"path": "target_id", "type": "string", "default": "", "max_length": 31},
        {"path": "has_claim", "type": "bool", "default": false}
      ]
    }
  },
  "fields": [
    {"path": "hands", "type": "map<string,Hand>", "max_count": 6}
  ]
})json";

// The position of a name is its value in gameplay_hand_phase: "throw" is at index 4, which is
// GAMEPLAY_HAND_THROW. Reordering one list without the other would give saved phases another
// meaning.
static const char* const kPhaseMembers[] = {"cooldown", "reach", "squeeze", "hold", "throw", "linger", "retract"};
// 7 equals GAMEPLAY_HAND_PHASE_COUNT and must grow with the name list.
static const game_doc_enum kPhase = {"HandPhase", kPhaseMembers, 7};

// These defaults describe an idle hand: cooling down with no time left, no target and no claim.
// The target buffer has 32 bytes, which leaves 31 for text, the max_length in the schema text.
static const game_doc_field kHandFields[] = {
    DOC_ENUM(gameplay_hand, phase, GAMEPLAY_HAND_COOLDOWN, &kPhase),
    DOC_FLOAT(gameplay_hand, remaining_sec, 0, 0, 60),
    DOC_STRING(gameplay_hand, target_id, ""),
    DOC_BOOL(gameplay_hand, has_claim, false),
};
static const game_doc_type kHand = {.name = "Hand",
                                    .fields = kHandFields,
                                    .field_count = DOC_COUNT(kHandFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(gameplay_hand)};
// The capacity is the slot count of the hands array and must equal max_count in the schema text, 6
// in both.
static const game_doc_map kHands = DOC_MAP_DESC(gameplay_hand_slot, &kHand, GAMEPLAY_HAND_CAP);

static const game_doc_field kFields[] = {
    DOC_MAP(gameplay_automation_state, hands, &kHands),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(gameplay_automation_state)};

static gameplay_automation_state s_live;
static gameplay_automation_state s_scratch;

static const game_doc kDoc = {
    "gameplay_automation", "game_seed.gameplay_automation", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,               nullptr,                         nullptr, nullptr, false,
};

// The two null arguments are where the `game` document passes its New Game and post-load
// functions; the hands need neither step.
GAME_DOC_HANDLER(gameplay_automation, "gameplay_automation", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(gameplay_automation, gameplay_automation_state, kDoc, gameplay_automation_handler_record)
GAME_DOC_MAP_FUNCS(gameplay_hand, gameplay_automation_state, gameplay_hand, kDoc, hands)
