// qv_json: the writer — one pass into a buffer or through a sink, the number
// and string forms, and trees written whole.
#include <charconv>
#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/json/json_local.h"

namespace {

// >>output
// Room for a number's text: sign, 17 digits, point, exponent.
const size_t kNumberCap = 40;

bool flush_to_sink(qv_json_writer* w) {
  if (w->len && !w->sink(w->user, w->buf, w->len)) {
    w->failed = true;
    return false;
  }
  w->len = 0;
  return true;
}

void emit_slow(qv_json_writer* w, const char* s, size_t n) {
  while (n && !w->failed) {
    if (!w->sink) {
      w->failed = true;  // without a sink the text must fit, terminator included
      return;
    }
    size_t room = w->cap - w->len;
    if (room == 0) {
      if (!flush_to_sink(w)) return;
      continue;
    }
    size_t k = n < room ? n : room;
    memcpy(w->buf + w->len, s, k);
    w->len += k;
    s += k;
    n -= k;
  }
}

inline void emit(qv_json_writer* w, const char* s, size_t n) {
  if (w->len + n < w->cap && !w->failed) {
    memcpy(w->buf + w->len, s, n);
    w->len += n;
    return;
  }
  emit_slow(w, s, n);
}

inline void emit_char(qv_json_writer* w, char c) { emit(w, &c, 1); }

void emit_tabs(qv_json_writer* w, uint32_t n) {
  static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  while (n) {
    uint32_t k = n < 16 ? n : 16;
    emit(w, kTabs, k);
    n -= k;
  }
}

// >>strings
// The escaped body of a string into `out`, which has room for 6 bytes per
// input byte; returns the bytes written.
size_t quote_body(const uint8_t* p, const uint8_t* end, char* out) {
  static const char kHex[] = "0123456789abcdef";
  char* o = out;
  while (p < end) {
    const uint8_t* run = p;
    p = qv_json_skip_plain(p, end);
    if (p > run) {
      memcpy(o, run, (size_t)(p - run));
      o += p - run;
    }
    if (p == end) break;
    uint8_t c = *p;
    if (c >= 0x80) {
      size_t n = qv_json_utf8_length(p, end);
      if (n) {
        memcpy(o, p, n);
        o += n;
        p += n;
      } else {
        memcpy(o, "\xEF\xBF\xBD", 3);  // U+FFFD for a byte that is not UTF-8
        o += 3;
        ++p;
      }
      continue;
    }
    *o++ = '\\';
    switch (c) {
      case '"': *o++ = '"'; break;
      case '\\': *o++ = '\\'; break;
      case '\b': *o++ = 'b'; break;
      case '\f': *o++ = 'f'; break;
      case '\n': *o++ = 'n'; break;
      case '\r': *o++ = 'r'; break;
      case '\t': *o++ = 't'; break;
      default:
        memcpy(o, "u00", 3);
        o[3] = kHex[c >> 4];
        o[4] = kHex[c & 15];
        o += 5;
        break;
    }
    ++p;
  }
  return (size_t)(o - out);
}

// The quoted text (quotes included) in pieces that never split a UTF-8
// sequence, each handed to `put`, for a string too long for the room left;
// apart so that the common path needs no large stack frame. False when
// `put` refuses a piece.
template <typename Put>
[[gnu::noinline]] bool quote_in_pieces(const uint8_t* p, size_t len, Put put) {
  if (!put("\"", 1)) return false;
  char piece[6 * 1024];
  size_t at = 0;
  while (at < len) {
    size_t stop = len - at > 1024 ? at + 1024 : len;
    for (int back = 0; back < 3 && stop < len && stop > at + 1 && (p[stop] & 0xC0) == 0x80; ++back) --stop;
    if (!put(piece, quote_body(p + at, p + stop, piece))) return false;
    at = stop;
  }
  return put("\"", 1);
}

void emit_quoted_in_pieces(qv_json_writer* w, const uint8_t* p, size_t len) {
  quote_in_pieces(p, len, [w](const char* bytes, size_t n) {
    emit(w, bytes, n);
    return !w->failed;
  });
}

// `prefix`, the quoted text, then `suffix`: straight into the buffer when the
// worst case fits.
void emit_quoted(qv_json_writer* w, const char* prefix, size_t prefix_len, const char* text, size_t len,
                 const char* suffix, size_t suffix_len) {
  if (w->failed) return;
  const uint8_t* p = (const uint8_t*)text;
  size_t extra = prefix_len + suffix_len + 2;
  if (len < w->cap && (w->cap - w->len) / 6 > len + extra) {
    char* out = w->buf + w->len;
    char* o = out;
    memcpy(o, prefix, prefix_len);
    o += prefix_len;
    *o++ = '"';
    o += quote_body(p, p + len, o);
    *o++ = '"';
    memcpy(o, suffix, suffix_len);
    o += suffix_len;
    w->len += (size_t)(o - out);
    return;
  }
  emit(w, prefix, prefix_len);
  emit_quoted_in_pieces(w, p, len);
  emit(w, suffix, suffix_len);
}

// >>numbers
// The shortest digits that read back to `d` (std::to_chars), laid out as
// printf's %.15g lays them out, or %.17g when more than 15 digits are
// needed: the form the stored files have wherever their printer was exact.
size_t format_double(double d, char* out) {
  char sci[kNumberCap];
  std::to_chars_result r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  size_t sci_len = (size_t)(r.ptr - sci);
  const char* p = sci;
  size_t n = 0;
  if (*p == '-') out[n++] = *p++;
  char digits[24];
  int nd = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[nd++] = *p;
  int exponent = 0;
  std::from_chars(p[1] == '+' ? p + 2 : p + 1, r.ptr, exponent);
  int precision = nd <= 15 ? 15 : 17;
  if (exponent < -4 || exponent >= precision) {
    memcpy(out, sci, sci_len);
    return sci_len;
  }
  if (exponent < 0) {
    out[n++] = '0';
    out[n++] = '.';
    for (int i = -1; i > exponent; --i) out[n++] = '0';
    memcpy(out + n, digits, (size_t)nd);
    return n + (size_t)nd;
  }
  for (int i = 0; i <= exponent; ++i) out[n++] = i < nd ? digits[i] : '0';
  if (nd > exponent + 1) {
    out[n++] = '.';
    memcpy(out + n, digits + exponent + 1, (size_t)(nd - exponent - 1));
    n += (size_t)(nd - exponent - 1);
  }
  return n;
}

// >>structure
void require(bool ok, const char* call, const char* what) {
  if (!ok) qv_fatal(call, what);
}

// Separator and indentation before a value; false when the writer failed.
bool before_value(qv_json_writer* w, const char* call) {
  if (w->failed) return false;
  if (w->depth == 0) {
    require(!w->done, call, "the text already holds a whole value");
    return true;
  }
  uint32_t level = w->depth - 1;
  if (w->kind[level] == QV_JSON_OBJECT) {
    require(w->key_written, call, "a value inside an object needs a key first");
    w->key_written = false;
    return true;
  }
  if (w->count[level] > 0) emit(w, w->pretty ? ", " : ",", w->pretty ? 2 : 1);
  ++w->count[level];
  return true;
}

void after_value(qv_json_writer* w) {
  if (w->depth == 0) w->done = true;
}

void begin_container(qv_json_writer* w, uint8_t kind, const char* call) {
  if (!before_value(w, call)) return;
  if (w->depth == QV_JSON_MAX_DEPTH) {
    w->failed = true;  // a tree deeper than any reader takes
    return;
  }
  w->kind[w->depth] = kind;
  w->count[w->depth] = 0;
  ++w->depth;
  if (kind == QV_JSON_OBJECT) emit(w, w->pretty ? "{\n" : "{", w->pretty ? 2 : 1);
  else emit_char(w, '[');
}

void end_container(qv_json_writer* w, uint8_t kind, const char* call) {
  if (w->failed) return;
  require(w->depth > 0 && w->kind[w->depth - 1] == kind, call, "no such container is open");
  require(!w->key_written, call, "a key has no value");
  uint32_t level = --w->depth;
  if (kind == QV_JSON_OBJECT) {
    if (w->pretty) {
      if (w->count[level] > 0) emit_char(w, '\n');
      emit_tabs(w, level);
    }
    emit_char(w, '}');
  } else {
    emit_char(w, ']');
  }
  after_value(w);
}

void write_tree(qv_json_writer* w, const qv_json_value* v) {
  if (w->failed) return;
  switch (v->type) {
    case QV_JSON_NULL:
      qv_json_write_null(w);
      break;
    case QV_JSON_BOOL:
      qv_json_write_bool(w, v->as.boolean);
      break;
    case QV_JSON_NUMBER:
      if (v->flags & QV_JSON_FLAG_EXACT_INT) qv_json_write_int(w, v->as.num.i);
      else qv_json_write_number(w, v->as.num.d);
      break;
    case QV_JSON_STRING:
      qv_json_write_string_n(w, v->as.str.text, v->as.str.len);
      break;
    case QV_JSON_ARRAY:
      qv_json_write_begin_array(w);
      for (const qv_json_value* c = v->as.list.first; c && !w->failed; c = c->next) write_tree(w, c);
      qv_json_write_end_array(w);
      break;
    case QV_JSON_OBJECT:
      qv_json_write_begin_object(w);
      for (const qv_json_value* c = v->as.list.first; c && !w->failed; c = c->next) {
        qv_json_write_key_n(w, c->key, c->key_len);
        write_tree(w, c);
      }
      qv_json_write_end_object(w);
      break;
  }
}

}  // namespace

// >>writer
void qv_json_writer_init(qv_json_writer* w, char* buf, size_t cap, int style) {
  if (!w || !buf || cap == 0) qv_fatal("qv_json_writer_init", "a writer needs a buffer");
  memset(w, 0, offsetof(qv_json_writer, kind));
  w->buf = buf;
  w->cap = cap;
  w->pretty = style == QV_JSON_PRETTY;
}

void qv_json_writer_set_sink(qv_json_writer* w, qv_json_sink_fn sink, void* user) {
  w->sink = sink;
  w->user = user;
}

void qv_json_write_begin_object(qv_json_writer* w) { begin_container(w, QV_JSON_OBJECT, "qv_json_write_begin_object"); }
void qv_json_write_end_object(qv_json_writer* w) { end_container(w, QV_JSON_OBJECT, "qv_json_write_end_object"); }
void qv_json_write_begin_array(qv_json_writer* w) { begin_container(w, QV_JSON_ARRAY, "qv_json_write_begin_array"); }
void qv_json_write_end_array(qv_json_writer* w) { end_container(w, QV_JSON_ARRAY, "qv_json_write_end_array"); }

void qv_json_write_key_n(qv_json_writer* w, const char* key, size_t len) {
  if (w->failed) return;
  const char* call = "qv_json_write_key";
  require(w->depth > 0 && w->kind[w->depth - 1] == QV_JSON_OBJECT, call, "a key outside an object");
  require(!w->key_written, call, "two keys in a row");
  uint32_t level = w->depth - 1;
  bool comma = w->count[level] > 0;
  ++w->count[level];
  w->key_written = true;
  if (w->pretty) {
    if (comma) emit(w, ",\n", 2);
    emit_tabs(w, w->depth);
    emit_quoted(w, "", 0, key ? key : "", key ? len : 0, ":\t", 2);
  } else {
    emit_quoted(w, ",", comma ? 1 : 0, key ? key : "", key ? len : 0, ":", 1);
  }
}

void qv_json_write_key(qv_json_writer* w, const char* key) { qv_json_write_key_n(w, key, key ? strlen(key) : 0); }

void qv_json_write_string_n(qv_json_writer* w, const char* text, size_t len) {
  if (!before_value(w, "qv_json_write_string")) return;
  emit_quoted(w, "", 0, text ? text : "", text ? len : 0, "", 0);
  after_value(w);
}

void qv_json_write_string(qv_json_writer* w, const char* text) {
  qv_json_write_string_n(w, text, text ? strlen(text) : 0);
}

void qv_json_write_number(qv_json_writer* w, double value) {
  if (!before_value(w, "qv_json_write_number")) return;
  if (!isfinite(value)) {
    emit(w, "null", 4);  // JSON has no other form for it; the stored files always had null
  } else {
    char text[kNumberCap];
    emit(w, text, format_double(value, text));
  }
  after_value(w);
}

void qv_json_write_int(qv_json_writer* w, int64_t value) {
  if (!before_value(w, "qv_json_write_int")) return;
  char text[24];
  std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  emit(w, text, (size_t)(r.ptr - text));
  after_value(w);
}

void qv_json_write_bool(qv_json_writer* w, bool value) {
  if (!before_value(w, "qv_json_write_bool")) return;
  if (value) emit(w, "true", 4);
  else emit(w, "false", 5);
  after_value(w);
}

void qv_json_write_null(qv_json_writer* w) {
  if (!before_value(w, "qv_json_write_null")) return;
  emit(w, "null", 4);
  after_value(w);
}

void qv_json_write_value(qv_json_writer* w, const qv_json_value* value) {
  if (!value) qv_fatal("qv_json_write_value", "value is null");
  write_tree(w, value);
}

bool qv_json_writer_finish(qv_json_writer* w) {
  if (w->failed) return false;
  require(w->depth == 0 && w->done, "qv_json_writer_finish", "the text is not one whole value");
  if (w->sink) return flush_to_sink(w);
  w->buf[w->len] = '\0';  // emit kept a byte for it
  return true;
}

// >>compact print of a whole tree
// The save's path: the same text the writer's calls give in the compact
// layout, written straight into the buffer without the calls' bookkeeping
// (a full save is some twenty thousand tokens). Null when it does not fit.
namespace {

// The quoted text at `o`: at once when the worst case fits, else piece by
// piece with every piece's room checked.
char* put_quoted(char* o, const char* end, const char* text, size_t len) {
  const uint8_t* p = (const uint8_t*)text;
  if ((size_t)(end - o) / 6 > len + 1) {
    *o++ = '"';
    o += quote_body(p, p + len, o);
    *o++ = '"';
    return o;
  }
  bool fits = quote_in_pieces(p, len, [&o, end](const char* bytes, size_t n) {
    if ((size_t)(end - o) < n) return false;
    memcpy(o, bytes, n);
    o += n;
    return true;
  });
  return fits ? o : nullptr;
}

char* put_number(char* o, const char* end, const qv_json_value* v) {
  char text[kNumberCap];
  char* out = (size_t)(end - o) >= kNumberCap ? o : text;
  size_t n = v->flags & QV_JSON_FLAG_EXACT_INT ? (size_t)(std::to_chars(out, out + kNumberCap, v->as.num.i).ptr - out)
                                              : format_double(v->as.num.d, out);
  if (out == o) return o + n;
  if ((size_t)(end - o) < n) return nullptr;
  memcpy(o, text, n);
  return o + n;
}

char* print_compact(const qv_json_value* v, char* o, const char* end, uint32_t depth) {
  switch (v->type) {
    case QV_JSON_NULL:
    case QV_JSON_BOOL: {
      const char* word = v->type == QV_JSON_NULL ? "null" : v->as.boolean ? "true" : "false";
      size_t n = strlen(word);
      if ((size_t)(end - o) < n) return nullptr;
      memcpy(o, word, n);
      return o + n;
    }
    case QV_JSON_NUMBER:
      return put_number(o, end, v);
    case QV_JSON_STRING:
      return put_quoted(o, end, v->as.str.text, v->as.str.len);
    default:
      break;
  }
  if (depth == QV_JSON_MAX_DEPTH) return nullptr;  // deeper than any reader takes
  bool object = v->type == QV_JSON_OBJECT;
  if (end - o < 2) return nullptr;
  *o++ = object ? '{' : '[';
  for (const qv_json_value* c = v->as.list.first; c; c = c->next) {
    if (c != v->as.list.first) {
      if (o == end) return nullptr;
      *o++ = ',';
    }
    if (object) {
      o = put_quoted(o, end, c->key, c->key_len);
      if (!o || o == end) return nullptr;
      *o++ = ':';
    }
    o = print_compact(c, o, end, depth + 1);
    if (!o) return nullptr;
  }
  if (o == end) return nullptr;
  *o++ = object ? '}' : ']';
  return o;
}

}  // namespace

bool qv_json_print(const qv_json_value* value, int style, char* buf, size_t cap, size_t* len) {
  if (!value) qv_fatal("qv_json_print", "value is null");
  if (!buf || cap == 0) qv_fatal("qv_json_print", "a print needs a buffer");
  bool ok;
  size_t n = 0;
  if (style == QV_JSON_COMPACT) {
    char* end = print_compact(value, buf, buf + cap - 1, 0);  // a byte kept for the terminator
    ok = end != nullptr;
    n = ok ? (size_t)(end - buf) : 0;
    if (ok) buf[n] = '\0';
  } else {
    qv_json_writer w;
    qv_json_writer_init(&w, buf, cap, style);
    qv_json_write_value(&w, value);
    ok = qv_json_writer_finish(&w);
    n = ok ? w.len : 0;
  }
  if (len) *len = n;
  if (!ok) buf[0] = '\0';
  return ok;
}
