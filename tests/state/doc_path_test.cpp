// Dotted paths and set_values: the addressing rules, their messages, keys
// with dots, all-or-nothing writes and the items list written as a whole.
#include <string>

#include "game/state/doc_gameplay_boss.h"
#include "game/state/doc_gameplay_rng.h"
#include "game/state/doc_items.h"
#include "game/state/doc_progression.h"
#include "game/state/doc_settings.h"
#include "state_support.h"

namespace {

class DocPath : public StateTest {};

std::string get(const game_doc* doc, const char* path) {
  char msg[128] = "";
  JsonArena arena;
  qv_json_value* v = game_doc_get_path(doc, arena.get(), path, msg, sizeof msg);
  std::string out = v ? print_json(v) : std::string("error: ") + msg;
  return out;
}

// Returns "ok" or the refusal message. A refusal that left msg empty would give an empty string,
// so it could not pass for success.
std::string set(const game_doc* doc, const char* path, const char* json) {
  Json v(json);
  char msg[128] = "";
  return game_doc_set_path(doc, path, v.p, msg, sizeof msg) ? "ok" : msg;
}

TEST_F(DocPath, GetPaths) {
  const game_doc* rng = gameplay_rng_doc();
  gameplay_rng_stream_put(gameplay_rng_live(), "population")->state = 42;
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"", R"({"fixed_tick":"0","streams":{"population":{"state":"42"}}})"},
      {"fixed_tick", "\"0\""},
      {"streams", R"({"population":{"state":"42"}})"},
      {"streams.population", R"({"state":"42"})"},
      {"streams.population.state", "\"42\""},
      {"streams.population.bogus", "error: unknown object field"},
      {"streams.tiers", "error: unknown map key"},
      {"streams.tiers.state", "error: unknown map key"},
      {"streams.", "error: bad map key"},
      {"streams.0123456789012345678901234567890123", "error: bad map key"},
      {"bogus", "error: unknown state path"},
      {"fixed_tick.x", "error: unknown state path"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(rng, c.path), c.want) << c.path;
  Json whole;
  whole.p = gameplay_rng_handler()->get_path(whole.a(), nullptr);
  EXPECT_EQ(whole.str(), get(rng, ""));
}

TEST_F(DocPath, SetPaths) {
  const game_doc* boss = gameplay_boss_doc();
  // The rows run in order on one document, and the accepted ones build the state checked after the
  // loop. A fraction such as 1.5 is a number, so it fails as out of range, while the string "3"
  // fails on its type.
  struct Case {
    const char* path;
    const char* value;
    const char* want;
  } cases[] = {
      {"hp", "\"3\"", "expected integer"},
      {"hp", "1.5", "integer value out of range"},
      {"hp", "38001", "integer value out of range"},
      {"hp", "120", "ok"},
      {"alive", "true", "ok"},
      {"act_index", "2", "ok"},
      {"nope", "1", "unknown state path"},
      {"hp.x", "1", "unknown state path"},
  };
  for (const Case& c : cases) EXPECT_EQ(set(boss, c.path, c.value), c.want) << c.path << " = " << c.value;
  EXPECT_EQ(get(boss, ""), R"({"act_index":2,"hp":120,"alive":true,"defeated_mask":0})");
  char msg[128];
  // The first call lacks the value and the second lacks the path; both must be refused with the
  // same message.
  EXPECT_FALSE(game_doc_set_path(boss, "", nullptr, msg, sizeof msg));
  EXPECT_STREQ(msg, "path and value are required");
  Json one("1");
  EXPECT_FALSE(game_doc_set_path(boss, nullptr, one.p, msg, sizeof msg));
  EXPECT_STREQ(msg, "path and value are required");
}

TEST_F(DocPath, SetPathMarksDirtyOnlyOnSuccess) {
  reset_dirty_count();
  EXPECT_EQ(set(gameplay_boss_doc(), "hp", "\"x\""), "expected integer");
  EXPECT_EQ(dirty_count(), 0);
  EXPECT_EQ(set(gameplay_boss_doc(), "hp", "5"), "ok");
  EXPECT_EQ(dirty_count(), 1);
}

TEST_F(DocPath, MapEntriesThroughPaths) {
  const game_doc* rng = gameplay_rng_doc();
  // The order of these writes matters, as each one builds on the entries left by those before it.
  // A 64-bit field takes a number or a string: 10 and "11" both read back as strings.
  EXPECT_EQ(set(rng, "streams.tiers", R"({"state":"9"})"), "ok");  // inserts
  EXPECT_EQ(set(rng, "streams.tiers.state", "10"), "ok");
  EXPECT_EQ(set(rng, "streams.burst.state", "\"11\""), "ok");  // inserts with the field set
  // An empty object written to an existing entry keeps its fields, so state stays 10. Replacing
  // the whole map further down builds a fresh entry instead, whose state is the default 1.
  EXPECT_EQ(set(rng, "streams.tiers", "{}"), "ok");             // over the current values
  EXPECT_EQ(get(rng, "streams"), R"({"tiers":{"state":"10"},"burst":{"state":"11"}})");
  EXPECT_EQ(set(rng, "streams.tiers", "5"), "object must be json object");
  EXPECT_EQ(set(rng, "streams.tiers.state", "0"), "i64 value out of range");
  EXPECT_EQ(set(rng, "streams.tiers.bogus", "0"), "unknown object field");
  EXPECT_EQ(set(rng, "streams", R"({"a":{}})"), "ok");  // the whole map is replaced
  EXPECT_EQ(get(rng, "streams"), R"({"a":{"state":"1"}})");
  // With "a" already present, these six keys bring the map to seven entries, which fills it. An
  // eighth is then refused both as a whole entry and through one of its fields.
  for (const char* k : {"b", "c", "d", "e", "f", "g"}) EXPECT_EQ(set(rng, (std::string("streams.") + k).c_str(), "{}"), "ok");
  EXPECT_EQ(set(rng, "streams.h", "{}"), "too many map entries or long key");
  EXPECT_EQ(set(rng, "streams.h.state", "2"), "too many map entries or long key");
}

TEST_F(DocPath, TrackNamesWithDotsAreKeys) {
  const game_doc* p = progression_doc();
  // The key here is "t.rank" and only the last segment names a field. The same path without
  // ".level" must therefore return the whole entry, not look for a field "rank" in an entry "t".
  EXPECT_EQ(set(p, "tracks.t.rank.level", "3"), "ok");
  EXPECT_EQ(set(p, "tracks.t.hand_capacity_1", R"({"level":1})"), "ok");
  EXPECT_EQ(get(p, "tracks.t.rank"), R"({"level":3,"xp":"0"})");
  EXPECT_EQ(get(p, "tracks.t.rank.xp"), "\"0\"");
  EXPECT_EQ(get(p, "tracks.t.hand_capacity_1.level"), "1");
  EXPECT_EQ(get(p, "tracks.t.rank.bogus"), "error: unknown object field");
  EXPECT_EQ(get(p, "tracks.t.speed"), "error: unknown map key");
  // Two entries prove that both dotted names became separate keys and that the failed lookups
  // added nothing.
  EXPECT_EQ(progression_entry_count(progression_live()), 2);
}

TEST_F(DocPath, SetValuesIsAllOrNothing) {
  settings_state* s = settings_live();
  char msg[128];
  Json notobj("[1]");
  EXPECT_FALSE(game_doc_set_values(settings_doc(), s, notobj.p, msg, sizeof msg));
  EXPECT_STREQ(msg, "values must be an object");
  // The valid member comes first on purpose: a writer that applied members as it went would have
  // changed the volume to 0.5 before meeting the unknown name. The volume must still be 0.8
  // afterwards.
  Json bad(R"({"master_volume":0.5,"bogus":1})");
  EXPECT_FALSE(game_doc_set_values(settings_doc(), s, bad.p, msg, sizeof msg));
  EXPECT_STREQ(msg, "unknown state path");
  EXPECT_EQ(s->master_volume, 0.8f);
  Json good(R"({"master_volume":0.5,"language":"en"})");
  // Two members are written below, yet the document may be marked dirty only once.
  reset_dirty_count();
  EXPECT_TRUE(game_doc_set_values(settings_doc(), s, good.p, msg, sizeof msg)) << msg;
  EXPECT_EQ(s->master_volume, 0.5f);
  EXPECT_EQ(s->language, (uint32_t)SETTINGS_LANGUAGE_EN);
  EXPECT_EQ(dirty_count(), 1);
}

TEST_F(DocPath, ItemsContainersAreReadAndWrittenWhole) {
  const game_doc* doc = items_doc();
  // With both counters at 4, neither container 4 nor entry 3 in the list lies above its last-used
  // id.
  EXPECT_EQ(set(doc, "last_container_id", "4"), "ok");
  EXPECT_EQ(set(doc, "last_entry_id", "4"), "ok");
  const char* list = R"([{"container_id":4,"capacity":2,"policy":"generic","entries":[
      {"entry_id":3,"slot":1,"def_id":"tmpl.wood","count":"7","level":1,"durability":1,"quarantined":false}]}])";
  EXPECT_EQ(set(doc, "containers", list), "ok");
  EXPECT_EQ(get(doc, "containers"),
            R"([{"container_id":4,"capacity":2,"policy":"generic","entries":[{"entry_id":3,"slot":1,)"
            R"("def_id":"tmpl.wood","count":"7","level":1,"durability":1,"quarantined":false}]}])");
  EXPECT_EQ(items_count(items_find_container(4), "tmpl.wood"), 7);
  // The store must stay consistent: a slot beyond the capacity is refused whole.
  const char* bad = R"([{"container_id":4,"capacity":1,"policy":"generic","entries":[
      {"entry_id":3,"slot":1,"def_id":"tmpl.wood","count":"7","level":1,"durability":1,"quarantined":false}]}])";
  // Slots count from zero, so slot 1 fits a capacity of 2 but not a capacity of 1. The capacity
  // read next must still be 2, which shows that the refused list replaced nothing.
  EXPECT_EQ(set(doc, "containers", bad), "invalid entry slot, count, or definition");
  EXPECT_EQ(items_container_capacity(items_find_container(4)), 2u);
  // Unlike map entries, list elements have no paths of their own; a change to one container means
  // writing the whole list.
  EXPECT_EQ(get(doc, "containers.0"), "error: unknown state path");
  EXPECT_EQ(set(doc, "containers.0", "{}"), "unknown state path");
}

}  // namespace
