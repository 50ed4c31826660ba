// game_events: the per-frame event log (arena, entry table, reactor passes).
#include "game/events/game_events.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "engine/log/log.h"

namespace {

// All of the bus's state. Arena use, entry count, reactor fields, overflow_warned and closed
// restart each tick; next_seq, dropped and arena_warned run on until shutdown.
struct EventBus {
  bool initialized;
  uint8_t* arena;
  game_event* entries;
  size_t arena_used;
  uint32_t event_count;
  uint64_t next_seq;
  uint32_t tick;
  uint32_t dropped;
  bool closed;
  uint32_t react_cursor;
  int32_t react_generation;
  bool overflow_warned;
  bool arena_warned;
};

EventBus g_bus;

void require_init(const char* fn) {
  if (!g_bus.initialized) qv_fatal(fn, "the event bus is not initialized");
}

}  // namespace

// >>lifecycle
void game_events_init(void) {
  if (g_bus.initialized) qv_fatal("game_events_init", "the event bus is already initialized");
  memset(&g_bus, 0, sizeof g_bus);
  g_bus.arena = (uint8_t*)malloc(GAME_EVENTS_ARENA_BYTES);
  g_bus.entries = (game_event*)calloc(GAME_EVENTS_LOG_CAP, sizeof(game_event));
  if (!g_bus.arena || !g_bus.entries) qv_fatal("game_events_init", "out of memory for the event arena");
  // Set last, once both tables exist, because require_init relies on it.
  g_bus.initialized = true;
}

void game_events_shutdown(void) {
  // free accepts null, so a call before init or a second call just clears an empty record.
  free(g_bus.arena);
  free(g_bus.entries);
  memset(&g_bus, 0, sizeof g_bus);
}

bool game_events_initialized(void) { return g_bus.initialized; }

void game_events_register_name(uint64_t type, const char* name) {
  if (!name || !name[0]) qv_fatal("game_events_register_name", "an event type needs a name");
  if (type != qv_hash64_str(name)) qv_fatal("game_events_register_name", "the type id is not the hash of its name");
}

// >>emit
void* game_events_emit(uint64_t type, const void* payload, uint32_t size, uint32_t align) {
  require_init("game_events_emit");
  if (g_bus.closed) qv_fatal("game_events_emit", "the event log is closed for this frame");
  if (align != 1 && align != 2 && align != 4 && align != 8) qv_fatal("game_events_emit", "alignment must be 1, 2, 4 or 8");
  if (size > GAME_EVENTS_PAYLOAD_MAX) qv_fatal("game_events_emit", "payload larger than 4096 bytes");
  if (size > 0 && !payload) qv_fatal("game_events_emit", "payload is null");

  // Rounds up to the alignment, which works because it is a power of two: 13 bytes used with
  // alignment 8 gives (13 + 7) & ~7 = 16.
  size_t offset = (g_bus.arena_used + (align - 1)) & ~(size_t)(align - 1);
  if (g_bus.event_count >= GAME_EVENTS_LOG_CAP || offset > GAME_EVENTS_ARENA_BYTES ||
      offset + size > GAME_EVENTS_ARENA_BYTES) {
    // A dropped event leaves the arena, the entry count and next_seq as they were, so sequence
    // numbers show no gap; the drop counter is the lasting trace.
    g_bus.dropped += 1;
    if (!g_bus.overflow_warned) {
      g_bus.overflow_warned = true;
      qv_log(QV_LOG_WARN, nullptr,
             "game_events: overflow at tick %u -> event dropped (arena %zu/%u, log %u/%u); raise "
             "GAME_EVENTS_ARENA_BYTES/LOG_CAP",
             g_bus.tick, g_bus.arena_used, (unsigned)GAME_EVENTS_ARENA_BYTES, g_bus.event_count,
             (unsigned)GAME_EVENTS_LOG_CAP);
    }
    return nullptr;
  }
  uint8_t* copy = g_bus.arena + offset;
  if (size > 0) memcpy(copy, payload, size);
  g_bus.arena_used = offset + size;
  // Unlike overflow_warned, this flag is not cleared by game_events_end_tick.
  if (g_bus.arena_used > GAME_EVENTS_ARENA_WARN_BYTES && !g_bus.arena_warned) {
    g_bus.arena_warned = true;
    qv_log(QV_LOG_WARN, nullptr, "game_events: arena over 75%% (%zu/%u B) at tick %u; consider raising GAME_EVENTS_ARENA_BYTES",
           g_bus.arena_used, (unsigned)GAME_EVENTS_ARENA_BYTES, g_bus.tick);
  }
  game_event* e = &g_bus.entries[g_bus.event_count];
  e->seq = g_bus.next_seq;
  e->tick = g_bus.tick;
  e->type = type;
  // The entry points at the arena copy, so the emitter's own buffer may go once this returns. The
  // arena is not moved while the bus lives.
  e->payload = copy;
  e->size = size;
  g_bus.next_seq += 1;
  g_bus.event_count += 1;
  return copy;
}

void* game_events_emit_log(const char* text) {
  static const uint64_t kLog = qv_hash64_str("log");
  enum { kTextMax = GAME_EVENTS_PAYLOAD_MAX - 4 - 1 };
  uint8_t buffer[GAME_EVENTS_PAYLOAD_MAX];
  size_t len = text ? strlen(text) : 0;
  if (len > kTextMax) len = kTextMax;
  // The offset counts from the payload's start. "hi" becomes 4 offset bytes, 2 of text and a
  // closing zero, 7 in all; the longest text fills exactly 4096.
  uint32_t offset = 4;
  memcpy(buffer, &offset, 4);
  if (len) memcpy(buffer + 4, text, len);
  buffer[4 + len] = 0;
  return game_events_emit(kLog, buffer, (uint32_t)(4 + len + 1), 4);
}

// >>queries
const game_event* game_events_log(uint32_t* count) {
  require_init("game_events_log");
  if (count) *count = g_bus.event_count;
  return g_bus.entries;
}

uint32_t game_events_tick(void) { return g_bus.tick; }
uint32_t game_events_dropped(void) { return g_bus.dropped; }
uint64_t game_events_next_seq(void) { return g_bus.next_seq; }
size_t game_events_arena_used(void) { return g_bus.arena_used; }
bool game_events_closed(void) { return g_bus.closed; }

// >>reactor passes
void game_events_react_begin(void) {
  // Marks what is already logged, so that game_events_react_more reports only events added after
  // this.
  g_bus.react_cursor = g_bus.event_count;
  g_bus.react_generation = 0;
}

bool game_events_react_more(void) {
  if (g_bus.event_count == g_bus.react_cursor) return false;
  g_bus.react_cursor = g_bus.event_count;
  // True at most 15 times after game_events_react_begin; with the pass before the first call that
  // makes 16. At the cap the last events stay in the log, but no further pass is asked for.
  if (g_bus.react_generation < GAME_EVENTS_REACT_GENERATION_CAP - 1) {
    g_bus.react_generation += 1;
    return true;
  }
  g_bus.react_generation += 1;
  qv_log(QV_LOG_WARN, nullptr, "game_events: react generation cap %d hit at tick %u (%u events)",
         (int)GAME_EVENTS_REACT_GENERATION_CAP, g_bus.tick, g_bus.event_count);
  return false;
}

void game_events_set_closed(bool closed) { g_bus.closed = closed; }

void game_events_end_tick(void) {
  // Nothing is freed: the next frame writes over the same memory, so payload pointers and spans
  // must not be kept past this call.
  g_bus.arena_used = 0;
  g_bus.event_count = 0;
  // The new tick is what makes every cursor start again at entry 0.
  g_bus.tick += 1;
  g_bus.react_cursor = 0;
  g_bus.react_generation = 0;
  g_bus.overflow_warned = false;
  g_bus.closed = false;
}

// >>cursors
game_event_span game_events_cursor_take(game_event_cursor* cursor) {
  if (!cursor) qv_fatal("game_events_cursor_take", "cursor is null");
  if (cursor->tick != g_bus.tick) {
    cursor->tick = g_bus.tick;
    cursor->index = 0;
  }
  game_event_span span;
  span.entries = g_bus.entries;
  // Limits a cursor that lies past the log, so begin is not above end.
  span.begin = cursor->index < g_bus.event_count ? cursor->index : g_bus.event_count;
  span.end = g_bus.event_count;
  // Moved before the caller reads the span. Events a reactor emits while walking it fall after
  // span.end and come with its next take.
  cursor->index = span.end;
  return span;
}

void game_events_cursor_skip_to_now(game_event_cursor* cursor) {
  if (!cursor) qv_fatal("game_events_cursor_skip_to_now", "cursor is null");
  // The tick has to be stored as well. With an old one, the next take would reset the index to 0
  // and return the skipped events.
  cursor->tick = g_bus.tick;
  cursor->index = g_bus.event_count;
}
