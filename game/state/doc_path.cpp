// Dotted-path access, set_values, map slot helpers, the schema text and the
// descriptor self-check.
#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "game/save/save_handler.h"
#include "game/state/doc.h"
#include "game/state/doc_table.h"

// Resolves dotted paths against a document's field table, then reads or writes the record through
// the shared encode and read helpers. A path names a top-level field and, for maps, may go on to
// an entry key and one member of that entry. Path writes are made in doc->scratch and copied to
// the target only when every step has succeeded, so a failure leaves the target as it was. That
// buffer is shared per document, so one write must finish before the next begins. The map helpers
// instead change the given record directly, with no validation or dirty marking. The table check
// must pass before offsets are relied on.
const game_doc_field* game_doc_find_field(const game_doc_type* type, const char* name) {
  for (int i = 0; i < type->field_count; ++i)
    if (strcmp(type->fields[i].name, name) == 0) return &type->fields[i];
  return nullptr;
}

// >>path parsing
// A parsed "map.rest" path: the map entry key and, optionally, one field of
// the entry. Keys may contain dots, so "rest" is first tried as a whole key,
// then split at its last dot into key and field.
typedef struct map_path {
  // key_fits tests lengths against the map's own key_cap, so no map may have a key_cap above 256.
  char key[256];
  const game_doc_field* field;  // null: the whole entry
  int slot;                     // -1 when the key is absent
  bool bad_key;                 // empty or too long for the map
  bool unknown_field;           // key present, member after it unknown
} map_path;

// The strict comparison keeps a byte for the terminator: with key_cap 64, lengths 1 to 63 fit.
static bool key_fits(const game_doc_field* f, size_t n) { return n > 0 && n < f->map->key_cap; }

// For "tracks.a.level" the rest is "a.level". If no entry has that whole key, "level" is a known
// member, so the result is key "a" with that field, even when "a" is absent. For "a.foo", an
// existing "a" gives unknown_field, while without "a" the whole "a.foo" becomes the key.
static void parse_map_path(const game_doc_field* f, const void* record, const char* rest, map_path* out) {
  memset(out, 0, sizeof *out);
  out->slot = -1;
  size_t n = strlen(rest);
  if (key_fits(f, n)) {
    memcpy(out->key, rest, n);
    out->slot = game_doc_map_find_slot(f, record, out->key);
    if (out->slot >= 0) return;  // an existing key wins over a split
  }
  const char* dot = strrchr(rest, '.');
  if (dot) {
    size_t kn = (size_t)(dot - rest);
    const game_doc_field* member = game_doc_find_field(f->map->value, dot + 1);
    if (key_fits(f, kn)) {
      char key[256];
      memcpy(key, rest, kn);
      key[kn] = '\0';
      int slot = game_doc_map_find_slot(f, record, key);
      // A known member is enough to split, which lets a write create the entry. An existing key is
      // also enough, so that a mistyped member is reported instead of becoming part of a new key.
      if (member || slot >= 0) {
        memcpy(out->key, key, kn + 1);
        out->slot = slot;
        out->field = member;
        out->unknown_field = !member;
        return;
      }
    }
  }
  // The whole rest is the key.
  memset(out->key, 0, sizeof out->key);
  // Reached when no split applied. "tracks." arrives here with an empty rest and is marked as a
  // bad key.
  if (!key_fits(f, n)) {
    out->bad_key = true;
    return;
  }
  memcpy(out->key, rest, n);
}

// Splits "name.rest" into the top-level field and the rest (null when none).
static const game_doc_field* top_field(const game_doc* doc, const char* path, const char** rest) {
  const char* dot = strchr(path, '.');
  char name[128];
  size_t n = dot ? (size_t)(dot - path) : strlen(path);
  *rest = dot ? dot + 1 : nullptr;
  // A name of 128 bytes or more is treated as unknown rather than cut, since a cut name could
  // match another field.
  if (n >= sizeof name) return nullptr;
  memcpy(name, path, n);
  name[n] = '\0';
  return game_doc_find_field(doc->root, name);
}

// >>get_path
qv_json_value* game_doc_get_path(const game_doc* doc, qv_json_arena* arena, const char* path, char* msg, int msg_len) {
  const void* record = doc->live;
  if (!path || !path[0]) return game_doc_encode(doc, arena, record);
  const char* rest = nullptr;
  const game_doc_field* f = top_field(doc, path, &rest);
  if (!f) {
    game_doc_msg(msg, msg_len, "unknown state path");
    return nullptr;
  }
  if (!rest) return game_doc_encode_field_value(doc, arena, f, record);
  if (f->kind != GAME_DOC_MAP) {
    game_doc_msg(msg, msg_len, "unknown state path");
    return nullptr;
  }
  map_path mp;
  parse_map_path(f, record, rest, &mp);
  if (mp.bad_key) {
    game_doc_msg(msg, msg_len, "bad map key");
    return nullptr;
  }
  if (mp.slot < 0) {
    game_doc_msg(msg, msg_len, "unknown map key");
    return nullptr;
  }
  if (mp.unknown_field) {
    game_doc_msg(msg, msg_len, "unknown object field");
    return nullptr;
  }
  const uint8_t* slot = game_doc_map_slot(f, (void*)record, (uint32_t)mp.slot);
  const uint8_t* value = slot + f->map->value_offset;
  if (mp.field) return game_doc_encode_field_value(doc, arena, mp.field, value);
  return game_doc_encode_object_value(doc, arena, f->map->value, value);
}

// >>set_path
// Writes `value` at `path` into `record` (no validation).
static bool set_path_into(const game_doc* doc, void* record, const char* path, const qv_json_value* value, char* msg,
                          int msg_len) {
  if (!path || !path[0] || !value) {
    game_doc_msg(msg, msg_len, "path and value are required");
    return false;
  }
  const char* rest = nullptr;
  const game_doc_field* f = top_field(doc, path, &rest);
  if (!f) {
    game_doc_msg(msg, msg_len, "unknown state path");
    return false;
  }
  if (!rest) return game_doc_read_field(doc, f, record, value, true, msg, msg_len);
  if (f->kind != GAME_DOC_MAP) {
    game_doc_msg(msg, msg_len, "unknown state path");
    return false;
  }
  map_path mp;
  parse_map_path(f, record, rest, &mp);
  if (mp.bad_key) {
    game_doc_msg(msg, msg_len, "bad map key");
    return false;
  }
  if (mp.unknown_field) {
    game_doc_msg(msg, msg_len, "unknown object field");
    return false;
  }
  if (!mp.field && !qv_json_is_object(value)) {
    game_doc_msg(msg, msg_len, "object must be json object");
    return false;
  }
  int slot = mp.slot >= 0 ? mp.slot : game_doc_map_insert(f, record, mp.key, false);
  if (slot < 0) {
    game_doc_msg(msg, msg_len, "too many map entries or long key");
    return false;
  }
  uint8_t* entry = game_doc_map_slot(f, record, (uint32_t)slot) + f->map->value_offset;
  if (mp.field) return game_doc_read_field(doc, mp.field, entry, value, true, msg, msg_len);
  return game_doc_read_object(doc, f->map->value, entry, value, false, msg, msg_len);
}

// Call this only after all checks have passed. The changed callback and the dirty mark apply to
// the live record alone, so filling a caller's own record does not trigger a save.
static void commit(const game_doc* doc, void* record) {
  memcpy(record, doc->scratch, doc->root->size);
  if (record == doc->live) {
    if (doc->changed) doc->changed();
    game_save_mark_dirty();
  }
}

bool game_doc_set_path(const game_doc* doc, const char* path, const qv_json_value* value, char* msg, int msg_len) {
  memcpy(doc->scratch, doc->live, doc->root->size);
  if (!set_path_into(doc, doc->scratch, path, value, msg, msg_len)) return false;
  if (doc->set_path_validates && !game_doc_validate(doc, doc->scratch, msg, msg_len)) return false;
  commit(doc, doc->live);
  return true;
}

bool game_doc_set_values(const game_doc* doc, void* record, const qv_json_value* values, char* msg, int msg_len) {
  if (!record) {
    game_doc_msg(msg, msg_len, "state is null");
    return false;
  }
  if (!qv_json_is_object(values)) {
    game_doc_msg(msg, msg_len, "values must be an object");
    return false;
  }
  memcpy(doc->scratch, record, doc->root->size);
  for (const qv_json_value* member = qv_json_first(values); member; member = qv_json_next(member)) {
    if (!set_path_into(doc, doc->scratch, qv_json_key(member), member, msg, msg_len)) return false;
  }
  if (!game_doc_validate(doc, doc->scratch, msg, msg_len)) return false;
  commit(doc, record);
  return true;
}

// >>schema
qv_json_value* game_doc_schema_json(const game_doc* doc, qv_json_arena* arena) {
  qv_json_value* parsed = doc->schema_text ? qv_json_parse(arena, doc->schema_text, strlen(doc->schema_text), nullptr) : nullptr;
  return parsed ? parsed : qv_json_make_object(arena);
}

// >>map helpers
static const game_doc_field* map_field(const game_doc* doc, const char* field, const char* call) {
  const game_doc_field* f = game_doc_find_field(doc->root, field);
  // A wrong field name is a programming error, not a lookup failure. Callers use the result
  // unchecked, so they depend on qv_fatal not returning.
  if (!f || f->kind != GAME_DOC_MAP) qv_fatal(call, "no such map field");
  return f;
}

int game_doc_map_find(const game_doc* doc, const void* record, const char* field, const char* key) {
  const game_doc_field* f = map_field(doc, field, "game_doc_map_find");
  if (!key || !key[0]) return -1;
  return game_doc_map_find_slot(f, record, key);
}

// Returns the slot index, or -1 for a null or empty key. A caller changing the live record must
// mark the save dirty itself.
int game_doc_map_put(const game_doc* doc, void* record, const char* field, const char* key) {
  const game_doc_field* f = map_field(doc, field, "game_doc_map_put");
  if (!key || !key[0]) return -1;
  return game_doc_map_insert(f, record, key, false);
}

bool game_doc_map_remove(const game_doc* doc, void* record, const char* field, const char* key) {
  const game_doc_field* f = map_field(doc, field, "game_doc_map_remove");
  int slot = key && key[0] ? game_doc_map_find_slot(f, record, key) : -1;
  if (slot < 0) return false;
  // Zeroing the slot clears its in-use flag and leaves a gap, so the other entries keep their
  // indexes.
  memset(game_doc_map_slot(f, record, (uint32_t)slot), 0, f->map->stride);
  return true;
}

void game_doc_map_clear(const game_doc* doc, void* record, const char* field) {
  const game_doc_field* f = map_field(doc, field, "game_doc_map_clear");
  // This clears every slot because f->size equals stride times max_count, which check_type
  // enforces.
  memset((uint8_t*)record + f->offset, 0, f->size);
}

int game_doc_map_count(const game_doc* doc, const void* record, const char* field) {
  const game_doc_field* f = map_field(doc, field, "game_doc_map_count");
  int n = 0;
  // Removal leaves gaps, so the scan covers the full capacity instead of stopping at the first
  // free slot.
  for (uint32_t i = 0; i < f->map->max_count; ++i)
    if (game_doc_map_slot(f, (void*)record, i)[f->map->in_use_offset]) ++n;
  return n;
}

// >>self-check
static void check_type(const char* doc_name, const game_doc_type* type) {
  char what[160];
  for (int i = 0; i < type->field_count; ++i) {
    const game_doc_field* f = &type->fields[i];
    uint32_t want = 0;
    switch (f->kind) {
      case GAME_DOC_I64:
        want = 8;
        break;
      case GAME_DOC_INT:
      case GAME_DOC_U32:
      case GAME_DOC_FLOAT:
      case GAME_DOC_ENUM:
        want = 4;
        break;
      case GAME_DOC_BOOL:
        want = 1;
        break;
      default:
        // Strings, maps and lists have no fixed width, so their size is compared with itself and
        // the conditions below do the checking.
        want = f->size;
    }
    // The field must end inside its record: xp at offset 8 with size 8 ends at 16, which fits a
    // 16-byte track state. Null descriptors are tested before they are dereferenced.
    bool bad = f->size != want || f->offset + f->size > type->size ||
               (f->kind == GAME_DOC_ENUM && !f->en) || (f->kind == GAME_DOC_STRING && f->size == 0) ||
               (f->kind == GAME_DOC_MAP && (!f->map || f->map->stride * f->map->max_count != f->size)) ||
               (f->kind == GAME_DOC_LIST && !f->list);
    if (bad) {
      snprintf(what, sizeof what, "document %s: field %s does not match its record", doc_name, f->name);
      qv_fatal("game_doc_check_table", what);
    }
    // Nested types are checked after the test above has proved the pointers non-null. The
    // recursion ends only if no type contains itself.
    if (f->kind == GAME_DOC_MAP) check_type(doc_name, f->map->value);
    if (f->kind == GAME_DOC_LIST) check_type(doc_name, f->list);
  }
}

void game_doc_check_table(const game_doc* doc) { check_type(doc->name, doc->root); }
