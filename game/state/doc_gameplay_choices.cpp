// The `gameplay_choices` document: table and schema text.
#include "game/state/doc_gameplay_choices.h"


#include "game/state/doc_table.h"

// Ties the choices record to its JSON form through schema text, a matching field table and a
// nested type for the values of the `decisions` map. The tables build from the inside out, from
// enum names to decision type to map to root, because each points at the one before. The
// descriptor joins the root to the live and scratch records, and the closing macros use it for the
// handler, the accessors and the map functions.
static const char kSchema[] = R"json({
  "schema": "game_seed.gameplay_choices",
  "document": "gameplay_choices",
  "fragment": "gameplay_choices",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {
    "Side": ["none", "left", "right"],
    "Ending": ["none", "one_more_loop", "machine_stopped"]
  },
  "types": {
    "Decision": {
      "kind": "object",
      "fields": [
        {"path": "side", "type": "enum", "enum": "Side", "default": "none"}
      ],
      "reserved": ["revealed"]
    }
  },
  "fields": [
    {"path": "decisions", "type": "map<string,Decision>", "max_count": 10},
    {"path": "pending_mask", "type": "int", "default": 0, "min": 0, "max": 511},
    {"path": "offered_choice", "type": "int", "default": 0, "min": 0, "max": 10},
    {"path": "ending", "type": "enum", "enum": "Ending", "default": "none"}
  ]
})json";

// The position is the value: `right` at index 2 stands for GAMEPLAY_SIDE_RIGHT = 2. A name
// inserted in the middle would shift the later ones away from their constants.
static const char* const kSideMembers[] = {"none", "left", "right"};
static const char* const kEndingMembers[] = {"none", "one_more_loop", "machine_stopped"};
// The 3 is typed by hand, so it changes together with the name array and GAMEPLAY_SIDE_COUNT.
static const game_doc_enum kSide = {"Side", kSideMembers, 3};
static const game_doc_enum kEnding = {"Ending", kEndingMembers, 3};

static const char* const kDecisionReserved[] = {"revealed"};
static const game_doc_field kDecisionFields[] = {
    DOC_ENUM(gameplay_decision, side, GAMEPLAY_SIDE_NONE, &kSide),
};
static const game_doc_type kDecision = {.name = "Decision",
                                        .fields = kDecisionFields,
                                        .field_count = DOC_COUNT(kDecisionFields),
                                        .reserved = kDecisionReserved,
                                        .reserved_count = 1,
                                        .size = sizeof(gameplay_decision)};
// Takes the slot type as well as the value type, since the map is a fixed array of slots. Its cap
// of 10 has to equal `max_count` in the schema.
static const game_doc_map kDecisions = DOC_MAP_DESC(gameplay_decision_slot, &kDecision, GAMEPLAY_DECISION_CAP);

// 511 is 2^9 - 1, so a `pending_mask` in range uses only bits 0 to 8; 512 is already too large.
static const game_doc_field kFields[] = {
    DOC_MAP(gameplay_choices_state, decisions, &kDecisions),
    DOC_INT(gameplay_choices_state, pending_mask, 0, 0, 511),
    DOC_INT(gameplay_choices_state, offered_choice, 0, 0, 10),
    DOC_ENUM(gameplay_choices_state, ending, GAMEPLAY_ENDING_NONE, &kEnding),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(gameplay_choices_state)};

static gameplay_choices_state s_live;
static gameplay_choices_state s_scratch;

static const game_doc kDoc = {
    "gameplay_choices", "game_seed.gameplay_choices", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,            nullptr,                      nullptr, nullptr, false,
};

GAME_DOC_HANDLER(gameplay_choices, "gameplay_choices", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(gameplay_choices, gameplay_choices_state, kDoc, gameplay_choices_handler_record)
GAME_DOC_MAP_FUNCS(gameplay_decision, gameplay_choices_state, gameplay_decision, kDoc, decisions)
