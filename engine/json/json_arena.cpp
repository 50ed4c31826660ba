// qv_json: arenas, the parse bound, owned documents and deep copies.
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/json/json_local.h"

// >>arena
void qv_json_arena_init(qv_json_arena* arena, void* memory, size_t capacity) {
  if (!arena) qv_fatal("qv_json_arena_init", "arena is null");
  memset(arena, 0, sizeof *arena);
  if (!memory) return;
  // Align the start; the bytes before it are lost.
  uintptr_t start = (uintptr_t)memory;
  uintptr_t aligned = (start + QV_JSON_ALIGN - 1) & ~(uintptr_t)(QV_JSON_ALIGN - 1);
  size_t skip = (size_t)(aligned - start);
  if (skip > capacity) return;
  arena->base = (uint8_t*)aligned;
  arena->capacity = capacity - skip;
}

bool qv_json_arena_make(qv_json_arena* arena, size_t capacity) {
  if (!arena) qv_fatal("qv_json_arena_make", "arena is null");
  memset(arena, 0, sizeof *arena);
  void* block = capacity ? malloc(capacity) : nullptr;
  if (!block) return capacity == 0;
  arena->base = (uint8_t*)block;  // malloc's alignment covers QV_JSON_ALIGN
  arena->capacity = capacity;
  arena->owned = true;
  return true;
}

void qv_json_arena_release(qv_json_arena* arena) {
  if (!arena) return;
  if (arena->owned) free(arena->base);
  memset(arena, 0, sizeof *arena);
}

void qv_json_arena_reset(qv_json_arena* arena) {
  if (arena) arena->used = 0;
}

void* qv_json_alloc(qv_json_arena* arena, size_t bytes) {
  if (!arena) qv_fatal("qv_json_alloc", "arena is null");
  size_t n = qv_json_align_up(bytes);
  if (n < bytes || n > arena->capacity - arena->used) return nullptr;
  void* p = arena->base + arena->used;
  arena->used += n;
  return p;
}

qv_json_value* qv_json_new_node(qv_json_arena* arena, uint8_t type) {
  qv_json_value* v = (qv_json_value*)qv_json_alloc(arena, sizeof(qv_json_value));
  if (!v) return nullptr;
  memset(v, 0, sizeof *v);
  v->type = type;
  return v;
}

char* qv_json_copy_text(qv_json_arena* arena, const char* text, size_t len) {
  if (len > QV_JSON_MAX_STRING) return nullptr;
  char* p = (char*)qv_json_alloc(arena, len + 1);
  if (!p) return nullptr;
  if (len) memcpy(p, text, len);
  p[len] = '\0';
  return p;
}

void qv_json_link_last(qv_json_value* container, qv_json_value* value) {
  value->next = nullptr;
  value->flags |= QV_JSON_FLAG_ATTACHED;
  if (container->as.list.last) container->as.list.last->next = value;
  else container->as.list.first = value;
  container->as.list.last = value;
  ++container->as.list.count;
}

// >>bounds
// A value the reader finished took a byte of text and a separator or a
// closing bracket after it, so a text of n bytes holds at most n/2 + 1 of
// them; besides those, only the containers still open when the text
// breaks off (at most one more than the nesting limit) took a single byte.
// Strings and keys take at most their text's bytes plus a terminator and
// alignment each, and each needs two quotes (one, the last).
size_t qv_json_parse_bound(size_t text_len) {
  size_t values = text_len / 2 + QV_JSON_MAX_DEPTH + 2;
  size_t texts = text_len / 2 + 1;
  return values * sizeof(qv_json_value) + text_len + texts * QV_JSON_ALIGN + 2 * QV_JSON_ALIGN;
}

size_t qv_json_copy_bytes(const qv_json_value* v) {
  if (!v) return 0;
  size_t n = sizeof(qv_json_value);
  if (v->key) n += qv_json_text_bytes(v->key_len);
  if (v->type == QV_JSON_STRING) n += qv_json_text_bytes(v->as.str.len);
  if (v->type == QV_JSON_ARRAY || v->type == QV_JSON_OBJECT)
    for (const qv_json_value* c = v->as.list.first; c; c = c->next) n += qv_json_copy_bytes(c);
  return n;
}

// >>documents
bool qv_json_doc_parse(qv_json_doc* doc, const char* text, size_t len, size_t spare) {
  if (!doc) qv_fatal("qv_json_doc_parse", "doc is null");
  memset(doc, 0, sizeof *doc);
  size_t bound = qv_json_parse_bound(len);
  if (!qv_json_arena_make(&doc->arena, bound + spare)) {
    doc->error.reason = "no memory for the tree";
    return false;
  }
  doc->root = qv_json_parse(&doc->arena, text, len, &doc->error);
  return doc->root != nullptr;
}

void qv_json_doc_release(qv_json_doc* doc) {
  if (!doc) return;
  qv_json_arena_release(&doc->arena);
  doc->root = nullptr;
}

// >>copy
// Recursion is bounded: trees come from the reader (QV_JSON_MAX_DEPTH) or
// from our own builders.
static qv_json_value* copy_value(qv_json_arena* arena, const qv_json_value* v) {
  qv_json_value* c = qv_json_new_node(arena, v->type);
  if (!c) return nullptr;
  c->flags = v->flags & QV_JSON_FLAG_EXACT_INT;
  switch (v->type) {
    case QV_JSON_BOOL:
      c->as.boolean = v->as.boolean;
      break;
    case QV_JSON_NUMBER:
      c->as.num = v->as.num;
      break;
    case QV_JSON_STRING:
      c->as.str.text = qv_json_copy_text(arena, v->as.str.text, v->as.str.len);
      if (!c->as.str.text) return nullptr;
      c->as.str.len = v->as.str.len;
      break;
    case QV_JSON_ARRAY:
    case QV_JSON_OBJECT:
      for (const qv_json_value* child = v->as.list.first; child; child = child->next) {
        qv_json_value* cc = copy_value(arena, child);
        if (!cc) return nullptr;
        if (child->key) {
          cc->key = qv_json_copy_text(arena, child->key, child->key_len);
          if (!cc->key) return nullptr;
          cc->key_len = child->key_len;
        }
        qv_json_link_last(c, cc);
      }
      break;
    default:
      break;
  }
  return c;
}

qv_json_value* qv_json_copy(qv_json_arena* arena, const qv_json_value* value) {
  if (!value) return nullptr;
  size_t mark = arena->used;
  qv_json_value* c = copy_value(arena, value);
  if (!c) arena->used = mark;  // nothing partial stays behind
  return c;
}
