// The table-driven document codec: defaults, encoding, the readers of every
// field type, all-or-nothing decoding and validation.
#include <charconv>
#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "game/save/save_handler.h"
#include "game/state/doc.h"
#include "game/state/doc_table.h"

// >>message helper
void game_doc_msg(char* msg, int msg_len, const char* format, ...) {
  if (!msg || msg_len <= 0) return;
  char text[GAME_DOC_MSG_CAP];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The text was already cut to 127 bytes; this cuts it again to the caller's buffer. A 10-byte
  // buffer gets 9 characters and the terminator. The capacity is at least 1 here, so cap - 1
  // cannot wrap.
  size_t cap = (size_t)msg_len < sizeof text ? (size_t)msg_len : sizeof text;
  size_t n = strlen(text);
  if (n >= cap) n = cap - 1;
  memcpy(msg, text, n);
  msg[n] = '\0';
}

// >>memory access
static uint8_t* at(void* record, uint32_t offset) { return (uint8_t*)record + offset; }
// The const overload lets the encoder and the validator share the offset arithmetic without being
// able to write to the record.
static const uint8_t* at(const void* record, uint32_t offset) { return (const uint8_t*)record + offset; }

// Widens the integer-like kinds to int64_t, so range checks and encoding need one type only; a u32
// of 4294967295 stays positive. memcpy reads the member without assuming its alignment or C type.
// Other kinds give 0.
static int64_t load_int(const game_doc_field* f, const void* record) {
  const uint8_t* p = at(record, f->offset);
  switch (f->kind) {
    case GAME_DOC_I64: {
      int64_t v;
      memcpy(&v, p, 8);
      return v;
    }
    case GAME_DOC_INT: {
      int32_t v;
      memcpy(&v, p, 4);
      return v;
    }
    case GAME_DOC_U32:
    case GAME_DOC_ENUM: {
      uint32_t v;
      memcpy(&v, p, 4);
      return v;
    }
    case GAME_DOC_BOOL:
      return *p != 0;
  }
  return 0;
}

// Narrows without a check, so the value must already be in range: 4294967296 stored into a u32
// would become 0. The readers test their limits before calling this.
static void store_int(const game_doc_field* f, void* record, int64_t v) {
  uint8_t* p = at(record, f->offset);
  switch (f->kind) {
    case GAME_DOC_I64:
      memcpy(p, &v, 8);
      break;
    case GAME_DOC_INT: {
      int32_t x = (int32_t)v;
      memcpy(p, &x, 4);
      break;
    }
    case GAME_DOC_U32:
    case GAME_DOC_ENUM: {
      uint32_t x = (uint32_t)v;
      memcpy(p, &x, 4);
      break;
    }
    case GAME_DOC_BOOL:
      *p = v ? 1 : 0;
      break;
  }
}

static float load_float(const game_doc_field* f, const void* record) {
  float v;
  memcpy(&v, at(record, f->offset), 4);
  return v;
}

static void store_float(const game_doc_field* f, void* record, float v) { memcpy(at(record, f->offset), &v, 4); }

// >>defaults
static void defaults_type(const game_doc_type* type, void* record);

void game_doc_default_field(const game_doc_field* f, void* record) {
  switch (f->kind) {
    case GAME_DOC_I64:
    case GAME_DOC_INT:
    case GAME_DOC_U32:
    case GAME_DOC_ENUM:
    case GAME_DOC_BOOL:
      store_int(f, record, f->def_i);
      break;
    case GAME_DOC_FLOAT:
      store_float(f, record, (float)f->def_f);
      break;
    case GAME_DOC_STRING: {
      char* s = (char*)at(record, f->offset);
      // Clearing the full capacity removes the tail of a longer earlier string, and a field
      // without default text ends up empty. snprintf cuts a default that does not fit and still
      // terminates it.
      memset(s, 0, f->size);
      if (f->def_s) snprintf(s, f->size, "%s", f->def_s);
      break;
    }
    case GAME_DOC_MAP:
      // Zero bytes mark every slot as free. The value type's own defaults are written later, when
      // game_doc_map_insert takes a slot.
      memset(at(record, f->offset), 0, f->size);
      break;
    case GAME_DOC_LIST:
      break;  // the document's own defaults (items: zeroed records)
  }
}

static void defaults_type(const game_doc_type* type, void* record) {
  for (int i = 0; i < type->field_count; ++i) game_doc_default_field(&type->fields[i], record);
}

void game_doc_defaults(const game_doc* doc, void* record) {
  // The record is cleared as a whole first because defaults_type does not touch list fields; they
  // rely on these zeros.
  memset(record, 0, doc->root->size);
  defaults_type(doc->root, record);
}

void game_doc_reset(const game_doc* doc) {
  game_doc_defaults(doc, doc->live);
  if (doc->changed) doc->changed();
}

// >>encode
qv_json_value* game_doc_encode_scalar(qv_json_arena* arena, const game_doc_field* f, const void* record) {
  switch (f->kind) {
    case GAME_DOC_I64: {
      char text[24];
      std::to_chars_result r = std::to_chars(text, text + sizeof text, load_int(f, record));
      return qv_json_make_string_n(arena, text, (size_t)(r.ptr - text));
    }
    case GAME_DOC_INT:
    case GAME_DOC_U32:
      return qv_json_make_int(arena, load_int(f, record));
    case GAME_DOC_FLOAT: {
      float v = load_float(f, record);
      // JSON has no form for a non-finite number (the writer would put null,
      // which no reader accepts: the whole document would fall back to its
      // defaults at the next load). Write the field's default instead.
      if (!isfinite(v)) v = (float)f->def_f;
      return qv_json_make_number(arena, (double)v);
    }
    case GAME_DOC_BOOL:
      return qv_json_make_bool(arena, load_int(f, record) != 0);
    case GAME_DOC_STRING: {
      const char* s = (const char*)at(record, f->offset);
      return qv_json_make_string_n(arena, s, strnlen(s, f->size - 1));
    }
    case GAME_DOC_ENUM: {
      // Member names are static: the tree borrows them.
      uint32_t v = (uint32_t)load_int(f, record);
      const char* name = v < f->en->count ? f->en->members[v] : "unknown";
      return qv_json_make_string_borrowed(arena, name, strlen(name));
    }
  }
  return nullptr;
}

static qv_json_value* encode_object(const game_doc* doc, qv_json_arena* arena, const game_doc_type* type,
                                    const void* record);

static qv_json_value* encode_map(const game_doc* doc, qv_json_arena* arena, const game_doc_field* f,
                                 const void* record) {
  const game_doc_map* m = f->map;
  qv_json_value* obj = qv_json_make_object(arena);
  if (!obj) return nullptr;
  const uint8_t* slots = at(record, f->offset);
  for (uint32_t i = 0; i < m->max_count; ++i) {
    const uint8_t* slot = slots + (size_t)i * m->stride;
    if (!slot[m->in_use_offset]) continue;
    const char* key = (const char*)(slot + m->key_offset);
    if (!qv_json_add_n(arena, obj, key, strnlen(key, m->key_cap - 1),
                       encode_object(doc, arena, m->value, slot + m->value_offset)))
      return nullptr;
  }
  return obj;
}

static qv_json_value* encode_field(const game_doc* doc, qv_json_arena* arena, const game_doc_field* f,
                                   const void* record) {
  if (f->kind == GAME_DOC_MAP) return encode_map(doc, arena, f, record);
  if (f->kind == GAME_DOC_LIST) return doc->encode_list ? doc->encode_list(arena, f, record) : qv_json_make_array(arena);
  return game_doc_encode_scalar(arena, f, record);
}

static qv_json_value* encode_object(const game_doc* doc, qv_json_arena* arena, const game_doc_type* type,
                                    const void* record) {
  qv_json_value* obj = qv_json_make_object(arena);
  if (!obj) return nullptr;
  for (int i = 0; i < type->field_count; ++i) {
    const game_doc_field* f = &type->fields[i];
    // Field names are static: the tree borrows them.
    if (!qv_json_add_borrowed(obj, f->name, f->name_len, encode_field(doc, arena, f, record))) return nullptr;
  }
  return obj;
}

// Every encoder below leaves the arena as it found it when it runs out.
template <typename Fn>
static qv_json_value* whole_or_nothing(qv_json_arena* arena, Fn fn) {
  size_t mark = arena->used;
  qv_json_value* v = fn();
  if (!v) arena->used = mark;
  return v;
}

qv_json_value* game_doc_encode(const game_doc* doc, qv_json_arena* arena, const void* record) {
  if (!record) return nullptr;
  return whole_or_nothing(arena, [&] { return encode_object(doc, arena, doc->root, record); });
}

// Exposed to the path code.
qv_json_value* game_doc_encode_field_value(const game_doc* doc, qv_json_arena* arena, const game_doc_field* f,
                                           const void* record) {
  return whole_or_nothing(arena, [&] { return encode_field(doc, arena, f, record); });
}
qv_json_value* game_doc_encode_object_value(const game_doc* doc, qv_json_arena* arena, const game_doc_type* type,
                                            const void* record) {
  return whole_or_nothing(arena, [&] { return encode_object(doc, arena, type, record); });
}

// >>readers
static bool integral(double d) { return isfinite(d) && d == trunc(d); }

// This is 2^53 - 1. Up to here a double holds every integer exactly; above it neighbours merge, so
// larger values must arrive as strings.
static const double kI64NumberLimit = 9007199254740991.0;

// A complete base-10 integer: optional sign, at least one digit, no overflow.
static bool parse_i64(const char* s, size_t len, int64_t* out) {
  const char* p = s;
  const char* end = s + len;
  bool neg = false;
  if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
  if (p == end) return false;
  uint64_t limit = neg ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
  uint64_t v = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    uint64_t d = (uint64_t)(*p - '0');
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = neg ? (int64_t)(0 - v) : (int64_t)v;
  return true;
}

static bool read_i64(const game_doc_field* f, void* record, const qv_json_value* v, char* msg, int msg_len) {
  int64_t x = 0;
  if (qv_json_is_string(v)) {
    if (qv_json_string_len(v) == 0) {
      game_doc_msg(msg, msg_len, "expected i64 string");
      return false;
    }
    if (!parse_i64(qv_json_string(v), qv_json_string_len(v), &x)) {
      game_doc_msg(msg, msg_len, "invalid i64 string");
      return false;
    }
  } else if (qv_json_is_number(v)) {
    double d = qv_json_number(v);
    if (!integral(d) || fabs(d) > kI64NumberLimit) {
      game_doc_msg(msg, msg_len, "i64 must be sent as string");
      return false;
    }
    x = (int64_t)d;
  } else {
    game_doc_msg(msg, msg_len, "expected i64 string or number");
    return false;
  }
  if (x < f->min_i || x > f->max_i) {
    game_doc_msg(msg, msg_len, "i64 value out of range");
    return false;
  }
  store_int(f, record, x);
  return true;
}

static bool read_int(const game_doc_field* f, void* record, const qv_json_value* v, bool path_mode, char* msg,
                     int msg_len) {
  if (!qv_json_is_number(v)) {
    game_doc_msg(msg, msg_len, path_mode ? "expected integer" : "expected number");
    return false;
  }
  double d = qv_json_number(v);
  if (!integral(d) || d < (double)f->min_i || d > (double)f->max_i) {
    game_doc_msg(msg, msg_len, path_mode ? "integer value out of range" : "number out of range");
    return false;
  }
  store_int(f, record, (int64_t)d);
  return true;
}

static bool read_u32(const game_doc_field* f, void* record, const qv_json_value* v, char* msg, int msg_len) {
  if (!qv_json_is_number(v)) {
    game_doc_msg(msg, msg_len, "expected u32 number");
    return false;
  }
  double d = qv_json_number(v);
  if (!integral(d) || d < (double)f->min_i || d > (double)f->max_i || d > 4294967295.0) {
    game_doc_msg(msg, msg_len, "u32 value out of range");
    return false;
  }
  store_int(f, record, (int64_t)d);
  return true;
}

// Floats are compared in single precision, the form they are stored in, so
// that every value the encoder writes (a float widened to double) reads back,
// the range ends included (1e-06 is not exact in either precision).
static bool float_in_range(const game_doc_field* f, float x) {
  return isfinite(x) && x >= (float)f->min_f && x <= (float)f->max_f;
}

static bool read_float(const game_doc_field* f, void* record, const qv_json_value* v, char* msg, int msg_len) {
  if (!qv_json_is_number(v)) {
    game_doc_msg(msg, msg_len, "expected number");
    return false;
  }
  double d = qv_json_number(v);
  float x = (float)d;
  if (!isfinite(d) || !float_in_range(f, x)) {
    game_doc_msg(msg, msg_len, "number out of range");
    return false;
  }
  store_float(f, record, x);
  return true;
}

static bool read_bool(const game_doc_field* f, void* record, const qv_json_value* v, char* msg, int msg_len) {
  if (!qv_json_is_bool(v)) {
    game_doc_msg(msg, msg_len, "expected bool");
    return false;
  }
  store_int(f, record, qv_json_is_true(v) ? 1 : 0);
  return true;
}

// Whether `text` (`len` bytes) is the zero-terminated `name`, without
// measuring `name` first: names and values are short, and this runs for
// every member of every document read.
static bool is_name(const char* name, const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i)
    if (name[i] != text[i] || name[i] == '\0') return false;
  return name[len] == '\0';
}

// A C string field cannot hold a \u0000: such a string does not fit either.
static bool fits_c_string(const char* text, size_t len, size_t cap) {
  return len < cap && memchr(text, '\0', len) == nullptr;
}

static bool read_string(const game_doc_field* f, void* record, const qv_json_value* v, char* msg, int msg_len) {
  size_t len = qv_json_string_len(v);
  if (!qv_json_is_string(v) || !fits_c_string(qv_json_string(v), len, f->size)) {
    game_doc_msg(msg, msg_len, "expected short string");
    return false;
  }
  char* s = (char*)at(record, f->offset);
  memset(s, 0, f->size);
  memcpy(s, qv_json_string(v), len);
  return true;
}

static bool read_enum(const game_doc_field* f, void* record, const qv_json_value* v, char* msg, int msg_len) {
  if (qv_json_is_string(v)) {
    const char* text = qv_json_string(v);
    size_t len = qv_json_string_len(v);
    for (uint32_t i = 0; i < f->en->count; ++i) {
      if (is_name(f->en->members[i], text, len)) {
        store_int(f, record, i);
        return true;
      }
    }
    game_doc_msg(msg, msg_len, "enum value out of range");
    return false;
  }
  if (qv_json_is_number(v)) {
    double d = qv_json_number(v);
    if (!integral(d) || d < 0 || d >= (double)f->en->count) {
      game_doc_msg(msg, msg_len, "enum value out of range");
      return false;
    }
    store_int(f, record, (int64_t)d);
    return true;
  }
  game_doc_msg(msg, msg_len, "expected enum string or number");
  return false;
}

bool game_doc_read_scalar(const game_doc_field* f, void* record, const qv_json_value* value, bool path_mode, char* msg,
                          int msg_len) {
  switch (f->kind) {
    case GAME_DOC_I64:
      return read_i64(f, record, value, msg, msg_len);
    case GAME_DOC_INT:
      return read_int(f, record, value, path_mode, msg, msg_len);
    case GAME_DOC_U32:
      return read_u32(f, record, value, msg, msg_len);
    case GAME_DOC_FLOAT:
      return read_float(f, record, value, msg, msg_len);
    case GAME_DOC_BOOL:
      return read_bool(f, record, value, msg, msg_len);
    case GAME_DOC_STRING:
      return read_string(f, record, value, msg, msg_len);
    case GAME_DOC_ENUM:
      return read_enum(f, record, value, msg, msg_len);
  }
  game_doc_msg(msg, msg_len, "unknown state path");
  return false;
}

// >>maps (shared with the path code)
uint8_t* game_doc_map_slot(const game_doc_field* f, void* record, uint32_t i) {
  return at(record, f->offset) + (size_t)i * f->map->stride;
}

int game_doc_map_find_slot(const game_doc_field* f, const void* record, const char* key) {
  const game_doc_map* m = f->map;
  const uint8_t* slots = at(record, f->offset);
  for (uint32_t i = 0; i < m->max_count; ++i) {
    const uint8_t* slot = slots + (size_t)i * m->stride;
    // The comparison covers the full key capacity, so a key too long to be stored does not match a
    // terminated stored key that shares its beginning.
    if (slot[m->in_use_offset] && strncmp((const char*)(slot + m->key_offset), key, m->key_cap) == 0) return (int)i;
  }
  return -1;
}

// Clears slot `index`, marks it in use with `key` and the value's defaults.
static void init_slot(const game_doc_field* f, void* record, int index, const char* key, size_t key_len) {
  const game_doc_map* m = f->map;
  uint8_t* slot = game_doc_map_slot(f, record, (uint32_t)index);
  memset(slot, 0, m->stride);
  slot[m->in_use_offset] = 1;
  memcpy(slot + m->key_offset, key, key_len);
  defaults_type(m->value, slot + m->value_offset);
}

// Finds `key` or takes the lowest free slot, cleared to defaults. -1 when the
// key is too long or no slot is free. A found slot is reset when `clear`.
int game_doc_map_insert(const game_doc_field* f, void* record, const char* key, bool clear) {
  const game_doc_map* m = f->map;
  if (strlen(key) >= m->key_cap) return -1;
  int found = game_doc_map_find_slot(f, record, key);
  if (found >= 0 && !clear) return found;
  int index = found;
  if (index < 0) {
    for (uint32_t i = 0; i < m->max_count; ++i) {
      if (!game_doc_map_slot(f, record, i)[m->in_use_offset]) {
        index = (int)i;
        break;
      }
    }
  }
  if (index < 0) return -1;
  init_slot(f, record, index, key, strlen(key));
  return index;
}

// Reads the members of `obj` that name fields of `type` over `record`.
bool game_doc_read_object(const game_doc* doc, const game_doc_type* type, void* record, const qv_json_value* obj,
                          bool path_mode, char* msg, int msg_len);

// The keys of a map being read. The map starts empty and members fill slots
// 0, 1, 2 ... in order, a repeated key reusing its slot; a hash of the keys
// finds a repeat without comparing every slot (1024 residents would take
// half a million comparisons).
enum { kMapIndexCap = 2048 };  // twice the largest map
typedef struct MapIndex {
  uint16_t slot_plus_one[kMapIndexCap];
  uint32_t mask;
} MapIndex;

static uint32_t key_hash(const char* key, size_t len) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < len; ++i) h = (h ^ (uint8_t)key[i]) * 16777619u;
  return h;
}

// The slot of `key`, or -1 with `*probe` at the free index entry for it.
static int index_find(const MapIndex* ix, const game_doc_field* f, const void* record, const char* key, size_t len,
                      uint32_t* probe) {
  uint32_t i = key_hash(key, len) & ix->mask;
  for (; ix->slot_plus_one[i]; i = (i + 1) & ix->mask) {
    int slot = ix->slot_plus_one[i] - 1;
    const char* k = (const char*)(game_doc_map_slot(f, (void*)record, (uint32_t)slot) + f->map->key_offset);
    if (strncmp(k, key, len) == 0 && k[len] == '\0') return slot;
  }
  *probe = i;
  return -1;
}

static bool read_map(const game_doc* doc, const game_doc_field* f, void* record, const qv_json_value* v, char* msg,
                     int msg_len) {
  if (!qv_json_is_object(v)) {
    game_doc_msg(msg, msg_len, "map must be object");
    return false;
  }
  const game_doc_map* m = f->map;
  if (m->max_count * 2 > kMapIndexCap) qv_fatal("read_map", "map larger than its key index");
  memset(at(record, f->offset), 0, f->size);
  MapIndex ix;
  uint32_t size = 1;
  while (size < m->max_count * 2) size <<= 1;
  ix.mask = size - 1;
  memset(ix.slot_plus_one, 0, size * sizeof ix.slot_plus_one[0]);
  uint32_t filled = 0;
  for (const qv_json_value* child = qv_json_first(v); child; child = qv_json_next(child)) {
    const char* key = qv_json_key(child);
    size_t len = qv_json_key_len(child);
    uint32_t probe = 0;
    int index = fits_c_string(key, len, m->key_cap) ? index_find(&ix, f, record, key, len, &probe) : -1;
    if (index < 0 && fits_c_string(key, len, m->key_cap) && filled < m->max_count) {
      index = (int)filled++;
      ix.slot_plus_one[probe] = (uint16_t)(index + 1);
    }
    if (index < 0) {
      game_doc_msg(msg, msg_len, "too many map entries or long key");
      return false;
    }
    init_slot(f, record, index, key, len);
    if (!qv_json_is_object(child)) {
      game_doc_msg(msg, msg_len, "object must be json object");
      return false;
    }
    uint8_t* slot = game_doc_map_slot(f, record, (uint32_t)index);
    if (!game_doc_read_object(doc, m->value, slot + m->value_offset, child, false, msg, msg_len)) return false;
  }
  return true;
}

bool game_doc_read_field(const game_doc* doc, const game_doc_field* f, void* record, const qv_json_value* v,
                         bool path_mode, char* msg, int msg_len) {
  if (f->kind == GAME_DOC_MAP) return read_map(doc, f, record, v, msg, msg_len);
  if (f->kind == GAME_DOC_LIST) {
    if (!doc->read_list) {
      game_doc_msg(msg, msg_len, "unknown state path");
      return false;
    }
    return doc->read_list(f, record, v, msg, msg_len);
  }
  return game_doc_read_scalar(f, record, v, path_mode, msg, msg_len);
}

// The member of `obj` named `name` (the first one, as qv_json_get finds it).
// Objects the game writes hold their members in field order, so the member
// after the last one found is tried first: every member before it was found
// for an earlier field, whose name differs, so it is the first of its name.
const qv_json_value* game_doc_member(const qv_json_value* obj, const char* name, const qv_json_value** cursor) {
  const qv_json_value* next = *cursor;
  if (next && is_name(name, qv_json_key(next), qv_json_key_len(next))) {
    *cursor = qv_json_next(next);
    return next;
  }
  return qv_json_get(obj, name);
}

bool game_doc_read_object(const game_doc* doc, const game_doc_type* type, void* record, const qv_json_value* obj,
                          bool path_mode, char* msg, int msg_len) {
  const qv_json_value* cursor = qv_json_first(obj);
  for (int i = 0; i < type->field_count; ++i) {
    const game_doc_field* f = &type->fields[i];
    const qv_json_value* v = game_doc_member(obj, f->name, &cursor);
    if (!v) continue;  // missing members keep their default (or current value)
    if (!game_doc_read_field(doc, f, record, v, path_mode, msg, msg_len)) return false;
  }
  return true;
}

// >>decode
bool game_doc_decode_into(const game_doc* doc, void* record, const qv_json_value* json, char* msg, int msg_len) {
  if (!qv_json_is_object(json)) {
    game_doc_msg(msg, msg_len, "state json must be object");
    return false;
  }
  game_doc_defaults(doc, record);
  if (!game_doc_read_object(doc, doc->root, record, json, false, msg, msg_len)) return false;
  return game_doc_validate(doc, record, msg, msg_len);
}

bool game_doc_decode(const game_doc* doc, const qv_json_value* json, char* msg, int msg_len) {
  if (!game_doc_decode_into(doc, doc->scratch, json, msg, msg_len)) return false;
  memcpy(doc->live, doc->scratch, doc->root->size);
  if (doc->changed) doc->changed();
  return true;
}

// >>validate
bool game_doc_validate_scalar(const game_doc_field* f, const void* record, char* msg, int msg_len) {
  bool ok = true;
  switch (f->kind) {
    case GAME_DOC_I64:
    case GAME_DOC_INT:
    case GAME_DOC_U32: {
      int64_t v = load_int(f, record);
      ok = v >= f->min_i && v <= f->max_i;
      break;
    }
    case GAME_DOC_FLOAT:
      ok = float_in_range(f, load_float(f, record));
      break;
    case GAME_DOC_ENUM:
      // The same bound protects the member lookup when the field is encoded.
      ok = (uint64_t)load_int(f, record) < f->en->count;
      break;
    case GAME_DOC_STRING: {
      const char* s = (const char*)at(record, f->offset);
      size_t n = strnlen(s, f->size);
      // Fails when no terminator lies within the capacity, or when the string is empty and the
      // schema gives no default: such a field must be filled in.
      ok = n < f->size && (f->has_default || n > 0);
      break;
    }
    default:
      break;
  }
  if (!ok) game_doc_msg(msg, msg_len, "%s out of range", f->name);
  return ok;
}

static bool validate_type(const game_doc_type* type, const void* record, char* msg, int msg_len) {
  for (int i = 0; i < type->field_count; ++i) {
    const game_doc_field* f = &type->fields[i];
    // Lists are left to the document's validate_extra hook.
    if (f->kind == GAME_DOC_LIST) continue;  // the document's own checks
    if (f->kind != GAME_DOC_MAP) {
      if (!game_doc_validate_scalar(f, record, msg, msg_len)) return false;
      continue;
    }
    const game_doc_map* m = f->map;
    const uint8_t* slots = at(record, f->offset);
    for (uint32_t s = 0; s < m->max_count; ++s) {
      const uint8_t* slot = slots + (size_t)s * m->stride;
      if (!slot[m->in_use_offset]) continue;
      const char* key = (const char*)(slot + m->key_offset);
      size_t n = strnlen(key, m->key_cap);
      // A length equal to the capacity means that no terminator was found, so the key is refused
      // before anything treats it as a C string.
      if (n == 0 || n >= m->key_cap) {
        game_doc_msg(msg, msg_len, n == 0 ? "object key is empty" : "too many map entries or long key");
        return false;
      }
      // Checks the entry with its own type's table. The message names the inner field, not the map
      // or the key it sits under.
      if (!validate_type(m->value, slot + m->value_offset, msg, msg_len)) return false;
    }
  }
  return true;
}

bool game_doc_validate(const game_doc* doc, const void* record, char* msg, int msg_len) {
  if (!record) {
    game_doc_msg(msg, msg_len, "state is null");
    return false;
  }
  if (!validate_type(doc->root, record, msg, msg_len)) return false;
  // The cross-record checks run only after every table check has passed, so they can count on
  // fields being within their limits.
  if (doc->validate_extra && !doc->validate_extra(record, msg, msg_len)) return false;
  return true;
}
