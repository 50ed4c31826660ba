// Test helpers over engine/json: a parsed text and an arena that free
// themselves, and a tree printed into a std::string.
#pragma once

#include <string>

#include "engine/json/json.h"

// A parsed text with room for edits (`spare` bytes beyond the parse); root()
// is null when the text did not parse.
struct JsonDoc {
  qv_json_doc doc{};
  explicit JsonDoc(const std::string& text, size_t spare = 4u << 20) {
    qv_json_doc_parse(&doc, text.data(), text.size(), spare);
  }
  ~JsonDoc() { qv_json_doc_release(&doc); }
  JsonDoc(const JsonDoc&) = delete;
  JsonDoc& operator=(const JsonDoc&) = delete;
  qv_json_value* root() const { return doc.root; }
  qv_json_arena* arena() { return &doc.arena; }
};

// An arena of its own for values a test makes.
struct JsonArena {
  qv_json_arena a{};
  explicit JsonArena(size_t capacity = 16u << 20) { qv_json_arena_make(&a, capacity); }
  ~JsonArena() { qv_json_arena_release(&a); }
  JsonArena(const JsonArena&) = delete;
  JsonArena& operator=(const JsonArena&) = delete;
  qv_json_arena* get() { return &a; }
};

inline bool json_text_append(void* user, const char* bytes, size_t len) {
  static_cast<std::string*>(user)->append(bytes, len);
  return true;
}

// The value as text ("(null)" for a null pointer).
inline std::string json_print(const qv_json_value* v, int style = QV_JSON_COMPACT) {
  if (!v) return "(null)";
  std::string out;
  char staging[4096];
  qv_json_writer w;
  qv_json_writer_init(&w, staging, sizeof staging, style);
  qv_json_writer_set_sink(&w, json_text_append, &out);
  qv_json_write_value(&w, v);
  return qv_json_writer_finish(&w) ? out : "(print failed)";
}
