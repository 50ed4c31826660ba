// The document of the crash test.
#include "tests/save/crash_doc.h"

#include <cjson/cJSON.h>
#include <stdio.h>

namespace crash_doc {
namespace {

long long g_counter;

// Ties each item to the counter: item 2 is 5 * 31 + 2 * 7 = 169 for counter 5 and 200 for counter
// 6, so items from two successive saves do not match.
int payload_at(long long counter, int i) { return (int)((counter * 31 + i * 7) % 100000); }

void reset() { g_counter = 0; }

// The returned tree is handed over to the caller, which has to delete it.
cJSON* encode() {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddNumberToObject(o, "counter", (double)g_counter);
  cJSON* payload = cJSON_AddArrayToObject(o, "payload");
  for (int i = 0; i < kPayloadCount; ++i) cJSON_AddItemToArray(payload, cJSON_CreateNumber(payload_at(g_counter, i)));
  return o;
}

// Returns false so that decode can report and leave in one statement; a null or zero-length buffer
// just gets no text.
bool fail(char* msg, int len, const char* text) {
  if (msg && len > 0) snprintf(msg, (size_t)len, "%s", text);
  return false;
}

bool decode(const cJSON* fragment, char* msg, int len) {
  const cJSON* c = cJSON_GetObjectItemCaseSensitive(fragment, "counter");
  const cJSON* payload = cJSON_GetObjectItemCaseSensitive(fragment, "payload");
  if (!cJSON_IsNumber(c) || !cJSON_IsArray(payload)) return fail(msg, len, "fragment incomplete");
  long long counter = (long long)c->valuedouble;
  // With the size settled first, a short payload cannot pass the loop below.
  if (cJSON_GetArraySize(payload) != kPayloadCount) return fail(msg, len, "payload size differs");
  int i = 0;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, payload) {
    if (!cJSON_IsNumber(item) || (int)item->valuedouble != payload_at(counter, i)) return fail(msg, len, "payload differs");
    ++i;
  }
  // Assigned only after every item matched, so a refused fragment leaves the old counter in place.
  g_counter = counter;
  return true;
}

}  // namespace

const game_save_handler g_handler = {"crash_doc", 1, nullptr, 0, reset, nullptr, encode, decode,
                                     nullptr,     nullptr, nullptr, nullptr};

long long counter() { return g_counter; }
void set_counter(long long value) { g_counter = value; }

}  // namespace crash_doc
