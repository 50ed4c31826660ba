// Shared fixture pieces for the game/state tests: a counting
// game_save_mark_dirty, an event recorder, a log capture and JSON helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "game/save/save_handler.h"
#include "game/state/doc.h"
#include "game/state/state_events.h"
#include "tests/json/json_text.h"

// Calls of game_save_mark_dirty since the last reset.
int dirty_count(void);
void reset_dirty_count(void);

struct RecordedEvent {
  uint64_t type;
  uint32_t align;
  std::vector<uint8_t> bytes;
  template <typename T>
  T fixed() const {
    T v{};
    memcpy(&v, bytes.data(), sizeof v);
    return v;
  }
  std::string text(uint32_t offset) const {
    return game_state_payload_text(bytes.data(), (uint32_t)bytes.size(), offset);
  }
};

struct EventLog {
  std::vector<RecordedEvent> events;
  std::vector<std::pair<uint64_t, std::string>> announced;
  // Events of one kind, in emission order.
  std::vector<RecordedEvent> of(int event) const;
};

void install_event_log(EventLog* log);  // null removes it

struct LogCapture {
  std::vector<std::pair<int, std::string>> lines;
  LogCapture();
  ~LogCapture();
  bool has(const std::string& text) const;
};

// JSON helpers: a value in an arena of its own, parsed from a text or
// encoded from a document.
struct Json {
  JsonArena arena{4u << 20};
  qv_json_value* p = nullptr;
  Json() {}
  explicit Json(const char* text);                // null `p` when it does not parse
  explicit Json(const game_save_handler* handler);  // the live state, through the handler
  Json(const game_doc* doc, const void* record);    // game_doc_encode
  qv_json_arena* a() { return arena.get(); }
  std::string str() const;  // unformatted print
};
std::string print_json(const qv_json_value* v);

// Resets every document (through its handler), re-indexes items, unbinds
// the scope, clears the catalogue, events, dirty count and fresh state.
void reset_all_state(void);

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
  void TearDown() override { install_event_log(nullptr); }
};
