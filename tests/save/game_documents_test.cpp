// The game's own documents against saves that pass every load check but
// would trap the player later: unusable wallets, counters at their ceilings,
// documents the runtime refuses. Real files in a temporary save folder,
// loaded the way the game loads them.
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/systems/wallet.h"
#include "game/state/doc_game.h"
#include "game/state/items.h"
#include "tests/save/game_save_fixture.h"
#include "tests/support/child_process.h"

namespace game_save_test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

qv_json_value* member(qv_json_value* object, const char* name) { return qv_json_get(object, name); }

// The wallet's container object in a save.
qv_json_value* wallet_of(const Json& save) {
  double id = qv_json_number(member(save.fragment("game"), "wallet_container_id"));
  for (qv_json_value* c = qv_json_first(member(save.fragment("items"), "containers")); c; c = qv_json_next(c))
    if (qv_json_number(member(c, "container_id")) == id) return c;
  return nullptr;
}

void set_value(Json& s, qv_json_value* object, const char* name, qv_json_value* value) {
  ASSERT_TRUE(qv_json_set(s.arena(), object, name, value)) << name;
}
void set_number(Json& s, qv_json_value* object, const char* name, double value) {
  set_value(s, object, name, qv_json_make_number(s.arena(), value));
}
void set_string(Json& s, qv_json_value* object, const char* name, const char* value) {
  set_value(s, object, name, qv_json_make_string(s.arena(), value));
}

qv_json_value* entry(Json& s, double id, double slot, const char* def, const char* count) {
  qv_json_arena* a = s.arena();
  qv_json_value* e = qv_json_make_object(a);
  qv_json_add_number(a, e, "entry_id", id);
  qv_json_add_number(a, e, "slot", slot);
  qv_json_add_string(a, e, "def_id", def);
  qv_json_add_string(a, e, "count", count);
  qv_json_add_number(a, e, "level", 1);
  qv_json_add_number(a, e, "durability", 1);
  qv_json_add_bool(a, e, "quarantined", false);
  return e;
}

class GameDocuments : public GameSaveTest {
 public:
  // A save the game wrote itself: a new game, a few frames, the shut-down;
  // marked past the tutorial, since a save inside it restarts the game.
  std::string game_written_save() {
    boot();
    play(30);
    stop();
    Json save(read_file(primary()));
    qv_json_value* onboarding = save.fragment("gameplay_onboarding");
    set_value(save, onboarding, "done", qv_json_make_bool(save.arena(), true));
    set_number(save, onboarding, "step", 4);
    std::filesystem::remove_all(root);
    return save.print();
  }
  int64_t coins() { return items_count(game_wallet_container(), GAMEPLAY_COIN_ITEM); }
};

// >>wallet
TEST_F(GameDocuments, AnUnusableWalletIsResetWithTheNewGameContents) {
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    const char* reason;
  };
  const Case cases[] = {
      {"policy other than the wallet's", [](Json& s) { set_string(s, wallet_of(s), "policy", "equipment"); },
       "unusable wallet: the container policy is not currency_only"},
      {"capacity 0",
       [](Json& s) {
         qv_json_value* w = wallet_of(s);
         set_number(s, w, "capacity", 0);
         set_value(s, w, "entries", qv_json_make_array(s.arena()));
       },
       "unusable wallet: the container has no slots"},
      {"every slot taken by quarantined entries",
       [](Json& s) {
         qv_json_value* w = wallet_of(s);
         set_number(s, w, "capacity", 2);
         qv_json_value* entries = qv_json_make_array(s.arena());
         qv_json_append(entries, entry(s, 50, 0, "old.thing", "1"));
         qv_json_append(entries, entry(s, 51, 1, "old.thing", "1"));
         set_value(s, w, "entries", entries);
         set_number(s, s.fragment("items"), "last_entry_id", 51);
       },
       "unusable wallet: every slot is taken and none holds coins"},
      {"entry ids exhausted", [](Json& s) { set_number(s, s.fragment("items"), "last_entry_id", 4294967294.0); },
       "unusable wallet: item entry ids are exhausted"},
  };
  const std::string written = game_written_save();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json save(written);
    c.edit(save);
    // Progress elsewhere in the save must survive the wallet's repair.
    qv_json_value* track = qv_json_add_object(save.arena(), member(save.fragment("progression"), "tracks"), "t.hand_capacity_1");
    qv_json_add_number(save.arena(), track, "level", 2);
    qv_json_add_string(save.arena(), track, "xp", "0");
    const std::string damaged = save.print();
    std::filesystem::remove_all(root);
    write_file(primary(), damaged);
    testing::internal::CaptureStderr();
    game_save_load_report report = boot();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
    ASSERT_EQ(report.failed_count, 2);
    EXPECT_STREQ(report.failed_names[0], "items");
    EXPECT_STREQ(report.failed_names[1], "game");
    EXPECT_TRUE(contains(err, std::string("game_save: fragment 'items' failed to load, reset to defaults (") + c.reason +
                                  ")\n"))
        << err;
    EXPECT_EQ(items_count(game_wallet_container(), "tmpl.gold"), 50);
    EXPECT_EQ(items_count(game_inventory_container(), "tmpl.potion"), 1);
    // Play goes on: coins arrive, and the damaged file is kept as it was.
    wallet_credit(&app.sim, 7, "loot:box");
    EXPECT_EQ(coins(), 7);
    play(10);
    EXPECT_EQ(read_file(path("autosave.corrupt")), damaged);
    stop();
    game_save_load_report again = boot();
    EXPECT_EQ(again.state, GAME_SAVE_LOAD_LOADED);
    EXPECT_EQ(again.failed_count, 0);
    EXPECT_EQ(coins(), 7);
    JsonArena arena;
    EXPECT_TRUE(contains(json_print(game_save_find_handler("progression")->encode(arena.get())),
                         "\"t.hand_capacity_1\":{\"level\":2"));
    stop();
  }
}

TEST_F(GameDocuments, CoinGrantsSaturateAtTheCeilingAndRefusalsAreDropped) {
  Json save(game_written_save());
  qv_json_value* w = wallet_of(save);
  double last = qv_json_number(member(save.fragment("items"), "last_entry_id"));
  qv_json_append(member(w, "entries"), entry(save, last + 1, 1, GAMEPLAY_COIN_ITEM, "9000000000000000000"));
  set_number(save, save.fragment("items"), "last_entry_id", last + 1);
  write_file(primary(), save.print());
  game_save_load_report report = boot();
  ASSERT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(report.failed_count, 0);
  int entries = items_entry_count(game_wallet_container());
  lines.clear();
  for (int i = 0; i < 5; ++i) wallet_credit(&app.sim, 100, "loot:crowd_kill");
  EXPECT_EQ(items_entry_count(game_wallet_container()), entries);  // no entry opened per grant
  EXPECT_EQ(coins(), 9000000000000000000LL);
  EXPECT_EQ(warnings(),
            std::vector<std::string>{"gameplay: the wallet holds the most coins it can; further coins are dropped"});

  // A grant the wallet refuses is logged once and dropped; play goes on.
  lines.clear();
  wallet_credit(&app.sim, 5, "reward:gameplay");
  wallet_credit(&app.sim, 5, "reward:gameplay");
  EXPECT_EQ(warnings(), std::vector<std::string>{"gameplay: the wallet refused a coin grant (reward:gameplay, code 13); "
                                                 "the coins are dropped"});
  play(30);
  stop();
  report = boot();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(report.failed_count, 0);
  EXPECT_EQ(coins(), 9000000000000000000LL);
}

// >>counters at their ceilings
// Every counter the game keeps counting is saved at most at its schema's
// maximum, so what the game writes always loads back.
TEST_F(GameDocuments, CountersAtTheirCeilingsLoadBackAfterPlay) {
  const char* kCeiling = "9000000000000000000";
  Json save(game_written_save());
  set_string(save, save.fragment("gameplay_rng"), "fixed_tick", kCeiling);
  set_string(save, save.fragment("gameplay_boxes"), "next_id", kCeiling);
  set_string(save, save.fragment("gameplay_campaign"), "transition_id", kCeiling);
  set_number(save, save.fragment("gameplay_ranks"), "kills", 2000000000);
  for (const char* name : {"golden_active_until_ms", "golden_cooldown_until_ms", "snacks_active_until_ms",
                           "snacks_cooldown_until_ms"})
    set_string(save, save.fragment("gameplay_abilities"), name, kCeiling);
  qv_json_value* residents = member(save.fragment("gameplay_population"), "residents");
  for (qv_json_value* r = qv_json_first(residents); r; r = qv_json_next(r)) set_string(save, r, "stable_id", kCeiling);
  qv_json_value* track = qv_json_add_object(save.arena(), member(save.fragment("progression"), "tracks"), "t.rank");
  qv_json_add_number(save.arena(), track, "level", 0);
  qv_json_add_string(save.arena(), track, "xp", kCeiling);
  write_file(primary(), save.print());

  game_save_load_report report = boot();
  ASSERT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  ASSERT_EQ(report.failed_count, 0);
  play(600);  // ten seconds: ticks counted, people spawned past the highest id
  stop();
  testing::internal::CaptureStderr();
  report = boot();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(report.failed_count, 0) << err;
  Json written(read_file(primary()));
  EXPECT_STREQ(qv_json_string(member(written.fragment("gameplay_rng"), "fixed_tick")), kCeiling);
  stop();
}

// >>documents the runtime refuses
// A boxes document that the schema allows but the runtime would refuse is
// reset at load with the runtime's message, instead of failing every store.
TEST_F(GameDocuments, BoxesTheRuntimeRefusesAreResetAtLoad) {
  Json save(game_written_save());
  qv_json_value* box = qv_json_add_object(save.arena(), member(save.fragment("gameplay_boxes"), "boxes"), "box_x");
  qv_json_add_number(save.arena(), box, "hp", 1);
  write_file(primary(), save.print());
  testing::internal::CaptureStderr();
  game_save_load_report report = boot();
  play(120);
  stop();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report.state, GAME_SAVE_LOAD_LOADED);
  ASSERT_EQ(report.failed_count, 1);
  EXPECT_STREQ(report.failed_names[0], "gameplay_boxes");
  EXPECT_TRUE(contains(err, "game_save: fragment 'gameplay_boxes' failed to load, reset to defaults (invalid persisted box)\n"))
      << err;
  EXPECT_FALSE(contains(err, "gameplay boxes store failed")) << err;
  EXPECT_FALSE(contains(read_file(primary()), "box_x"));
  EXPECT_EQ(boot().failed_count, 0);
}

// >>the headless runner's save folder
// The runner has no compatibility to keep: a relative folder is taken from
// its working folder, never the player's real saves.
TEST_F(GameDocuments, TheRunnerTakesARelativeSaveFolderFromItsWorkingFolder) {
  ChildOptions in_base;
  in_base.cwd = base;
  in_base.env = {{"HOME", base + "/home"}, {"XDG_DATA_HOME", ""}, {"LOCALAPPDATA", ""}};
  const std::vector<std::string> sim = {"--seconds", "0", "--log-level", "error", "--report", base + "/report.json"};
  std::vector<std::string> with_root = sim;
  with_root.insert(with_root.end(), {"--save-root", "rel/saves"});
  ChildResult r = run_child(LURROW_SIM_PATH, with_root, in_base);
  ASSERT_EQ(exit_code(r), 0) << r.err;
  EXPECT_TRUE(exists(base + "/rel/saves/autosave.json"));
  ChildOptions with_env = in_base;
  with_env.env.push_back({"GAME_STORAGE_ROOT", "env/saves"});
  r = run_child(LURROW_SIM_PATH, sim, with_env);
  ASSERT_EQ(exit_code(r), 0) << r.err;
  EXPECT_TRUE(exists(base + "/env/saves/autosave.json"));
  EXPECT_FALSE(exists(base + "/home/.local/share/quorvane"));
}

}  // namespace
}  // namespace game_save_test
