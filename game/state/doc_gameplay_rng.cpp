// The `gameplay_rng` document: table and schema text.
#include "game/state/doc_gameplay_rng.h"


#include "game/state/doc_table.h"

// Maps a tick counter and a small map of named generator states to JSON. The schema text and the
// tables carry the same limits; the stream type and its map descriptor come first because the root
// table points at them. One descriptor then joins the root to the live and scratch records, and
// the macros at the end derive the handler, the accessors and the stream functions from it.
static const char kSchema[] = R"json({
  "schema": "game_seed.gameplay_rng",
  "document": "gameplay_rng",
  "fragment": "gameplay_rng",
  "version": 1,
  "schema_version": 2,
  "string_max": 32,
  "enums": {},
  "types": {
    "RngStream": {
      "kind": "object",
      "fields": [
        {"path": "state", "type": "i64", "default": "1", "min": "1", "max": "4294967295"}
      ]
    }
  },
  "fields": [
    {"path": "fixed_tick", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"},
    {"path": "streams", "type": "map<string,RngStream>", "max_count": 7}
  ]
})json";

// The range is that of a 32-bit number without zero. It is held as int64_t because 4294967295 is
// beyond int32_t, and a merely zeroed stream would be out of range, so the default is 1.
static const game_doc_field kStreamFields[] = {
    DOC_I64(gameplay_rng_stream, state, 1, 1, 4294967295LL),
};
static const game_doc_type kStream = {.name = "RngStream",
                                      .fields = kStreamFields,
                                      .field_count = DOC_COUNT(kStreamFields),
                                      .reserved = nullptr,
                                      .reserved_count = 0,
                                      .size = sizeof(gameplay_rng_stream)};
// Seven slots, the same as `max_count`; an eighth stream name needs both raised.
static const game_doc_map kStreams = DOC_MAP_DESC(gameplay_rng_stream_slot, &kStream, GAMEPLAY_RNG_STREAM_CAP);

static const game_doc_field kFields[] = {
    DOC_I64(gameplay_rng_state, fixed_tick, 0, 0, GAME_DOC_I64_MAX_VALUE),
    DOC_MAP(gameplay_rng_state, streams, &kStreams),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = nullptr,
                                    .reserved_count = 0,
                                    .size = sizeof(gameplay_rng_state)};

static gameplay_rng_state s_live;
static gameplay_rng_state s_scratch;

static const game_doc kDoc = {
    "gameplay_rng", "game_seed.gameplay_rng", 1, 32, &kRoot, &s_live, &s_scratch, kSchema,
    nullptr,        nullptr,                  nullptr, nullptr, false,
};

GAME_DOC_HANDLER(gameplay_rng, "gameplay_rng", &kDoc, nullptr, nullptr)
GAME_DOC_COMMON(gameplay_rng, gameplay_rng_state, kDoc, gameplay_rng_handler_record)
GAME_DOC_MAP_FUNCS(gameplay_rng_stream, gameplay_rng_state, gameplay_rng_stream, kDoc, streams)
