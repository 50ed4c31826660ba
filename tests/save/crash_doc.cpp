// The document of the crash test.
#include "tests/save/crash_doc.h"

#include <stdio.h>

namespace crash_doc {
namespace {

long long g_counter;

// Ties each item to the counter: item 2 is 5 * 31 + 2 * 7 = 169 for counter 5 and 200 for counter
// 6, so items from two successive saves do not match.
int payload_at(long long counter, int i) { return (int)((counter * 31 + i * 7) % 100000); }

void reset() { g_counter = 0; }

qv_json_value* encode(qv_json_arena* arena) {
  qv_json_value* o = qv_json_make_object(arena);
  if (!qv_json_add_int(arena, o, "counter", g_counter)) return nullptr;
  qv_json_value* payload = qv_json_add_array(arena, o, "payload");
  for (int i = 0; i < kPayloadCount; ++i)
    if (!qv_json_append(payload, qv_json_make_int(arena, payload_at(g_counter, i)))) return nullptr;
  return o;
}

// Returns false so that decode can report and leave in one statement; a null or zero-length buffer
// just gets no text.
bool fail(char* msg, int len, const char* text) {
  if (msg && len > 0) snprintf(msg, (size_t)len, "%s", text);
  return false;
}

bool decode(const qv_json_value* fragment, char* msg, int len) {
  const qv_json_value* c = qv_json_get(fragment, "counter");
  const qv_json_value* payload = qv_json_get(fragment, "payload");
  if (!qv_json_is_number(c) || !qv_json_is_array(payload)) return fail(msg, len, "fragment incomplete");
  long long counter = (long long)qv_json_number(c);
  if (qv_json_count(payload) != kPayloadCount) return fail(msg, len, "payload size differs");
  int i = 0;
  for (const qv_json_value* item = qv_json_first(payload); item; item = qv_json_next(item), ++i)
    if (!qv_json_is_number(item) || (int)qv_json_number(item) != payload_at(counter, i))
      return fail(msg, len, "payload differs");
  g_counter = counter;
  return true;
}

}  // namespace

const game_save_handler g_handler = {"crash_doc", 1, nullptr, 0, reset, nullptr, encode, decode,
                                     nullptr,     nullptr, nullptr, nullptr};

long long counter() { return g_counter; }
void set_counter(long long value) { g_counter = value; }

}  // namespace crash_doc
