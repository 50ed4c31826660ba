// Every document's compiled-in schema text against its field-descriptor
// table: names, order, types, defaults, limits, enums, capacities, order_by
// and reserved names must agree, since the text is the authority.
#include <math.h>

#include <set>
#include <string>

#include "game/state/state.h"
#include "state_support.h"

namespace {

// The position in this array is the registration index. Too many names fail to compile, but too
// few leave null pointers at the end, so a new document needs its name added here in its
// registered place.
const char* const kOrder[GAME_STATE_DOCUMENT_COUNT] = {
    "settings",          "items",         "progression",    "gameplay_rng",     "gameplay_population",
    "gameplay_boxes",    "gameplay_automation", "gameplay_campaign", "gameplay_boss", "gameplay_ranks",
    "gameplay_choices",  "gameplay_abilities",  "gameplay_onboarding", "game",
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

// A missing member or one of another JSON type gives a placeholder instead of a null pointer, so
// the caller's comparison fails with readable output rather than crashing.
std::string text_of(const cJSON* v) { return cJSON_IsString(v) ? v->valuestring : "(not a string)"; }

// An absent array counts as empty, so a type without reserved names may leave the member out.
// Names are compared by position, so their order must agree too. A failed ASSERT leaves only this
// helper; the caller carries on.
void expect_reserved(const cJSON* reserved, const game_doc_type* type) {
  int n = reserved ? cJSON_GetArraySize(reserved) : 0;
  ASSERT_EQ(n, type->reserved_count);
  for (int i = 0; i < n; ++i) EXPECT_EQ(text_of(cJSON_GetArrayItem(reserved, i)), type->reserved[i]);
}

// Declared ahead because expect_type and expect_field call each other to descend into map and list
// element types.
void expect_type(const cJSON* schema, const cJSON* fields, const game_doc_type* type, int string_max,
                 std::set<std::string>* used_enums, std::set<std::string>* used_types);

// Compares one field of the schema text with its descriptor. Each case adds the number of members
// its kind should have, so the size check at the end catches extras that no other line looks at. A
// 64-bit field, for example, must have five: path, type, default, min and max.
void expect_field(const cJSON* schema, const cJSON* js, const game_doc_field* f, int string_max,
                  std::set<std::string>* used_enums, std::set<std::string>* used_types) {
  SCOPED_TRACE(f->name);
  EXPECT_EQ(text_of(cJSON_GetObjectItemCaseSensitive(js, "path")), f->name);
  EXPECT_EQ(text_of(cJSON_GetObjectItemCaseSensitive(js, "type")), type_name(f));
  const cJSON* def = cJSON_GetObjectItemCaseSensitive(js, "default");
  const cJSON* lo = cJSON_GetObjectItemCaseSensitive(js, "min");
  const cJSON* hi = cJSON_GetObjectItemCaseSensitive(js, "max");
  int members = 2;  // path, type
  switch (f->kind) {
    case GAME_DOC_I64:
      // 64-bit limits are strings in the schema, since a JSON number held as a double cannot
      // represent every such value exactly. A plain number here would fail the comparison.
      EXPECT_EQ(text_of(def), std::to_string(f->def_i));
      EXPECT_EQ(text_of(lo), std::to_string(f->min_i));
      EXPECT_EQ(text_of(hi), std::to_string(f->max_i));
      members += 3;
      break;
    case GAME_DOC_INT:
    case GAME_DOC_U32:
      // These integers fit a double exactly, so comparing with == is sound. The ASSERT also covers
      // absent members, because cJSON_IsNumber is false for null and the lines below dereference
      // all three.
      ASSERT_TRUE(cJSON_IsNumber(def) && cJSON_IsNumber(lo) && cJSON_IsNumber(hi));
      EXPECT_EQ(def->valuedouble, (double)f->def_i);
      EXPECT_EQ(lo->valuedouble, (double)f->min_i);
      EXPECT_EQ(hi->valuedouble, (double)f->max_i);
      members += 3;
      break;
    case GAME_DOC_FLOAT:
      ASSERT_TRUE(cJSON_IsNumber(def) && cJSON_IsNumber(lo) && cJSON_IsNumber(hi));
      EXPECT_EQ(def->valuedouble, f->def_f);
      EXPECT_EQ(lo->valuedouble, f->min_f);
      EXPECT_EQ(hi->valuedouble, f->max_f);
      members += 3;
      break;
    case GAME_DOC_BOOL:
      ASSERT_TRUE(cJSON_IsBool(def));
      EXPECT_EQ(cJSON_IsTrue(def) ? 1 : 0, f->def_i);
      members += 1;
      break;
    case GAME_DOC_STRING: {
      const cJSON* ml = cJSON_GetObjectItemCaseSensitive(js, "max_length");
      ASSERT_TRUE(cJSON_IsNumber(ml));
      // The descriptor's size includes the terminating zero: a buffer of 32 bytes must be
      // described as a max_length of 31.
      EXPECT_EQ(ml->valuedouble, (double)(f->size - 1));
      // A string field may go without a default, but text and table must agree on that. The member
      // count is therefore three or four.
      EXPECT_EQ(def != nullptr, f->has_default);
      if (def) {
        EXPECT_EQ(text_of(def), f->def_s);
      }
      members += 1 + (def ? 1 : 0);
      break;
    }
    case GAME_DOC_ENUM: {
      EXPECT_EQ(text_of(cJSON_GetObjectItemCaseSensitive(js, "enum")), f->en->name);
      // The field carries only the enum's name; its members are listed once at the top of the
      // schema. Their order is part of the check, since the default is stored in the table as an
      // index into them.
      const cJSON* list = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(schema, "enums"), f->en->name);
      ASSERT_TRUE(cJSON_IsArray(list));
      ASSERT_EQ(cJSON_GetArraySize(list), (int)f->en->count);
      for (uint32_t i = 0; i < f->en->count; ++i) EXPECT_EQ(text_of(cJSON_GetArrayItem(list, (int)i)), f->en->members[i]);
      EXPECT_EQ(text_of(def), f->en->members[f->def_i]);
      // Names met during the walk are collected so that the caller can detect enums in the text
      // that no field uses.
      used_enums->insert(f->en->name);
      members += 2;
      break;
    }
    case GAME_DOC_MAP: {
      const cJSON* mc = cJSON_GetObjectItemCaseSensitive(js, "max_count");
      ASSERT_TRUE(cJSON_IsNumber(mc));
      EXPECT_EQ(mc->valuedouble, (double)f->map->max_count);
      // The key capacity is compared with string_max directly, without the minus one applied to
      // string fields above.
      EXPECT_EQ((int)f->map->key_cap, string_max);
      const cJSON* t = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(schema, "types"), f->map->value->name);
      ASSERT_TRUE(cJSON_IsObject(t));
      EXPECT_EQ(text_of(cJSON_GetObjectItemCaseSensitive(t, "kind")), "object");
      expect_reserved(cJSON_GetObjectItemCaseSensitive(t, "reserved"), f->map->value);
      used_types->insert(f->map->value->name);
      // Descends into the value type with the same sets, so enums and types used only by nested
      // fields are recorded as well.
      expect_type(schema, cJSON_GetObjectItemCaseSensitive(t, "fields"), f->map->value, string_max, used_enums, used_types);
      members += 1;
      break;
    }
    case GAME_DOC_LIST: {
      const cJSON* mc = cJSON_GetObjectItemCaseSensitive(js, "max_count");
      ASSERT_TRUE(cJSON_IsNumber(mc));
      EXPECT_EQ(mc->valuedouble, (double)f->list_max);
      const cJSON* ob = cJSON_GetObjectItemCaseSensitive(js, "order_by");
      // A missing order_by would read as an array of size zero, but the member count still expects
      // it, so a list without ordering fields must spell out an empty one.
      ASSERT_EQ(cJSON_GetArraySize(ob), f->order_by_count);
      for (int i = 0; i < f->order_by_count; ++i) EXPECT_EQ(text_of(cJSON_GetArrayItem(ob, i)), f->order_by[i]);
      const cJSON* t = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(schema, "types"), f->list->name);
      ASSERT_TRUE(cJSON_IsObject(t));
      expect_reserved(cJSON_GetObjectItemCaseSensitive(t, "reserved"), f->list);
      used_types->insert(f->list->name);
      expect_type(schema, cJSON_GetObjectItemCaseSensitive(t, "fields"), f->list, string_max, used_enums, used_types);
      members += 2;
      break;
    }
  }
  // Reached only if no ASSERT above returned early, so a field that fails one of those does not
  // also report its member count.
  EXPECT_EQ(cJSON_GetArraySize(js), members) << "unexpected members in " << print_json(js);
}

void expect_type(const cJSON* schema, const cJSON* fields, const game_doc_type* type, int string_max,
                 std::set<std::string>* used_enums, std::set<std::string>* used_types) {
  ASSERT_TRUE(cJSON_IsArray(fields));
  // Fields are paired by index, so the counts must match before the loop. A field moved in only
  // one of the two places fails on its path.
  ASSERT_EQ(cJSON_GetArraySize(fields), type->field_count);
  for (int i = 0; i < type->field_count; ++i)
    expect_field(schema, cJSON_GetArrayItem(fields, i), &type->fields[i], string_max, used_enums, used_types);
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
  // The members must appear in exactly this order. The last, "reserved", may be there only when
  // the root type has reserved names, which makes the expected count ten or nine.
  const char* const kTop[] = {"schema", "document", "fragment", "version", "schema_version",
                              "string_max", "enums", "types", "fields", "reserved"};
  for (int i = 0; i < GAME_STATE_DOCUMENT_COUNT; ++i) {
    const game_doc* doc = game_state_document(i);
    SCOPED_TRACE(doc->name);
    game_doc_check_table(doc);
    Json schema(game_state_document_handler(i)->schema_json());
    ASSERT_TRUE(cJSON_IsObject(schema.p)) << "schema text does not parse";
    int k = 0;
    for (const cJSON* m = schema.p->child; m; m = m->next, ++k) {
      // Stops the walk before an eleventh member could index past the end of kTop.
      ASSERT_LT(k, 10);
      EXPECT_STREQ(m->string, kTop[k]);
    }
    EXPECT_EQ(k, doc->root->reserved_count ? 10 : 9);
    // The id is the document name behind a fixed prefix, except that "game" becomes
    // "game_seed.state".
    std::string id = std::string("game_seed.") + (std::string(doc->name) == "game" ? "state" : doc->name);
    EXPECT_EQ(text_of(cJSON_GetObjectItemCaseSensitive(schema.p, "schema")), id);
    EXPECT_STREQ(doc->schema_id, id.c_str());
    EXPECT_EQ(text_of(cJSON_GetObjectItemCaseSensitive(schema.p, "document")), doc->name);
    EXPECT_EQ(text_of(cJSON_GetObjectItemCaseSensitive(schema.p, "fragment")), doc->name);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(schema.p, "version")->valuedouble, 1);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(schema.p, "schema_version")->valuedouble, 2);
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(schema.p, "string_max")->valuedouble, doc->string_max);
    // Filled by the walk over the fields, which also requires each name to be defined in the
    // schema. Equal sizes afterwards therefore mean that the text defines no unused enum or type.
    std::set<std::string> enums, types;
    expect_type(schema.p, cJSON_GetObjectItemCaseSensitive(schema.p, "fields"), doc->root, doc->string_max, &enums, &types);
    expect_reserved(cJSON_GetObjectItemCaseSensitive(schema.p, "reserved"), doc->root);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(schema.p, "enums")), (int)enums.size());
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(schema.p, "types")), (int)types.size());
  }
}

TEST(DocSchema, SchemaJsonWithoutMemoryIsNeverPartial) {
  game_state_install_json_hooks();
  // Each round lets the allocation failure strike one step later, so the build is interrupted at
  // many different points.
  for (int n = 0; n < 400; ++n) {
    game_state_fail_allocations_after(n);
    cJSON* s = game_state_document_handler(1)->schema_json();
    // Turned off before the result is examined, so the checks and the cleanup do not run under the
    // forced failure.
    game_state_fail_allocations_after(-1);
    if (s) {
      // Null and an object with no members are both accepted as failure. An object that has
      // members but lacks "fields" was cut off midway and fails the test.
      EXPECT_TRUE(s->child == nullptr || cJSON_GetObjectItemCaseSensitive(s, "fields")) << n;
    }
    cJSON_Delete(s);
  }
}

}  // namespace
