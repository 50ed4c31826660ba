// Every document's compiled-in schema text against its field-descriptor
// table: names, order, types, defaults, limits, enums, capacities, order_by
// and reserved names must agree, since the text is the authority.
#include <math.h>

#include <set>
#include <string>
#include <vector>

#include "game/state/state.h"
#include "state_support.h"

namespace {

const char* const kOrder[GAME_STATE_DOCUMENT_COUNT] = {
    "settings",          "items",         "progression",    "gameplay_rng",     "gameplay_population",
    "gameplay_boxes",    "gameplay_automation", "gameplay_campaign", "gameplay_boss", "gameplay_ranks",
    "gameplay_choices",  "gameplay_abilities",  "gameplay_onboarding", "game",
    "away_earnings",  // the game's own, after the fourteen every save holds
};

// Spells a field's type the way the schema text does, adding the element type's name for maps and
// lists. A kind that matches no case yields "?", which then fails the comparison with the schema.
std::string type_name(const game_doc_field* f) {
  switch (f->kind) {
    case GAME_DOC_I64: return "i64";
    case GAME_DOC_INT: return "int";
    case GAME_DOC_U32: return "u32";
    case GAME_DOC_FLOAT: return "float";
    case GAME_DOC_BOOL: return "bool";
    case GAME_DOC_STRING: return "string";
    case GAME_DOC_ENUM: return "enum";
    case GAME_DOC_MAP: return std::string("map<string,") + f->map->value->name + ">";
    case GAME_DOC_LIST: return std::string("list<") + f->list->name + ">";
  }
  return "?";
}

std::string text_of(const qv_json_value* v) { return qv_json_is_string(v) ? qv_json_string(v) : "(not a string)"; }

void expect_reserved(const qv_json_value* reserved, const game_doc_type* type) {
  int n = reserved ? (int)qv_json_count(reserved) : 0;
  ASSERT_EQ(n, type->reserved_count);
  for (int i = 0; i < n; ++i) EXPECT_EQ(text_of(qv_json_at(reserved, (uint32_t)i)), type->reserved[i]);
}

void expect_type(const qv_json_value* schema, const qv_json_value* fields, const game_doc_type* type, int string_max,
                 std::set<std::string>* used_enums, std::set<std::string>* used_types);

void expect_field(const qv_json_value* schema, const qv_json_value* js, const game_doc_field* f, int string_max,
                  std::set<std::string>* used_enums, std::set<std::string>* used_types) {
  SCOPED_TRACE(f->name);
  EXPECT_EQ(text_of(qv_json_get(js, "path")), f->name);
  EXPECT_EQ(text_of(qv_json_get(js, "type")), type_name(f));
  const qv_json_value* def = qv_json_get(js, "default");
  const qv_json_value* lo = qv_json_get(js, "min");
  const qv_json_value* hi = qv_json_get(js, "max");
  int members = 2;  // path, type
  switch (f->kind) {
    case GAME_DOC_I64:
      EXPECT_EQ(text_of(def), std::to_string(f->def_i));
      EXPECT_EQ(text_of(lo), std::to_string(f->min_i));
      EXPECT_EQ(text_of(hi), std::to_string(f->max_i));
      members += 3;
      break;
    case GAME_DOC_INT:
    case GAME_DOC_U32:
      ASSERT_TRUE(qv_json_is_number(def) && qv_json_is_number(lo) && qv_json_is_number(hi));
      EXPECT_EQ(qv_json_number(def), (double)f->def_i);
      EXPECT_EQ(qv_json_number(lo), (double)f->min_i);
      EXPECT_EQ(qv_json_number(hi), (double)f->max_i);
      members += 3;
      break;
    case GAME_DOC_FLOAT:
      ASSERT_TRUE(qv_json_is_number(def) && qv_json_is_number(lo) && qv_json_is_number(hi));
      EXPECT_EQ(qv_json_number(def), f->def_f);
      EXPECT_EQ(qv_json_number(lo), f->min_f);
      EXPECT_EQ(qv_json_number(hi), f->max_f);
      members += 3;
      break;
    case GAME_DOC_BOOL:
      ASSERT_TRUE(qv_json_is_bool(def));
      EXPECT_EQ(qv_json_is_true(def) ? 1 : 0, f->def_i);
      members += 1;
      break;
    case GAME_DOC_STRING: {
      const qv_json_value* ml = qv_json_get(js, "max_length");
      ASSERT_TRUE(qv_json_is_number(ml));
      EXPECT_EQ(qv_json_number(ml), (double)(f->size - 1));
      EXPECT_EQ(def != nullptr, f->has_default);
      if (def) {
        EXPECT_EQ(text_of(def), f->def_s);
      }
      members += 1 + (def ? 1 : 0);
      break;
    }
    case GAME_DOC_ENUM: {
      EXPECT_EQ(text_of(qv_json_get(js, "enum")), f->en->name);
      const qv_json_value* list = qv_json_get(qv_json_get(schema, "enums"), f->en->name);
      ASSERT_TRUE(qv_json_is_array(list));
      ASSERT_EQ((int)qv_json_count(list), (int)f->en->count);
      for (uint32_t i = 0; i < f->en->count; ++i) EXPECT_EQ(text_of(qv_json_at(list, i)), f->en->members[i]);
      EXPECT_EQ(text_of(def), f->en->members[f->def_i]);
      used_enums->insert(f->en->name);
      members += 2;
      break;
    }
    case GAME_DOC_MAP: {
      const qv_json_value* mc = qv_json_get(js, "max_count");
      ASSERT_TRUE(qv_json_is_number(mc));
      EXPECT_EQ(qv_json_number(mc), (double)f->map->max_count);
      EXPECT_EQ((int)f->map->key_cap, string_max);
      const qv_json_value* t = qv_json_get(qv_json_get(schema, "types"), f->map->value->name);
      ASSERT_TRUE(qv_json_is_object(t));
      EXPECT_EQ(text_of(qv_json_get(t, "kind")), "object");
      expect_reserved(qv_json_get(t, "reserved"), f->map->value);
      used_types->insert(f->map->value->name);
      expect_type(schema, qv_json_get(t, "fields"), f->map->value, string_max, used_enums, used_types);
      members += 1;
      break;
    }
    case GAME_DOC_LIST: {
      const qv_json_value* mc = qv_json_get(js, "max_count");
      ASSERT_TRUE(qv_json_is_number(mc));
      EXPECT_EQ(qv_json_number(mc), (double)f->list_max);
      const qv_json_value* ob = qv_json_get(js, "order_by");
      ASSERT_EQ((int)qv_json_count(ob), f->order_by_count);
      for (int i = 0; i < f->order_by_count; ++i) EXPECT_EQ(text_of(qv_json_at(ob, (uint32_t)i)), f->order_by[i]);
      const qv_json_value* t = qv_json_get(qv_json_get(schema, "types"), f->list->name);
      ASSERT_TRUE(qv_json_is_object(t));
      expect_reserved(qv_json_get(t, "reserved"), f->list);
      used_types->insert(f->list->name);
      expect_type(schema, qv_json_get(t, "fields"), f->list, string_max, used_enums, used_types);
      members += 2;
      break;
    }
  }
  EXPECT_EQ((int)qv_json_count(js), members) << "unexpected members in " << print_json(js);
}

void expect_type(const qv_json_value* schema, const qv_json_value* fields, const game_doc_type* type, int string_max,
                 std::set<std::string>* used_enums, std::set<std::string>* used_types) {
  ASSERT_TRUE(qv_json_is_array(fields));
  ASSERT_EQ((int)qv_json_count(fields), type->field_count);
  for (int i = 0; i < type->field_count; ++i)
    expect_field(schema, qv_json_at(fields, (uint32_t)i), &type->fields[i], string_max, used_enums, used_types);
}

TEST(DocSchema, RegistrationOrderAndHandlers) {
  for (int i = 0; i < GAME_STATE_DOCUMENT_COUNT; ++i) {
    SCOPED_TRACE(kOrder[i]);
    const game_save_handler* h = game_state_document_handler(i);
    EXPECT_STREQ(h->name, kOrder[i]);
    EXPECT_STREQ(game_state_document(i)->name, kOrder[i]);
    EXPECT_EQ(game_state_find_document(kOrder[i]), game_state_document(i));
    EXPECT_EQ(h->version, 1);
    EXPECT_EQ(h->migration_count, 0);
    EXPECT_TRUE(h->reset && h->encode && h->decode && h->get_path && h->set_path && h->schema_json);
    // Only these hooks exist in the catalogue.
    std::string n = kOrder[i];
    // These compare in both directions: a hook added to another document fails just as a removed
    // one does. The lists must change together with the handlers.
    EXPECT_EQ(h->new_game != nullptr, n == "settings" || n == "game");
    EXPECT_EQ(h->post_load != nullptr, n == "settings" || n == "items" || n == "game");
  }
  EXPECT_EQ(game_state_find_document("nope"), nullptr);
}

TEST(DocSchema, TextMatchesTable) {
  const char* const kTop[] = {"schema", "document", "fragment", "version", "schema_version",
                              "string_max", "enums", "types", "fields", "reserved"};
  for (int i = 0; i < GAME_STATE_DOCUMENT_COUNT; ++i) {
    const game_doc* doc = game_state_document(i);
    SCOPED_TRACE(doc->name);
    game_doc_check_table(doc);
    Json schema;
    schema.p = game_state_document_handler(i)->schema_json(schema.a());
    ASSERT_TRUE(qv_json_is_object(schema.p)) << "schema text does not parse";
    int k = 0;
    for (const qv_json_value* m = qv_json_first(schema.p); m; m = qv_json_next(m), ++k) {
      ASSERT_LT(k, 10);
      EXPECT_STREQ(qv_json_key(m), kTop[k]);
    }
    EXPECT_EQ(k, doc->root->reserved_count ? 10 : 9);
    std::string id = std::string("game_seed.") + (std::string(doc->name) == "game" ? "state" : doc->name);
    EXPECT_EQ(text_of(qv_json_get(schema.p, "schema")), id);
    EXPECT_STREQ(doc->schema_id, id.c_str());
    EXPECT_EQ(text_of(qv_json_get(schema.p, "document")), doc->name);
    EXPECT_EQ(text_of(qv_json_get(schema.p, "fragment")), doc->name);
    EXPECT_EQ(qv_json_number(qv_json_get(schema.p, "version")), 1);
    EXPECT_EQ(qv_json_number(qv_json_get(schema.p, "schema_version")), 2);
    EXPECT_EQ(qv_json_number(qv_json_get(schema.p, "string_max")), doc->string_max);
    std::set<std::string> enums, types;
    expect_type(schema.p, qv_json_get(schema.p, "fields"), doc->root, doc->string_max, &enums, &types);
    expect_reserved(qv_json_get(schema.p, "reserved"), doc->root);
    EXPECT_EQ((int)qv_json_count(qv_json_get(schema.p, "enums")), (int)enums.size());
    EXPECT_EQ((int)qv_json_count(qv_json_get(schema.p, "types")), (int)types.size());
  }
}

// A schema that does not fit its arena comes back as an empty object (or
// null when not even that fits), never as a part of the schema.
TEST(DocSchema, SchemaJsonWithoutRoomIsNeverPartial) {
  std::vector<uint8_t> block(256 * 1024);
  for (size_t cap = 0; cap < block.size(); cap += 64) {
    qv_json_arena arena;
    qv_json_arena_init(&arena, block.data(), cap);
    const qv_json_value* s = game_state_document_handler(1)->schema_json(&arena);
    if (!s) continue;
    EXPECT_TRUE(qv_json_count(s) == 0 || qv_json_get(s, "fields")) << cap;
    if (qv_json_count(s) > 0) return;
  }
  ADD_FAILURE() << "the schema never fitted";
}

}  // namespace
