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

cJSON* member(const cJSON* object, const char* name) { return cJSON_GetObjectItemCaseSensitive(object, name); }

// The wallet's container object in a save.
cJSON* wallet_of(const Json& save) {
  double id = member(save.fragment("game"), "wallet_container_id")->valuedouble;
  cJSON* c = nullptr;
  cJSON_ArrayForEach(c, member(save.fragment("items"), "containers"))
    if (member(c, "container_id")->valuedouble == id) return c;
  return nullptr;
}

void set_number(cJSON* object, const char* name, double value) {
  cJSON_ReplaceItemInObjectCaseSensitive(object, name, cJSON_CreateNumber(value));
}
void set_string(cJSON* object, const char* name, const char* value) {
  cJSON_ReplaceItemInObjectCaseSensitive(object, name, cJSON_CreateString(value));
}

cJSON* entry(double id, double slot, const char* def, const char* count) {
  cJSON* e = cJSON_CreateObject();
  cJSON_AddNumberToObject(e, "entry_id", id);
  cJSON_AddNumberToObject(e, "slot", slot);
  cJSON_AddStringToObject(e, "def_id", def);
  cJSON_AddStringToObject(e, "count", count);
  cJSON_AddNumberToObject(e, "level", 1);
  cJSON_AddNumberToObject(e, "durability", 1);
  cJSON_AddBoolToObject(e, "quarantined", false);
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
    cJSON* onboarding = save.fragment("gameplay_onboarding");
    cJSON_ReplaceItemInObjectCaseSensitive(onboarding, "done", cJSON_CreateBool(true));
    cJSON_ReplaceItemInObjectCaseSensitive(onboarding, "step", cJSON_CreateNumber(4));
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
      {"policy other than the wallet's", [](Json& s) { set_string(wallet_of(s), "policy", "equipment"); },
       "unusable wallet: the container policy is not currency_only"},
      {"capacity 0",
       [](Json& s) {
         cJSON* w = wallet_of(s);
         set_number(w, "capacity", 0);
         cJSON_ReplaceItemInObjectCaseSensitive(w, "entries", cJSON_CreateArray());
       },
       "unusable wallet: the container has no slots"},
      {"every slot taken by quarantined entries",
       [](Json& s) {
         cJSON* w = wallet_of(s);
         set_number(w, "capacity", 2);
         cJSON* entries = cJSON_CreateArray();
         cJSON_AddItemToArray(entries, entry(50, 0, "old.thing", "1"));
         cJSON_AddItemToArray(entries, entry(51, 1, "old.thing", "1"));
         cJSON_ReplaceItemInObjectCaseSensitive(w, "entries", entries);
         set_number(s.fragment("items"), "last_entry_id", 51);
       },
       "unusable wallet: every slot is taken and none holds coins"},
      {"entry ids exhausted", [](Json& s) { set_number(s.fragment("items"), "last_entry_id", 4294967294.0); },
       "unusable wallet: item entry ids are exhausted"},
  };
  const std::string written = game_written_save();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json save(written);
    c.edit(save);
    // Progress elsewhere in the save must survive the wallet's repair.
    cJSON* tracks = member(save.fragment("progression"), "tracks");
    cJSON* track = cJSON_AddObjectToObject(tracks, "t.hand_capacity_1");
    cJSON_AddNumberToObject(track, "level", 2);
    cJSON_AddStringToObject(track, "xp", "0");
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
    cJSON* progression = game_save_find_handler("progression")->encode();
    char* printed = cJSON_PrintUnformatted(progression);
    EXPECT_TRUE(contains(printed, "\"t.hand_capacity_1\":{\"level\":2"));
    cJSON_free(printed);
    cJSON_Delete(progression);
    stop();
  }
}

TEST_F(GameDocuments, CoinGrantsSaturateAtTheCeilingAndRefusalsAreDropped) {
  Json save(game_written_save());
  cJSON* w = wallet_of(save);
  double last = member(save.fragment("items"), "last_entry_id")->valuedouble;
  cJSON_AddItemToArray(member(w, "entries"), entry(last + 1, 1, GAMEPLAY_COIN_ITEM, "9000000000000000000"));
  set_number(save.fragment("items"), "last_entry_id", last + 1);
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
  set_string(save.fragment("gameplay_rng"), "fixed_tick", kCeiling);
  set_string(save.fragment("gameplay_boxes"), "next_id", kCeiling);
  set_string(save.fragment("gameplay_campaign"), "transition_id", kCeiling);
  set_number(save.fragment("gameplay_ranks"), "kills", 2000000000);
  for (const char* name : {"golden_active_until_ms", "golden_cooldown_until_ms", "snacks_active_until_ms",
                           "snacks_cooldown_until_ms"})
    set_string(save.fragment("gameplay_abilities"), name, kCeiling);
  cJSON* residents = member(save.fragment("gameplay_population"), "residents");
  cJSON* resident = nullptr;
  cJSON_ArrayForEach(resident, residents) set_string(resident, "stable_id", kCeiling);
  cJSON* tracks = member(save.fragment("progression"), "tracks");
  cJSON* track = cJSON_AddObjectToObject(tracks, "t.rank");
  cJSON_AddNumberToObject(track, "level", 0);
  cJSON_AddStringToObject(track, "xp", kCeiling);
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
  EXPECT_STREQ(member(written.fragment("gameplay_rng"), "fixed_tick")->valuestring, kCeiling);
  stop();
}

// >>documents the runtime refuses
// A boxes document that the schema allows but the runtime would refuse is
// reset at load with the runtime's message, instead of failing every store.
TEST_F(GameDocuments, BoxesTheRuntimeRefusesAreResetAtLoad) {
  Json save(game_written_save());
  cJSON* boxes = member(save.fragment("gameplay_boxes"), "boxes");
  cJSON* box = cJSON_AddObjectToObject(boxes, "box_x");
  cJSON_AddNumberToObject(box, "hp", 1);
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
