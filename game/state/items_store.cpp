// Items: catalogue, reasons, the two stores, handles, the id index, store
// checks, re-indexing, containers and read-only iteration.
#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "game/save/save_handler.h"
#include "game/state/doc.h"
#include "game/state/items_local.h"

// >>catalogue
static const items_def_row kDefs[ITEMS_DEF_COUNT] = {
    {"tmpl.energy", 0, true, 100}, {"tmpl.gold", 0, true, 0},   {"tmpl.potion", 99, false, 0},
    {"tmpl.sword", 1, false, 0},   {"tmpl.wood", 999, false, 0}, {"tmpl.xp", 0, true, 0},
    {"trolley.coins", 0, true, 0},
};
// Stands in where a catalogue row gives no usable limit of its own. It lies below INT64_MAX, yet
// two entries this full would overflow a plain sum, which is why items_count saturates.
static const int64_t kStackCeiling = 9000000000000000000LL;

// Runs parallel to kDefs and is filled by def_ids() on first use, so call that before reading it.
static uint64_t s_def_ids[ITEMS_DEF_COUNT];
static bool s_def_ids_ready;

static void def_ids(void) {
  if (s_def_ids_ready) return;
  for (int i = 0; i < ITEMS_DEF_COUNT; ++i) s_def_ids[i] = qv_hash64_str(kDefs[i].name);
  s_def_ids_ready = true;
}

// Returns -1 for null, empty and unknown names. Names of 64 bytes or more are refused before any
// hashing, so the longest that can match has 63.
int items_def_find(const char* name) {
  if (!name || !name[0]) return -1;
  size_t n = strnlen(name, ITEMS_DEF_ID_CAP);
  if (n >= ITEMS_DEF_ID_CAP) return -1;
  def_ids();
  // The hash is only a quick filter: the strcmp in the loop decides, so two names sharing a hash
  // cannot be confused.
  uint64_t id = qv_hash64(name, n);
  for (int i = 0; i < ITEMS_DEF_COUNT; ++i)
    if (s_def_ids[i] == id && strcmp(kDefs[i].name, name) == 0) return i;
  return -1;
}

// Guards the kDefs accessors. A -1 from items_def_find aborts here, so callers must test for it
// first.
static void check_def(int index, const char* call) {
  if (index < 0 || index >= ITEMS_DEF_COUNT) qv_fatal(call, "no such item definition");
}

const char* items_def_name(int index) {
  check_def(index, "items_def_name");
  return kDefs[index].name;
}
uint64_t items_def_id(int index) {
  check_def(index, "items_def_id");
  def_ids();
  return s_def_ids[index];
}
bool items_def_is_currency(int index) {
  check_def(index, "items_def_is_currency");
  return kDefs[index].currency;
}
bool items_def_is_instance(int index) {
  check_def(index, "items_def_is_instance");
  return kDefs[index].max_stack == 1;
}
// "tmpl.energy" gives its cap of 100 and "tmpl.potion" its 99, while "tmpl.gold" has cap 0 and
// gets the ceiling. An instance item with max_stack 1 also falls through to the ceiling, so check
// items_def_is_instance before relying on this number.
int64_t items_def_entry_limit(int index) {
  check_def(index, "items_def_entry_limit");
  const items_def_row* d = &kDefs[index];
  if (d->currency) return d->currency_cap >= 1 && d->currency_cap < kStackCeiling ? d->currency_cap : kStackCeiling;
  return d->max_stack > 1 && d->max_stack < kStackCeiling ? d->max_stack : kStackCeiling;
}

// >>reasons
static const char* const kCategories[] = {
    "use",    "loot",   "sell",    "gift",     "init",     "drop",      "cheat",      "decay",      "admin",        "split",
    "merge",  "refund", "pickup",  "convert",  "shop_buy", "starting",  "migration",  "craft_cost", "level_cost", "quest_reward",
};

// "loot:chest/01" passes; "loot:", ":chest" and "loot:a b" do not. Null is simply invalid.
bool items_reason_valid(const char* reason) {
  if (!reason) return false;
  size_t n = strnlen(reason, ITEMS_REASON_MAX + 1);
  if (n > ITEMS_REASON_MAX) return false;
  // The first colon splits the text. A second one lands in the detail, where the character test
  // refuses it.
  const char* colon = strchr(reason, ':');
  if (!colon || colon == reason || !colon[1]) return false;
  // Lengths are compared as well as bytes, so a mere prefix such as "shop" does not pass for
  // "shop_buy".
  size_t cn = (size_t)(colon - reason);
  bool known = false;
  for (const char* c : kCategories)
    if (strlen(c) == cn && strncmp(c, reason, cn) == 0) known = true;
  if (!known) return false;
  for (const char* p = colon + 1; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '/' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// >>stores
static uint32_t s_container_gen[ITEMS_CONTAINER_CAP];
static uint32_t s_entry_gen[ITEMS_ENTRY_CAP];
static items_container_record s_tcontainers[ITEMS_TRANSIENT_CONTAINER_CAP];
static items_entry_record s_tentries[ITEMS_TRANSIENT_ENTRY_CAP];
static uint32_t s_tcontainer_gen[ITEMS_TRANSIENT_CONTAINER_CAP];
static uint32_t s_tentry_gen[ITEMS_TRANSIENT_ENTRY_CAP];
// False until the first items_reindex; until then the generations are 0 and no handle can resolve.
static bool s_indexed;

// The view is refilled on each call, so its pointers follow the record items_live_mut() returns.
// Callers share one static object. The generations live outside the document record and are
// therefore not part of what is saved.
items_store* items_persistent_store(void) {
  static items_store store;
  items_state* s = items_live_mut();
  store = {s->containers, s_container_gen, ITEMS_CONTAINER_CAP, s->entries, s_entry_gen, ITEMS_ENTRY_CAP, true};
  return &store;
}

items_store* items_transient_store(void) {
  static items_store store = {s_tcontainers, s_tcontainer_gen, ITEMS_TRANSIENT_CONTAINER_CAP,
                              s_tentries,    s_tentry_gen,     ITEMS_TRANSIENT_ENTRY_CAP,
                              false};
  return &store;
}

void items_bump(uint32_t* generation) {
  *generation += 1;
  // Generation 0 marks an invalid handle in decode_handle, so a counter that wraps from 4294967295
  // skips to 1.
  if (*generation == 0) *generation = 1;
}

// >>handles
static uint64_t make_handle(bool transient, int index, uint32_t generation) {
  // Transient index 5 at generation 3 gives low word 0x80000005 and handle 0x0000000380000005.
  // Persistent index 0 at generation 1 gives 0x0000000100000000, which is still non-zero.
  uint32_t low = (uint32_t)index | (transient ? ITEMS_TRANSIENT_BIT : 0u);
  return ((uint64_t)generation << 32) | low;
}

items_container items_make_container(const items_store* store, int index) {
  return {make_handle(!store->persistent, index, store->container_gen[index])};
}

items_entry items_make_entry(const items_store* store, int index) {
  return {make_handle(!store->persistent, index, store->entry_gen[index])};
}

// Shared by the lookup, resolve and valid functions. Returns null for a handle that is not live
// and writes `index` only on success.
static items_store* decode_handle(uint64_t h, bool entry, int* index) {
  items_ensure_indexed();
  uint32_t low = (uint32_t)h;
  uint32_t generation = (uint32_t)(h >> 32);
  items_store* store = (low & ITEMS_TRANSIENT_BIT) ? items_transient_store() : items_persistent_store();
  // With bit 31 masked off the value fits a non-negative int, so the upper bound below is the only
  // range test needed. It must come before the arrays are read.
  int i = (int)(low & ~ITEMS_TRANSIENT_BIT);
  int cap = entry ? store->entry_cap : store->container_cap;
  if (h == 0 || generation == 0 || i >= cap) return nullptr;
  // Both tests matter: in_use rejects a freed record, and the generation rejects a handle to an
  // earlier occupant of a reused one.
  bool live = entry ? store->entries[i].in_use && store->entry_gen[i] == generation
                    : store->containers[i].in_use && store->container_gen[i] == generation;
  if (!live) return nullptr;
  *index = i;
  return store;
}

items_store* items_lookup_container(items_container c, int* index) { return decode_handle(c.id, false, index); }

items_store* items_resolve_container(items_container c, int* index, const char* call) {
  items_store* store = decode_handle(c.id, false, index);
  if (!store) qv_fatal(call, "stale or malformed container handle");
  return store;
}

items_store* items_resolve_entry(items_entry e, int* index, const char* call) {
  items_store* store = decode_handle(e.id, true, index);
  if (!store) qv_fatal(call, "stale or malformed entry handle");
  return store;
}

bool items_container_valid(items_container c) {
  int index;
  return decode_handle(c.id, false, &index) != nullptr;
}

bool items_entry_valid(items_entry e) {
  int index;
  return decode_handle(e.id, true, &index) != nullptr;
}

// >>store checks
typedef struct id_ref {
  uint32_t id;
  int16_t index;
} id_ref;

// Insertion sort, ascending by id; the arrays hold at most 128 elements. Equal ids end up side by
// side, which the duplicate checks rely on.
static void sort_ids(id_ref* a, int n) {
  for (int i = 1; i < n; ++i) {
    id_ref v = a[i];
    int j = i - 1;
    while (j >= 0 && a[j].id > v.id) {
      a[j + 1] = a[j];
      --j;
    }
    a[j + 1] = v;
  }
}

// Changes nothing and stops at the first broken rule, leaving its text in `msg`. It works on any
// state passed in, not just the live one. An unknown definition name is accepted here, since
// items_post_load quarantines such entries instead.
bool items_store_check(const items_state* s, char* msg, int msg_len) {
  if (!s) {
    game_doc_msg(msg, msg_len, "state is null");
    return false;
  }
  if (s->last_container_id == UINT32_MAX || s->last_entry_id == UINT32_MAX) {
    game_doc_msg(msg, msg_len, "reserved persisted id counter");
    return false;
  }
  // Containers are checked before entries, because the entry checks rely on each live container's
  // capacity being within ITEMS_SLOT_CAP.
  id_ref cids[ITEMS_CONTAINER_CAP];
  int cn = 0;
  for (int i = 0; i < ITEMS_CONTAINER_CAP; ++i) {
    const items_container_record* c = &s->containers[i];
    if (!c->in_use) continue;
    if (c->container_id == 0 || c->container_id == UINT32_MAX) {
      game_doc_msg(msg, msg_len, "reserved container id");
      return false;
    }
    if (c->capacity > ITEMS_SLOT_CAP || c->policy >= ITEMS_POLICY_COUNT) {
      game_doc_msg(msg, msg_len, "invalid container policy or capacity");
      return false;
    }
    cids[cn++] = {c->container_id, (int16_t)i};
  }
  id_ref eids[ITEMS_ENTRY_CAP];
  int en = 0;
  // One bit per slot, 16 bytes per container. Slot 37 is byte 4, bit 5, mask 0x20.
  uint8_t taken[ITEMS_CONTAINER_CAP][ITEMS_SLOT_CAP / 8];
  memset(taken, 0, sizeof taken);
  for (int i = 0; i < ITEMS_ENTRY_CAP; ++i) {
    const items_entry_record* e = &s->entries[i];
    if (!e->in_use) continue;
    if (e->entry_id == 0 || e->entry_id == UINT32_MAX) {
      game_doc_msg(msg, msg_len, "reserved entry id");
      return false;
    }
    // The range test comes first so that a bad container index never reaches the array.
    if (e->container >= ITEMS_CONTAINER_CAP || !s->containers[e->container].in_use) {
      game_doc_msg(msg, msg_len, "entry has no live container");
      return false;
    }
    // The bounded length refuses a name with no terminator in its first 64 bytes, rather than
    // reading on.
    size_t def_len = strnlen(e->def_id, ITEMS_DEF_ID_CAP);
    // Slot below capacity, and capacity at most 128, also keeps the bitmap index that follows in
    // bounds.
    if (e->slot >= s->containers[e->container].capacity || e->count <= 0 || def_len == 0 ||
        def_len >= ITEMS_DEF_ID_CAP) {
      game_doc_msg(msg, msg_len, "invalid entry slot, count, or definition");
      return false;
    }
    uint8_t* bits = &taken[e->container][e->slot / 8];
    uint8_t bit = (uint8_t)(1u << (e->slot % 8));
    if (*bits & bit) {
      game_doc_msg(msg, msg_len, "duplicate container slot");
      return false;
    }
    *bits |= bit;
    eids[en++] = {e->entry_id, (int16_t)i};
  }
  // After sorting, duplicates are neighbours and the highest id is last, which the remaining
  // checks use.
  sort_ids(cids, cn);
  sort_ids(eids, en);
  for (int i = 1; i < cn; ++i)
    if (cids[i].id == cids[i - 1].id) {
      game_doc_msg(msg, msg_len, "duplicate container id");
      return false;
    }
  for (int i = 1; i < en; ++i)
    if (eids[i].id == eids[i - 1].id) {
      game_doc_msg(msg, msg_len, "duplicate entry id");
      return false;
    }
  // New ids come from incrementing the counter. With the counter at 5 and a live id 7, the second
  // new container would get 7 again.
  if ((cn > 0 && s->last_container_id < cids[cn - 1].id) || (en > 0 && s->last_entry_id < eids[en - 1].id)) {
    game_doc_msg(msg, msg_len, "persisted id counter is behind live ids");
    return false;
  }
  return true;
}

// >>index
static id_ref s_cindex[ITEMS_CONTAINER_CAP];
static int s_ccount;
static id_ref s_eindex[ITEMS_ENTRY_CAP];
static int s_ecount;

// Call after adding or removing persistent records, once the record and its counter are both
// final. The check runs before the index is touched and aborts on failure, so the index is only
// ever built from a store that passed.
void items_index_rebuild(void) {
  const items_state* s = items_live_mut();
  char msg[GAME_DOC_MSG_CAP];
  if (!items_store_check(s, msg, sizeof msg)) {
    char what[192];
    snprintf(what, sizeof what, "item store check failed: %s", msg);
    qv_fatal("items", what);
  }
  s_ccount = 0;
  for (int i = 0; i < ITEMS_CONTAINER_CAP; ++i)
    if (s->containers[i].in_use) s_cindex[s_ccount++] = {s->containers[i].container_id, (int16_t)i};
  s_ecount = 0;
  for (int i = 0; i < ITEMS_ENTRY_CAP; ++i)
    if (s->entries[i].in_use) s_eindex[s_ecount++] = {s->entries[i].entry_id, (int16_t)i};
  sort_ids(s_cindex, s_ccount);
  sort_ids(s_eindex, s_ecount);
}

// Binary search; needs the ascending, duplicate-free order that items_index_rebuild produces.
// Returns the record's index in the store, not its position in `a`.
static int index_find(const id_ref* a, int n, uint32_t id) {
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (a[mid].id == id) return a[mid].index;
    if (a[mid].id < id) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

void items_reindex(void) {
  // Set before the work, so an items_ensure_indexed reached from within would return at once
  // instead of recursing.
  s_indexed = true;
  // Free records are bumped too, so no older handle can match whatever later occupies them. The
  // first run lifts the generations from 0 to 1, making handles possible.
  for (uint32_t& g : s_container_gen) items_bump(&g);
  for (uint32_t& g : s_entry_gen) items_bump(&g);
  memset(s_tcontainers, 0, sizeof s_tcontainers);
  memset(s_tentries, 0, sizeof s_tentries);
  for (uint32_t& g : s_tcontainer_gen) items_bump(&g);
  for (uint32_t& g : s_tentry_gen) items_bump(&g);
  // Comes last and checks the live record as it now stands, so a record that breaks the store
  // rules aborts here.
  items_index_rebuild();
}

void items_ensure_indexed(void) {
  if (!s_indexed) items_reindex();
}

void items_post_load(void) {
  items_reindex();
  items_state* s = items_live_mut();
  // The flag is recomputed for each live entry, so one quarantined earlier is released once its
  // definition is known. Ids and slots do not change, so the index stays valid.
  for (items_entry_record& e : s->entries)
    if (e.in_use) e.quarantined = items_def_find(e.def_id) < 0;
}

// >>containers
int items_create_container(int kind, uint32_t capacity, uint32_t policy, items_container* out) {
  items_ensure_indexed();
  // Cleared up front so that every error return leaves the caller with the null handle.
  if (out) *out = {0};
  if (kind != ITEMS_KIND_PERSISTENT && kind != ITEMS_KIND_TRANSIENT) return ITEMS_ERR_KIND;
  // Capacity 0 is accepted and gives a container that can hold no entry.
  if (capacity > ITEMS_SLOT_CAP || policy >= ITEMS_POLICY_COUNT) return ITEMS_ERR_NO_ROOM;
  items_store* store = kind == ITEMS_KIND_PERSISTENT ? items_persistent_store() : items_transient_store();
  int index = -1;
  for (int i = 0; i < store->container_cap; ++i)
    if (!store->containers[i].in_use) {
      index = i;
      break;
    }
  if (index < 0) return ITEMS_ERR_FULL;
  items_state* s = items_live_mut();
  // Tested before the record is touched, so a refusal changes nothing. At 4294967293 one more id
  // can still be issued. Transient containers take no id and skip this.
  if (store->persistent && s->last_container_id >= 4294967294u) return ITEMS_ERR_IDS_EXHAUSTED;
  items_container_record* c = &store->containers[index];
  memset(c, 0, sizeof *c);
  c->in_use = true;
  c->capacity = capacity;
  c->policy = policy;
  // Must precede items_make_container below, which packs the new generation into the returned
  // handle.
  items_bump(&store->container_gen[index]);
  if (store->persistent) {
    // Incrementing first means a counter of 0 issues id 1, never the reserved 0. It also keeps the
    // counter level with the new id, as the store check in the rebuild demands.
    c->container_id = ++s->last_container_id;
    items_index_rebuild();
    game_save_mark_dirty();
  }
  if (out) *out = items_make_container(store, index);
  return ITEMS_OK;
}

// Ids outlive a re-index while handles do not, so this is how to get a fresh handle.
items_container items_find_container(uint32_t container_id) {
  items_ensure_indexed();
  if (container_id == 0 || container_id == UINT32_MAX) return {0};
  int index = index_find(s_cindex, s_ccount, container_id);
  return index < 0 ? items_container{0} : items_make_container(items_persistent_store(), index);
}

items_entry items_find_entry(uint32_t entry_id) {
  items_ensure_indexed();
  if (entry_id == 0 || entry_id == UINT32_MAX) return {0};
  int index = index_find(s_eindex, s_ecount, entry_id);
  return index < 0 ? items_entry{0} : items_make_entry(items_persistent_store(), index);
}

uint32_t items_container_id(items_container c) {
  int index;
  items_store* store = items_resolve_container(c, &index, "items_container_id");
  return store->persistent ? store->containers[index].container_id : 0;
}

bool items_container_transient(items_container c) {
  int index;
  return !items_resolve_container(c, &index, "items_container_transient")->persistent;
}

uint32_t items_container_capacity(items_container c) {
  int index;
  return items_resolve_container(c, &index, "items_container_capacity")->containers[index].capacity;
}

uint32_t items_container_policy(items_container c) {
  int index;
  return items_resolve_container(c, &index, "items_container_policy")->containers[index].policy;
}

int items_destroy_container(items_container c) {
  int index;
  items_store* store = items_resolve_container(c, &index, "items_destroy_container");
  // Quarantined entries count as contents too. Removing their container would leave them without a
  // live one, which the store check treats as fatal.
  for (int i = 0; i < store->entry_cap; ++i)
    if (store->entries[i].in_use && store->entries[i].container == (uint32_t)index) return ITEMS_ERR_NOT_EMPTY;
  memset(&store->containers[index], 0, sizeof store->containers[index]);
  // Makes outstanding handles to this container stale. The id counter is not lowered, so the id is
  // not issued again.
  items_bump(&store->container_gen[index]);
  if (store->persistent) {
    items_index_rebuild();
    game_save_mark_dirty();
  }
  return ITEMS_OK;
}

// Shrinking never drops or moves entries: with one in slot 10, capacity 10 is refused and 11 is
// accepted. The generation is left alone, so existing handles stay valid.
int items_set_capacity(items_container c, uint32_t capacity) {
  int index;
  items_store* store = items_resolve_container(c, &index, "items_set_capacity");
  if (capacity > ITEMS_SLOT_CAP) return ITEMS_ERR_NO_ROOM;
  for (int i = 0; i < store->entry_cap; ++i) {
    const items_entry_record* e = &store->entries[i];
    if (e->in_use && e->container == (uint32_t)index && e->slot >= capacity) return ITEMS_ERR_NO_ROOM;
  }
  store->containers[index].capacity = capacity;
  if (store->persistent) {
    items_index_rebuild();
    game_save_mark_dirty();
  }
  return ITEMS_OK;
}

// >>counting
int64_t items_count(items_container c, const char* def) {
  int index;
  items_store* store = items_resolve_container(c, &index, "items_count");
  int d = items_def_find(def);
  // Unknown and instance definitions give 0 only after the handle has been resolved, so a stale
  // container aborts whatever the name.
  if (d < 0 || items_def_is_instance(d)) return 0;
  int64_t sum = 0;
  for (int i = 0; i < store->entry_cap; ++i) {
    const items_entry_record* e = &store->entries[i];
    if (!e->in_use || e->container != (uint32_t)index || e->quarantined || strcmp(e->def_id, kDefs[d].name) != 0)
      continue;
    // Compares against the remaining room to avoid overflow. With sum 9000000000000000000 only
    // 223372036854775807 more fits, so a count of 1000000000000000000 yields INT64_MAX.
    sum = e->count > INT64_MAX - sum ? INT64_MAX : sum + e->count;
  }
  return sum;
}

bool items_has(items_container c, const char* def, int64_t amount) {
  // The handle is still resolved, so a stale one aborts here as it does for other amounts. An
  // amount of 0 is always met, even for an unknown definition.
  if (amount < 0) {
    int index;
    items_resolve_container(c, &index, "items_has");
    return false;
  }
  return items_count(c, def) >= amount;
}

// >>entries and iteration
void items_slot_map(const items_store* store, int container, int16_t* by_slot) {
  // `by_slot` must have room for ITEMS_SLOT_CAP elements whatever the container's capacity, since
  // all of them are written.
  for (int i = 0; i < ITEMS_SLOT_CAP; ++i) by_slot[i] = -1;
  for (int i = 0; i < store->entry_cap; ++i) {
    const items_entry_record* e = &store->entries[i];
    if (e->in_use && e->container == (uint32_t)container && e->slot < ITEMS_SLOT_CAP) by_slot[e->slot] = (int16_t)i;
  }
}

// Copies the fields out, except that def_id points into the record itself.
items_entry_info items_entry_get(items_entry e) {
  int index;
  items_store* store = items_resolve_entry(e, &index, "items_entry_get");
  const items_entry_record* r = &store->entries[index];
  items_entry_info info = {};
  info.entry_id = r->entry_id;
  // The record stores its container as an index into the same store, so it is translated to the
  // persistent id here.
  info.container_id = store->persistent ? store->containers[r->container].container_id : 0;
  info.slot = r->slot;
  info.def_id = r->def_id;
  info.count = r->count;
  info.level = r->level;
  info.durability = r->durability;
  info.quarantined = r->quarantined;
  return info;
}

items_container items_entry_container(items_entry e) {
  int index;
  items_store* store = items_resolve_entry(e, &index, "items_entry_container");
  return items_make_container(store, (int)store->entries[index].container);
}

int items_container_count(void) {
  items_ensure_indexed();
  return s_ccount;
}

// Positions follow ascending id and shift when containers are destroyed: after removing position
// 0, the former position 1 takes its place.
items_container items_container_at(int index) {
  items_ensure_indexed();
  if (index < 0 || index >= s_ccount) qv_fatal("items_container_at", "index out of range");
  return items_make_container(items_persistent_store(), s_cindex[index].index);
}

int items_entry_count(items_container c) {
  int index;
  items_store* store = items_resolve_container(c, &index, "items_entry_count");
  int n = 0;
  for (int i = 0; i < store->entry_cap; ++i)
    if (store->entries[i].in_use && store->entries[i].container == (uint32_t)index) ++n;
  return n;
}

// Rebuilds the slot map on each call, so walking a whole container rescans the store for each
// entry.
items_entry items_entry_at(items_container c, int n) {
  int index;
  items_store* store = items_resolve_container(c, &index, "items_entry_at");
  int16_t by_slot[ITEMS_SLOT_CAP];
  items_slot_map(store, index, by_slot);
  for (int slot = 0; slot < ITEMS_SLOT_CAP; ++slot) {
    if (by_slot[slot] < 0) continue;
    // `n` counts down over occupied slots. With slots 2 and 5 held and n = 1, slot 2 lowers it to
    // 0 and slot 5 is returned. A negative `n` never matches and ends in the abort below.
    if (n-- == 0) return items_make_entry(store, by_slot[slot]);
  }
  qv_fatal("items_entry_at", "index out of range");
}
