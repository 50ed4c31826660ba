// The `gameplay_boxes` document: table and schema text.
#include "game/state/doc_gameplay_boxes.h"

#include <stdio.h>
#include <string.h>

#include "game/state/doc_table.h"

// Stores the boxes on the field as a map keyed "box_" plus a number, with the next id to give out
// and a spawn budget. Beyond the table's ranges, an extra check parses the number out of each key
// and makes sure that ids are positive, unique and below next_id. The check only reads the record
// and stops at the first rule broken, with a short reason for the caller.
static const char kSchema[] = R"json({
  "schema": "game_seed.gameplay_boxes",
  "document": "gameplay_boxes",
  "fragment": "gameplay_boxes",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {},
  "types": {
    "Box": {
      "kind": "object",
      "fields": [
        {"path": "hp", "type": "float", "default": 1, "min": 1e-06, "max": 1000000},
        {"path": "claimed", "type": "bool", "default": false},
        {"path": "x", "type": "float", "default": 0, "min": -1000, "max": 1000},
        {"path": "z", "type": "float", "default": 0, "min": -1000, "max": 1000}
      ]
    }
  },
  "fields": [
    {"path": "boxes", "type": "map<string,Box>", "max_count": 64},
    {"path": "next_id", "type": "i64", "default": "1", "min": "1", "max": "9000000000000000000"},
    {"path": "spawn_budget", "type": "float", "default": 0, "min": 0, "max": 1000000}
  ]
})json";

// The minimum hp lies just above zero, so a box with no hp left is out of range and has no place
// in the map.
static const game_doc_field kBoxFields[] = {
    DOC_FLOAT(gameplay_box, hp, 1, 1e-06, 1000000),
    DOC_BOOL(gameplay_box, claimed, false),
    DOC_FLOAT(gameplay_box, x, 0, -1000, 1000),
    DOC_FLOAT(gameplay_box, z, 0, -1000, 1000),
};
static const game_doc_type kBox = {.name = "Box",
                                   .fields = kBoxFields,
                                   .field_count = DOC_COUNT(kBoxFields),
                                   .reserved = nullptr,
                                   .reserved_count = 0,
                                   .size = sizeof(gameplay_box)};
static const game_doc_map kBoxes = DOC_MAP_DESC(gameplay_box_slot, &kBox, GAMEPLAY_BOX_CAP);

// next_id starts at 1. With that value no box can pass the extra check, which fits the empty map
// of a new record.
static const game_doc_field kFields[] = {
    DOC_MAP(gameplay_boxes_state, boxes, &kBoxes),
    DOC_I64(gameplay_boxes_state, next_id, 1, 1, GAME_DOC_I64_MAX_VALUE),
    DOC_FLOAT(gameplay_boxes_state, spawn_budget, 0, 0, 1000000),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(gameplay_boxes_state)};

// What the runtime's boxes refuse (boxes_restore) is refused here too, so
// that such a fragment resets at load instead of failing every store.
static bool fail(char* msg, int msg_len, const char* text) {
  // The length is tested before the cast, since a negative one would turn into a huge size. Longer
  // text is cut to fit.
  if (msg && msg_len > 0) snprintf(msg, (size_t)msg_len, "%s", text);
  return false;
}

// A positive decimal number filling the whole text.
static bool box_key_id(const char* text, uint64_t* out) {
  if (!text[0]) return false;
  uint64_t v = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    uint64_t d = (uint64_t)(*c - '0');
    // Tests for overflow before multiplying. With v at 1844674407370955161 a last digit of 5 still
    // fits and gives UINT64_MAX, while 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  // Zero is refused here, whether written "0" or "000".
  return v != 0;
}

static bool boxes_validate_extra(const void* record, char* msg, int msg_len) {
  const gameplay_boxes_state* b = (const gameplay_boxes_state*)record;
  // Holds the ids accepted so far; only the first n are set.
  uint64_t ids[GAMEPLAY_BOX_CAP];
  int n = 0;
  for (const gameplay_box_slot& s : b->boxes) {
    if (!s.in_use) continue;
    if (strncmp(s.key, "box_", 4) != 0) return fail(msg, msg_len, "invalid boxes map key");
    uint64_t id = 0;
    // The prefix has matched, so skipping 4 characters stays inside the key. A bare "box_" leaves
    // an empty text, which the parser refuses.
    if (!box_key_id(s.key + 4, &id)) return fail(msg, msg_len, "invalid persisted box");
    // An id at or above next_id could be given out a second time. With next_id 8, "box_7" passes
    // and "box_8" does not.
    if (id >= (uint64_t)b->next_id) return fail(msg, msg_len, "boxes domain restore rejected state");
    // Compares numbers, not keys, because leading zeros make different keys equal: "box_7" and
    // "box_07" are both 7. With at most 64 boxes the pairwise search stays short.
    for (int k = 0; k < n; ++k)
      if (ids[k] == id) return fail(msg, msg_len, "boxes domain restore rejected state");
    ids[n++] = id;
  }
  return true;
}

static gameplay_boxes_state s_live;
static gameplay_boxes_state s_scratch;

// Both records start zeroed as statics, where next_id is 0 and thus below its minimum of 1 until
// defaults or a save fill it.
static const game_doc kDoc = {
    "gameplay_boxes", "game_seed.gameplay_boxes", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,          nullptr,                    boxes_validate_extra, nullptr, false,
};

GAME_DOC_HANDLER(gameplay_boxes, "gameplay_boxes", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(gameplay_boxes, gameplay_boxes_state, kDoc, gameplay_boxes_handler_record)
GAME_DOC_MAP_FUNCS(gameplay_box, gameplay_boxes_state, gameplay_box, kDoc, boxes)
