// The `progression` document: table and schema text.
#include "game/state/doc_progression.h"


#include "game/state/doc_table.h"

// Describes the progression record twice, as schema text and as the field table that the generic
// document code works from, and owns the live record with its scratch copy. The macros at the end
// tie the table to the save handler and the typed entry functions. The two descriptions are kept
// by hand, so a changed limit, default or capacity must be edited in both.
static const char kSchema[] = R"json({
  "schema": "game_seed.progression",
  "document": "progression",
  "fragment": "progression",
  "version": 1,
  "schema_version": 2,
  "string_max": 64,
  "enums": {},
  "types": {
    "TrackState": {
      "kind": "object",
      "fields": [
        {"path": "level", "type": "int", "default": 0, "min": 0, "max": 9999},
        {"path": "xp", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"}
      ]
    }
  },
  "fields": [
    {"path": "tracks", "type": "map<string,TrackState>", "max_count": 96}
  ]
})json";

static const game_doc_field kTrackFields[] = {
    DOC_INT(progression_track_state, level, 0, 0, 9999),
    DOC_I64(progression_track_state, xp, 0, 0, GAME_DOC_I64_MAX_VALUE),
};
static const game_doc_type kTrack = {.name = "TrackState",
                                     .fields = kTrackFields,
                                     .field_count = DOC_COUNT(kTrackFields),
                                     .reserved = nullptr,
                                     .reserved_count = 0,
                                     .size = sizeof(progression_track_state)};
// The capacity of 96 sizes the slot array and must equal max_count in the schema text.
static const game_doc_map kTracks = DOC_MAP_DESC(progression_track_slot, &kTrack, PROGRESSION_ENTRY_CAP);

static const game_doc_field kFields[] = {
    DOC_MAP(progression_state, tracks, &kTracks),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(progression_state)};

static progression_state s_live;
// Path writes overwrite this copy, so nothing should keep a pointer into it.
static progression_state s_scratch;

// The initialisers are positional and must follow the member order of game_doc.
static const game_doc kDoc = {
    "progression", "game_seed.progression", 1, 64, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,       nullptr,                 nullptr, nullptr, false,
};

// The two nulls mean there is no new-game or post-load hook.
GAME_DOC_HANDLER(progression, "progression", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(progression, progression_state, kDoc, progression_handler_record)
GAME_DOC_MAP_FUNCS(progression_entry, progression_state, progression_track_state, kDoc, tracks)
