// Registry entries, type callbacks, resource handles and the rebuild that
// resolves every handle to the best active entry of the mounted packs.
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/resource/pack_format.h"
#include "engine/resource/resource_internal.h"

// Last issued value per handle slot. Kept across shutdown so that a handle
// from before a shutdown never matches a handle issued after it.
static uint32_t g_handle_values[QV_RESOURCE_MAX_HANDLES + 1];

// >>registry entries
uint32_t qv_res_entries_free(void) { return QV_RESOURCE_MAX_ENTRIES - g_res.entry_used; }

uint16_t qv_res_take_entry(const char* function) {
  // When every entry below `entry_high` is in use the new one is appended. Otherwise the scan
  // starts at the hint, below which there are no free entries.
  uint32_t index = g_res.entry_high;
  if (g_res.entry_used < g_res.entry_high) {
    // A freed entry exists below entry_high: reuse the first one.
    for (uint32_t i = g_res.entry_free_hint; i < g_res.entry_high; ++i) {
      if (!g_res.entries[i].in_use) {
        index = i;
        break;
      }
    }
  }
  if (index >= QV_RESOURCE_MAX_ENTRIES) qv_fatal(function, "resource registry full (2048 entries)");
  if (index == g_res.entry_high) g_res.entry_high++;
  // Everything up to `index` is now in use, which keeps the hint's rule. Freeing a lower entry
  // moves the hint back down.
  g_res.entry_free_hint = index + 1;
  g_res.entry_used++;
  ResEntry* e = &g_res.entries[index];
  *e = ResEntry{};
  e->in_use = true;
  e->dup_of = QV_RES_NONE;
  e->chain = QV_RES_NONE;
  e->meta_offset = QV_RES_NO_META;
  return (uint16_t)index;
}

void qv_res_free_entry(uint16_t index) {
  ResEntry* e = &g_res.entries[index];
  // Freeing twice must not lower the count twice.
  if (!e->in_use) return;
  *e = ResEntry{};
  g_res.entry_used--;
  if (index < g_res.entry_free_hint) g_res.entry_free_hint = index;
}

const uint8_t* qv_res_entry_blob(const ResEntry* e, uint32_t* size) {
  const ResPack* p = &g_res.packs[e->pack];
  if (!p->blob) {
    *size = 0;
    // Null with size 0 covers virtual packs and released blobs alike, so hooks must be ready for a
    // value that comes without bytes.
    return nullptr;
  }
  *size = e->size;
  return p->blob + e->offset;
}

// >>type callbacks
static ResType* type_slot(const char* function, uint8_t type) {
  qv_res_require_init(function);
  if (type >= QV_RESOURCE_MAX_TYPES) qv_fatal(function, "type must be below 8");
  return &g_res.types[type];
}

void qv_resource_set_type_callbacks(uint8_t type, qv_resource_activate_fn activate, qv_resource_deactivate_fn deactivate) {
  ResType* t = type_slot("qv_resource_set_type_callbacks", type);
  if (!activate) qv_fatal("qv_resource_set_type_callbacks", "activate callback is null");
  // Setting the same pair again is harmless. A different pair is fatal because live values made by
  // the old activate would go to the wrong deactivate.
  if (t->activate && (t->activate != activate || t->deactivate != deactivate))
    qv_fatal("qv_resource_set_type_callbacks", "type already has a different activation pair");
  if (t->activate) return;
  t->activate = activate;
  t->deactivate = deactivate;
  // Entries parsed before the callbacks existed can activate now.
  for (uint32_t i = 0; i < QV_RESOURCE_MAX_PACKS; ++i)
    if (g_res.packs[i].in_use) g_res.packs[i].needs_activation = true;
}

void qv_resource_set_type_hooks(uint8_t type, qv_resource_resolve_fn resolve, qv_resource_release_fn release) {
  ResType* t = type_slot("qv_resource_set_type_hooks", type);
  t->resolve = resolve;
  t->release = release;
}

void qv_resource_set_type_changed(uint8_t type, qv_resource_changed_fn changed) {
  type_slot("qv_resource_set_type_changed", type)->changed = changed;
}

void qv_resource_set_type_flags(uint8_t type, uint32_t flags) {
  ResType* t = type_slot("qv_resource_set_type_flags", type);
  t->flags = flags;
  // The flags decide which entries are candidates, so handles have to be resolved again.
  g_res.rebuild_pending = true;
}

const char* qv_resource_type_name(uint8_t type) {
  switch (type) {
    case QV_RESOURCE_MESH: return "mesh";
    case QV_RESOURCE_TEXTURE: return "texture";
    case QV_RESOURCE_SHADER: return "shader";
    default: return "???";
  }
}

// >>handles
void qv_res_reset_handles(void) {
  // Stack of free indices with 1 on top, so the first handle gets index 1.
  // Handles are only freed by shutdown, so the live ones are exactly the
  // indices 1..handle_count; the loops below rely on it.
  for (uint32_t i = 0; i < QV_RESOURCE_MAX_HANDLES; ++i) g_res.handle_free[i] = (uint16_t)(QV_RESOURCE_MAX_HANDLES - i);
  g_res.handle_free_top = QV_RESOURCE_MAX_HANDLES;
  g_res.handle_count = 0;
}

static uint32_t hash_find(uint64_t id) {
  // The mask works as a modulo only while the slot count is a power of two. With 4096 slots, ids 5
  // and 4101 both start at slot 5 and the second one inserted moves on to the next free slot.
  uint32_t slot = (uint32_t)(id & (QV_RESOURCE_HASH_SLOTS - 1));
  for (uint32_t n = 0; n < QV_RESOURCE_HASH_SLOTS; ++n) {
    uint16_t index = g_res.hash[slot];
    // Zero marks an empty slot, which is why handle indices start at 1. Nothing is removed before
    // shutdown, so an empty slot proves that the id is absent.
    if (index == 0) return 0;
    if (g_res.handles[index].id == id) return index;
    slot = (slot + 1) & (QV_RESOURCE_HASH_SLOTS - 1);
  }
  return 0;
}

static void hash_insert(uint64_t id, uint16_t index) {
  uint32_t slot = (uint32_t)(id & (QV_RESOURCE_HASH_SLOTS - 1));
  for (uint32_t n = 0; n < QV_RESOURCE_HASH_SLOTS; ++n) {
    if (g_res.hash[slot] == 0) {
      g_res.hash[slot] = index;
      return;
    }
    slot = (slot + 1) & (QV_RESOURCE_HASH_SLOTS - 1);
  }
  qv_fatal("qv_resource_request", "handle hash table full (4096 slots)");
}

// Null for 0, stale and foreign handles.
static ResHandle* lookup(qv_resource_handle handle) {
  uint32_t index = handle & 0xFFFFu;
  if (!g_res.initialized || handle == 0 || index == 0 || index > QV_RESOURCE_MAX_HANDLES) return nullptr;
  ResHandle* h = &g_res.handles[index];
  // The full value is compared, so a handle with the right index but an older generation is
  // rejected.
  return (h->in_use && h->handle == handle) ? h : nullptr;
}

qv_resource_handle qv_resource_request(uint64_t resource_id, uint8_t type) {
  qv_res_require_init("qv_resource_request");
  if (type >= QV_RESOURCE_MAX_TYPES) qv_fatal("qv_resource_request", "type must be below 8");
  uint32_t index = hash_find(resource_id);
  if (index) {
    // An id maps to one handle, which has one type, so a second request must agree with the first.
    if (g_res.handles[index].type != type) qv_fatal("qv_resource_request", "resource requested with another type");
    return g_res.handles[index].handle;
  }
  if (g_res.handle_free_top == 0) qv_fatal("qv_resource_request", "resource handle table full (2048 handles)");
  index = g_res.handle_free[--g_res.handle_free_top];
  // The index is in the low 16 bits and the generation in the high 16. The first handle is
  // 0x00010001, and the same index after a shutdown and a new init gives 0x00020001. The
  // generation wraps from 0xFFFF to 1.
  uint32_t gen = ((g_handle_values[index] >> 16) + 1) & 0xFFFFu;
  if (gen == 0) gen = 1;
  ResHandle* h = &g_res.handles[index];
  *h = ResHandle{};
  h->in_use = true;
  h->id = resource_id;
  h->type = type;
  h->entry = QV_RES_NONE;
  h->chain_head = QV_RES_NONE;
  h->handle = index | (gen << 16);
  g_handle_values[index] = h->handle;
  hash_insert(resource_id, (uint16_t)index);
  g_res.handle_count++;
  // The new handle is unresolved until the next rebuild, so its value reads 0 until then even if a
  // matching entry is already active.
  g_res.rebuild_pending = true;
  return h->handle;
}

qv_resource_handle qv_resource_find(uint64_t resource_id) {
  if (!g_res.initialized) return 0;
  uint32_t index = hash_find(resource_id);
  return index ? g_res.handles[index].handle : 0;
}

uint32_t qv_resource_value(qv_resource_handle handle) {
  ResHandle* h = lookup(handle);
  return h ? h->value : 0;
}

bool qv_resource_is_active(qv_resource_handle handle) {
  ResHandle* h = lookup(handle);
  // Tests the entry and not the value, because an active raw resource has value 0.
  return h && h->entry != QV_RES_NONE;
}

uint8_t qv_resource_type(qv_resource_handle handle) {
  ResHandle* h = lookup(handle);
  return h ? h->type : 0;
}

void* qv_resource_user_slot(qv_resource_handle handle) {
  ResHandle* h = lookup(handle);
  return h ? h->user_slot : nullptr;
}

uint32_t qv_resource_version(qv_resource_handle handle) {
  ResHandle* h = lookup(handle);
  return h ? h->version : 0;
}

uint32_t qv_resource_activation_counter(void) { return g_res.activation_counter; }

uint32_t qv_resource_handle_count(void) { return g_res.initialized ? g_res.handle_count : 0; }

// >>raw data and metadata
const uint8_t* qv_resource_raw(qv_resource_handle handle, uint32_t* size) {
  if (size) *size = 0;
  ResHandle* h = lookup(handle);
  if (!h || h->entry == QV_RES_NONE || h->type != QV_RESOURCE_RAW) return nullptr;
  const ResEntry* e = &g_res.entries[h->entry];
  const ResPack* p = &g_res.packs[e->pack];
  // An entry must hold more than its prefix: one of 20 bytes yields 12, while one of 8 yields
  // null.
  if (!p->blob || e->size <= QV_PACK_RAW_PREFIX_BYTES) return nullptr;
  if (size) *size = e->size - QV_PACK_RAW_PREFIX_BYTES;
  return p->blob + e->offset + QV_PACK_RAW_PREFIX_BYTES;
}

const uint8_t* qv_resource_meta(qv_resource_handle handle, uint64_t key, uint32_t* length) {
  if (length) *length = 0;
  ResHandle* h = lookup(handle);
  if (!h || h->entry == QV_RES_NONE) return nullptr;
  const ResEntry* e = &g_res.entries[h->entry];
  const ResPack* p = &g_res.packs[e->pack];
  // Metadata goes with the blob: once the blob is released it is unavailable.
  if (!p->blob || !p->meta || e->meta_offset == QV_RES_NO_META) return nullptr;
  return qv_pack_meta_find(p->meta, p->meta_size, e->meta_offset, e->id, key, length);
}

// >>resolution changes
static void attach(ResHandle* h, uint16_t entry) {
  const ResEntry* e = &g_res.entries[entry];
  h->entry = entry;
  h->pack = e->pack;
  // The value is copied, so the handle still holds what it was given when the entry changes, and
  // the rebuild can tell the two apart.
  h->value = e->value;
  // Remembered per handle so that detach gives back exactly the pin taken here, even if the type's
  // flags change in between.
  h->pinning = (g_res.types[h->type].flags & QV_RESOURCE_FLAG_PIN_BLOB) != 0;
  if (h->pinning) g_res.packs[e->pack].pins++;
  // A switch from one entry to another raises the version by 2, once in detach and once here.
  // Compare versions for difference, not for a step of one.
  h->version++;
  h->changed = true;
  g_res.activation_counter++;
}

void qv_res_detach(ResHandle* h) {
  if (h->entry == QV_RES_NONE) return;
  const ResEntry* e = &g_res.entries[h->entry];
  const ResType* t = &g_res.types[h->type];
  // The hook runs while the handle still has its entry, value and pin, so the blob it is shown is
  // still accounted for.
  if (t->release) {
    uint32_t size = 0;
    const uint8_t* blob = qv_res_entry_blob(e, &size);
    t->release(blob, size, h->value, &h->user_slot);
  }
  if (h->pinning) g_res.packs[h->pack].pins--;
  h->pinning = false;
  h->entry = QV_RES_NONE;
  h->value = 0;
  h->version++;
  h->changed = true;
  g_res.activation_counter++;
  // Outside a rebuild the loss must be followed by one; inside, the running
  // round settles it.
  if (!g_res.in_rebuild) g_res.rebuild_pending = true;
}

void qv_res_detach_pack(uint32_t slot) {
  for (uint32_t i = 1; i <= g_res.handle_count; ++i) {
    ResHandle* h = &g_res.handles[i];
    if (h->in_use && h->entry != QV_RES_NONE && h->pack == slot) qv_res_detach(h);
  }
}

void qv_res_detach_entry(uint16_t entry) {
  for (uint32_t i = 1; i <= g_res.handle_count; ++i) {
    ResHandle* h = &g_res.handles[i];
    if (h->in_use && h->entry == entry) qv_res_detach(h);
  }
}

void qv_res_detach_type(uint8_t type) {
  for (uint32_t i = 1; i <= g_res.handle_count; ++i) {
    ResHandle* h = &g_res.handles[i];
    // Virtual packs are left out because invalidation does not reset their entries.
    if (h->in_use && h->type == type && h->entry != QV_RES_NONE && !g_res.packs[h->pack].is_virtual) qv_res_detach(h);
  }
}

void qv_res_detach_all(void) {
  for (uint32_t i = 1; i <= g_res.handle_count; ++i)
    if (g_res.handles[i].in_use) qv_res_detach(&g_res.handles[i]);
}

// >>rebuild
// a before b: higher priority, then the later mount, then the lower index.
static bool better(uint16_t a, uint16_t b) {
  if (b == QV_RES_NONE) return true;
  const ResPack* pa = &g_res.packs[g_res.entries[a].pack];
  const ResPack* pb = &g_res.packs[g_res.entries[b].pack];
  // Priority decides before mount order: a pack with priority 5 beats a later one with 3.
  if (pa->priority != pb->priority) return pa->priority > pb->priority;
  if (pa->mount_seq != pb->mount_seq) return pa->mount_seq > pb->mount_seq;
  return a < b;
}

static void build_chains(void) {
  for (uint32_t i = 1; i <= g_res.handle_count; ++i) g_res.handles[i].chain_head = QV_RES_NONE;
  for (uint32_t i = 0; i < g_res.entry_high; ++i) {
    ResEntry* e = &g_res.entries[i];
    e->chain = QV_RES_NONE;
    if (!e->in_use || e->state != QV_ENTRY_ACTIVE) continue;
    // One hash lookup per entry threads each active entry onto its handle's list, so a handle
    // later scans only its own candidates. The list order carries no meaning; `better` decides.
    uint32_t index = hash_find(e->id);
    if (!index) continue;
    ResHandle* h = &g_res.handles[index];
    if (h->type != e->type) continue;
    e->chain = h->chain_head;
    h->chain_head = (uint16_t)i;
  }
}

// The best candidate of `h`; `*wanted` gets the best one ignoring blob
// presence (a pack to reload when it differs).
static uint16_t pick(const ResHandle* h, const ResType* t, uint16_t* wanted) {
  uint16_t best = QV_RES_NONE, any = QV_RES_NONE;
  for (uint16_t i = h->chain_head; i != QV_RES_NONE; i = g_res.entries[i].chain) {
    const ResEntry* e = &g_res.entries[i];
    // Hooks may have changed the registry during this round.
    if (!e->in_use || e->id != h->id || e->type != h->type || e->state != QV_ENTRY_ACTIVE) continue;
    // An id has just one handle, so a mark on the entry is enough to remember that handle's
    // refusal.
    if ((t->flags & QV_RESOURCE_FLAG_RESOLVE) && e->refused) continue;
    // Taken before the blob test, so `any` can name an entry whose bytes are gone while `best`
    // settles for a lesser one that has them.
    if (better(i, any)) any = i;
    if ((t->flags & QV_RESOURCE_FLAG_PIN_BLOB) && !g_res.packs[e->pack].blob) continue;
    if (better(i, best)) best = i;
  }
  *wanted = any;
  return best;
}

static void resolve_handle(ResHandle* h) {
  const ResType* t = &g_res.types[h->type];
  for (;;) {
    uint16_t wanted = QV_RES_NONE;
    uint16_t best = pick(h, t, &wanted);
    if (wanted != QV_RES_NONE && wanted != best) {
      ResPack* p = &g_res.packs[g_res.entries[wanted].pack];
      // The handle makes do with `best` for now. When the reload arrives it asks for a rebuild,
      // which can then move the handle over.
      if (p->state == QV_PACK_READY && !p->blob) qv_res_schedule_reload(p);
    }
    // The same entry with a different value is not a match: the handle must let go of the old
    // value and take the new one.
    if (best == h->entry && (best == QV_RES_NONE || g_res.entries[best].value == h->value)) return;
    // The old resource is released before the new one is offered, so both hooks can use the same
    // user slot in turn.
    qv_res_detach(h);
    if (best == QV_RES_NONE) return;
    ResEntry* e = &g_res.entries[best];
    if (t->resolve) {
      uint32_t size = 0;
      const uint8_t* blob = qv_res_entry_blob(e, &size);
      bool accepted = t->resolve(blob, size, e->value, &h->user_slot);
      if (!accepted && (t->flags & QV_RESOURCE_FLAG_RESOLVE)) {
        // Each refusal removes one candidate from the next pick, so the loop ends at an accepted
        // entry or at none. Without the flag the hook's answer is ignored and the entry is
        // attached.
        e->refused = true;  // not offered to this handle again
        continue;
      }
    }
    attach(h, best);
    return;
  }
}

void qv_res_run_rebuild(void) {
  if (g_res.in_rebuild) return;  // a hook asked for it: the loop below runs another round
  g_res.in_rebuild = true;
  uint32_t rounds = 0;
  while (g_res.rebuild_pending) {
    if (rounds == QV_RESOURCE_REBUILD_ROUNDS) qv_fatal("qv_resource_poll", "rebuild did not settle after 4 rounds");
    rounds++;
    // Cleared before the round, so a request made by a hook during it survives and starts another.
    // Clearing it afterwards would lose that request.
    g_res.rebuild_pending = false;
    build_chains();
    // The count is read on every step because a hook may request new handles. Such a handle has an
    // empty chain and stays unresolved until the next round, which its request has already asked
    // for.
    for (uint32_t i = 1; i <= g_res.handle_count; ++i)
      if (g_res.handles[i].in_use) resolve_handle(&g_res.handles[i]);
    // Callbacks wait until every handle has been resolved, so one that looks at other resources
    // sees the outcome of the whole round.
    for (uint32_t i = 1; i <= g_res.handle_count; ++i) {
      ResHandle* h = &g_res.handles[i];
      if (!h->in_use || !h->changed) continue;
      // Lowered before the callback, so a change made from inside it is reported again.
      h->changed = false;
      const ResType* t = &g_res.types[h->type];
      if (!t->changed) continue;
      uint32_t size = 0;
      const uint8_t* blob = h->entry != QV_RES_NONE ? qv_res_entry_blob(&g_res.entries[h->entry], &size) : nullptr;
      t->changed(blob, size, h->handle, h->value);
    }
  }
  g_res.in_rebuild = false;
}
