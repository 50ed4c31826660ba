// Persisted documents: the table-driven codec shared by every document.
//
// A document is a fixed C record (no pointers, no heap) described by a table
// of field descriptors. The tables drive reset to defaults, encoding to JSON,
// all-or-nothing decoding, validation, set_values and dotted-path access, so
// every document reads and writes its JSON the same way. Each document also
// carries its schema text, compiled in; the tables follow it field by field
// (the tests compare the two).
//
// Not here: the document catalogue itself (doc_*.h, one header per document),
// the save container that bundles the documents (game/save), the item and
// progression logic (items.h, progression.h).
//
// Capacities: maps are slot arrays of a fixed count (`max_count`), each slot
// an in-use flag, a key of `string_max` bytes and the value record. Lists
// exist only in the items document, whose own code handles them.
//
// Error policy: data errors (bad JSON, values out of range) are returned as
// false plus a message of at most 127 bytes in the caller's buffer (a null
// buffer or a length <= 0 is allowed). Decoding never changes the target
// record unless it succeeds. A malformed descriptor table is a programming
// error and aborts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/json/json.h"
#include "engine/log/log.h"  // QV_PRINTF_FORMAT

enum {
  GAME_DOC_MSG_CAP = 128,  // messages are at most 127 bytes
};

typedef enum game_doc_kind {
  GAME_DOC_I64 = 0,
  GAME_DOC_INT = 1,
  GAME_DOC_U32 = 2,
  GAME_DOC_FLOAT = 3,
  GAME_DOC_BOOL = 4,
  GAME_DOC_STRING = 5,
  GAME_DOC_ENUM = 6,
  GAME_DOC_MAP = 7,
  GAME_DOC_LIST = 8,  // items only; encoded and read by the document's hooks
} game_doc_kind;

typedef struct game_doc_enum {
  const char* name;
  const char* const* members;
  uint32_t count;
} game_doc_enum;

struct game_doc_type;

typedef struct game_doc_map {
  const struct game_doc_type* value;  // the value record type
  uint32_t max_count;                 // slots
  uint32_t stride;                    // bytes per slot
  uint32_t in_use_offset;             // bool in the slot
  uint32_t key_offset;                // char[key_cap] in the slot
  uint32_t key_cap;                   // string_max of the document
  uint32_t value_offset;              // the value record in the slot
} game_doc_map;

typedef struct game_doc_field {
  const char* name;  // JSON member name, also the C member name
  uint32_t name_len;  // strlen(name)
  uint8_t kind;      // game_doc_kind
  uint32_t offset;   // in the enclosing record
  uint32_t size;     // bytes of the C member (string capacity incl. terminator)
  bool has_default;  // strings: whether the schema gives a default
  int64_t def_i;     // i64, int, u32, enum, bool
  double def_f;      // float
  const char* def_s; // string
  int64_t min_i, max_i;  // i64, int, u32
  double min_f, max_f;   // float
  const game_doc_enum* en;
  const game_doc_map* map;
  const struct game_doc_type* list;  // list element type (items)
  uint32_t list_max;
  const char* const* order_by;  // list: element fields the persisted array is sorted by
  int order_by_count;
} game_doc_field;

typedef struct game_doc_type {
  const char* name;  // schema type name ("Resident"); null for a document's top level
  const game_doc_field* fields;
  int field_count;
  const char* const* reserved;
  int reserved_count;
  uint32_t size;  // sizeof the record
} game_doc_type;

// One persisted document: its descriptor, its live record and the hooks of
// the documents that need more than the tables.
typedef struct game_doc {
  const char* name;       // document and fragment name
  const char* schema_id;  // "game_seed.<name>" ("game_seed.state" for "game")
  int version;
  int string_max;
  const game_doc_type* root;
  void* live;     // the one live record
  void* scratch;  // staging record of the same size (decode, set_path, set_values)
  const char* schema_text;
  // Lists (items): encode the list field of `record` into `arena`; read it
  // from `value`.
  qv_json_value* (*encode_list)(qv_json_arena* arena, const game_doc_field* field, const void* record);
  bool (*read_list)(const game_doc_field* field, void* record, const qv_json_value* value, char* msg, int msg_len);
  // Cross-record checks run after the field checks of `validate`.
  bool (*validate_extra)(const void* record, char* msg, int msg_len);
  // Called after the live record was replaced wholesale (reset, decode,
  // set_path, set_values): items re-indexes its store here.
  void (*changed)(void);
  bool set_path_validates;  // items: a path write must keep the store consistent
} game_doc;

// >>operations
// Writes the schema defaults into `record`: maps and lists empty, scalars at
// their default (0, false or "" where the schema gives none).
void game_doc_defaults(const game_doc* doc, void* record);
// Resets the live record and calls `changed`.
void game_doc_reset(const game_doc* doc);

// A new JSON object of `record` in `arena` (null only when the arena is
// full; nothing partial is left in it then). The encoder does not validate.
qv_json_value* game_doc_encode(const game_doc* doc, qv_json_arena* arena, const void* record);

// Decodes `json` into `record` (defaults first, then every member, then
// validate). On failure `record` may hold a partial result; callers that must
// not change theirs decode into a scratch record (game_doc_decode does).
bool game_doc_decode_into(const game_doc* doc, void* record, const qv_json_value* json, char* msg, int msg_len);
// Decodes into the live record, all or nothing; calls `changed` on success.
bool game_doc_decode(const game_doc* doc, const qv_json_value* json, char* msg, int msg_len);

// Checks every field of `record` against its limits, then the document's
// cross-record checks. "state is null" for a null record.
bool game_doc_validate(const game_doc* doc, const void* record, char* msg, int msg_len);

// Applies each member of `values` as a path write to a copy of `record`,
// validates the copy and commits it only when everything succeeded.
bool game_doc_set_values(const game_doc* doc, void* record, const qv_json_value* values, char* msg, int msg_len);

// Dotted paths on the live record: "" (whole document), "field",
// "map.key", "map.key.field". Keys may themselves contain dots (track names
// do): "map.a.b.level" addresses the field "level" of key "a.b" when "level"
// is a field of the map's value type.
// The value is made in `arena`.
qv_json_value* game_doc_get_path(const game_doc* doc, qv_json_arena* arena, const char* path, char* msg, int msg_len);
// Writes the live record (without validation, except for documents that ask
// for it); all or nothing; marks the save dirty on success.
bool game_doc_set_path(const game_doc* doc, const char* path, const qv_json_value* value, char* msg, int msg_len);

// The parsed schema text in `arena`, or an empty object when it cannot be
// parsed or does not fit (null only when not even that fits).
qv_json_value* game_doc_schema_json(const game_doc* doc, qv_json_arena* arena);

// >>maps
// Slot helpers over a map field of `record` (field found by name; an unknown
// name aborts). Find returns the slot index or -1. Put finds the key or takes
// the lowest free slot, clears it to the value type's defaults and copies the
// key; -1 when the key is empty or too long or no slot is free.
int game_doc_map_find(const game_doc* doc, const void* record, const char* field, const char* key);
int game_doc_map_put(const game_doc* doc, void* record, const char* field, const char* key);
bool game_doc_map_remove(const game_doc* doc, void* record, const char* field, const char* key);
void game_doc_map_clear(const game_doc* doc, void* record, const char* field);
int game_doc_map_count(const game_doc* doc, const void* record, const char* field);

// Descriptor access (tests and tooling).
const game_doc_field* game_doc_find_field(const game_doc_type* type, const char* name);
// Checks the descriptor table's own consistency (sizes per kind, offsets
// inside the record); aborts naming the document on a fault.
void game_doc_check_table(const game_doc* doc);

// >>message helper
// snprintf into a message buffer, truncated to 127 bytes; a null buffer or a
// length <= 0 writes nothing.
void game_doc_msg(char* msg, int msg_len, const char* format, ...) QV_PRINTF_FORMAT(3, 4);
