// Quorvane JSON: RFC 8259 text read into a tree in an arena, and trees (or
// a stream of calls) written back as text. One code path on every platform,
// standard C++ only.
//
// Reader (`qv_json_parse`): the strict grammar of RFC 8259. Refused, with a
// byte offset and a short reason: bytes that are not UTF-8 (overlong forms,
// surrogates, code points above U+10FFFF), control characters inside strings,
// escapes other than \" \\ \/ \b \f \n \r \t \uXXXX, a \u surrogate that is
// not one half of a high-low pair, leading zeros, '+' signs, bare '.', hex,
// "NaN" and "Infinity", numbers too large for a double (never an infinity in
// the tree; numbers too small become a zero of their sign), more than
// QV_JSON_MAX_DEPTH nested containers, anything but space, tab, line feed and
// carriage return between tokens, anything after the value, and an empty
// text. A UTF-8 byte order mark at the very start is skipped, as RFC 8259
// allows. \u0000 is kept: strings and keys carry their length (and a
// terminator after it). Duplicate keys are all kept in document order; the
// lookups return the first.
//
// Tree: values live in a `qv_json_arena` (a fixed block, either the caller's
// or allocated once by `qv_json_arena_make`); nothing is freed one by one, a
// reset or release frees the lot. Number values hold a double and, when
// their literal is an integer within int64 (or they were made from one), the
// exact integer. Running out of arena is a data error: the call returns null
// and leaves what was there before.
//
// Writer: one pass, into the caller's buffer or through a sink callback.
// Numbers get the shortest digits that read back to the same double
// (std::to_chars), laid out as printf's %.15g would lay them out (%.17g when
// 16 or 17 digits are needed), integers made exact as plain digits; a
// non-finite number is written as null (the tree never holds one: builders
// turn it into null). Strings escape \" \\ \b \f \n \r \t and other control
// characters as \u00xx; a byte that is not valid UTF-8 is written as U+FFFD,
// so the reader always takes the writer's text. The pretty layout is the one
// of the reference printer the stored files were made with (tabs, "key":\t).
//
// Not here: schemas, files, allocation after a tree is made. No module
// state: every call works on the caller's arena or writer.
//
// Capacities: QV_JSON_MAX_DEPTH nested containers (reader and writer alike),
// strings and keys below 4 GiB, arenas of the capacity they were made with
// (qv_json_parse_bound gives what any text of a length needs).
//
// Error policy: bad text and a full arena or buffer are returned (null,
// false) with the reason in `qv_json_error`; misuse by our own code (adding
// a member to a non-object, attaching a value that already belongs to a
// container, unbalanced writer calls) aborts naming the call.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
  QV_JSON_MAX_DEPTH = 256,    // nested arrays and objects
  QV_JSON_VALUE_BYTES = 48,   // arena bytes of one value, keys and strings aside
};

typedef enum qv_json_type {
  QV_JSON_NULL = 0,
  QV_JSON_BOOL = 1,
  QV_JSON_NUMBER = 2,
  QV_JSON_STRING = 3,
  QV_JSON_ARRAY = 4,
  QV_JSON_OBJECT = 5,
} qv_json_type;

typedef struct qv_json_value qv_json_value;  // read and changed through the calls below

// >>arena
typedef struct qv_json_arena {
  uint8_t* base;
  size_t capacity;
  size_t used;
  bool owned;  // `base` came from qv_json_arena_make
} qv_json_arena;

// The caller's block (any alignment; the arena aligns inside it).
void qv_json_arena_init(qv_json_arena* arena, void* memory, size_t capacity);
// A block of `capacity` bytes allocated once; false when there is no memory.
bool qv_json_arena_make(qv_json_arena* arena, size_t capacity);
// Frees a block qv_json_arena_make allocated and empties the record.
void qv_json_arena_release(qv_json_arena* arena);
// Forgets every value in the arena (the block stays).
void qv_json_arena_reset(qv_json_arena* arena);

// Arena bytes that parsing any text of `text_len` bytes may need: enough for
// every value such a text can hold.
size_t qv_json_parse_bound(size_t text_len);
// Arena bytes that qv_json_copy of `value` takes.
size_t qv_json_copy_bytes(const qv_json_value* value);

// >>reader
typedef struct qv_json_error {
  size_t offset;       // byte offset of the fault in the text
  const char* reason;  // a short fixed text ("invalid UTF-8", "trailing characters", ...)
} qv_json_error;

// Parses `text` (`len` bytes; no terminator needed) into `arena`. Null on
// failure, with `error` filled (it may be null) and the arena as before.
qv_json_value* qv_json_parse(qv_json_arena* arena, const char* text, size_t len, qv_json_error* error);

// A parsed text that owns its arena: qv_json_parse_bound(len) + `spare`
// bytes (room for edits after the parse) allocated for this parse.
typedef struct qv_json_doc {
  qv_json_arena arena;
  qv_json_value* root;  // null when the parse failed
  qv_json_error error;
} qv_json_doc;
bool qv_json_doc_parse(qv_json_doc* doc, const char* text, size_t len, size_t spare);
void qv_json_doc_release(qv_json_doc* doc);

// >>lookups
// Every lookup takes a null value and answers as for a missing one.
qv_json_type qv_json_type_of(const qv_json_value* v);  // QV_JSON_NULL for a null pointer too
bool qv_json_is_null(const qv_json_value* v);            // a JSON null (not a null pointer)
bool qv_json_is_bool(const qv_json_value* v);
bool qv_json_is_true(const qv_json_value* v);
bool qv_json_is_number(const qv_json_value* v);
bool qv_json_is_string(const qv_json_value* v);
bool qv_json_is_array(const qv_json_value* v);
bool qv_json_is_object(const qv_json_value* v);

double qv_json_number(const qv_json_value* v);  // 0 unless a number
// The exact integer of a number: its literal was an integer within int64, it
// was made from one, or it is an integral double of magnitude at most 2^53.
bool qv_json_int64(const qv_json_value* v, int64_t* out);
const char* qv_json_string(const qv_json_value* v);  // zero-terminated; null unless a string
size_t qv_json_string_len(const qv_json_value* v);   // bytes, 0 unless a string
const char* qv_json_key(const qv_json_value* member);  // zero-terminated; null unless an object member
size_t qv_json_key_len(const qv_json_value* member);

uint32_t qv_json_count(const qv_json_value* v);  // members or elements; 0 for anything else
// The first member of `object` named `key` (exact bytes), or null.
const qv_json_value* qv_json_get(const qv_json_value* object, const char* key);
const qv_json_value* qv_json_get_n(const qv_json_value* object, const char* key, size_t key_len);
const qv_json_value* qv_json_at(const qv_json_value* array, uint32_t index);  // linear
// Children in document order: for (v = qv_json_first(c); v; v = qv_json_next(v)).
const qv_json_value* qv_json_first(const qv_json_value* container);
const qv_json_value* qv_json_next(const qv_json_value* v);

// The same lookups on a tree the caller may change.
inline qv_json_value* qv_json_get(qv_json_value* object, const char* key) {
  return const_cast<qv_json_value*>(qv_json_get(static_cast<const qv_json_value*>(object), key));
}
inline qv_json_value* qv_json_first(qv_json_value* container) {
  return const_cast<qv_json_value*>(qv_json_first(static_cast<const qv_json_value*>(container)));
}
inline qv_json_value* qv_json_next(qv_json_value* v) {
  return const_cast<qv_json_value*>(qv_json_next(static_cast<const qv_json_value*>(v)));
}
inline qv_json_value* qv_json_at(qv_json_value* array, uint32_t index) {
  return const_cast<qv_json_value*>(qv_json_at(static_cast<const qv_json_value*>(array), index));
}

// >>builders
// New values that belong to no container yet; null when the arena is full.
qv_json_value* qv_json_make_null(qv_json_arena* arena);
qv_json_value* qv_json_make_bool(qv_json_arena* arena, bool value);
qv_json_value* qv_json_make_number(qv_json_arena* arena, double value);  // non-finite: a null value
qv_json_value* qv_json_make_int(qv_json_arena* arena, int64_t value);    // written as exact digits
qv_json_value* qv_json_make_string(qv_json_arena* arena, const char* text);  // copied
qv_json_value* qv_json_make_string_n(qv_json_arena* arena, const char* text, size_t len);
// `text` borrowed instead of copied: it must be zero-terminated after `len`
// bytes and outlive the tree (a string literal, a static table).
qv_json_value* qv_json_make_string_borrowed(qv_json_arena* arena, const char* text, size_t len);
qv_json_value* qv_json_make_object(qv_json_arena* arena);
qv_json_value* qv_json_make_array(qv_json_arena* arena);
// A deep copy (keys and strings included) that belongs to no container.
qv_json_value* qv_json_copy(qv_json_arena* arena, const qv_json_value* value);

// >>edits
// Each takes a null `value` (a failed make) and returns false, so calls chain.
// Appends `value` as the last member of `object` under a copy of `key`.
bool qv_json_add(qv_json_arena* arena, qv_json_value* object, const char* key, qv_json_value* value);
bool qv_json_add_n(qv_json_arena* arena, qv_json_value* object, const char* key, size_t key_len, qv_json_value* value);
// The same with `key` borrowed, as for qv_json_make_string_borrowed.
bool qv_json_add_borrowed(qv_json_value* object, const char* key, size_t key_len, qv_json_value* value);
// Appends `value` as the last element of `array`.
bool qv_json_append(qv_json_value* array, qv_json_value* value);
// Puts `value` in the place of the first member named `key`, or appends it.
bool qv_json_set(qv_json_arena* arena, qv_json_value* object, const char* key, qv_json_value* value);
// Unlinks the first member named `key` and returns it (null when none).
qv_json_value* qv_json_remove(qv_json_value* object, const char* key);
// Unlinks `child` from `parent`; false when it is not one of its children.
bool qv_json_detach(qv_json_value* parent, qv_json_value* child);
// Puts `with` in the place of `child` (keeping its key); false when `child`
// is not a child of `parent` or `with` is null.
bool qv_json_replace(qv_json_value* parent, qv_json_value* child, qv_json_value* with);

// Shorthands: make and add in one call. The container ones return the new
// container (null on failure), the others whether it was added.
qv_json_value* qv_json_add_object(qv_json_arena* arena, qv_json_value* object, const char* key);
qv_json_value* qv_json_add_array(qv_json_arena* arena, qv_json_value* object, const char* key);
bool qv_json_add_number(qv_json_arena* arena, qv_json_value* object, const char* key, double value);
bool qv_json_add_int(qv_json_arena* arena, qv_json_value* object, const char* key, int64_t value);
bool qv_json_add_string(qv_json_arena* arena, qv_json_value* object, const char* key, const char* text);
bool qv_json_add_bool(qv_json_arena* arena, qv_json_value* object, const char* key, bool value);

// >>writer
enum {
  QV_JSON_COMPACT = 0,  // no whitespace at all
  QV_JSON_PRETTY = 1,   // tabs and line breaks, arrays on one line
};

// Takes `len` bytes of text; false stops the writer.
typedef bool (*qv_json_sink_fn)(void* user, const char* bytes, size_t len);

typedef struct qv_json_writer {
  char* buf;
  size_t cap;
  size_t len;  // bytes in `buf` (not yet given to the sink)
  qv_json_sink_fn sink;
  void* user;
  bool pretty;
  bool failed;        // out of room without a sink, the sink refused, or nesting too deep
  bool key_written;   // inside an object: a key waits for its value
  bool done;          // the top-level value is complete
  uint32_t depth;
  uint8_t kind[QV_JSON_MAX_DEPTH];    // QV_JSON_ARRAY or QV_JSON_OBJECT per open level
  uint32_t count[QV_JSON_MAX_DEPTH];  // values written at each open level
} qv_json_writer;

// Writes into `buf` (`cap` bytes). Without a sink the text must fit, with its
// terminator; with a sink `buf` is a staging buffer handed over whenever full.
void qv_json_writer_init(qv_json_writer* w, char* buf, size_t cap, int style);
void qv_json_writer_set_sink(qv_json_writer* w, qv_json_sink_fn sink, void* user);
void qv_json_write_begin_object(qv_json_writer* w);
void qv_json_write_end_object(qv_json_writer* w);
void qv_json_write_begin_array(qv_json_writer* w);
void qv_json_write_end_array(qv_json_writer* w);
void qv_json_write_key(qv_json_writer* w, const char* key);  // inside an object, before each value
void qv_json_write_key_n(qv_json_writer* w, const char* key, size_t len);
void qv_json_write_string(qv_json_writer* w, const char* text);
void qv_json_write_string_n(qv_json_writer* w, const char* text, size_t len);
void qv_json_write_number(qv_json_writer* w, double value);  // non-finite: null
void qv_json_write_int(qv_json_writer* w, int64_t value);
void qv_json_write_bool(qv_json_writer* w, bool value);
void qv_json_write_null(qv_json_writer* w);
void qv_json_write_value(qv_json_writer* w, const qv_json_value* value);  // a whole tree
// Ends the text: every container closed (else aborts), the rest handed to
// the sink or the buffer zero-terminated. False when anything failed.
bool qv_json_writer_finish(qv_json_writer* w);

// `value` as text into `buf` (`cap` bytes, terminator included). False when
// it does not fit or nests too deep; `len` (may be null) gets the length.
bool qv_json_print(const qv_json_value* value, int style, char* buf, size_t cap, size_t* len);
