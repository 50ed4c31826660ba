// The table-driven codec over the whole catalogue: defaults, round trips,
// the validation message of every ranged field, the readers' messages, maps,
// enums, i64 forms, reserved names and all-or-nothing decoding.
#include <math.h>
#include <string.h>

#include <functional>

#include <string>
#include <vector>

#include "game/state/doc_gameplay_abilities.h"
#include "game/state/doc_gameplay_automation.h"
#include "game/state/doc_gameplay_boss.h"
#include "game/state/doc_gameplay_boxes.h"
#include "game/state/doc_gameplay_campaign.h"
#include "game/state/doc_gameplay_choices.h"
#include "game/state/doc_gameplay_population.h"
#include "game/state/doc_gameplay_rng.h"
#include "game/state/doc_items.h"
#include "game/state/doc_progression.h"
#include "game/state/doc_settings.h"
#include "game/state/state.h"
#include "state_support.h"

namespace {

// A record buffer of a document's size, zeroed.
struct Record {
  // The zero fill includes padding and unused map slots. The tests compare whole records with
  // memcmp, which would fail on leftover bytes that no field owns.
  std::vector<uint8_t> bytes;
  explicit Record(const game_doc* doc) : bytes(doc->root->size, 0) {}
  void* p() { return bytes.data(); }
};

uint8_t* at(void* rec, uint32_t off) { return (uint8_t*)rec + off; }

// Writes an integer in the width the field has in the record: 8 bytes for i64, 4 signed for int, 4
// unsigned for u32 and enum. The value is not checked, so tests can store illegal ones. A -1 put
// into a u32 becomes 4294967295.
void put_int(const game_doc_field* f, void* rec, int64_t v) {
  if (f->kind == GAME_DOC_I64) memcpy(at(rec, f->offset), &v, 8);
  else if (f->kind == GAME_DOC_INT) {
    int32_t x = (int32_t)v;
    memcpy(at(rec, f->offset), &x, 4);
  } else {
    uint32_t x = (uint32_t)v;
    memcpy(at(rec, f->offset), &x, 4);
  }
}

void put_float(const game_doc_field* f, void* rec, float v) { memcpy(at(rec, f->offset), &v, 4); }

// Every scalar away from its default, every map full: the strongest round trip.
void fill_type(const game_doc_type* t, void* rec) {
  for (int i = 0; i < t->field_count; ++i) {
    const game_doc_field* f = &t->fields[i];
    switch (f->kind) {
      case GAME_DOC_I64:
      case GAME_DOC_INT:
      case GAME_DOC_U32:
        // The maximum is used unless it is the default already; then the minimum is taken, so the
        // value differs from the default wherever the range allows it.
        put_int(f, rec, f->max_i != f->def_i ? f->max_i : f->min_i);
        break;
      case GAME_DOC_FLOAT:
        put_float(f, rec, (float)(f->max_f != f->def_f ? f->max_f : f->min_f));
        break;
      case GAME_DOC_BOOL:
        *at(rec, f->offset) = f->def_i ? 0 : 1;
        break;
      case GAME_DOC_STRING:
        snprintf((char*)at(rec, f->offset), f->size, "%s", "text-value");
        break;
      case GAME_DOC_ENUM: {
        // Members are numbered from 0, so count - 1 is the last one.
        uint32_t v = f->en->count - 1;
        memcpy(at(rec, f->offset), &v, 4);
        break;
      }
      case GAME_DOC_MAP:
        for (uint32_t s = 0; s < f->map->max_count; ++s) {
          // A map is an array of slots stride bytes apart, each with an in-use byte, a key and a
          // value at their own offsets. Keys are k0, k1 and so on, therefore distinct, and the
          // value is filled by the same function.
          uint8_t* slot = at(rec, f->offset) + (size_t)s * f->map->stride;
          slot[f->map->in_use_offset] = 1;
          snprintf((char*)slot + f->map->key_offset, f->map->key_cap, "k%u", s);
          fill_type(f->map->value, slot + f->map->value_offset);
        }
        break;
    }
  }
}

// Two documents also check what the runtime would refuse: box keys are
// "box_<id>" below next_id, and a living boss fights an act not yet won.
void keep_runtime_rules(const game_doc* doc, void* rec) {
  // Bit n of the mask stands for act n. 15 sets bits 0 to 3, so a living boss of act 4 is still
  // unbeaten; with bit 4 set too the record would be refused.
  if (std::string(doc->name) == "gameplay_boss") static_cast<gameplay_boss_state*>(rec)->defeated_mask = 15;
  if (std::string(doc->name) == "gameplay_boxes") {
    gameplay_boxes_state* b = static_cast<gameplay_boxes_state*>(rec);
    // Replaces the generic k0, k1 keys with box_1, box_2 and so on. fill_type has already raised
    // next_id to its limit, so these ids lie below it.
    for (int i = 0; i < GAMEPLAY_BOX_CAP; ++i) snprintf(b->boxes[i].key, sizeof b->boxes[i].key, "box_%d", i + 1);
  }
}

// The documents whose tables drive everything (items has lists: items_test).
std::vector<const game_doc*> table_docs() {
  std::vector<const game_doc*> out;
  for (int i = 0; i < GAME_STATE_DOCUMENT_COUNT; ++i)
    if (std::string(game_state_document(i)->name) != "items") out.push_back(game_state_document(i));
  return out;
}

// Parses the text and decodes it into the document's live record, so a call that returns "ok" also
// changes game state that later checks can read. On failure the message is returned instead.
std::string decode_msg(const game_doc* doc, const char* json) {
  Json j(json);
  char msg[128] = "";
  bool ok = game_doc_decode(doc, j.p, msg, sizeof msg);
  return ok ? "ok" : msg;
}

// Only checks the given record and reads nothing from the live one, which lets the range tests
// work on a private buffer.
std::string validate_msg(const game_doc* doc, const void* rec) {
  char msg[128] = "";
  return game_doc_validate(doc, rec, msg, sizeof msg) ? "ok" : msg;
}

class DocCodec : public StateTest {};

TEST_F(DocCodec, EmptyObjectDecodesToExactlyTheDefaults) {
  for (int i = 0; i < GAME_STATE_DOCUMENT_COUNT; ++i) {
    const game_doc* doc = game_state_document(i);
    SCOPED_TRACE(doc->name);
    Record defaults(doc);
    game_doc_defaults(doc, defaults.p());
    memset(doc->live, 0x5a, doc->root->size);  // garbage that decode must replace
    EXPECT_EQ(decode_msg(doc, "{}"), "ok");
    // The comparison is byte for byte, so decoding has to clear padding and unused slots as well;
    // any 0x5a left over would show.
    EXPECT_EQ(memcmp(doc->live, defaults.p(), doc->root->size), 0);
    EXPECT_EQ(validate_msg(doc, defaults.p()), "ok");
  }
}

TEST_F(DocCodec, DefaultsAsTheCatalogueGivesThem) {
  Json settings(settings_handler());
  EXPECT_EQ(qv_json_number(qv_json_get(settings.p, "master_volume")), (double)0.8f);
  EXPECT_EQ(qv_json_number(qv_json_get(settings.p, "music_volume")), (double)0.7f);
  EXPECT_EQ(qv_json_number(qv_json_get(settings.p, "sfx_volume")), (double)0.9f);
  Json boss(gameplay_boss_handler());
  EXPECT_EQ(boss.str(), R"({"act_index":-1,"hp":0,"alive":false,"defeated_mask":0})");
  Json boxes(gameplay_boxes_handler());
  EXPECT_EQ(boxes.str(), R"({"boxes":{},"next_id":"1","spawn_budget":0})");
  Json rng(gameplay_rng_handler());
  EXPECT_EQ(rng.str(), R"({"fixed_tick":"0","streams":{}})");
  Json items(items_handler());
  EXPECT_EQ(items.str(), R"({"last_container_id":0,"last_entry_id":0,"containers":[]})");
  gameplay_resident* r = gameplay_resident_put(gameplay_population_live(), "0");
  ASSERT_NE(r, nullptr);
  Json pop(gameplay_population_handler());
  EXPECT_EQ(print_json(qv_json_get(pop.p, "residents")),
            R"({"0":{"stable_id":"0","tier":"normal","variant":"none","phase":"wander","tutorial_role":"none",)"
            R"("tutorial_cohort_id":0,"placement_provenance":"none","marked":false,"hp":10}})");
}

TEST_F(DocCodec, FullRecordsRoundTrip) {
  for (const game_doc* doc : table_docs()) {
    SCOPED_TRACE(doc->name);
    Record full(doc);
    game_doc_defaults(doc, full.p());
    fill_type(doc->root, full.p());
    keep_runtime_rules(doc, full.p());
    ASSERT_EQ(validate_msg(doc, full.p()), "ok");
    Json encoded(doc, full.p());
    ASSERT_NE(encoded.p, nullptr);
    // Through text, as a save does.
    Json reparsed(encoded.str().c_str());
    char msg[128] = "";
    ASSERT_TRUE(game_doc_decode(doc, reparsed.p, msg, sizeof msg)) << msg;
    EXPECT_EQ(memcmp(doc->live, full.p(), doc->root->size), 0);
    Json again(doc, doc->live);
    EXPECT_EQ(again.str(), encoded.str());
  }
}

// Every ranged scalar of every record type, just below its minimum and just
// above its maximum, gives "<name> out of range" from validate.
struct RangedCase {
  const game_doc* doc;
  const game_doc_field* field;
  std::vector<const game_doc_field*> map_path;  // the map field holding it, if any
};

// Walks a type and its map values and lists each field that has a range or a set of members. path
// is taken by value and copied before a map is added, so the fields next to the map keep their own
// shorter path. Bools, strings and lists are left out.
void collect(const game_doc* doc, const game_doc_type* t, std::vector<const game_doc_field*> path,
             std::vector<RangedCase>* out) {
  for (int i = 0; i < t->field_count; ++i) {
    const game_doc_field* f = &t->fields[i];
    if (f->kind == GAME_DOC_MAP) {
      auto p = path;
      p.push_back(f);
      collect(doc, f->map->value, p, out);
    } else if (f->kind != GAME_DOC_BOOL && f->kind != GAME_DOC_LIST && f->kind != GAME_DOC_STRING) {
      out->push_back({doc, f, path});
    }
  }
}

TEST_F(DocCodec, EveryRangedFieldOutOfRangeNamesItself) {
  std::vector<RangedCase> cases;
  for (const game_doc* doc : table_docs()) collect(doc, doc->root, {}, &cases);
  // Guards against an empty or shrunken list, with which the loop below would pass without testing
  // much.
  ASSERT_GT(cases.size(), 40u);
  for (const RangedCase& c : cases) {
    SCOPED_TRACE(std::string(c.doc->name) + "." + c.field->name);
    std::vector<std::pair<std::string, std::function<void(void*)>>> bad;
    const game_doc_field* f = c.field;
    if (f->kind == GAME_DOC_FLOAT) {
      // nextafterf gives the closest float outside the range, so a comparison that is off by a
      // single step is caught: above 1.0 it is about 1.0000001.
      bad.push_back({"below", [f](void* r) { put_float(f, r, nextafterf((float)f->min_f, -INFINITY)); }});
      bad.push_back({"above", [f](void* r) { put_float(f, r, nextafterf((float)f->max_f, INFINITY)); }});
      // NaN compares false against both bounds, so a check written as below or above would let it
      // through; it needs a case of its own.
      bad.push_back({"nan", [f](void* r) { put_float(f, r, NAN); }});
    } else if (f->kind == GAME_DOC_ENUM) {
      // Members run from 0 to count - 1, which makes count the first illegal number. Nothing lies
      // below 0, so there is no lower case.
      bad.push_back({"past members", [f](void* r) { put_int(f, r, f->en->count); }});
    } else {
      // For a u32 with minimum 0 this stores -1, which wraps to 4294967295. That still lies above
      // a maximum of 4294967294, so the field is out of range either way.
      bad.push_back({"below", [f](void* r) { put_int(f, r, f->min_i - 1); }});
      bad.push_back({"above", [f](void* r) { put_int(f, r, f->max_i + 1); }});
    }
    for (auto& b : bad) {
      SCOPED_TRACE(b.first);
      // Each bad value gets a fresh record at its defaults, so the named field is the only one
      // that can be at fault.
      Record rec(c.doc);
      game_doc_defaults(c.doc, rec.p());
      void* target = rec.p();
      if (!c.map_path.empty()) {
        const game_doc_field* m = c.map_path[0];
        // The field lives in a map value, so an entry has to exist first. It lands in slot 0,
        // which is why the target needs no stride. "k" is not a legal box key, yet the range
        // message is still the one expected.
        int index = game_doc_map_put(c.doc, rec.p(), m->name, "k");  // the value at its defaults
        ASSERT_EQ(index, 0);
        target = at(rec.p(), m->offset) + m->map->value_offset;
      }
      b.second(target);
      EXPECT_EQ(validate_msg(c.doc, rec.p()), std::string(f->name) + " out of range");
    }
  }
}

// A float stored at either end of its range (1e-06 is not exact in float or
// double) is written as the widened float and must read back.
TEST_F(DocCodec, FloatsAtTheEndsOfTheirRangeRoundTrip) {
  std::vector<RangedCase> cases;
  for (const game_doc* doc : table_docs()) collect(doc, doc->root, {}, &cases);
  int checked = 0;
  for (const RangedCase& c : cases) {
    const game_doc_field* f = c.field;
    if (f->kind != GAME_DOC_FLOAT) continue;
    for (double end : {f->min_f, f->max_f}) {
      SCOPED_TRACE(std::string(c.doc->name) + "." + f->name + " = " + std::to_string(end));
      Record rec(c.doc);
      game_doc_defaults(c.doc, rec.p());
      void* target = rec.p();
      if (!c.map_path.empty()) {
        bool boxes = std::string(c.doc->name) == "gameplay_boxes";
        if (boxes) static_cast<gameplay_boxes_state*>(rec.p())->next_id = 2;
        ASSERT_EQ(game_doc_map_put(c.doc, rec.p(), c.map_path[0]->name, boxes ? "box_1" : "k"), 0);
        target = at(rec.p(), c.map_path[0]->offset) + c.map_path[0]->map->value_offset;
      }
      put_float(f, target, (float)end);
      Json text(c.doc, rec.p());
      Json parsed(text.str().c_str());
      char msg[128] = "";
      EXPECT_TRUE(game_doc_decode(c.doc, parsed.p, msg, sizeof msg)) << msg;
      ++checked;
    }
  }
  EXPECT_GE(checked, 20);
}

// Decoding an out-of-range top-level value gives the reader's message.
TEST_F(DocCodec, ReadersRejectOutOfRangeTopLevelValues) {
  int checked = 0;
  for (const game_doc* doc : table_docs()) {
    for (int i = 0; i < doc->root->field_count; ++i) {
      const game_doc_field* f = &doc->root->fields[i];
      std::string json, want;
      switch (f->kind) {
        case GAME_DOC_I64:
          // The value is sent as a string because a plain number of 2^53 or more would be refused
          // earlier, with a different message. The largest maximum, 9000000000000000000, plus one
          // still fits in 64 bits.
          json = "\"" + std::to_string(f->max_i + 1) + "\"";
          want = "i64 value out of range";
          break;
        case GAME_DOC_INT:
          json = std::to_string(f->max_i + 1);
          want = "number out of range";
          break;
        case GAME_DOC_U32:
          json = std::to_string(f->max_i + 1);
          want = "u32 value out of range";
          break;
        case GAME_DOC_FLOAT:
          // Doubling and adding one gives a value above any maximum from zero up: 1 becomes 3, and
          // 0 becomes 1. It stays clear of the bound even after printing with six decimals.
          json = std::to_string(f->max_f * 2 + 1);
          want = "number out of range";
          break;
        case GAME_DOC_ENUM:
          json = std::to_string(f->en->count);
          want = "enum value out of range";
          break;
        default:
          // Bools, strings, maps and lists have no numeric range at this level and are skipped
          // without being counted.
          continue;
      }
      SCOPED_TRACE(std::string(doc->name) + "." + f->name);
      std::string text = "{\"" + std::string(f->name) + "\":" + json + "}";
      EXPECT_EQ(decode_msg(doc, text.c_str()), want);
      ++checked;
    }
  }
  EXPECT_GT(checked, 25);
}

// One row of the table: a document name, the JSON to decode into it and the exact answer expected.
struct ReaderCase {
  const char* doc;
  const char* json;
  const char* want;  // "ok" or the message
};

TEST_F(DocCodec, ReaderMessages) {
  const ReaderCase cases[] = {
      {"settings", "[]", "state json must be object"},
      {"settings", "3", "state json must be object"},
      // i64: strings, numbers and the 2^53 limit
      {"gameplay_rng", R"({"fixed_tick":9007199254740992})", "i64 must be sent as string"},
      {"gameplay_rng", R"({"fixed_tick":9007199254740991})", "ok"},
      {"gameplay_rng", R"({"fixed_tick":-9007199254740992})", "i64 must be sent as string"},
      {"gameplay_rng", R"({"fixed_tick":"9007199254740992"})", "ok"},
      {"gameplay_rng", R"({"fixed_tick":"9000000000000000000"})", "ok"},
      {"gameplay_rng", R"({"fixed_tick":"9000000000000000001"})", "i64 value out of range"},
      {"gameplay_rng", R"({"fixed_tick":"12a"})", "invalid i64 string"},
      {"gameplay_rng", R"({"fixed_tick":" 12"})", "invalid i64 string"},
      {"gameplay_rng", R"({"fixed_tick":"99999999999999999999"})", "invalid i64 string"},
      {"gameplay_rng", R"({"fixed_tick":""})", "expected i64 string"},
      {"gameplay_rng", R"({"fixed_tick":1.5})", "i64 must be sent as string"},
      {"gameplay_rng", R"({"fixed_tick":"-1"})", "i64 value out of range"},
      {"gameplay_rng", R"({"fixed_tick":true})", "expected i64 string or number"},
      {"gameplay_rng", R"({"fixed_tick":null})", "expected i64 string or number"},
      {"gameplay_rng", R"({"streams":{"population":{"state":0}}})", "i64 value out of range"},
      {"gameplay_rng", R"({"streams":{"population":{"state":"4294967295"}}})", "ok"},
      // u32
      {"game", R"({"wallet_container_id":1.5})", "u32 value out of range"},
      {"game", R"({"wallet_container_id":"3"})", "expected u32 number"},
      {"game", R"({"wallet_container_id":4294967295})", "u32 value out of range"},
      {"game", R"({"wallet_container_id":4294967294})", "ok"},
      {"game", R"({"wallet_container_id":-1})", "u32 value out of range"},
      // int
      {"gameplay_boss", R"({"hp":"3"})", "expected number"},
      {"gameplay_boss", R"({"hp":1.5})", "number out of range"},
      {"gameplay_boss", R"({"act_index":-2})", "number out of range"},
      {"gameplay_boss", R"({"act_index":4,"hp":38000,"alive":true})", "ok"},
      {"gameplay_boss", R"({"act_index":-1,"hp":38000})", "invalid boss state"},
      {"gameplay_boss", R"({"act_index":2,"hp":5,"alive":true,"defeated_mask":4})", "invalid boss state"},
      {"gameplay_boss", R"({"hp":null})", "expected number"},
      // float
      {"settings", R"({"master_volume":"0.5"})", "expected number"},
      {"settings", R"({"master_volume":1.5})", "number out of range"},
      {"settings", R"({"master_volume":1e300})", "number out of range"},  // 1e400 is not JSON the reader takes
      {"settings", R"({"master_volume":0})", "ok"},
      {"gameplay_boxes", R"({"boxes":{"1":{"hp":0}}})", "number out of range"},
      {"gameplay_boxes", R"({"boxes":{"box_1":{"hp":1e-06}},"next_id":"2"})", "ok"},
      {"gameplay_boxes", R"({"boxes":{"box_x":{}},"next_id":"2"})", "invalid persisted box"},
      {"gameplay_boxes", R"({"boxes":{"1":{}},"next_id":"2"})", "invalid boxes map key"},
      {"gameplay_boxes", R"({"boxes":{"box_1":{},"box_01":{}},"next_id":"2"})", "boxes domain restore rejected state"},
      {"gameplay_boxes", R"({"boxes":{"box_2":{}},"next_id":"2"})", "boxes domain restore rejected state"},
      // bool
      {"gameplay_boss", R"({"alive":1})", "expected bool"},
      // string
      {"gameplay_automation", R"({"hands":{"hand_0":{"target_id":"0123456789012345678901234567890"}}})", "ok"},
      {"gameplay_automation", R"({"hands":{"hand_0":{"target_id":"01234567890123456789012345678901"}}})",
       "expected short string"},
      {"gameplay_automation", R"({"hands":{"hand_0":{"target_id":7}}})", "expected short string"},
      // enum
      {"settings", R"({"language":1})", "ok"},
      {"settings", R"({"language":"1"})", "enum value out of range"},
      {"settings", R"({"language":"de"})", "enum value out of range"},
      {"settings", R"({"language":"unknown"})", "enum value out of range"},
      {"settings", R"({"language":1.5})", "enum value out of range"},
      {"settings", R"({"language":-1})", "enum value out of range"},
      {"settings", R"({"language":false})", "expected enum string or number"},
      // maps
      {"gameplay_boxes", R"({"boxes":[]})", "map must be object"},
      {"gameplay_boxes", R"({"boxes":{"1":3}})", "object must be json object"},
      {"gameplay_boxes", R"({"boxes":{"":{}}})", "object key is empty"},
      {"gameplay_boxes", R"({"boxes":{"box_000000000000000000000000001":{}},"next_id":"2"})", "ok"},
      {"gameplay_boxes", R"({"boxes":{"01234567890123456789012345678901":{}}})", "too many map entries or long key"},
      {"gameplay_automation",
       R"({"hands":{"a":{},"b":{},"c":{},"d":{},"e":{},"f":{}}})", "ok"},
      {"gameplay_automation",
       R"({"hands":{"a":{},"b":{},"c":{},"d":{},"e":{},"f":{},"g":{}}})", "too many map entries or long key"},
      {"gameplay_automation",
       R"({"hands":{"a":{},"b":{},"c":{},"d":{},"e":{},"f":{},"a":{}}})", "ok"},  // a repeat reuses its slot
      {"gameplay_rng", R"({"streams":{"a":{},"b":{},"c":{},"d":{},"e":{},"f":{},"g":{},"h":{}}})",
       "too many map entries or long key"},
      {"progression", R"({"tracks":{"t.rank":{"level":10000}}})", "number out of range"},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + " " + c.json);
    EXPECT_EQ(decode_msg(game_state_find_document(c.doc), c.json), c.want);
  }
}

TEST_F(DocCodec, FullMapAtCapacityAndOneMore) {
  const game_doc* doc = gameplay_population_doc();
  std::string json = "{\"residents\":{";
  // Builds the list without its closing braces, so the same prefix serves for the full map and for
  // the one with an extra entry.
  for (int i = 0; i < GAMEPLAY_RESIDENT_CAP; ++i) json += (i ? ",\"" : "\"") + std::to_string(i) + "\":{}";
  EXPECT_EQ(decode_msg(doc, (json + "}}").c_str()), "ok");
  EXPECT_EQ(gameplay_resident_count(gameplay_population_live()), GAMEPLAY_RESIDENT_CAP);
  EXPECT_EQ(decode_msg(doc, (json + ",\"x\":{}}}").c_str()), "too many map entries or long key");
  // The count is unchanged after the refused decode, so the entries read before the map overflowed
  // did not reach the live record.
  EXPECT_EQ(gameplay_resident_count(gameplay_population_live()), GAMEPLAY_RESIDENT_CAP);
}

TEST_F(DocCodec, RepeatedKeyKeepsTheSecondValuesAndEmptyValueTakesDefaults) {
  // box_7 appears twice. The second occurrence is decoded from fresh defaults and is not merged
  // with the first, so x goes back to 0 instead of keeping 3.
  EXPECT_EQ(decode_msg(gameplay_boxes_doc(), R"({"boxes":{"box_7":{"hp":5,"x":3},"box_8":{},"box_7":{"hp":2}},"next_id":"9"})"),
            "ok");
  gameplay_boxes_state* s = gameplay_boxes_live();
  EXPECT_EQ(gameplay_box_count(s), 2);
  EXPECT_EQ(s->boxes[0].key, std::string("box_7"));  // first insertion keeps slot 0
  EXPECT_EQ(s->boxes[0].value.hp, 2.0f);
  EXPECT_EQ(s->boxes[0].value.x, 0.0f);  // the second occurrence did not give x
  // box_8 was given an empty object, so it has the default hp of 1.
  EXPECT_EQ(s->boxes[1].value.hp, 1.0f);
  EXPECT_FALSE(s->boxes[1].value.claimed);
}

TEST_F(DocCodec, MapEncodesInSlotOrderWithFreedSlotsReusedLowestFirst) {
  gameplay_choices_state* s = gameplay_choices_live();
  gameplay_decision_put(s, "3")->side = GAMEPLAY_SIDE_LEFT;
  gameplay_decision_put(s, "1")->side = GAMEPLAY_SIDE_RIGHT;
  gameplay_decision_put(s, "2");
  gameplay_decision_remove(s, "3");
  gameplay_decision_put(s, "9");
  Json j(gameplay_choices_handler());
  EXPECT_EQ(print_json(qv_json_get(j.p, "decisions")),
            R"({"9":{"side":"none"},"1":{"side":"right"},"2":{"side":"none"}})");
}

TEST_F(DocCodec, EnumOutsideMembersEncodesAsUnknownWhichDoesNotDecode) {
  settings_live()->number_notation = 7;
  Json j(settings_handler());
  EXPECT_EQ(print_json(qv_json_get(j.p, "number_notation")), "\"unknown\"");
  char msg[128];
  EXPECT_FALSE(settings_handler()->decode(j.p, msg, sizeof msg));
  EXPECT_STREQ(msg, "enum value out of range");
}

TEST_F(DocCodec, I64IsWrittenAsString) {
  EXPECT_EQ(decode_msg(progression_doc(), R"({"tracks":{"t.rank":{"level":2,"xp":5}}})"), "ok");
  Json j(progression_handler());
  EXPECT_EQ(j.str(), R"({"tracks":{"t.rank":{"level":2,"xp":"5"}}})");
  gameplay_abilities_live()->snacks_cooldown_until_ms = 9000000000000000000LL;
  Json a(gameplay_abilities_handler());
  EXPECT_EQ(print_json(qv_json_get(a.p, "snacks_cooldown_until_ms")), "\"9000000000000000000\"");
}

TEST_F(DocCodec, ReservedAndUnknownNamesAreIgnoredAndNeverWritten) {
  EXPECT_EQ(decode_msg(gameplay_campaign_doc(),
                       R"({"boss_hp":5,"boss_alive":true,"boss_defeated_mask":"x","active_act":2,"extra":[]})"),
            "ok");
  EXPECT_EQ(gameplay_campaign_live()->active_act, 2);
  Json j(gameplay_campaign_handler());
  EXPECT_EQ(j.str(), R"({"active_act":2,"pending_decree":false,"transition_id":"0"})");
  EXPECT_EQ(decode_msg(gameplay_choices_doc(), R"({"decisions":{"1":{"side":"left","revealed":true}}})"), "ok");
  Json c(gameplay_choices_handler());
  EXPECT_EQ(print_json(qv_json_get(c.p, "decisions")), R"({"1":{"side":"left"}})");
  // Member names are exact and case-sensitive.
  EXPECT_EQ(decode_msg(gameplay_boss_doc(), R"({"HP":5})"), "ok");
  EXPECT_EQ(gameplay_boss_live()->hp, 0);
}

TEST_F(DocCodec, FailedDecodeLeavesTheLiveRecordUnchanged) {
  struct Case {
    const char* doc;
    const char* good;
    const char* bad;
  } cases[] = {
      {"settings", R"({"master_volume":0.25,"language":"en"})", R"({"master_volume":0.5,"language":"de"})"},
      {"gameplay_boxes", R"({"boxes":{"box_1":{"hp":3}},"next_id":"9"})",
       R"({"boxes":{"box_2":{"hp":4},"box_3":{"hp":-1}},"next_id":"10"})"},
      {"gameplay_population", R"({"initialized":true,"residents":{"0":{"tier":"vip"}}})",
       R"({"initialized":false,"residents":{"0":{"tier":"rich"},"1":{"hp":"x"}}})"},
      {"progression", R"({"tracks":{"t.a":{"level":1}}})", R"({"tracks":{"t.b":{"level":2},"":{}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    const game_doc* doc = game_state_find_document(c.doc);
    ASSERT_EQ(decode_msg(doc, c.good), "ok");
    std::vector<uint8_t> before((uint8_t*)doc->live, (uint8_t*)doc->live + doc->root->size);
    Json e1(doc, doc->live);
    EXPECT_NE(decode_msg(doc, c.bad), "ok");
    EXPECT_EQ(memcmp(doc->live, before.data(), before.size()), 0);
    Json e2(doc, doc->live);
    EXPECT_EQ(e2.str(), e1.str());
  }
}

TEST_F(DocCodec, MessagesFitTheBufferOrAreSilent) {
  Json bad(R"({"master_volume":"x"})");
  // Six bytes hold five characters and the terminator, so "expected number" is cut to "expec" and
  // still ends properly.
  char small[6];
  EXPECT_FALSE(game_doc_decode(settings_doc(), bad.p, small, sizeof small));
  EXPECT_STREQ(small, "expec");
  EXPECT_FALSE(game_doc_decode(settings_doc(), bad.p, nullptr, 0));
  char untouched[4] = "abc";
  // With size 0 not even a terminator may be written, although the pointer is valid. The null
  // buffer above is allowed for the same size.
  EXPECT_FALSE(game_doc_decode(settings_doc(), bad.p, untouched, 0));
  EXPECT_STREQ(untouched, "abc");
  char msg[128];
  EXPECT_FALSE(game_doc_validate(settings_doc(), nullptr, msg, sizeof msg));
  EXPECT_STREQ(msg, "state is null");
}

TEST_F(DocCodec, NonFiniteFloatIsWrittenAsTheDefaultNotNull) {
  gameplay_boxes_state* s = gameplay_boxes_live();
  s->spawn_budget = NAN;
  s->next_id = 2;
  gameplay_box_put(s, "box_1")->x = INFINITY;
  Json j(gameplay_boxes_handler());
  EXPECT_EQ(j.str(), R"({"boxes":{"box_1":{"hp":1,"claimed":false,"x":0,"z":0}},"next_id":"2","spawn_budget":0})");
  char msg[128];
  EXPECT_TRUE(gameplay_boxes_handler()->decode(j.p, msg, sizeof msg)) << msg;
}

// An arena too small for the encoding is left as it was: every capacity
// below the one that fits gives null and an arena with nothing used.
TEST_F(DocCodec, EncodeIntoAFullArenaReturnsNullAndLeavesNothing) {
  gameplay_population_state* s = gameplay_population_live();
  for (int i = 0; i < 5; ++i) gameplay_resident_put(s, std::to_string(i).c_str());
  Json full(gameplay_population_handler());
  bool succeeded = false;
  std::vector<uint8_t> block(64 * 1024);
  for (size_t cap = 0; cap < block.size() && !succeeded; cap += 8) {
    qv_json_arena arena;
    qv_json_arena_init(&arena, block.data(), cap);
    qv_json_value* e = gameplay_population_handler()->encode(&arena);
    if (e) {
      EXPECT_EQ(print_json(e), full.str()) << cap;
      succeeded = true;
    } else {
      EXPECT_EQ(arena.used, 0u) << cap;
    }
  }
  EXPECT_TRUE(succeeded);
}

TEST_F(DocCodec, MapHelpers) {
  gameplay_rng_state* s = gameplay_rng_live();
  EXPECT_EQ(gameplay_rng_stream_find(s, "population"), nullptr);
  // put both finds and creates: a new entry starts at the defaults of its value type, and an
  // existing one is returned at the same address with its content kept. An empty key, one too long
  // for the slot or a full map gives null, so callers must check before writing through the
  // result.
  gameplay_rng_stream* p = gameplay_rng_stream_put(s, "population");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->state, 1);  // the value type's default
  p->state = 77;
  EXPECT_EQ(gameplay_rng_stream_put(s, "population"), p);  // found, not reset
  EXPECT_EQ(p->state, 77);
  EXPECT_EQ(gameplay_rng_stream_put(s, ""), nullptr);
  EXPECT_EQ(gameplay_rng_stream_put(s, "0123456789012345678901234567890123"), nullptr);
  // Starts at 1 because population already takes one slot; CAP - 1 more entries fill the map, and
  // the next new key is refused.
  for (int i = 1; i < GAMEPLAY_RNG_STREAM_CAP; ++i) ASSERT_NE(gameplay_rng_stream_put(s, std::to_string(i).c_str()), nullptr);
  EXPECT_EQ(gameplay_rng_stream_put(s, "full"), nullptr);
  EXPECT_TRUE(gameplay_rng_stream_remove(s, "population"));
  EXPECT_FALSE(gameplay_rng_stream_remove(s, "population"));
  // Only the first removal freed an entry, so one less than the capacity remains.
  EXPECT_EQ(gameplay_rng_stream_count(s), GAMEPLAY_RNG_STREAM_CAP - 1);
}

}  // namespace
