// The `gameplay_boss` document: table and schema text.
#include "game/state/doc_gameplay_boss.h"

#include <stdio.h>

#include "game/state/doc_table.h"

// Stores the boss as four plain fields and adds one rule that ranges alone cannot express: hp, act
// and defeated bits must agree with whether the boss is alive. The table gives the range of each
// field, and the extra check, hooked into the descriptor, judges the fields together.
static const char kSchema[] = R"json({
  "schema": "game_seed.gameplay_boss",
  "document": "gameplay_boss",
  "fragment": "gameplay_boss",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {},
  "types": {},
  "fields": [
    {"path": "act_index", "type": "int", "default": -1, "min": -1, "max": 4},
    {"path": "hp", "type": "int", "default": 0, "min": 0, "max": 38000},
    {"path": "alive", "type": "bool", "default": false},
    {"path": "defeated_mask", "type": "int", "default": 0, "min": 0, "max": 31}
  ]
})json";

// Acts run from 0 to 4, so the defeated mask needs five bits and its maximum is 31. The defaults,
// act -1 with hp 0 and not alive, pass the extra check.
static const game_doc_field kFields[] = {
    DOC_INT(gameplay_boss_state, act_index, -1, -1, 4),
    DOC_INT(gameplay_boss_state, hp, 0, 0, 38000),
    DOC_BOOL(gameplay_boss_state, alive, false),
    DOC_INT(gameplay_boss_state, defeated_mask, 0, 0, 31),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(gameplay_boss_state)};

static gameplay_boss_state s_live;
static gameplay_boss_state s_scratch;

// What the runtime's boss refuses (boss_restore) is refused here too: a
// living boss has hp and an act not yet defeated, a dead one has no hp.
static bool boss_validate_extra(const void* record, char* msg, int msg_len) {
  const gameplay_boss_state* b = (const gameplay_boss_state*)record;
  // The act is tested first because shifting by -1 is undefined. With defeated_mask 5, bits 0 and
  // 2 are set: a living boss in act 1 passes if it has hp, while one in act 2 is refused. For a
  // dead boss the act and mask are not looked at.
  bool ok = b->alive ? b->act_index >= 0 && b->hp > 0 && !((b->defeated_mask >> b->act_index) & 1) : b->hp == 0;
  // The message is optional; the result is the same without a buffer.
  if (!ok && msg && msg_len > 0) snprintf(msg, (size_t)msg_len, "invalid boss state");
  return ok;
}

// boss_validate_extra is the one hook set here, and its position in the list decides which hook it
// becomes.
static const game_doc kDoc = {
    "gameplay_boss", "game_seed.gameplay_boss", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,         nullptr,                   boss_validate_extra, nullptr, false,
};

GAME_DOC_HANDLER(gameplay_boss, "gameplay_boss", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(gameplay_boss, gameplay_boss_state, kDoc, gameplay_boss_handler_record)
