// Saves written before the game read and wrote its JSON with engine/json
// (tests/save/fixtures, made by the headless runner's bot) load unchanged:
// every fragment decodes, and the documents written back hold the same
// members in the same order with the same values. Only the digits of
// numbers may differ: the writer now gives the shortest digits that read
// back, which is the same double, or for a float field the same float (the
// old printer sometimes wrote 15 digits that only came close). They hold the
// fourteen shared documents; away_earnings, which came later, loads as its
// defaults.
#include <math.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "game/state/doc_away_earnings.h"
#include "game/state/state.h"
#include "tests/save/game_save_fixture.h"

namespace game_save_test {
namespace {

std::string fixture(const char* name) { return read_file(std::string(SAVE_FIXTURE_DIR) + "/" + name); }

bool same_number(double a, double b) { return a == b || (float)a == (float)b; }

// `ours` (a document written back) against `stored` (its fragment in the
// old save, without "v"); the path of the first difference, or "".
std::string difference(const qv_json_value* ours, const qv_json_value* stored, const std::string& path) {
  if (qv_json_type_of(ours) != qv_json_type_of(stored)) return path + ": kinds differ";
  switch (qv_json_type_of(ours)) {
    case QV_JSON_NUMBER:
      return same_number(qv_json_number(ours), qv_json_number(stored)) ? "" : path + ": numbers differ";
    case QV_JSON_STRING:
      return std::string(qv_json_string(ours)) == qv_json_string(stored) ? "" : path + ": strings differ";
    case QV_JSON_BOOL:
      return qv_json_is_true(ours) == qv_json_is_true(stored) ? "" : path + ": bools differ";
    case QV_JSON_ARRAY:
    case QV_JSON_OBJECT: {
      const qv_json_value* s = qv_json_first(stored);
      for (const qv_json_value* o = qv_json_first(ours); o; o = qv_json_next(o), s = qv_json_next(s)) {
        if (s && qv_json_key(s) && std::string(qv_json_key(s)) == "v") s = qv_json_next(s);
        if (!s) return path + ": a member more";
        std::string at = path + "/" + (qv_json_key(o) ? qv_json_key(o) : "[]");
        if (qv_json_key(o) && std::string(qv_json_key(o)) != qv_json_key(s)) return at + ": names differ";
        std::string d = difference(o, s, at);
        if (!d.empty()) return d;
      }
      if (s && qv_json_key(s) && std::string(qv_json_key(s)) == "v") s = qv_json_next(s);
      return s ? path + ": a member fewer" : "";
    }
    default:
      return "";
  }
}

TEST_F(GameSaveTest, SavesOfTheBuildBeforeLoadUnchanged) {
  for (const char* name : {"bot_600s_autosave.json", "bot_ending_autosave.json"}) {
    SCOPED_TRACE(name);
    std::string text = fixture(name);
    ASSERT_FALSE(text.empty());
    write_file(primary(), text);
    game_save_load_report report = boot();
    EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
    EXPECT_EQ(report.failed_count, 0);
    EXPECT_STREQ(report.message, "loaded");
    JsonDoc stored(text);
    const qv_json_value* features = qv_json_get(stored.root(), "features");
    ASSERT_EQ(qv_json_count(features), (uint32_t)GAME_STATE_SHARED_DOCUMENT_COUNT);
    for (int i = 0; i < GAME_STATE_SHARED_DOCUMENT_COUNT; ++i) {
      const game_save_handler* h = game_state_document_handler(i);
      JsonArena arena;
      EXPECT_EQ(difference(h->encode(arena.get()), qv_json_get(features, h->name), h->name), "");
    }
    away_earnings_state defaults;
    away_earnings_defaults(&defaults);
    EXPECT_EQ(memcmp(away_earnings_live(), &defaults, sizeof defaults), 0);
    stop();
    std::filesystem::remove_all(root);
  }
}

}  // namespace
}  // namespace game_save_test
