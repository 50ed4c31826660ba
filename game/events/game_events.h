// game_events: the game's per-frame event log. Emitters copy a small binary
// payload into one arena and append an entry; reactors read the entries from
// their own cursors and may emit more; the frame driver repeats the reactor
// pass while new events arrive (at most 16 passes), closes the log, and
// `game_events_end_tick` discards everything at the end of the frame.
// Nothing here outlives a frame and nothing is persisted.
//
// Capacities: GAME_EVENTS_ARENA_BYTES of payload and GAME_EVENTS_LOG_CAP
// entries per frame, payloads of at most 4096 bytes. Both tables are
// allocated once by `game_events_init`.
//
// Error policy: overflow drops the new event (counted, warned once per frame);
// crossing 75 % of the arena warns once per run. Misuse - emitting into a
// closed log, an alignment other than 1, 2, 4 or 8, a payload above 4096
// bytes, any call before init - is a programming error and aborts.
// Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
  GAME_EVENTS_ARENA_BYTES = 1048576,
  GAME_EVENTS_LOG_CAP = 8192,
  GAME_EVENTS_ARENA_WARN_BYTES = 786432,
  GAME_EVENTS_REACT_GENERATION_CAP = 16,
  GAME_EVENTS_PAYLOAD_MAX = 4096,
};

typedef struct game_event {
  uint64_t seq;         // counted from 0 at bus creation, never reset
  uint32_t tick;        // the bus tick (frame) of the emission
  uint64_t type;        // XXH64 of the event name
  const void* payload;  // arena copy, valid until the end of the frame
  uint32_t size;
} game_event;

// Where a reactor has read up to: the bus tick it last read and the index of
// the next unread entry in that tick's log.
typedef struct game_event_cursor {
  uint32_t tick;
  uint32_t index;
} game_event_cursor;

// The entries a reactor has not seen yet: log[begin .. end).
typedef struct game_event_span {
  const game_event* entries;
  uint32_t begin;
  uint32_t end;
} game_event_span;

void game_events_init(void);
void game_events_shutdown(void);
bool game_events_initialized(void);

// Announces an event type (a hook for tooling; nothing is kept).
void game_events_register_name(uint64_t type, const char* name);

// Copies the payload and appends an entry. Returns the arena copy, or null
// when the event was dropped because the arena or the log is full.
void* game_events_emit(uint64_t type, const void* payload, uint32_t size, uint32_t align);

const game_event* game_events_log(uint32_t* count);
uint32_t game_events_tick(void);
uint32_t game_events_dropped(void);
uint64_t game_events_next_seq(void);
size_t game_events_arena_used(void);
bool game_events_closed(void);

void game_events_react_begin(void);
bool game_events_react_more(void);
void game_events_set_closed(bool closed);
void game_events_end_tick(void);

// The reactor reading pattern: a cursor from an older tick restarts at entry
// 0 of this tick; the span covers the entries not seen yet, and the cursor
// moves past them at once (so a reactor called twice sees each event once).
game_event_span game_events_cursor_take(game_event_cursor* cursor);
// For a reactor that resets its own state: ignore what is already logged.
void game_events_cursor_skip_to_now(game_event_cursor* cursor);

// The "log" event: a 32-bit text offset (4), then the text, cut to 4091 bytes.
void* game_events_emit_log(const char* text);
