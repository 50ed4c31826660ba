// qv_json: lookups, builders and edits of trees.
#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/json/json_local.h"

namespace {

bool is_container(const qv_json_value* v) { return v && (v->type == QV_JSON_ARRAY || v->type == QV_JSON_OBJECT); }

const double kExactDoubleLimit = 9007199254740992.0;  // 2^53

void require_type(const qv_json_value* v, uint8_t type, const char* call) {
  if (!v || v->type != type) qv_fatal(call, type == QV_JSON_OBJECT ? "not an object" : "not an array");
}

void require_unattached(const qv_json_value* v, const char* call) {
  if (v->flags & QV_JSON_FLAG_ATTACHED) qv_fatal(call, "the value already belongs to a container");
}

// The child before `child` in `parent` (null when it is the first); false
// when `child` is not a child of `parent`.
bool find_previous(const qv_json_value* parent, const qv_json_value* child, qv_json_value** previous) {
  qv_json_value* prev = nullptr;
  for (qv_json_value* c = parent->as.list.first; c; prev = c, c = c->next) {
    if (c == child) {
      *previous = prev;
      return true;
    }
  }
  return false;
}

void unlink(qv_json_value* parent, qv_json_value* prev, qv_json_value* child) {
  if (prev) prev->next = child->next;
  else parent->as.list.first = child->next;
  if (parent->as.list.last == child) parent->as.list.last = prev;
  --parent->as.list.count;
  child->next = nullptr;
  child->flags &= (uint8_t)~QV_JSON_FLAG_ATTACHED;
}

bool key_is(const qv_json_value* member, const char* key, size_t key_len) {
  return member->key_len == key_len && memcmp(member->key, key, key_len) == 0;
}

}  // namespace

// >>lookups
qv_json_type qv_json_type_of(const qv_json_value* v) { return v ? (qv_json_type)v->type : QV_JSON_NULL; }
bool qv_json_is_null(const qv_json_value* v) { return v && v->type == QV_JSON_NULL; }
bool qv_json_is_bool(const qv_json_value* v) { return v && v->type == QV_JSON_BOOL; }
bool qv_json_is_true(const qv_json_value* v) { return v && v->type == QV_JSON_BOOL && v->as.boolean; }
bool qv_json_is_number(const qv_json_value* v) { return v && v->type == QV_JSON_NUMBER; }
bool qv_json_is_string(const qv_json_value* v) { return v && v->type == QV_JSON_STRING; }
bool qv_json_is_array(const qv_json_value* v) { return v && v->type == QV_JSON_ARRAY; }
bool qv_json_is_object(const qv_json_value* v) { return v && v->type == QV_JSON_OBJECT; }

double qv_json_number(const qv_json_value* v) { return qv_json_is_number(v) ? v->as.num.d : 0.0; }

bool qv_json_int64(const qv_json_value* v, int64_t* out) {
  if (!qv_json_is_number(v)) return false;
  if (v->flags & QV_JSON_FLAG_EXACT_INT) {
    *out = v->as.num.i;
    return true;
  }
  double d = v->as.num.d;
  if (d != trunc(d) || fabs(d) > kExactDoubleLimit) return false;
  *out = (int64_t)d;
  return true;
}

const char* qv_json_string(const qv_json_value* v) { return qv_json_is_string(v) ? v->as.str.text : nullptr; }
size_t qv_json_string_len(const qv_json_value* v) { return qv_json_is_string(v) ? v->as.str.len : 0; }
const char* qv_json_key(const qv_json_value* member) { return member ? member->key : nullptr; }
size_t qv_json_key_len(const qv_json_value* member) { return member && member->key ? member->key_len : 0; }

uint32_t qv_json_count(const qv_json_value* v) { return is_container(v) ? v->as.list.count : 0; }

const qv_json_value* qv_json_get_n(const qv_json_value* object, const char* key, size_t key_len) {
  if (!qv_json_is_object(object) || !key) return nullptr;
  for (const qv_json_value* m = object->as.list.first; m; m = m->next)
    if (key_is(m, key, key_len)) return m;
  return nullptr;
}

const qv_json_value* qv_json_get(const qv_json_value* object, const char* key) {
  return key ? qv_json_get_n(object, key, strlen(key)) : nullptr;
}

const qv_json_value* qv_json_at(const qv_json_value* array, uint32_t index) {
  if (!is_container(array)) return nullptr;
  const qv_json_value* c = array->as.list.first;
  for (uint32_t i = 0; c && i < index; ++i) c = c->next;
  return c;
}

const qv_json_value* qv_json_first(const qv_json_value* container) {
  return is_container(container) ? container->as.list.first : nullptr;
}

const qv_json_value* qv_json_next(const qv_json_value* v) { return v ? v->next : nullptr; }

// >>builders
qv_json_value* qv_json_make_null(qv_json_arena* arena) { return qv_json_new_node(arena, QV_JSON_NULL); }

qv_json_value* qv_json_make_bool(qv_json_arena* arena, bool value) {
  qv_json_value* v = qv_json_new_node(arena, QV_JSON_BOOL);
  if (v) v->as.boolean = value;
  return v;
}

// JSON has no non-finite numbers; they become null, as the stored files
// have always had them.
qv_json_value* qv_json_make_number(qv_json_arena* arena, double value) {
  if (!isfinite(value)) return qv_json_make_null(arena);
  qv_json_value* v = qv_json_new_node(arena, QV_JSON_NUMBER);
  if (v) v->as.num.d = value;
  return v;
}

qv_json_value* qv_json_make_int(qv_json_arena* arena, int64_t value) {
  qv_json_value* v = qv_json_new_node(arena, QV_JSON_NUMBER);
  if (!v) return nullptr;
  v->as.num.d = (double)value;
  v->as.num.i = value;
  v->flags = QV_JSON_FLAG_EXACT_INT;
  return v;
}

qv_json_value* qv_json_make_string_n(qv_json_arena* arena, const char* text, size_t len) {
  size_t mark = arena->used;
  qv_json_value* v = qv_json_new_node(arena, QV_JSON_STRING);
  if (!v) return nullptr;
  v->as.str.text = qv_json_copy_text(arena, text ? text : "", text ? len : 0);
  if (!v->as.str.text) {
    arena->used = mark;
    return nullptr;
  }
  v->as.str.len = (uint32_t)(text ? len : 0);
  return v;
}

qv_json_value* qv_json_make_string_borrowed(qv_json_arena* arena, const char* text, size_t len) {
  if (!text || len > QV_JSON_MAX_STRING || text[len] != '\0') qv_fatal("qv_json_make_string_borrowed", "text must end at len");
  qv_json_value* v = qv_json_new_node(arena, QV_JSON_STRING);
  if (!v) return nullptr;
  v->as.str.text = text;
  v->as.str.len = (uint32_t)len;
  return v;
}

qv_json_value* qv_json_make_string(qv_json_arena* arena, const char* text) {
  return qv_json_make_string_n(arena, text, text ? strlen(text) : 0);
}

qv_json_value* qv_json_make_object(qv_json_arena* arena) { return qv_json_new_node(arena, QV_JSON_OBJECT); }
qv_json_value* qv_json_make_array(qv_json_arena* arena) { return qv_json_new_node(arena, QV_JSON_ARRAY); }

// >>edits
bool qv_json_add_n(qv_json_arena* arena, qv_json_value* object, const char* key, size_t key_len, qv_json_value* value) {
  require_type(object, QV_JSON_OBJECT, "qv_json_add");
  if (!value || !key) return false;
  require_unattached(value, "qv_json_add");
  char* copy = qv_json_copy_text(arena, key, key_len);
  if (!copy) return false;
  value->key = copy;
  value->key_len = (uint32_t)key_len;
  qv_json_link_last(object, value);
  return true;
}

bool qv_json_add_borrowed(qv_json_value* object, const char* key, size_t key_len, qv_json_value* value) {
  require_type(object, QV_JSON_OBJECT, "qv_json_add_borrowed");
  if (!value || !key) return false;
  require_unattached(value, "qv_json_add_borrowed");
  if (key_len > QV_JSON_MAX_STRING || key[key_len] != '\0') qv_fatal("qv_json_add_borrowed", "key must end at key_len");
  value->key = key;
  value->key_len = (uint32_t)key_len;
  qv_json_link_last(object, value);
  return true;
}

bool qv_json_add(qv_json_arena* arena, qv_json_value* object, const char* key, qv_json_value* value) {
  return qv_json_add_n(arena, object, key, key ? strlen(key) : 0, value);
}

bool qv_json_append(qv_json_value* array, qv_json_value* value) {
  require_type(array, QV_JSON_ARRAY, "qv_json_append");
  if (!value) return false;
  require_unattached(value, "qv_json_append");
  value->key = nullptr;
  value->key_len = 0;
  qv_json_link_last(array, value);
  return true;
}

bool qv_json_set(qv_json_arena* arena, qv_json_value* object, const char* key, qv_json_value* value) {
  require_type(object, QV_JSON_OBJECT, "qv_json_set");
  if (!value || !key) return false;
  qv_json_value* old = qv_json_get(object, key);
  if (!old) return qv_json_add(arena, object, key, value);
  return qv_json_replace(object, old, value);
}

qv_json_value* qv_json_remove(qv_json_value* object, const char* key) {
  qv_json_value* member = qv_json_is_object(object) ? qv_json_get(object, key) : nullptr;
  if (member) qv_json_detach(object, member);
  return member;
}

bool qv_json_detach(qv_json_value* parent, qv_json_value* child) {
  if (!is_container(parent) || !child) return false;
  qv_json_value* prev = nullptr;
  if (!find_previous(parent, child, &prev)) return false;
  unlink(parent, prev, child);
  return true;
}

bool qv_json_replace(qv_json_value* parent, qv_json_value* child, qv_json_value* with) {
  if (!is_container(parent) || !child || !with) return false;
  if (with == child) return true;
  require_unattached(with, "qv_json_replace");
  qv_json_value* prev = nullptr;
  if (!find_previous(parent, child, &prev)) return false;
  with->key = child->key;
  with->key_len = child->key_len;
  with->next = child->next;
  with->flags |= QV_JSON_FLAG_ATTACHED;
  if (prev) prev->next = with;
  else parent->as.list.first = with;
  if (parent->as.list.last == child) parent->as.list.last = with;
  child->next = nullptr;
  child->flags &= (uint8_t)~QV_JSON_FLAG_ATTACHED;
  return true;
}

// >>shorthands
qv_json_value* qv_json_add_object(qv_json_arena* arena, qv_json_value* object, const char* key) {
  qv_json_value* v = qv_json_make_object(arena);
  return qv_json_add(arena, object, key, v) ? v : nullptr;
}

qv_json_value* qv_json_add_array(qv_json_arena* arena, qv_json_value* object, const char* key) {
  qv_json_value* v = qv_json_make_array(arena);
  return qv_json_add(arena, object, key, v) ? v : nullptr;
}

bool qv_json_add_number(qv_json_arena* arena, qv_json_value* object, const char* key, double value) {
  return qv_json_add(arena, object, key, qv_json_make_number(arena, value));
}

bool qv_json_add_int(qv_json_arena* arena, qv_json_value* object, const char* key, int64_t value) {
  return qv_json_add(arena, object, key, qv_json_make_int(arena, value));
}

bool qv_json_add_string(qv_json_arena* arena, qv_json_value* object, const char* key, const char* text) {
  return qv_json_add(arena, object, key, qv_json_make_string(arena, text));
}

bool qv_json_add_bool(qv_json_arena* arena, qv_json_value* object, const char* key, bool value) {
  return qv_json_add(arena, object, key, qv_json_make_bool(arena, value));
}
