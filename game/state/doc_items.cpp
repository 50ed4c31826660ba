// The `items` document: tables, schema text and the aggregate list codec of
// containers and entries.
#include "game/state/doc_items.h"

#include <string.h>

#include "game/state/doc_table.h"
#include "game/state/items_local.h"

// >>schema
static const char kSchema[] = R"json({
  "schema": "game_seed.items",
  "document": "items",
  "fragment": "items",
  "version": 1,
  "schema_version": 2,
  "string_max": 64,
  "enums": {
    "ContainerPolicy": ["generic", "currency_only", "equipment"]
  },
  "types": {
    "ItemEntry": {
      "kind": "object",
      "fields": [
        {"path": "entry_id", "type": "u32", "default": 1, "min": 1, "max": 4294967294},
        {"path": "slot", "type": "u32", "default": 0, "min": 0, "max": 127},
        {"path": "def_id", "type": "string", "max_length": 63},
        {"path": "count", "type": "i64", "default": "0", "min": "0", "max": "9000000000000000000"},
        {"path": "level", "type": "int", "default": 1, "min": 1, "max": 9999},
        {"path": "durability", "type": "float", "default": 1, "min": 0, "max": 1},
        {"path": "quarantined", "type": "bool", "default": false}
      ],
      "reserved": ["container", "container_id", "entry_key", "key"]
    },
    "ItemContainer": {
      "kind": "object",
      "fields": [
        {"path": "container_id", "type": "u32", "default": 1, "min": 1, "max": 4294967294},
        {"path": "capacity", "type": "u32", "default": 0, "min": 0, "max": 128},
        {"path": "policy", "type": "enum", "enum": "ContainerPolicy", "default": "generic"},
        {"path": "entries", "type": "list<ItemEntry>", "max_count": 128, "order_by": ["slot", "entry_id"]}
      ],
      "reserved": ["entry_keys", "id", "name"]
    }
  },
  "fields": [
    {"path": "last_container_id", "type": "u32", "default": 0, "min": 0, "max": 4294967294},
    {"path": "last_entry_id", "type": "u32", "default": 0, "min": 0, "max": 4294967294},
    {"path": "containers", "type": "list<ItemContainer>", "max_count": 8, "order_by": ["container_id"]}
  ],
  "reserved": ["owned"]
})json";

// >>tables
static const char* const kPolicyMembers[] = {"generic", "currency_only", "equipment"};
// The names stand in the order of the policy values, and the 3 is a literal that has to grow with
// the list.
static const game_doc_enum kPolicy = {"ContainerPolicy", kPolicyMembers, 3};

// An entry's JSON does not say which container it is in; its place inside the container's
// `entries` array does. These names are reserved, not fields.
static const char* const kEntryReserved[] = {"container", "container_id", "entry_key", "key"};
// An `entry_id` starts at 1, so 0 is no valid id, and its upper limit of 4294967294 leaves out the
// largest uint32_t value. `slot` ends at 127 because a container has at most 128 slots.
static const game_doc_field kEntryFields[] = {
    DOC_U32(items_entry_record, entry_id, 1, 1, GAME_DOC_U32_MAX_VALUE),
    DOC_U32(items_entry_record, slot, 0, 0, 127),
    DOC_STRING(items_entry_record, def_id, nullptr),
    DOC_I64(items_entry_record, count, 0, 0, GAME_DOC_I64_MAX_VALUE),
    DOC_INT(items_entry_record, level, 1, 1, 9999),
    DOC_FLOAT(items_entry_record, durability, 1, 0, 1),
    DOC_BOOL(items_entry_record, quarantined, false),
};
static const game_doc_type kEntry = {.name = "ItemEntry",
                                     .fields = kEntryFields,
                                     .field_count = DOC_COUNT(kEntryFields),
                                     .reserved = kEntryReserved,
                                     .reserved_count = 4,
                                     .size = sizeof(items_entry_record)};

// Repeats `order_by` from the schema. In this file the order itself comes from entry_before, so a
// new sort key has to be added there too.
static const char* const kEntryOrder[] = {"slot", "entry_id"};
static const char* const kContainerReserved[] = {"entry_keys", "id", "name"};
// The `entries` row names no struct member: entries sit in one flat array in items_state and refer
// to their container by index. That is why this document has its own list functions.
static const game_doc_field kContainerFields[] = {
    DOC_U32(items_container_record, container_id, 1, 1, GAME_DOC_U32_MAX_VALUE),
    DOC_U32(items_container_record, capacity, 0, 0, ITEMS_SLOT_CAP),
    DOC_ENUM(items_container_record, policy, ITEMS_POLICY_GENERIC, &kPolicy),
    game_doc_field_list("entries", &kEntry, ITEMS_ENTRY_CAP, kEntryOrder, 2),
};
// The encoder, the reader and the validator each stop at this count. A new scalar field goes
// before `entries` and raises the number; otherwise it would be neither written, required nor
// checked.
static const int kContainerScalars = 3;  // the fields before `entries`
static const game_doc_type kContainer = {.name = "ItemContainer",
                                         .fields = kContainerFields,
                                         .field_count = DOC_COUNT(kContainerFields),
                                         .reserved = kContainerReserved,
                                         .reserved_count = 3,
                                         .size = sizeof(items_container_record)};

static const char* const kContainerOrder[] = {"container_id"};
static const char* const kReserved[] = {"owned"};
// Both last-id fields may be 0, unlike the ids themselves, so an empty store with no id handed out
// is valid.
static const game_doc_field kFields[] = {
    DOC_U32(items_state, last_container_id, 0, 0, GAME_DOC_U32_MAX_VALUE),
    DOC_U32(items_state, last_entry_id, 0, 0, GAME_DOC_U32_MAX_VALUE),
    game_doc_field_list("containers", &kContainer, ITEMS_CONTAINER_CAP, kContainerOrder, 1),
};
static const game_doc_type kRoot = {.name = nullptr,
                                    .fields = kFields,
                                    .field_count = DOC_COUNT(kFields),
                                    .reserved = kReserved,
                                    .reserved_count = 1,
                                    .size = sizeof(items_state)};

// >>list encoding
// Insertion sort of record indexes: at most 128 elements, no allocation.
static void sort_containers(const items_state* s, int* order, int n) {
  // Sorts the indexes and leaves the records in place, because entries point at containers by
  // index. For ids 5, 2, 9 in records 0, 1, 2 the order becomes 1, 0, 2.
  for (int i = 1; i < n; ++i) {
    int v = order[i], j = i - 1;
    while (j >= 0 && s->containers[order[j]].container_id > s->containers[v].container_id) {
      order[j + 1] = order[j];
      --j;
    }
    order[j + 1] = v;
  }
}

// Orders by slot, then by id, so entries that share a slot still come out in a fixed order. Given
// (3, 9), (3, 7), (1, 12) as slot and id, the result is (1, 12), (3, 7), (3, 9).
static bool entry_before(const items_entry_record* a, const items_entry_record* b) {
  return a->slot != b->slot ? a->slot < b->slot : a->entry_id < b->entry_id;
}

static void sort_entries(const items_state* s, int* order, int n) {
  for (int i = 1; i < n; ++i) {
    int v = order[i], j = i - 1;
    while (j >= 0 && entry_before(&s->entries[v], &s->entries[order[j]])) {
      order[j + 1] = order[j];
      --j;
    }
    order[j + 1] = v;
  }
}

// Partial values may stay in the arena on failure: the document encoder
// takes back everything the whole encoding allocated.
static qv_json_value* encode_record(qv_json_arena* arena, const game_doc_type* type, int field_count,
                                    const void* record) {
  qv_json_value* obj = qv_json_make_object(arena);
  if (!obj) return nullptr;
  for (int i = 0; i < field_count; ++i) {
    const game_doc_field* f = &type->fields[i];  // static names: the tree borrows them
    if (!qv_json_add_borrowed(obj, f->name, f->name_len, game_doc_encode_scalar(arena, f, record))) return nullptr;
  }
  return obj;
}

static qv_json_value* encode_entries(qv_json_arena* arena, const items_state* s, int container) {
  qv_json_value* arr = qv_json_make_array(arena);
  if (!arr) return nullptr;
  int order[ITEMS_ENTRY_CAP];
  int n = 0;
  for (int i = 0; i < ITEMS_ENTRY_CAP; ++i)
    if (s->entries[i].in_use && s->entries[i].container == (uint32_t)container) order[n++] = i;
  sort_entries(s, order, n);
  for (int i = 0; i < n; ++i)
    if (!qv_json_append(arr, encode_record(arena, &kEntry, kEntry.field_count, &s->entries[order[i]]))) return nullptr;
  return arr;
}

static qv_json_value* encode_containers(qv_json_arena* arena, const game_doc_field*, const void* record) {
  const items_state* s = (const items_state*)record;
  qv_json_value* arr = qv_json_make_array(arena);
  if (!arr) return nullptr;
  int order[ITEMS_CONTAINER_CAP];
  int n = 0;
  for (int i = 0; i < ITEMS_CONTAINER_CAP; ++i)
    if (s->containers[i].in_use) order[n++] = i;
  sort_containers(s, order, n);
  for (int i = 0; i < n; ++i) {
    qv_json_value* c = encode_record(arena, &kContainer, kContainerScalars, &s->containers[order[i]]);
    if (!c || !qv_json_add_borrowed(c, "entries", 7, encode_entries(arena, s, order[i])) || !qv_json_append(arr, c))
      return nullptr;
  }
  return arr;
}

// >>list decoding
static bool read_required(const game_doc_type* type, int field_count, void* record, const qv_json_value* obj,
                          char* msg, int msg_len) {
  const qv_json_value* cursor = qv_json_first(obj);
  for (int i = 0; i < field_count; ++i) {
    const game_doc_field* f = &type->fields[i];
    const qv_json_value* v = game_doc_member(obj, f->name, &cursor);
    if (!v) {
      game_doc_msg(msg, msg_len, "missing required aggregate field %s", f->name);
      return false;
    }
    if (!game_doc_read_scalar(f, record, v, false, msg, msg_len)) return false;
  }
  return true;
}

static bool read_containers(const game_doc_field*, void* record, const qv_json_value* v, char* msg, int msg_len) {
  items_state* s = (items_state*)record;
  if (!qv_json_is_array(v)) {
    game_doc_msg(msg, msg_len, "aggregate must be array");
    return false;
  }
  if (qv_json_count(v) > ITEMS_CONTAINER_CAP) {
    game_doc_msg(msg, msg_len, "too many aggregate entries");
    return false;
  }
  // First pass: the shape and the total number of entries.
  int total = 0;
  for (const qv_json_value* c = qv_json_first(v); c; c = qv_json_next(c)) {
    const qv_json_value* entries = qv_json_get(c, "entries");
    if (!qv_json_is_array(entries)) {
      game_doc_msg(msg, msg_len, "aggregate entry is truncated");
      return false;
    }
    total += (int)qv_json_count(entries);
    if (total > ITEMS_ENTRY_CAP) {
      game_doc_msg(msg, msg_len, "too many nested entries");
      return false;
    }
  }
  // Then read every field (all required) into records 0, 1, ... in array
  // order; `record` is a scratch copy, so a failure leaves nothing behind.
  memset(s->containers, 0, sizeof s->containers);
  memset(s->entries, 0, sizeof s->entries);
  int ci = 0, ei = 0;
  for (const qv_json_value* c = qv_json_first(v); c; c = qv_json_next(c), ++ci) {
    if (!qv_json_is_object(c)) {
      game_doc_msg(msg, msg_len, "aggregate entry must be object");
      return false;
    }
    items_container_record* cr = &s->containers[ci];
    cr->in_use = true;
    if (!read_required(&kContainer, kContainerScalars, cr, c, msg, msg_len)) return false;
    const qv_json_value* entries = qv_json_get(c, "entries");
    if (!qv_json_is_array(entries)) {
      game_doc_msg(msg, msg_len, "missing required nested array");
      return false;
    }
    for (const qv_json_value* e = qv_json_first(entries); e; e = qv_json_next(e), ++ei) {
      if (!qv_json_is_object(e)) {
        game_doc_msg(msg, msg_len, "nested entry must be object");
        return false;
      }
      items_entry_record* er = &s->entries[ei];
      er->in_use = true;
      er->container = (uint32_t)ci;
      if (!read_required(&kEntry, kEntry.field_count, er, e, msg, msg_len)) return false;
    }
  }
  return true;
}

// >>validation
static bool validate_records(const void* record, char* msg, int msg_len) {
  // Checks the ranges of single fields first, then the links between records, and last the store
  // as a whole. The first failure ends it with its message.
  const items_state* s = (const items_state*)record;
  for (int i = 0; i < ITEMS_CONTAINER_CAP; ++i) {
    if (!s->containers[i].in_use) continue;
    for (int f = 0; f < kContainerScalars; ++f)
      if (!game_doc_validate_scalar(&kContainerFields[f], &s->containers[i], msg, msg_len)) return false;
  }
  for (int i = 0; i < ITEMS_ENTRY_CAP; ++i) {
    const items_entry_record* e = &s->entries[i];
    if (!e->in_use) continue;
    for (int f = 0; f < kEntry.field_count; ++f)
      if (!game_doc_validate_scalar(&kEntryFields[f], e, msg, msg_len)) return false;
    // The bound is tested first, because the second half uses the value as an index. An entry may
    // not point at a record that is out of use, since encoding would then leave it out.
    if (e->container >= ITEMS_CONTAINER_CAP || !s->containers[e->container].in_use) {
      game_doc_msg(msg, msg_len, "nested entry has no live parent");
      return false;
    }
  }
  // Runs last, so it sees only live records whose fields are in range and whose parents exist.
  return items_store_check(s, msg, msg_len);
}

// >>document
static items_state s_live;
static items_state s_scratch;

// Filled by position. The 64 is `string_max`, room for a 63-character `def_id` and its terminator.
// The four functions take the places that the gameplay documents leave null.
static const game_doc kDoc = {
    "items",           "game_seed.items", 1, 64, &kRoot, &s_live, &s_scratch, kSchema,
    encode_containers, read_containers,   validate_records, items_reindex, true,
};

static void items_h_post_load(void) { items_post_load(); }

// Defines items_handler_record, which items_handler returns below, so it has to stay above that
// function.
GAME_DOC_HANDLER(items, "items", &kDoc, nullptr, items_h_post_load)

const items_state* items_live(void) { return &s_live; }
items_state* items_live_mut(void) { return &s_live; }
const game_doc* items_doc(void) { return &kDoc; }
const game_save_handler* items_handler(void) { return &items_handler_record; }
bool items_validate(const items_state* s, char* m, int n) { return game_doc_validate(&kDoc, s, m, n); }
void items_defaults(items_state* s) { game_doc_defaults(&kDoc, s); }
bool items_decode_into(items_state* state, const qv_json_value* fragment, char* msg, int msg_len) {
  return game_doc_decode_into(&kDoc, state, fragment, msg, msg_len);
}
