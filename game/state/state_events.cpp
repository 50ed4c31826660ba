// The event interface of game/state: names, type ids, payload building.
#include "game/state/state_events.h"

#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "game/state/state_events_emit.h"

// Builds event payloads in a fixed buffer and passes them to an installed callback table. A
// payload is begun with its fixed size, arrays are reserved, texts are appended, and the fixed
// part is copied in last, when the offsets are known. Emitting does nothing while no table is
// installed. The names below are indexed by the event enum, so both must keep the same order.
static const char* const kEventNames[GAME_STATE_EVENT_COUNT] = {
    "game.shape_changed",  "items.txn",           "items.payment",         "items.acquire",
    "items.upgrade",       "items.move",          "progression.levelup",   "progression.xp_added",
    "progression.level_set", "progression.reset",
};

static struct {
  game_state_events table;
  bool installed;
  uint64_t types[GAME_STATE_EVENT_COUNT];
  bool types_ready;
} s_events;

void game_state_set_events(const game_state_events* events) {
  // Checked before anything is stored, because game_state_emit calls the function without testing
  // it.
  if (events && !events->emit) qv_fatal("game_state_set_events", "the table needs an emit function");
  s_events.installed = events != nullptr;
  if (events) s_events.table = *events;
  else memset(&s_events.table, 0, sizeof s_events.table);
}

const char* game_state_event_name(int event) {
  if (event < 0 || event >= GAME_STATE_EVENT_COUNT) qv_fatal("game_state_event_name", "no such event");
  return kEventNames[event];
}

uint64_t game_state_event_type(int event) {
  if (event < 0 || event >= GAME_STATE_EVENT_COUNT) qv_fatal("game_state_event_type", "no such event");
  // The first request hashes all the names at once; later calls only read the table.
  if (!s_events.types_ready) {
    for (int i = 0; i < GAME_STATE_EVENT_COUNT; ++i) s_events.types[i] = qv_hash64_str(kEventNames[i]);
    s_events.types_ready = true;
  }
  return s_events.types[event];
}

void game_state_announce_events(void) {
  if (!s_events.installed || !s_events.table.announce) return;
  for (int i = 0; i < GAME_STATE_EVENT_COUNT; ++i)
    s_events.table.announce(s_events.table.user, game_state_event_type(i), kEventNames[i]);
}

const char* game_state_payload_text(const void* payload, uint32_t size, uint32_t offset) {
  if (!payload || offset >= size) return "";
  const char* text = (const char*)payload + offset;
  // The search for the terminator stops at the payload's end, so an unterminated text yields an
  // empty string instead of a read past the buffer.
  return memchr(text, 0, size - offset) ? text : "";
}

// >>payload building
bool game_state_events_enabled(void) { return s_events.installed; }

void game_state_payload_begin(game_state_payload* p, uint32_t fixed_size) {
  if (fixed_size > GAME_STATE_PAYLOAD_CAP) qv_fatal("game_state_payload_begin", "fixed part too large");
  memset(p->bytes, 0, fixed_size);
  p->fixed_size = fixed_size;
  p->size = fixed_size;
}

uint32_t game_state_payload_reserve(game_state_payload* p, uint32_t size) {
  // Rounds the start up to a multiple of 8: a size of 56 stays 56, while 57 becomes 64. The
  // skipped bytes are zeroed along with the reserved ones.
  uint32_t offset = (p->size + 7u) & ~7u;
  if (offset + size > GAME_STATE_PAYLOAD_CAP) qv_fatal("game_state_payload_reserve", "payload over 4096 bytes");
  memset(p->bytes + p->size, 0, offset + size - p->size);
  p->size = offset + size;
  return offset;
}

uint32_t game_state_payload_add_text(game_state_payload* p, const char* text) {
  if (!text) text = "";
  uint32_t offset = p->size;
  size_t room = GAME_STATE_PAYLOAD_CAP - offset;
  if (room == 0) qv_fatal("game_state_payload_add_text", "payload over 4096 bytes");
  size_t n = strlen(text);
  // A text that does not fit is cut, not refused: 10 bytes of room keep 9 characters and the
  // terminator. Only a completely full buffer aborts.
  if (n >= room) n = room - 1;
  memcpy(p->bytes + offset, text, n);
  p->bytes[offset + n] = 0;
  p->size = offset + (uint32_t)n + 1;
  return offset;
}

// Copies as many bytes as game_state_payload_begin was given, so `fixed` must point to a struct of
// at least that size.
void game_state_payload_set_fixed(game_state_payload* p, const void* fixed) { memcpy(p->bytes, fixed, p->fixed_size); }

void game_state_emit(int event, const game_state_payload* p, uint32_t align) {
  if (!s_events.installed) return;
  s_events.table.emit(s_events.table.user, game_state_event_type(event), p->bytes, p->size, align);
}
