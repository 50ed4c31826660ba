// The table-driven document codec: defaults, encoding, the readers of every
// field type, all-or-nothing decoding and validation.
#include <cjson/cJSON.h>
#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
bool game_doc_add(cJSON* object, const char* name, cJSON* item) {
  // Takes ownership of `item` whatever happens: it is attached or deleted. A null item, meaning
  // that its encoding failed, is passed on as a failure, so callers have only their own object to
  // clean up.
  if (!item) return false;
  if (!cJSON_AddItemToObject(object, name, item)) {
    cJSON_Delete(item);
    return false;
  }
  return true;
}

cJSON* game_doc_encode_scalar(const game_doc_field* f, const void* record) {
  switch (f->kind) {
    case GAME_DOC_I64: {
      char text[24];
      // Written as text because a JSON number is read back as a double: 9007199254740993 would
      // return as 9007199254740992. The longest value, -9223372036854775808, takes 20 characters
      // and fits.
      snprintf(text, sizeof text, "%lld", (long long)load_int(f, record));
      return cJSON_CreateString(text);
    }
    case GAME_DOC_INT:
    case GAME_DOC_U32:
      return cJSON_CreateNumber((double)load_int(f, record));
    case GAME_DOC_FLOAT: {
      float v = load_float(f, record);
      // The JSON printer writes a non-finite number as null, which no reader
      // accepts: the whole document would fall back to its defaults at the
      // next load. Write the field's default instead.
      if (!isfinite(v)) v = (float)f->def_f;
      return cJSON_CreateNumber((double)v);
    }
    case GAME_DOC_BOOL:
      return cJSON_CreateBool(load_int(f, record) != 0);
    case GAME_DOC_STRING: {
      char text[256];
      const char* s = (const char*)at(record, f->offset);
      // The search stops one byte before the end of the member, so a missing terminator cannot
      // lead the read outside it. Text longer than 255 bytes is cut.
      size_t n = strnlen(s, f->size - 1);
      if (n >= sizeof text) n = sizeof text - 1;
      memcpy(text, s, n);
      text[n] = '\0';
      return cJSON_CreateString(text);
    }
    case GAME_DOC_ENUM: {
      uint32_t v = (uint32_t)load_int(f, record);
      // An index beyond the member list must not be used for the lookup. The replacement text
      // keeps encoding going, but read_enum refuses it unless the enum has a member of that name.
      return cJSON_CreateString(v < f->en->count ? f->en->members[v] : "unknown");
    }
  }
  // Maps and lists have no scalar form; encode_field sends them elsewhere before this point.
  return nullptr;
}

static cJSON* encode_object(const game_doc* doc, const game_doc_type* type, const void* record);

static cJSON* encode_map(const game_doc* doc, const game_doc_field* f, const void* record) {
  const game_doc_map* m = f->map;
  cJSON* obj = cJSON_CreateObject();
  if (!obj) return nullptr;
  const uint8_t* slots = at(record, f->offset);
  for (uint32_t i = 0; i < m->max_count; ++i) {
    const uint8_t* slot = slots + (size_t)i * m->stride;
    // Entries are written in slot order, not sorted by key, and free slots leave no trace in the
    // JSON.
    if (!slot[m->in_use_offset]) continue;
    char key[256];
    const char* k = (const char*)(slot + m->key_offset);
    size_t n = strnlen(k, m->key_cap - 1);
    memcpy(key, k, n);
    key[n] = '\0';
    // A failed entry has already been released by game_doc_add. Deleting the object frees the
    // entries attached so far, so a half-written map never gets out.
    if (!game_doc_add(obj, key, encode_object(doc, m->value, slot + m->value_offset))) {
      cJSON_Delete(obj);
      return nullptr;
    }
  }
  return obj;
}

static cJSON* encode_field(const game_doc* doc, const game_doc_field* f, const void* record) {
  if (f->kind == GAME_DOC_MAP) return encode_map(doc, f, record);
  // A document without a list hook still writes the member, as an empty array.
  if (f->kind == GAME_DOC_LIST) return doc->encode_list ? doc->encode_list(f, record) : cJSON_CreateArray();
  return game_doc_encode_scalar(f, record);
}

static cJSON* encode_object(const game_doc* doc, const game_doc_type* type, const void* record) {
  cJSON* obj = cJSON_CreateObject();
  if (!obj) return nullptr;
  for (int i = 0; i < type->field_count; ++i) {
    const game_doc_field* f = &type->fields[i];
    // One failed field gives up the whole object; a nested failure climbs through encode_map the
    // same way up to the document's root.
    if (!game_doc_add(obj, f->name, encode_field(doc, f, record))) {
      cJSON_Delete(obj);
      return nullptr;
    }
  }
  return obj;
}

cJSON* game_doc_encode(const game_doc* doc, const void* record) {
  if (!record) return nullptr;
  return encode_object(doc, doc->root, record);
}

// Exposed to the path code.
cJSON* game_doc_encode_field_value(const game_doc* doc, const game_doc_field* f, const void* record) {
  return encode_field(doc, f, record);
}
cJSON* game_doc_encode_object_value(const game_doc* doc, const game_doc_type* type, const void* record) {
  return encode_object(doc, type, record);
}

// >>readers
static bool integral(double d) { return isfinite(d) && d == trunc(d); }

// This is 2^53 - 1. Up to here a double holds every integer exactly; above it neighbours merge, so
// larger values must arrive as strings.
static const double kI64NumberLimit = 9007199254740991.0;

// A complete base-10 integer: optional sign, at least one digit, no overflow.
static bool parse_i64(const char* s, int64_t* out) {
  const char* p = s;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  // Refuses the empty string as well as a lone sign.
  if (!*p) return false;
  // The negative side reaches one further than the positive, which lets -9223372036854775808
  // through.
  uint64_t limit = neg ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
  uint64_t v = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    uint64_t d = (uint64_t)(*p - '0');
    // Tests before multiplying, so v never exceeds the limit. With v at 922337203685477580 and a
    // positive sign, the digit 7 passes because (limit - 7) / 10 equals v; the digit 8 gives
    // 922337203685477579 and is refused. With a minus sign the 8 still fits.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = neg ? (int64_t)(0 - v) : (int64_t)v;
  return true;
}

static bool read_i64(const game_doc_field* f, void* record, const cJSON* v, char* msg, int msg_len) {
  int64_t x = 0;
  if (cJSON_IsString(v)) {
    if (!v->valuestring || !v->valuestring[0]) {
      game_doc_msg(msg, msg_len, "expected i64 string");
      return false;
    }
    if (!parse_i64(v->valuestring, &x)) {
      game_doc_msg(msg, msg_len, "invalid i64 string");
      return false;
    }
  } else if (cJSON_IsNumber(v)) {
    double d = v->valuedouble;
    // The size check has to come before the cast below, since converting a double outside the
    // int64_t range is undefined.
    if (!integral(d) || fabs(d) > kI64NumberLimit) {
      game_doc_msg(msg, msg_len, "i64 must be sent as string");
      return false;
    }
    x = (int64_t)d;
  } else {
    game_doc_msg(msg, msg_len, "expected i64 string or number");
    return false;
  }
  // The field's own limits apply to both forms, string and number. Nothing is stored until they
  // pass, so a refused value leaves the field as it was.
  if (x < f->min_i || x > f->max_i) {
    game_doc_msg(msg, msg_len, "i64 value out of range");
    return false;
  }
  store_int(f, record, x);
  return true;
}

// `path_mode` changes the wording of the messages only; the accepted values are the same in both
// modes.
static bool read_int(const game_doc_field* f, void* record, const cJSON* v, bool path_mode, char* msg, int msg_len) {
  if (!cJSON_IsNumber(v)) {
    game_doc_msg(msg, msg_len, path_mode ? "expected integer" : "expected number");
    return false;
  }
  double d = v->valuedouble;
  // 3.0 is accepted and 3.5 is not; NaN and infinity fail in `integral`. Comparing as doubles
  // keeps the cast below within range.
  if (!integral(d) || d < (double)f->min_i || d > (double)f->max_i) {
    game_doc_msg(msg, msg_len, path_mode ? "integer value out of range" : "number out of range");
    return false;
  }
  store_int(f, record, (int64_t)d);
  return true;
}

static bool read_u32(const game_doc_field* f, void* record, const cJSON* v, char* msg, int msg_len) {
  if (!cJSON_IsNumber(v)) {
    game_doc_msg(msg, msg_len, "expected u32 number");
    return false;
  }
  double d = v->valuedouble;
  // The fixed upper bound holds even if the descriptor's max_i is larger, because store_int would
  // silently wrap such a value.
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

static bool read_float(const game_doc_field* f, void* record, const cJSON* v, char* msg, int msg_len) {
  if (!cJSON_IsNumber(v)) {
    game_doc_msg(msg, msg_len, "expected number");
    return false;
  }
  double d = v->valuedouble;
  float x = (float)d;
  // Both forms are tested: d for a non-finite input, x for a finite one such as 1e300 that is too
  // large for a float.
  if (!isfinite(d) || !float_in_range(f, x)) {
    game_doc_msg(msg, msg_len, "number out of range");
    return false;
  }
  store_float(f, record, x);
  return true;
}

static bool read_bool(const game_doc_field* f, void* record, const cJSON* v, char* msg, int msg_len) {
  // Strict on purpose of type: the numbers 0 and 1 are not taken as booleans.
  if (!cJSON_IsBool(v)) {
    game_doc_msg(msg, msg_len, "expected bool");
    return false;
  }
  store_int(f, record, cJSON_IsTrue(v) ? 1 : 0);
  return true;
}

static bool read_string(const game_doc_field* f, void* record, const cJSON* v, char* msg, int msg_len) {
  // The length is counted in bytes and must leave room for the terminator: a 32-byte member takes
  // at most 31. Longer text is refused, not cut.
  if (!cJSON_IsString(v) || !v->valuestring || strlen(v->valuestring) >= f->size) {
    game_doc_msg(msg, msg_len, "expected short string");
    return false;
  }
  char* s = (char*)at(record, f->offset);
  // The cleared bytes supply the terminator, which the copy below leaves out, and remove any tail
  // of the old text.
  memset(s, 0, f->size);
  memcpy(s, v->valuestring, strlen(v->valuestring));
  return true;
}

static bool read_enum(const game_doc_field* f, void* record, const cJSON* v, char* msg, int msg_len) {
  if (cJSON_IsString(v)) {
    // Names must match exactly, including case; the position in the member list is what gets
    // stored.
    for (uint32_t i = 0; i < f->en->count; ++i) {
      if (v->valuestring && strcmp(v->valuestring, f->en->members[i]) == 0) {
        store_int(f, record, i);
        return true;
      }
    }
    game_doc_msg(msg, msg_len, "enum value out of range");
    return false;
  }
  if (cJSON_IsNumber(v)) {
    double d = v->valuedouble;
    // A number is taken as the index itself: with 4 members, 0 to 3 are valid and 4 is refused.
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

bool game_doc_read_scalar(const game_doc_field* f, void* record, const cJSON* value, bool path_mode, char* msg,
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
  // Map and list kinds land here, as they cannot be read as a scalar; game_doc_read_field routes
  // them before calling.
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

// Finds `key` or takes the lowest free slot, cleared to defaults. -1 when the
// key is too long or no slot is free. A found slot is reset when `clear`.
int game_doc_map_insert(const game_doc_field* f, void* record, const char* key, bool clear) {
  const game_doc_map* m = f->map;
  // A capacity of 64 would allow 63 bytes plus the terminator. An empty key is let through here;
  // validate_type refuses it later during a decode.
  if (strlen(key) >= m->key_cap) return -1;
  int found = game_doc_map_find_slot(f, record, key);
  // Without `clear` an existing entry comes back untouched. With it the same slot is emptied and
  // reused, so a key never occupies two slots through this function.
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
  // The key is new and every slot is taken; the map is left unchanged.
  if (index < 0) return -1;
  uint8_t* slot = game_doc_map_slot(f, record, (uint32_t)index);
  // Wiping the slot removes the previous entry and supplies the key's terminator. The defaults
  // must come after it, or the wipe would erase them.
  memset(slot, 0, m->stride);
  slot[m->in_use_offset] = 1;
  memcpy(slot + m->key_offset, key, strlen(key));
  defaults_type(m->value, slot + m->value_offset);
  return index;
}

// Reads the members of `obj` that name fields of `type` over `record`.
bool game_doc_read_object(const game_doc* doc, const game_doc_type* type, void* record, const cJSON* obj,
                          bool path_mode, char* msg, int msg_len);

static bool read_map(const game_doc* doc, const game_doc_field* f, void* record, const cJSON* v, char* msg,
                     int msg_len) {
  if (!cJSON_IsObject(v)) {
    game_doc_msg(msg, msg_len, "map must be object");
    return false;
  }
  // The JSON replaces the map instead of merging into it: entries it does not mention are gone.
  // The old content is lost even if a later entry fails.
  memset(at(record, f->offset), 0, f->size);
  for (const cJSON* child = v->child; child; child = child->next) {
    const char* key = child->string ? child->string : "";
    // Passing true resets the slot when the JSON repeats a key, so the last occurrence wins,
    // starts from defaults and uses no second slot.
    int index = game_doc_map_insert(f, record, key, true);
    if (index < 0) {
      game_doc_msg(msg, msg_len, "too many map entries or long key");
      return false;
    }
    if (!cJSON_IsObject(child)) {
      game_doc_msg(msg, msg_len, "object must be json object");
      return false;
    }
    uint8_t* slot = game_doc_map_slot(f, record, (uint32_t)index);
    // The entry was just set to defaults, so members absent from the JSON keep those. A value type
    // that holds a map itself comes back to this function.
    if (!game_doc_read_object(doc, f->map->value, slot + f->map->value_offset, child, false, msg, msg_len))
      return false;
  }
  return true;
}

bool game_doc_read_field(const game_doc* doc, const game_doc_field* f, void* record, const cJSON* v, bool path_mode,
                         char* msg, int msg_len) {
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

bool game_doc_read_object(const game_doc* doc, const game_doc_type* type, void* record, const cJSON* obj,
                          bool path_mode, char* msg, int msg_len) {
  for (int i = 0; i < type->field_count; ++i) {
    const game_doc_field* f = &type->fields[i];
    // The loop follows the descriptor table, so JSON members that name no field are ignored
    // without an error.
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, f->name);
    if (!v) continue;  // missing members keep their default (or current value)
    // Fields read before the failing one stay written, which is why game_doc_decode works on a
    // scratch record.
    if (!game_doc_read_field(doc, f, record, v, path_mode, msg, msg_len)) return false;
  }
  return true;
}

// >>decode
bool game_doc_decode_into(const game_doc* doc, void* record, const cJSON* json, char* msg, int msg_len) {
  if (!cJSON_IsObject(json)) {
    game_doc_msg(msg, msg_len, "state json must be object");
    return false;
  }
  // Starting from defaults keeps values of an earlier decode from showing through where the JSON
  // leaves a member out.
  game_doc_defaults(doc, record);
  if (!game_doc_read_object(doc, doc->root, record, json, false, msg, msg_len)) return false;
  // The readers see only the members that were present. This pass also covers the absent ones,
  // such as a string without a default that stayed empty.
  return game_doc_validate(doc, record, msg, msg_len);
}

bool game_doc_decode(const game_doc* doc, const cJSON* json, char* msg, int msg_len) {
  // A failure leaves only the scratch record changed; the live one is not touched.
  if (!game_doc_decode_into(doc, doc->scratch, json, msg, msg_len)) return false;
  // A plain byte copy is enough because a record holds no pointers. The `changed` hook has to wait
  // until the new content is in place.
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
