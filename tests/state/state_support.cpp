#include "state_support.h"

#include <stdlib.h>
#include <string.h>

#include "engine/log/log.h"
#include "game/save/save_handler.h"
#include "game/state/items.h"
#include "game/state/progression.h"
#include "game/state/state.h"

// The save system's mark-dirty, replaced here by a counter.
static int g_dirty;
void game_save_mark_dirty(void) { ++g_dirty; }
int dirty_count(void) { return g_dirty; }
void reset_dirty_count(void) { g_dirty = 0; }

std::vector<RecordedEvent> EventLog::of(int event) const {
  std::vector<RecordedEvent> out;
  // Recorded types are 64-bit ids, so the event number is translated before comparing.
  for (const RecordedEvent& e : events)
    if (e.type == game_state_event_type(event)) out.push_back(e);
  return out;
}

static void record_emit(void* user, uint64_t type, const void* payload, uint32_t size, uint32_t align) {
  EventLog* log = static_cast<EventLog*>(user);
  const uint8_t* b = static_cast<const uint8_t*>(payload);
  // The payload is copied so that tests can read it after the emit call returns.
  log->events.push_back({type, align, std::vector<uint8_t>(b, b + size)});
}

static void record_announce(void* user, uint64_t type, const char* name) {
  static_cast<EventLog*>(user)->announced.push_back({type, name});
}

void install_event_log(EventLog* log) {
  if (!log) {
    game_state_set_events(nullptr);
    return;
  }
  game_state_events table = {record_emit, record_announce, log};
  game_state_set_events(&table);
}

static void capture_sink(int level, const char*, const char* message, void* user) {
  static_cast<LogCapture*>(user)->lines.push_back({level, message});
}

LogCapture::LogCapture() {
  qv_log_reset_unique_for_tests();
  qv_log_add_sink(capture_sink, this);
}
LogCapture::~LogCapture() { qv_log_remove_sink(capture_sink, this); }
bool LogCapture::has(const std::string& text) const {
  // The whole message must match; the level is ignored.
  for (const auto& l : lines)
    if (l.second == text) return true;
  return false;
}

std::string print_json(const qv_json_value* v) { return json_print(v); }

Json::Json(const char* text) { p = qv_json_parse(a(), text, strlen(text), nullptr); }
Json::Json(const game_save_handler* handler) { p = handler->encode(a()); }
Json::Json(const game_doc* doc, const void* record) { p = game_doc_encode(doc, a(), record); }
std::string Json::str() const { return print_json(p); }

void reset_all_state(void) {
  game_state_fail_allocations_after(-1);
  game_state_set_events(nullptr);
  game_state_set_fresh_state(false);
  progression_set_catalogue(nullptr, 0);
  progression_bind_scope(nullptr);
  for (int i = 0; i < GAME_STATE_DOCUMENT_COUNT; ++i) game_state_document_handler(i)->reset();
  items_reindex();
  reset_dirty_count();
}
