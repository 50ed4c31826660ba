// Private to game/state: builders for the field-descriptor tables of the
// document sources, and the per-field codec steps that the items document
// reuses for its list elements.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/state/doc.h"

// >>table builders
constexpr game_doc_field game_doc_field_base(const char* name, uint8_t kind, uint32_t offset, uint32_t size) {
  game_doc_field f{};
  f.name = name;
  while (name[f.name_len]) ++f.name_len;
  f.kind = kind;
  f.offset = offset;
  f.size = size;
  return f;
}

constexpr game_doc_field game_doc_field_int(const char* name, uint8_t kind, uint32_t offset, uint32_t size,
                                            int64_t def, int64_t lo, int64_t hi) {
  game_doc_field f = game_doc_field_base(name, kind, offset, size);
  f.has_default = true;
  f.def_i = def;
  f.min_i = lo;
  f.max_i = hi;
  return f;
}

constexpr game_doc_field game_doc_field_float(const char* name, uint32_t offset, uint32_t size, double def,
                                              double lo, double hi) {
  game_doc_field f = game_doc_field_base(name, GAME_DOC_FLOAT, offset, size);
  f.has_default = true;
  f.def_f = def;
  f.min_f = lo;
  f.max_f = hi;
  return f;
}

constexpr game_doc_field game_doc_field_bool(const char* name, uint32_t offset, uint32_t size, bool def) {
  game_doc_field f = game_doc_field_base(name, GAME_DOC_BOOL, offset, size);
  f.has_default = true;
  f.def_i = def ? 1 : 0;
  return f;
}

constexpr game_doc_field game_doc_field_string(const char* name, uint32_t offset, uint32_t size, const char* def) {
  game_doc_field f = game_doc_field_base(name, GAME_DOC_STRING, offset, size);
  f.has_default = def != nullptr;
  f.def_s = def;
  return f;
}

constexpr game_doc_field game_doc_field_enum(const char* name, uint32_t offset, uint32_t size, uint32_t def,
                                             const game_doc_enum* en) {
  game_doc_field f = game_doc_field_base(name, GAME_DOC_ENUM, offset, size);
  f.has_default = true;
  f.def_i = def;
  f.en = en;
  return f;
}

constexpr game_doc_field game_doc_field_map(const char* name, uint32_t offset, uint32_t size, const game_doc_map* map) {
  game_doc_field f = game_doc_field_base(name, GAME_DOC_MAP, offset, size);
  f.map = map;
  return f;
}

constexpr game_doc_field game_doc_field_list(const char* name, const game_doc_type* element, uint32_t max,
                                             const char* const* order_by, int order_by_count) {
  game_doc_field f = game_doc_field_base(name, GAME_DOC_LIST, 0, 0);
  f.list = element;
  f.list_max = max;
  f.order_by = order_by;
  f.order_by_count = order_by_count;
  return f;
}

#define GAME_DOC_M(T, m) #m, (uint32_t)offsetof(T, m), (uint32_t)sizeof(((T*)0)->m)
#define DOC_I64(T, m, def, lo, hi) \
  game_doc_field_int(#m, GAME_DOC_I64, (uint32_t)offsetof(T, m), (uint32_t)sizeof(((T*)0)->m), def, lo, hi)
#define DOC_INT(T, m, def, lo, hi) \
  game_doc_field_int(#m, GAME_DOC_INT, (uint32_t)offsetof(T, m), (uint32_t)sizeof(((T*)0)->m), def, lo, hi)
#define DOC_U32(T, m, def, lo, hi) \
  game_doc_field_int(#m, GAME_DOC_U32, (uint32_t)offsetof(T, m), (uint32_t)sizeof(((T*)0)->m), def, lo, hi)
#define DOC_FLOAT(T, m, def, lo, hi) game_doc_field_float(GAME_DOC_M(T, m), def, lo, hi)
#define DOC_BOOL(T, m, def) game_doc_field_bool(GAME_DOC_M(T, m), def)
#define DOC_STRING(T, m, def) game_doc_field_string(GAME_DOC_M(T, m), def)
#define DOC_ENUM(T, m, def, en) game_doc_field_enum(GAME_DOC_M(T, m), def, en)
#define DOC_MAP(T, m, map) game_doc_field_map(GAME_DOC_M(T, m), map)

// The descriptor of a map whose slot record is `SlotT` {in_use, key, value}.
#define DOC_MAP_DESC(SlotT, value_type, max_count)                                                          \
  {                                                                                                         \
    value_type, max_count, (uint32_t)sizeof(SlotT), (uint32_t)offsetof(SlotT, in_use),                     \
        (uint32_t)offsetof(SlotT, key), (uint32_t)sizeof(((SlotT*)0)->key), (uint32_t)offsetof(SlotT, value) \
  }

// The functions every document header declares: the live record, the
// descriptor, the save handler, validation and defaults of any record.
#define GAME_DOC_COMMON(prefix, T, doc_var, handler_var)                                             \
  T* prefix##_live(void) { return (T*)(doc_var).live; }                                              \
  const game_doc* prefix##_doc(void) { return &(doc_var); }                                          \
  const game_save_handler* prefix##_handler(void) { return &(handler_var); }                         \
  bool prefix##_validate(const T* s, char* m, int n) { return game_doc_validate(&(doc_var), s, m, n); } \
  void prefix##_defaults(T* s) { game_doc_defaults(&(doc_var), s); }

// Typed slot helpers over the map member `member` of record type T whose
// slots hold values of type V.
#define GAME_DOC_MAP_FUNCS(fn, T, V, doc_var, member)                       \
  V* fn##_find(T* s, const char* key) {                                     \
    int i = game_doc_map_find(&(doc_var), s, #member, key);                 \
    return i < 0 ? nullptr : &s->member[i].value;                           \
  }                                                                         \
  V* fn##_put(T* s, const char* key) {                                      \
    int i = game_doc_map_put(&(doc_var), s, #member, key);                  \
    return i < 0 ? nullptr : &s->member[i].value;                           \
  }                                                                         \
  bool fn##_remove(T* s, const char* key) { return game_doc_map_remove(&(doc_var), s, #member, key); } \
  int fn##_count(const T* s) { return game_doc_map_count(&(doc_var), s, #member); }

#define DOC_COUNT(a) ((int)(sizeof(a) / sizeof((a)[0])))

constexpr int64_t GAME_DOC_I64_MAX_VALUE = 9000000000000000000LL;  // the schemas' i64 ceiling
constexpr int64_t GAME_DOC_U32_MAX_VALUE = 4294967294LL;           // 4294967295 never appears

// >>per-field codec steps (implemented in doc_codec.cpp)
// A new JSON value of one scalar field of `record` (null when the arena is full).
qv_json_value* game_doc_encode_scalar(qv_json_arena* arena, const game_doc_field* f, const void* record);
// Reads one scalar field from `value` into `record`; `path_mode` selects the
// path readers (they differ for int).
bool game_doc_read_scalar(const game_doc_field* f, void* record, const qv_json_value* value, bool path_mode,
                          char* msg, int msg_len);
// "<name> out of range" when the scalar in `record` breaks its limits.
bool game_doc_validate_scalar(const game_doc_field* f, const void* record, char* msg, int msg_len);
// Writes one field's default into `record`.
void game_doc_default_field(const game_doc_field* f, void* record);

// Whole-field and whole-object steps, and map slots (doc_codec.cpp). The
// encoders leave nothing in the arena when they fail.
qv_json_value* game_doc_encode_field_value(const game_doc* doc, qv_json_arena* arena, const game_doc_field* f,
                                           const void* record);
qv_json_value* game_doc_encode_object_value(const game_doc* doc, qv_json_arena* arena, const game_doc_type* type,
                                            const void* record);
bool game_doc_read_field(const game_doc* doc, const game_doc_field* f, void* record, const qv_json_value* v,
                         bool path_mode, char* msg, int msg_len);
bool game_doc_read_object(const game_doc* doc, const game_doc_type* type, void* record, const qv_json_value* obj,
                          bool path_mode, char* msg, int msg_len);
// The first member of `obj` named `name`; `cursor` (start it at the first
// member) makes a walk in field order cheap.
const qv_json_value* game_doc_member(const qv_json_value* obj, const char* name, const qv_json_value** cursor);
uint8_t* game_doc_map_slot(const game_doc_field* f, void* record, uint32_t i);
int game_doc_map_find_slot(const game_doc_field* f, const void* record, const char* key);
int game_doc_map_insert(const game_doc_field* f, void* record, const char* key, bool clear);

// Declares the handler functions of the document `doc` (a const game_doc*)
// and its `game_save_handler` record `prefix##_handler_record`. `new_game_fn`
// and `post_load_fn` are function names or nullptr.
#define GAME_DOC_HANDLER(prefix, name, doc, new_game_fn, post_load_fn)                                     \
  static void prefix##_h_reset(void) { game_doc_reset(doc); }                                             \
  static qv_json_value* prefix##_h_encode(qv_json_arena* a) { return game_doc_encode(doc, a, (doc)->live); } \
  static bool prefix##_h_decode(const qv_json_value* j, char* m, int n) { return game_doc_decode(doc, j, m, n); } \
  static qv_json_value* prefix##_h_get_path(qv_json_arena* a, const char* p) {                           \
    return game_doc_get_path(doc, a, p, nullptr, 0);                                                      \
  }                                                                                                       \
  static bool prefix##_h_set_path(const char* p, const qv_json_value* v, char* m, int n) {                \
    return game_doc_set_path(doc, p, v, m, n);                                                           \
  }                                                                                                       \
  static qv_json_value* prefix##_h_schema(qv_json_arena* a) { return game_doc_schema_json(doc, a); }      \
  static const game_save_handler prefix##_handler_record = {                                              \
      name,                                                                                               \
      1,                                                                                                  \
      nullptr,                                                                                            \
      0,                                                                                                  \
      prefix##_h_reset,                                                                                   \
      new_game_fn,                                                                                        \
      prefix##_h_encode,                                                                                  \
      prefix##_h_decode,                                                                                  \
      post_load_fn,                                                                                       \
      prefix##_h_get_path,                                                                                \
      prefix##_h_set_path,                                                                                \
      prefix##_h_schema,                                                                                  \
  };
