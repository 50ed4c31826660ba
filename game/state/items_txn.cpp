// Items: the transactions (add, remove, instances, payments, acquire,
// upgrade, move) and the events they emit.
#include <string.h>

#include "engine/core/core.h"
#include "game/save/save_handler.h"
#include "game/state/state_events_emit.h"
#include "game/state/items_local.h"

// >>events
static void emit_txn(const items_store* store, const char* op, const char* def, int container, int entry,
                     int64_t requested, int64_t applied, int64_t before, int64_t after, const char* reason) {
  // Scratch stores, those not marked persistent, change without events. The ids below are read out
  // of the container and entry records, so a caller that is about to free the entry must emit
  // first.
  if (!store->persistent || !game_state_events_enabled()) return;
  static game_state_payload p;
  game_state_payload_begin(&p, sizeof(items_txn_payload));
  items_txn_payload f = {};
  f.op = game_state_payload_add_text(&p, op);
  f.def_id = game_state_payload_add_text(&p, def);
  f.container_id = store->containers[container].container_id;
  f.entry_id = store->entries[entry].entry_id;
  f.requested_delta = requested;
  f.applied_delta = applied;
  f.before_count = before;
  f.after_count = after;
  f.reason = game_state_payload_add_text(&p, reason);
  game_state_payload_set_fixed(&p, &f);
  game_state_emit(GAME_STATE_EVENT_ITEMS_TXN, &p, 8);
}

// Needed after an entry appears, disappears or changes container or slot: the index has to be
// rebuilt as well as the save marked. Non-persistent stores need neither.
static void structural_change(const items_store* store) {
  if (!store->persistent) return;
  items_index_rebuild();
  game_save_mark_dirty();
}

// After taking from entries: a freed record changes the structure, a smaller
// count only the save.
static void taken(const items_store* store, bool freed) {
  if (freed) structural_change(store);
  else if (store->persistent) game_save_mark_dirty();
}

// >>placement
// Where an add or a new entry goes, decided before anything changes.
typedef struct add_plan {
  int existing;  // entry index stacked onto, or -1 for a new entry
  int slot;      // new entry: its slot
  int record;    // new entry: its record
  // Units that will really land; can be less than the caller asked for.
  int64_t applied;
  // Count of the entry before the add, 0 for a new entry.
  int64_t before;
} add_plan;

// Turns the caller's slot into a free one. A slot of 0 or more must lie below the capacity and be
// empty, -1 takes the lowest empty slot, and other negatives are refused. In by_slot a negative
// value marks an empty slot.
static int choose_slot(const items_store* store, int container, int slot, const int16_t* by_slot, int* out) {
  uint32_t capacity = store->containers[container].capacity;
  if (slot >= 0) {
    if ((uint32_t)slot >= capacity || by_slot[slot] >= 0) return ITEMS_ERR_SLOT;
    *out = slot;
    return ITEMS_OK;
  }
  if (slot != -1) return ITEMS_ERR_SLOT;
  for (uint32_t s = 0; s < capacity; ++s)
    if (by_slot[s] < 0) {
      *out = (int)s;
      return ITEMS_OK;
    }
  return ITEMS_ERR_NO_ROOM;
}

// Finds a slot and an unused record for a new entry without writing to the store. It leaves
// p->applied to the caller, because only the caller knows the limit on the count.
static int plan_new_entry(const items_store* store, int container, int slot, const int16_t* by_slot, add_plan* p) {
  int code = choose_slot(store, container, slot, by_slot, &p->slot);
  if (code != ITEMS_OK) return code;
  p->record = -1;
  for (int i = 0; i < store->entry_cap; ++i)
    if (!store->entries[i].in_use) {
      p->record = i;
      break;
    }
  if (p->record < 0) return ITEMS_ERR_FULL;
  // write_entry increments before use, so the highest id handed out is 4294967294: a last id of
  // 4294967293 still passes here, and the next attempt is refused. This also keeps the counter
  // from wrapping round to 0.
  if (store->persistent && items_live_mut()->last_entry_id >= 4294967294u) return ITEMS_ERR_IDS_EXHAUSTED;
  p->existing = -1;
  p->before = 0;
  return ITEMS_OK;
}

// Decides between topping up a stack and opening a new entry, and how many units fit. A partial
// fit counts as success: with a limit of 99, a stack of 95 and an amount of 10, applied is 4 and
// before is 95. The other 6 are not placed elsewhere; the caller learns of them through applied.
static int plan_add(const items_store* store, int container, int d, int64_t amount, int slot, add_plan* p) {
  uint32_t policy = store->containers[container].policy;
  // Equipment containers refuse every add of this kind, whereas plan_instance lets them through.
  // Currency-only containers accept just definitions flagged as currency.
  if (policy == ITEMS_POLICY_EQUIPMENT || (policy == ITEMS_POLICY_CURRENCY_ONLY && !items_def_is_currency(d)))
    return ITEMS_ERR_POLICY;
  const char* name = items_def_name(d);
  int64_t limit = items_def_entry_limit(d);
  int16_t by_slot[ITEMS_SLOT_CAP];
  items_slot_map(store, container, by_slot);
  int existing = -1;
  if (slot >= 0) {
    // A named slot that holds a different definition leaves existing at -1, and choose_slot then
    // rejects it as occupied.
    if (slot < ITEMS_SLOT_CAP && by_slot[slot] >= 0 && strcmp(store->entries[by_slot[slot]].def_id, name) == 0)
      existing = by_slot[slot];
  } else {
    for (int s = 0; s < ITEMS_SLOT_CAP && existing < 0; ++s)
      if (by_slot[s] >= 0 && strcmp(store->entries[by_slot[s]].def_id, name) == 0) existing = by_slot[s];
  }
  // A full stack is treated differently by request: with a named slot it ends in ITEMS_ERR_NO_ROOM
  // below, with slot -1 it falls through to a new entry.
  if (existing >= 0 && (slot >= 0 || store->entries[existing].count < limit)) {
    int64_t room = limit - store->entries[existing].count;
    int64_t applied = room < amount ? room : amount;
    if (applied <= 0) return ITEMS_ERR_NO_ROOM;
    p->existing = existing;
    p->applied = applied;
    p->before = store->entries[existing].count;
    return ITEMS_OK;
  }
  int code = plan_new_entry(store, container, slot, by_slot, p);
  if (code != ITEMS_OK) return code;
  // One call opens at most one entry, so 250 units against a limit of 99 give an entry of 99.
  p->applied = amount < limit ? amount : limit;
  return ITEMS_OK;
}

// Instances never stack, so this goes straight to a new entry. Equipment containers are allowed
// here, currency-only ones are not.
static int plan_instance(const items_store* store, int container, int slot, add_plan* p) {
  if (store->containers[container].policy == ITEMS_POLICY_CURRENCY_ONLY) return ITEMS_ERR_POLICY;
  int16_t by_slot[ITEMS_SLOT_CAP];
  items_slot_map(store, container, by_slot);
  int code = plan_new_entry(store, container, slot, by_slot, p);
  // Set even when planning failed; callers look at the returned code before using the plan.
  p->applied = 1;
  return code;
}

// Writes a new entry record (count `count`); returns its index.
static int write_entry(items_store* store, int container, const add_plan* p, const char* def, int64_t count,
                       int32_t level) {
  items_entry_record* e = &store->entries[p->record];
  // Clearing the whole record also supplies the terminator for def_id, since strncpy below writes
  // at most ITEMS_DEF_ID_CAP - 1 characters.
  memset(e, 0, sizeof *e);
  e->in_use = true;
  e->container = (uint32_t)container;
  // Id 0 is left for entries of non-persistent stores. The exhaustion check in plan_new_entry must
  // have passed before this increment.
  e->entry_id = store->persistent ? ++items_live_mut()->last_entry_id : 0;
  e->slot = (uint32_t)p->slot;
  strncpy(e->def_id, def, ITEMS_DEF_ID_CAP - 1);
  e->count = count;
  e->level = level;
  e->durability = 1.0f;
  // The generation changes here and again when take() frees the record, so successive uses of one
  // record can be told apart.
  items_bump(&store->entry_gen[p->record]);
  return p->record;
}

// Carries out a plan from plan_add, which must still match the store. Topping up a stack alters
// only a count, so the save is marked without an index rebuild; a new entry needs both.
static int apply_add(items_store* store, int container, int d, const add_plan* p, int64_t requested,
                     const char* reason) {
  const char* def = items_def_name(d);
  int index;
  if (p->existing >= 0) {
    index = p->existing;
    store->entries[index].count += p->applied;
    store->entries[index].quarantined = false;
    if (store->persistent) game_save_mark_dirty();
  } else {
    index = write_entry(store, container, p, def, p->applied, 1);
    structural_change(store);
  }
  emit_txn(store, "add", def, container, index, requested, p->applied, p->before, p->before + p->applied, reason);
  return index;
}

// Carries out a plan from plan_instance. The level is a parameter because a fresh instance starts
// at 1, while one arriving from another store in items_move keeps the level it had.
static int apply_instance(items_store* store, int container, int d, const add_plan* p, int32_t level,
                          const char* reason) {
  int index = write_entry(store, container, p, items_def_name(d), 1, level);
  structural_change(store);
  emit_txn(store, "create", items_def_name(d), container, index, 1, 1, 0, 1, reason);
  return index;
}

// Takes `amount` from an entry, freeing it at zero; true when freed.
static bool take(items_store* store, int index, int64_t amount) {
  items_entry_record* e = &store->entries[index];
  // Callers have already checked the count, so a shortfall means the store changed between
  // planning and applying. Going on would drive the count negative.
  if (e->count < amount) qv_fatal("items", "a planned removal no longer matches the store");
  e->count -= amount;
  if (e->count > 0) return false;
  // Only the record is cleared here. The caller must rebuild the index afterwards, through
  // taken(), structural_change() or directly, once its last take is done.
  memset(e, 0, sizeof *e);
  items_bump(&store->entry_gen[index]);
  return true;
}

// >>add and remove
int items_add(items_container c, const char* def, int64_t amount, int slot, const char* reason, items_entry* out_entry,
              int64_t* out_applied) {
  // Outputs are reset before the first check, so each error return leaves an empty entry and 0
  // applied.
  if (out_entry) *out_entry = {0};
  if (out_applied) *out_applied = 0;
  if (!items_reason_valid(reason)) return ITEMS_ERR_REASON;
  int ci;
  items_store* store = items_resolve_container(c, &ci, "items_add");
  if (amount <= 0 || !def) return ITEMS_ERR_AMOUNT;
  int d = items_def_find(def);
  if (d < 0 || items_def_is_instance(d)) return ITEMS_ERR_DEFINITION;
  add_plan p;
  int code = plan_add(store, ci, d, amount, slot, &p);
  // Nothing has been changed up to this point, so a refused add leaves the store as it was.
  if (code != ITEMS_OK) return code;
  int index = apply_add(store, ci, d, &p, amount, reason);
  if (out_entry) *out_entry = items_make_entry(store, index);
  // ITEMS_OK does not mean that the full amount went in; a caller that cares about the remainder
  // has to compare this with amount.
  if (out_applied) *out_applied = p.applied;
  return ITEMS_OK;
}

// Takes from one given entry, all or nothing: an amount above the entry's count is refused rather
// than trimmed. Instances are refused too and go through items_destroy.
int items_remove_entry(items_entry entry, int64_t amount, const char* reason) {
  if (!items_reason_valid(reason)) return ITEMS_ERR_REASON;
  int ei;
  items_store* store = items_resolve_entry(entry, &ei, "items_remove_entry");
  items_entry_record* e = &store->entries[ei];
  int d = items_def_find(e->def_id);
  if (d < 0 || e->quarantined || items_def_is_instance(d)) return ITEMS_ERR_DEFINITION;
  if (amount <= 0 || amount > e->count) return ITEMS_ERR_AMOUNT;
  int container = (int)e->container;
  int64_t before = e->count;
  // The event needs the ids before a freed record is cleared.
  emit_txn(store, "remove", e->def_id, container, ei, -amount, -amount, before, before - amount, reason);
  taken(store, take(store, ei, amount));
  return ITEMS_OK;
}

// Removes units of one definition from a container in ascending slot order, across as many entries
// as it takes, with one event for each entry touched.
int items_remove(items_container c, const char* def, int64_t amount, const char* reason) {
  if (!items_reason_valid(reason)) return ITEMS_ERR_REASON;
  int ci;
  items_store* store = items_resolve_container(c, &ci, "items_remove");
  if (amount <= 0 || !def) return ITEMS_ERR_AMOUNT;
  int d = items_def_find(def);
  if (d < 0 || items_def_is_instance(d)) return ITEMS_ERR_DEFINITION;
  // Checking the total first means a shortfall is refused before any entry has been drained.
  if (items_count(c, def) < amount) return ITEMS_ERR_AMOUNT;
  int16_t by_slot[ITEMS_SLOT_CAP];
  // The map is built once and goes stale as entries are freed, which does no harm because the loop
  // visits each slot a single time.
  items_slot_map(store, ci, by_slot);
  int64_t owed = amount;
  bool freed = false;
  for (int s = 0; s < ITEMS_SLOT_CAP && owed > 0; ++s) {
    int ei = by_slot[s];
    if (ei < 0) continue;
    items_entry_record* e = &store->entries[ei];
    if (e->quarantined || strcmp(e->def_id, items_def_name(d)) != 0) continue;
    int64_t part = e->count < owed ? e->count : owed;
    // The requested figure is what is still owed, not the original amount. Removing 7 from stacks
    // of 5 and 4 emits -7 requested with -5 applied, then -2 with -2, leaving 2. It must precede
    // take(), which may clear the record that e points to.
    emit_txn(store, "remove", e->def_id, ci, ei, -owed, -part, e->count, e->count - part, reason);
    owed -= part;
    freed |= take(store, ei, part);
  }
  // One call after the loop, so freeing several entries costs a single index rebuild.
  taken(store, freed);
  return ITEMS_OK;
}

// >>instances
int items_create_instance(items_container c, const char* def, int slot, const char* reason, items_entry* out_entry) {
  if (out_entry) *out_entry = {0};
  if (!items_reason_valid(reason)) return ITEMS_ERR_REASON;
  int ci;
  items_store* store = items_resolve_container(c, &ci, "items_create_instance");
  int d = items_def_find(def);
  // The reverse of the test in items_add: only instance definitions pass, so each definition has
  // exactly one way in.
  if (d < 0 || !items_def_is_instance(d)) return ITEMS_ERR_DEFINITION;
  add_plan p;
  int code = plan_instance(store, ci, slot, &p);
  if (code != ITEMS_OK) return code;
  int index = apply_instance(store, ci, d, &p, 1, reason);
  if (out_entry) *out_entry = items_make_entry(store, index);
  return ITEMS_OK;
}

// Removes an entry whole, whatever its count. It does not look up the definition or the quarantine
// flag, so it also clears entries that items_remove_entry refuses for those reasons.
int items_destroy(items_entry entry, const char* reason) {
  if (!items_reason_valid(reason)) return ITEMS_ERR_REASON;
  int ei;
  items_store* store = items_resolve_entry(entry, &ei, "items_destroy");
  items_entry_record* e = &store->entries[ei];
  // Emitted first because def_id, the container and the count are all wiped by take().
  emit_txn(store, "destroy", e->def_id, (int)e->container, ei, -e->count, -e->count, e->count, 0, reason);
  take(store, ei, e->count);
  structural_change(store);
  return ITEMS_OK;
}

// >>payments
typedef struct pay_cost {
  int def;
  int64_t amount;
  // Units of this definition found across the whole scope before paying, not just those that will
  // be taken.
  int64_t before;
} pay_cost;

// One withdrawal: this many units out of this entry record.
typedef struct pay_line {
  int16_t entry;
  int64_t amount;
} pay_line;

// Everything plan_pay works out, so that apply_pay and the events need no second look at the
// store. It is valid only when plan_pay returned ITEMS_OK.
typedef struct pay_plan {
  pay_cost costs[ITEMS_COST_CAP];
  int cost_count;
  int scope[ITEMS_SCOPE_CAP];  // container record indexes
  int scope_count;
  // An entry gets at most one line, because both the scope's containers and the costs are free of
  // duplicates and an entry has one definition.
  pay_line lines[ITEMS_ENTRY_CAP];
  int line_count;
  // Sum over all costs, whatever their definitions: 10 of one and 2 of another give 12.
  int64_t units;
  uint64_t fp_cost, fp_scope, fp_source;
} pay_plan;

// FNV-1a style digests; each 32-bit value ends with an extra multiplication.
static const uint64_t kFnvPrime = 0x100000001b3ull;
static const uint64_t kFold32 = 0xcaee32a7d4f6a63ull;
// Each digest starts from its own basis, so the three begin in different states.
static const uint64_t kCostBasis = 0xcbf29ce484222325ull;
static const uint64_t kScopeBasis = 0x84222325cbf29ce4ull;
static const uint64_t kSourceBasis = 0x9ce484222325cbf2ull;

// Bytes go in lowest first by shifting, so the result does not depend on the byte order of the
// machine.
static void fp32(uint64_t* h, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    *h ^= (v >> (8 * i)) & 0xff;
    *h *= kFnvPrime;
  }
  *h *= kFold32;
}

// Same byte order as fp32, but without the closing multiplication.
static void fp64(uint64_t* h, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    *h ^= (v >> (8 * i)) & 0xff;
    *h *= kFnvPrime;
  }
}

// Validates a payment and chooses the entries that will cover it, changing nothing in the store.
// Containers are drained in the order the scope lists them and slots in ascending order. An empty
// cost list is valid and gives a plan without lines.
static int plan_pay(const items_scope* scope, const items_cost* costs, int cost_count, pay_plan* plan) {
  // Callers pass static plans, which still hold the previous call's result.
  memset(plan, 0, sizeof *plan);
  if (!scope || scope->count < 1 || scope->count > ITEMS_SCOPE_CAP) return ITEMS_ERR_ARGUMENT;
  for (int i = 0; i < scope->count; ++i) {
    int index;
    items_store* store = items_lookup_container(scope->containers[i], &index);
    if (!store || !store->persistent) return ITEMS_ERR_CONTAINER;
    // A container listed twice would have its entries counted twice, and the plan could then
    // promise more units than exist.
    for (int j = 0; j < plan->scope_count; ++j)
      if (plan->scope[j] == index) return ITEMS_ERR_ARGUMENT;
    plan->scope[plan->scope_count++] = index;
  }
  if (cost_count < 0 || cost_count > ITEMS_COST_CAP || (cost_count > 0 && !costs)) return ITEMS_ERR_ARGUMENT;
  int64_t total = 0;
  int seen[ITEMS_COST_CAP];
  for (int i = 0; i < cost_count; ++i) {
    int d = items_def_find(costs[i].def);
    if (d < 0) return ITEMS_ERR_CONTAINER;
    if (items_def_is_instance(d)) return ITEMS_ERR_DEFINITION;
    if (costs[i].amount < 0) return ITEMS_ERR_ARGUMENT;
    // Two costs for one definition would each be matched against the same untouched counts, so
    // together they could overdraw an entry.
    for (int j = 0; j < i; ++j)
      if (seen[j] == d) return ITEMS_ERR_ARGUMENT;
    seen[i] = d;
    // Tested by subtraction before adding, so the sum itself cannot overflow; negative amounts are
    // already refused.
    if (costs[i].amount > INT64_MAX - total) return ITEMS_ERR_ARGUMENT;
    total += costs[i].amount;
    // Zero costs are validated but dropped, so cost_count, the digests and the event cover
    // positive costs only.
    if (costs[i].amount > 0) plan->costs[plan->cost_count++] = {d, costs[i].amount, 0};
  }
  plan->units = total;

  // Every container in the scope was found to be persistent, so a single store covers them all.
  const items_store* store = items_persistent_store();
  int16_t by_slot[ITEMS_SCOPE_CAP][ITEMS_SLOT_CAP];
  for (int s = 0; s < plan->scope_count; ++s) items_slot_map(store, plan->scope[s], by_slot[s]);
  for (int k = 0; k < plan->cost_count; ++k) {
    pay_cost* cost = &plan->costs[k];
    const char* name = items_def_name(cost->def);
    int64_t owed = cost->amount;
    for (int s = 0; s < plan->scope_count; ++s) {
      for (int slot = 0; slot < ITEMS_SLOT_CAP; ++slot) {
        int ei = by_slot[s][slot];
        if (ei < 0) continue;
        const items_entry_record* e = &store->entries[ei];
        if (e->quarantined || strcmp(e->def_id, name) != 0) continue;
        // The running total stops at INT64_MAX instead of overflowing.
        cost->before = e->count > INT64_MAX - cost->before ? INT64_MAX : cost->before + e->count;
        // The scan goes on after the debt is covered so that before counts all matching entries. A
        // cost of 10 against entries of 6, 8 and 3 gives lines of 6 and 4 and a before of 17.
        if (owed == 0) continue;
        int64_t part = e->count < owed ? e->count : owed;
        plan->lines[plan->line_count++] = {(int16_t)ei, part};
        owed -= part;
      }
    }
    if (owed > 0) return ITEMS_ERR_AMOUNT;
  }

  plan->fp_cost = kCostBasis;
  fp32(&plan->fp_cost, (uint32_t)plan->cost_count);
  for (int k = 0; k < plan->cost_count; ++k) {
    fp64(&plan->fp_cost, items_def_id(plan->costs[k].def));
    fp64(&plan->fp_cost, (uint64_t)plan->costs[k].amount);
  }
  plan->fp_scope = kScopeBasis;
  fp32(&plan->fp_scope, (uint32_t)plan->scope_count);
  for (int s = 0; s < plan->scope_count; ++s) fp32(&plan->fp_scope, store->containers[plan->scope[s]].container_id);
  // Records exactly where the units come from. It has to be computed while planning, because
  // paying can clear the records it reads.
  plan->fp_source = kSourceBasis;
  fp32(&plan->fp_source, (uint32_t)plan->line_count);
  for (int i = 0; i < plan->line_count; ++i) {
    const items_entry_record* e = &store->entries[plan->lines[i].entry];
    fp32(&plan->fp_source, store->containers[e->container].container_id);
    fp32(&plan->fp_source, e->entry_id);
    fp32(&plan->fp_source, e->slot);
    fp64(&plan->fp_source, items_def_id(items_def_find(e->def_id)));
    fp64(&plan->fp_source, (uint64_t)plan->lines[i].amount);
  }
  return ITEMS_OK;
}

// Works from the plan alone, since it runs after the entries were drained. There is no persistence
// check because plan_pay accepts only persistent containers.
static void emit_payment(const pay_plan* plan, const char* reason) {
  if (!game_state_events_enabled()) return;
  static game_state_payload p;
  game_state_payload_begin(&p, sizeof(items_payment_payload));
  // Room for the array is reserved before any text is added, and the returned offset is kept both
  // for cost_offset and for writing the elements in the loop.
  uint32_t array = game_state_payload_reserve(&p, (uint32_t)(plan->cost_count * sizeof(items_cost_element)));
  items_payment_payload f = {};
  f.cost_fingerprint = plan->fp_cost;
  f.scope_fingerprint = plan->fp_scope;
  f.source_fingerprint = plan->fp_source;
  f.requirement_count = plan->cost_count;
  f.scope_count = plan->scope_count;
  f.source_entry_count = plan->line_count;
  f.requested_units = plan->units;
  // A payment is all or nothing, so requested and applied units are equal.
  f.applied_units = plan->units;
  f.reason = game_state_payload_add_text(&p, reason);
  f.cost_count = (uint32_t)plan->cost_count;
  f.cost_offset = array;
  for (int k = 0; k < plan->cost_count; ++k) {
    items_cost_element el = {};
    el.def_id = game_state_payload_add_text(&p, items_def_name(plan->costs[k].def));
    el.amount = plan->costs[k].amount;
    el.before = plan->costs[k].before;
    memcpy(p.bytes + array + k * sizeof el, &el, sizeof el);
  }
  game_state_payload_set_fixed(&p, &f);
  game_state_emit(GAME_STATE_EVENT_ITEMS_PAYMENT, &p, 8);
}

// Carries out a successful plan; nothing may alter the store between the two. The index is rebuilt
// at most once, after the last take.
static void apply_pay(const pay_plan* plan, const char* reason) {
  if (plan->line_count == 0) return;  // nothing owed: no change, no event
  items_store* store = items_persistent_store();
  bool freed = false;
  for (int i = 0; i < plan->line_count; ++i) freed |= take(store, plan->lines[i].entry, plan->lines[i].amount);
  if (freed) items_index_rebuild();
  game_save_mark_dirty();
  emit_payment(plan, reason);
}

// A dry run of items_pay: it makes the same checks except the one on the reason and leaves the
// counts alone.
int items_can_pay(const items_scope* scope, const items_cost* costs, int cost_count) {
  items_ensure_indexed();
  static pay_plan plan;
  return plan_pay(scope, costs, cost_count, &plan);
}

int items_pay(const items_scope* scope, const items_cost* costs, int cost_count, const char* reason) {
  if (!items_reason_valid(reason)) return ITEMS_ERR_REASON;
  items_ensure_indexed();
  static pay_plan plan;
  int code = plan_pay(scope, costs, cost_count, &plan);
  if (code != ITEMS_OK) return code;
  apply_pay(&plan, reason);
  return ITEMS_OK;
}

// >>acquire and upgrade
static const items_cost kSwordPrice[] = {{"tmpl.gold", 10}, {"tmpl.wood", 2}};
// Price per current level: items_upgrade multiplies it by the level being left.
static const items_cost kSwordLevelPrice[] = {{"tmpl.gold", 5}, {"tmpl.wood", 1}};

// Decides whether acquire and upgrade charge anything. Other definitions are free, and for them
// the scope is never looked at.
static bool is_sword(int d) { return strcmp(items_def_name(d), "tmpl.sword") == 0; }

// The fields "items.acquire" and "items.upgrade" share after their heads:
// the payment's digests and counts when the item was paid for, else zeros.
template <typename Payload>
static void fill_paid(Payload* f, const pay_plan* plan, bool paid) {
  // When nothing was paid the plan is not read, as the callers' static plan may hold an earlier
  // payment.
  f->paid = paid;
  f->cost_fingerprint = paid ? plan->fp_cost : 0;
  f->scope_fingerprint = paid ? plan->fp_scope : 0;
  f->source_fingerprint = paid ? plan->fp_source : 0;
  f->requirement_count = paid ? plan->cost_count : 0;
  f->applied_units = paid ? plan->units : 0;
}

int items_acquire(items_container c, int def_index, const items_scope* scope, const char* reason,
                  items_entry* out_entry) {
  if (out_entry) *out_entry = {0};
  if (!items_reason_valid(reason)) return ITEMS_ERR_REASON;
  int ci;
  items_store* store = items_resolve_container(c, &ci, "items_acquire");
  if (def_index < 0 || def_index >= ITEMS_DEF_COUNT) return ITEMS_ERR_DEFINITION;
  bool instance = items_def_is_instance(def_index);
  add_plan placement;
  // The place is planned before the payment, so a full container refuses the item without taking
  // the price.
  int code = instance ? plan_instance(store, ci, -1, &placement) : plan_add(store, ci, def_index, 1, -1, &placement);
  if (code != ITEMS_OK) return code;
  static pay_plan plan;
  bool paid = is_sword(def_index);
  if (paid) {
    code = plan_pay(scope, kSwordPrice, 2, &plan);
    if (code != ITEMS_OK) return code;
    // The price is gold and wood, so a sword stack that the placement points to cannot be drained
    // here.
    apply_pay(&plan, reason);
  }
  // Paying only frees records and slots, so the placement still holds.
  int index = instance ? apply_instance(store, ci, def_index, &placement, 1, reason)
                       : apply_add(store, ci, def_index, &placement, 1, reason);
  if (out_entry) *out_entry = items_make_entry(store, index);
  // This event closes the sequence: the payment event, if any, and the add or create event have
  // already gone out.
  if (store->persistent && game_state_events_enabled()) {
    static game_state_payload p;
    game_state_payload_begin(&p, sizeof(items_acquire_payload));
    items_acquire_payload f = {};
    f.item = items_def_id(def_index);
    f.destination_id = store->containers[ci].container_id;
    f.entry_id = store->entries[index].entry_id;
    fill_paid(&f, &plan, paid);
    f.reason = game_state_payload_add_text(&p, reason);
    game_state_payload_set_fixed(&p, &f);
    game_state_emit(GAME_STATE_EVENT_ITEMS_ACQUIRE, &p, 8);
  }
  return ITEMS_OK;
}

// Raises an instance by exactly one level per call, up to 9999. For a sword the price must be met
// first; if it is not, the level stays put.
int items_upgrade(items_entry entry, int target_level, const items_scope* scope, const char* reason) {
  if (!items_reason_valid(reason)) return ITEMS_ERR_REASON;
  int ei;
  items_store* store = items_resolve_entry(entry, &ei, "items_upgrade");
  items_entry_record* e = &store->entries[ei];
  int d = items_def_find(e->def_id);
  if (d < 0 || e->quarantined || !items_def_is_instance(d)) return ITEMS_ERR_CONTAINER;
  if (target_level != e->level + 1 || target_level > 9999) return ITEMS_ERR_LEVEL;
  static pay_plan plan;
  bool paid = is_sword(d);
  if (paid) {
    items_cost price[2];
    // Going from level 3 to 4 costs 5 * 3 = 15 gold and 1 * 3 = 3 wood.
    for (int i = 0; i < 2; ++i) price[i] = {kSwordLevelPrice[i].def, kSwordLevelPrice[i].amount * e->level};
    int code = plan_pay(scope, price, 2, &plan);
    if (code != ITEMS_OK) return code;
    apply_pay(&plan, reason);
  }
  // The record is still intact after paying: plan_pay refuses instance definitions as costs, and
  // this entry is an instance.
  int32_t from = e->level;
  e->level = target_level;
  // In a non-persistent store the level changes without an event, though a sword's price has still
  // come out of persistent containers.
  if (!store->persistent) return ITEMS_OK;
  game_save_mark_dirty();
  if (game_state_events_enabled()) {
    static game_state_payload p;
    game_state_payload_begin(&p, sizeof(items_upgrade_payload));
    items_upgrade_payload f = {};
    f.item = items_def_id(d);
    f.entry_id = e->entry_id;
    f.from_level = from;
    f.target_level = target_level;
    fill_paid(&f, &plan, paid);
    f.reason = game_state_payload_add_text(&p, reason);
    game_state_payload_set_fixed(&p, &f);
    game_state_emit(GAME_STATE_EVENT_ITEMS_UPGRADE, &p, 8);
  }
  return ITEMS_OK;
}

// >>move
static void emit_move(const char* def, uint32_t entry_id, uint32_t from_id, uint32_t to_id, int64_t requested,
                      int64_t moved, const char* reason) {
  // Takes ids and a copied name rather than indexes, as the source record may be gone by now. The
  // caller has checked that at least one side is persistent.
  if (!game_state_events_enabled()) return;
  static game_state_payload p;
  game_state_payload_begin(&p, sizeof(items_move_payload));
  items_move_payload f = {};
  f.def_id = game_state_payload_add_text(&p, def);
  f.entry_id = entry_id;
  f.from_container_id = from_id;
  f.to_container_id = to_id;
  f.requested_count = requested;
  f.moved_count = moved;
  f.reason = game_state_payload_add_text(&p, reason);
  game_state_payload_set_fixed(&p, &f);
  game_state_emit(GAME_STATE_EVENT_ITEMS_MOVE, &p, 8);
}

// Moves an entry in one of three ways. An instance within one store is relinked in place, an
// instance going to another store is destroyed and created again, and stackable units are removed
// and added, possibly only in part.
int items_move(items_entry entry, items_container destination, int64_t amount, int slot, const char* reason,
               items_entry* out_entry) {
  if (out_entry) *out_entry = {0};
  if (!items_reason_valid(reason)) return ITEMS_ERR_REASON;
  int ei, di;
  items_store* src = items_resolve_entry(entry, &ei, "items_move");
  items_store* dst = items_resolve_container(destination, &di, "items_move");
  items_entry_record* e = &src->entries[ei];
  int d = items_def_find(e->def_id);
  if (d < 0 || e->quarantined) return ITEMS_ERR_DEFINITION;
  if (amount <= 0) return ITEMS_ERR_AMOUNT;
  // Container indexes are comparable only within one store, hence the test on the stores as well.
  bool same_container = src == dst && e->container == (uint32_t)di;
  // Inside one container the target slot must be named and must differ from the current one, so a
  // stack can never be merged into itself.
  if (same_container && (slot < 0 || (uint32_t)slot == e->slot)) return ITEMS_ERR_SLOT;
  int from_container = (int)e->container;
  uint32_t from_id = src->persistent ? src->containers[from_container].container_id : 0;
  uint32_t to_id = dst->persistent ? dst->containers[di].container_id : 0;
  uint32_t source_entry_id = e->entry_id;
  char def[ITEMS_DEF_ID_CAP];
  // Copied because take() may wipe the record before the later events need the name.
  memcpy(def, e->def_id, sizeof def);
  int result_index;
  int64_t requested = 1, moved = 1;  // an instance moves whole

  if (items_def_is_instance(d)) {
    if (amount != 1) return ITEMS_ERR_AMOUNT;
    add_plan p;
    int code;
    if (src == dst) {
      // Same store: the record keeps its id and just changes owner and slot.
      if (dst->containers[di].policy == ITEMS_POLICY_CURRENCY_ONLY) return ITEMS_ERR_POLICY;
      int16_t by_slot[ITEMS_SLOT_CAP];
      items_slot_map(dst, di, by_slot);
      // Only a slot is needed, not a record, so this works even when the store has no free record
      // left.
      code = choose_slot(dst, di, slot, by_slot, &p.slot);
      if (code != ITEMS_OK) return code;
      e->container = (uint32_t)di;
      e->slot = (uint32_t)p.slot;
      result_index = ei;
      structural_change(src);
    } else {
      // Planned before the source is touched, so a refusal by the destination does not lose the
      // instance.
      code = plan_instance(dst, di, slot, &p);
      if (code != ITEMS_OK) return code;
      // Saved before take() clears the record.
      int32_t level = e->level;
      emit_txn(src, "destroy", def, from_container, ei, -1, -1, 1, 0, reason);
      take(src, ei, 1);
      structural_change(src);
      result_index = apply_instance(dst, di, d, &p, level, reason);
    }
  } else {
    if (amount > e->count) return ITEMS_ERR_AMOUNT;
    add_plan p;
    int code = plan_add(dst, di, d, amount, slot, &p);
    if (code != ITEMS_OK) return code;
    int64_t before = e->count;
    emit_txn(src, "remove", def, from_container, ei, -amount, -p.applied, before, before - p.applied, reason);
    // Only what the destination accepts leaves the source. Moving 10 into a stack with room for 4
    // takes 4, leaves 6 behind and still returns ITEMS_OK.
    taken(src, take(src, ei, p.applied));
    result_index = apply_add(dst, di, d, &p, amount, reason);
    requested = amount;
    moved = p.applied;
  }
  if (src->persistent || dst->persistent) emit_move(def, source_entry_id, from_id, to_id, requested, moved, reason);
  // Refers to the entry at the destination, even when part of the stack stayed at the source.
  if (out_entry) *out_entry = items_make_entry(dst, result_index);
  return ITEMS_OK;
}
