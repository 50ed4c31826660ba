// The save validator (items/game cross-check) and the store checks, with
// every message they define.
#include <string.h>

#include <string>

#include "game/state/doc_game.h"
#include "game/state/doc_items.h"
#include "game/state/state.h"
#include "state_support.h"

namespace {

// Save fragments are put together as JSON text, handed to the validator, and the one message that
// comes back is compared with the expected text. Small builders produce well-formed pieces, and
// the cases change a detail or use raw JSON where the builders cannot express the damage. The last
// two tests take other routes: one makes an allocation fail during validation, and the other edits
// store records directly to reach checks without going through JSON.
class ItemsValidator : public StateTest {};

// The entries argument is ready-made JSON, and an empty string gives an empty array. The policy is
// always written in quotes, so cases with a numeric policy spell out their own JSON.
std::string container(int id, int capacity, const char* policy, const std::string& entries) {
  return "{\"container_id\":" + std::to_string(id) + ",\"capacity\":" + std::to_string(capacity) +
         ",\"policy\":\"" + policy + "\",\"entries\":[" + entries + "]}";
}

// The count is written as a quoted string, as the encoder does. Texts are inserted without
// escaping, so they must not contain quotes or backslashes.
std::string entry(int id, int slot, const char* def, const char* count) {
  return "{\"entry_id\":" + std::to_string(id) + ",\"slot\":" + std::to_string(slot) + ",\"def_id\":\"" + def +
         "\",\"count\":\"" + count + "\",\"level\":1,\"durability\":1,\"quarantined\":false}";
}

// The two counters are the highest ids given out so far. They must not be lower than any id in the
// containers, or the result is refused.
std::string items_json(int last_c, int last_e, const std::string& containers) {
  return "{\"last_container_id\":" + std::to_string(last_c) + ",\"last_entry_id\":" + std::to_string(last_e) +
         ",\"containers\":[" + containers + "]}";
}

std::string game_json(int inventory, int wallet) {
  return "{\"inventory_container_id\":" + std::to_string(inventory) +
         ",\"wallet_container_id\":" + std::to_string(wallet) + ",\"v\":1}";
}

// Returns "ok" or the validator's message. The buffer starts empty, so a refusal without a message
// would show up as an empty string. The result is copied into the returned string before the
// buffer goes away.
std::string check(const std::string& items, const std::string& game) {
  std::string text = "{\"items\":" + items + ",\"game\":" + game + "}";
  Json features(text.c_str());
  // A typing error in a case would otherwise look like a validator refusal, so text that does not
  // parse is reported here together with its content.
  EXPECT_NE(features.p, nullptr) << text;
  char msg[128] = "";
  return game_state_validate_features(features.p, msg, sizeof msg) ? "ok" : msg;
}

TEST_F(ItemsValidator, OwnerCheckMessages) {
  // Entry ids are unique across the whole store, so the potion takes 2 and the gold 1 although
  // they sit in different containers.
  const std::string inv = container(1, 64, "generic", entry(2, 0, "tmpl.potion", "1"));
  const std::string wal = container(2, 32, "currency_only", entry(1, 0, "tmpl.gold", "50"));
  const std::string good = items_json(2, 2, inv + "," + wal);
  // Validation stops at its first finding, so the order of checks shows in the expected texts.
  // With owners 1 and 7, container 2 is reported as unreferenced before the missing 7 is noticed.
  // Slot 64 in a container of 64 decodes and fails the store check, while slot 128 is already
  // refused in decoding. Swapped owners pass, so an owner is not tied to a container's policy.
  struct Case {
    std::string items, game, want;
  } cases[] = {
      {good, game_json(1, 2), "ok"},
      {good, game_json(2, 1), "ok"},
      {items_json(3, 2, inv + "," + wal + "," + container(3, 4, "generic", "")), game_json(1, 2),
       "persistent Items container is unreferenced"},
      {good, game_json(0, 2), "inventory and wallet owners require container ids"},
      {good, game_json(1, 0), "inventory and wallet owners require container ids"},
      {good, game_json(1, 1), "inventory and wallet must own distinct containers"},
      {items_json(2, 2, inv), game_json(1, 2), "owner references a missing Items container"},
      {items_json(2, 2, ""), game_json(1, 2), "owner references a missing Items container"},
      {good, game_json(1, 7), "persistent Items container is unreferenced"},
      {good, R"({"wallet_container_id":4294967295})", "u32 value out of range"},
      {good, "[]", "items and game fragments are required"},
      {"3", game_json(1, 2), "items and game fragments are required"},
      // Decoding and store checks of the items fragment, each with its message.
      {items_json(2, 2, inv + "," + container(2, 32, "currency_only", entry(2, 0, "tmpl.gold", "50"))),
       game_json(1, 2), "duplicate entry id"},
      {items_json(2, 2, inv + "," + container(1, 32, "currency_only", "")), game_json(1, 2), "duplicate container id"},
      {items_json(2, 3, container(1, 64, "generic", entry(2, 0, "tmpl.potion", "1") + "," + entry(3, 0, "tmpl.wood", "1")) + "," + wal),
       game_json(1, 2), "duplicate container slot"},
      {items_json(1, 2, inv + "," + wal), game_json(1, 2), "persisted id counter is behind live ids"},
      {items_json(2, 1, inv + "," + wal), game_json(1, 2), "persisted id counter is behind live ids"},
      {items_json(2, 2, container(1, 64, "generic", entry(2, 64, "tmpl.potion", "1")) + "," + wal), game_json(1, 2),
       "invalid entry slot, count, or definition"},
      {items_json(2, 2, container(1, 64, "generic", entry(2, 0, "tmpl.potion", "0")) + "," + wal), game_json(1, 2),
       "invalid entry slot, count, or definition"},
      {items_json(2, 2, container(1, 64, "generic", entry(2, 0, "", "1")) + "," + wal), game_json(1, 2),
       "def_id out of range"},
      {items_json(2, 2, container(1, 64, "generic", entry(2, 128, "tmpl.potion", "1")) + "," + wal),
       game_json(1, 2), "u32 value out of range"},
      {R"({"containers":{}})", game_json(1, 2), "aggregate must be array"},
      {R"({"containers":[{},{},{},{},{},{},{},{},{}]})", game_json(1, 2), "too many aggregate entries"},
      {R"({"containers":[{"container_id":1,"capacity":1,"policy":0}]})", game_json(1, 2), "aggregate entry is truncated"},
      {R"({"containers":[3]})", game_json(1, 2), "aggregate entry is truncated"},
      {R"({"containers":[{"container_id":1,"capacity":1,"entries":[]}]})", game_json(1, 2),
       "missing required aggregate field policy"},
      {R"({"containers":[{"capacity":1,"policy":0,"entries":[]}]})", game_json(1, 2),
       "missing required aggregate field container_id"},
      {R"({"last_container_id":1,"containers":[{"container_id":1,"capacity":1,"policy":0,"entries":[7]}]})",
       game_json(1, 2), "nested entry must be object"},
      {R"({"last_container_id":1,"containers":[{"container_id":1,"capacity":1,"policy":0,"entries":[
          {"entry_id":1,"slot":0,"def_id":"tmpl.wood","count":"1","level":1,"durability":1}]}]})",
       game_json(1, 2), "missing required aggregate field quarantined"},
      {R"({"containers":[{"container_id":0,"capacity":1,"policy":0,"entries":[]}]})", game_json(1, 2),
       "u32 value out of range"},
      {R"({"containers":[{"container_id":1,"capacity":129,"policy":0,"entries":[]}]})", game_json(1, 2),
       "u32 value out of range"},
      {R"({"containers":[{"container_id":1,"capacity":1,"policy":"rare","entries":[]}]})", game_json(1, 2),
       "enum value out of range"},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.items, c.game), c.want) << c.items << " / " << c.game;
}

// The limit of 128 entries holds for the whole store. Neither container is over its own capacity,
// with 100 of 128 and 29 of 32, but together they hold 129.
TEST_F(ItemsValidator, TooManyNestedEntries) {
  std::string a, b;
  for (int i = 0; i < 100; ++i) {
    if (i) a += ",";
    a += entry(i + 1, i, "tmpl.wood", "1");
  }
  for (int i = 0; i < 29; ++i) {
    if (i) b += ",";
    // Ids continue at 101 while slots start again at 0, since slots need to be unique only within
    // their container.
    b += entry(101 + i, i, "tmpl.gold", "1");
  }
  std::string items = items_json(2, 129, container(1, 128, "generic", a) + "," + container(2, 32, "currency_only", b));
  EXPECT_EQ(check(items, game_json(1, 2)), "too many nested entries");
}

TEST_F(ItemsValidator, NoMemoryToStage) {
  Json features(("{\"items\":{},\"game\":" + game_json(1, 2) + "}").c_str());
  char msg[128];
  game_state_fail_allocations_after(0);
  bool ok = game_state_validate_features(features.p, msg, sizeof msg);
  game_state_fail_allocations_after(-1);
  EXPECT_FALSE(ok);
  EXPECT_STREQ(msg, "no memory to stage Items state");
}

TEST_F(ItemsValidator, StoreChecksOnRecords) {
  // Builds the smallest valid store, one container of capacity 4 with one wood entry, so that each
  // case below differs from a passing state by its own change.
  auto base = [](items_state* s) {
    memset(s, 0, sizeof *s);
    s->last_container_id = 1;
    s->last_entry_id = 1;
    s->containers[0] = {true, 1, 4, 0};
    items_entry_record& e = s->entries[0];
    e.in_use = true;
    // This is the index of the container's record, not its id: record 0 holds the container with
    // id 1.
    e.container = 0;
    e.entry_id = 1;
    e.slot = 0;
    strcpy(e.def_id, "tmpl.wood");
    e.count = 1;
    e.level = 1;
    e.durability = 1;
  };
  // The lambdas capture nothing, so they convert to plain function pointers and the table needs no
  // std::function.
  struct Case {
    const char* want;
    void (*mutate)(items_state*);
  } cases[] = {
      {"ok", [](items_state*) {}},
      {"reserved persisted id counter", [](items_state* s) { s->last_entry_id = 4294967295u; }},
      {"reserved container id", [](items_state* s) { s->containers[0].container_id = 0; }},
      {"invalid container policy or capacity", [](items_state* s) { s->containers[0].policy = 3; }},
      {"invalid container policy or capacity", [](items_state* s) { s->containers[0].capacity = 129; }},
      {"reserved entry id", [](items_state* s) { s->entries[0].entry_id = 4294967295u; }},
      {"entry has no live container", [](items_state* s) { s->entries[0].container = 5; }},
      {"invalid entry slot, count, or definition", [](items_state* s) { s->entries[0].slot = 4; }},
      {"invalid entry slot, count, or definition", [](items_state* s) { s->entries[0].def_id[0] = 0; }},
      {"duplicate container slot", [](items_state* s) {
         // The copy keeps slot 0 but gets id 2, and the counter is raised to match. Without these
         // two changes the ids would be at fault too, not just the shared slot.
         s->entries[1] = s->entries[0];
         s->entries[1].entry_id = 2;
         s->last_entry_id = 2;
       }},
      {"persisted id counter is behind live ids", [](items_state* s) { s->last_container_id = 0; }},
  };
  for (const Case& c : cases) {
    items_state s;
    base(&s);
    c.mutate(&s);
    char msg[128] = "";
    // Converting to std::string makes this compare the texts and not two addresses.
    EXPECT_EQ(items_store_check(&s, msg, sizeof msg) ? "ok" : std::string(msg), c.want);
  }
  // Record validation reports a live entry whose owner record is free.
  items_state s;
  base(&s);
  // Record 3 was zeroed and is not in use. The record validator has its own wording for this,
  // different from the store check's "entry has no live container".
  s.entries[0].container = 3;
  char msg[128];
  EXPECT_FALSE(items_validate(&s, msg, sizeof msg));
  EXPECT_STREQ(msg, "nested entry has no live parent");
  // The inventory id comes first and the wallet id second. One of them at a time is set to the
  // reserved value, so the message must name the right field.
  game_root_state g = {4294967295u, 1};
  EXPECT_FALSE(game_root_validate(&g, msg, sizeof msg));
  EXPECT_STREQ(msg, "inventory_container_id out of range");
  g = {1, 4294967295u};
  EXPECT_FALSE(game_root_validate(&g, msg, sizeof msg));
  EXPECT_STREQ(msg, "wallet_container_id out of range");
}

}  // namespace
