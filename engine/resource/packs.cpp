// Pack slots: lifecycle, mount and unmount, loading, parsing, virtual
// registrations, settings, the dump and the tooling counts.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/resource/io_internal.h"
#include "engine/resource/pack_format.h"
#include "engine/resource/resource_internal.h"

// All module state sits in this one block: pack slots, registry entries, handles, type callbacks
// and settings. A mount claims a slot, then a parsed file or a virtual registration fills entries
// that record that slot's number. The poll activates those entries and points handles at the best
// ones. Functions that change what a handle could resolve to set `rebuild_pending`, and the
// rebuild picks the new entry later. Handles have to be detached from an entry before it is freed
// or its value replaced, because the release hook still receives the old value.
ResState g_res;

static qv_resource_clock g_clock;  // survives init and shutdown, like qv_time_set_source
// Maps an entry's position in the pack being parsed to its registry index; the two differ once
// earlier packs hold entries or freed ones are reused. parse_into compares the count with the free
// entries before writing here, which also keeps the position inside the array.
static uint16_t g_parse_scratch[QV_RESOURCE_MAX_ENTRIES];

// >>shared helpers
double qv_res_now_ms(void) {
  // Both sources must yield milliseconds: a custom clock returns them directly, while a
  // qv_time_now of 1.5 becomes 1500.
  if (g_clock.now_ms) return g_clock.now_ms(g_clock.user);
  return qv_time_now() * 1000.0;
}

// The struct is copied, so the caller's may go away, but `user` has to stay usable for as long as
// this clock is set. Null goes back to qv_time_now.
void qv_resource_set_clock(const qv_resource_clock* clock) { g_clock = clock ? *clock : qv_resource_clock{}; }

void qv_res_require_init(const char* function) {
  if (!g_res.initialized) qv_fatal(function, "resource module not initialized");
}

ResPack* qv_res_find_pack(uint32_t pack_id) {
  // At most one slot can match, since mount refuses an id that is already present. `in_use` is
  // tested first so that the id left in an empty slot never counts as a match.
  for (uint32_t i = 0; i < QV_RESOURCE_MAX_PACKS; ++i)
    if (g_res.packs[i].in_use && g_res.packs[i].id == pack_id) return &g_res.packs[i];
  return nullptr;
}

void qv_res_schedule_reload(ResPack* p) {
  if (p->is_virtual || p->source_kind == QV_PACK_SOURCE_NONE) return;  // nothing to read it from
  // MOUNTED with a retry due now is the state step_loading waits for, so the next poll issues the
  // request. Zero attempts and zero delay start the backoff afresh. Entries and their values stay
  // as they are while the bytes are fetched.
  p->state = QV_PACK_MOUNTED;
  p->attempts = 0;
  p->retry_delay_ms = 0;
  p->retry_pending = true;
  p->retry_due_ms = qv_res_now_ms();
}

static void free_pack_memory(ResPack* p) {
  free(p->blob);
  free(p->meta);
  // The pointers are cleared along with the sizes because the rest of the module reads a null
  // `blob` as "bytes not present".
  p->blob = nullptr;
  p->blob_size = 0;
  p->meta = nullptr;
  p->meta_size = 0;
}

static void cancel_request(ResPack* p) {
  // Request 0 means nothing is in flight. The source kind picks which I/O side gets the cancel, so
  // this has to run before the slot is cleared.
  if (!p->request) return;
  if (p->source_kind == QV_PACK_SOURCE_FILE) qv_io_file_cancel(p->request);
  else if (p->source_kind == QV_PACK_SOURCE_STREAM) qv_io_stream_cancel(p->request);
  p->request = 0;
}

// >>lifecycle
void qv_resource_init(void) {
  if (g_res.initialized) qv_fatal("qv_resource_init", "already initialized");
  memset(&g_res, 0, sizeof(g_res));
  for (uint32_t i = 0; i < QV_RESOURCE_MAX_PACKS; ++i) g_res.packs[i] = ResPack{};
  qv_res_reset_handles();
  g_res.budget_ms = QV_RESOURCE_DEFAULT_BUDGET_MS;
  // Zero attempts means no limit: on_io_failure then keeps retrying at the capped delay.
  g_res.retry_max_attempts = 0;
  g_res.retry_first_ms = QV_RESOURCE_DEFAULT_RETRY_FIRST_MS;
  g_res.retry_max_ms = QV_RESOURCE_DEFAULT_RETRY_MAX_MS;
  g_res.initialized = true;
}

void qv_resource_shutdown(void) {
  if (!g_res.initialized) return;
  // Releasing the handles first unpins every blob, so the unmounts below do
  // not report pinned packs.
  g_res.in_rebuild = true;  // no rebuild is owed any more
  // With `in_rebuild` set, a detach does not ask for a rebuild, and a hook that polls gets no
  // nested rebuild out of it.
  qv_res_detach_all();
  g_res.in_rebuild = false;
  for (uint32_t i = 0; i < QV_RESOURCE_MAX_PACKS; ++i)
    if (g_res.packs[i].in_use) qv_resource_unmount(g_res.packs[i].id);
  // Clears `initialized` together with everything else, so old handles fail in lookup. The clock
  // and the last issued handle values live outside this block and survive.
  memset(&g_res, 0, sizeof(g_res));
}

bool qv_resource_initialized(void) { return g_res.initialized; }

// >>mount and unmount
static int mount(const char* function, uint32_t pack_id, int16_t priority, bool is_virtual) {
  qv_res_require_init(function);
  // Ids must be unique among mounted packs, because every later call finds its slot by id alone.
  if (qv_res_find_pack(pack_id)) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "pack already mounted");
    return QV_RESOURCE_ERROR;
  }
  for (uint32_t i = 0; i < QV_RESOURCE_MAX_PACKS; ++i) {
    ResPack* p = &g_res.packs[i];
    if (p->in_use) continue;
    *p = ResPack{};
    p->in_use = true;
    p->is_virtual = is_virtual;
    p->id = pack_id;
    p->priority = priority;
    // Grows with each mount and is not handed out again before shutdown. Between packs of equal
    // priority the rebuild prefers the larger number, so the later mount wins even if it landed in
    // a lower slot. No rebuild is needed yet, as the pack has no entries.
    p->mount_seq = ++g_res.mount_counter;
    p->state = QV_PACK_MOUNTED;
    p->blob_policy = QV_BLOB_KEEP;
    p->last_activity_ms = qv_res_now_ms();
    return QV_RESOURCE_OK;
  }
  qv_fatal(function, "all 16 pack slots are in use");
}

int qv_resource_mount(uint32_t pack_id, int16_t priority) {
  return mount("qv_resource_mount", pack_id, priority, false);
}

int qv_resource_mount_virtual(uint32_t pack_id, int16_t priority) {
  return mount("qv_resource_mount_virtual", pack_id, priority, true);
}

int qv_resource_unmount(uint32_t pack_id) {
  qv_res_require_init("qv_resource_unmount");
  ResPack* p = qv_res_find_pack(pack_id);
  if (!p) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "unmount pack not found");
    return QV_RESOURCE_ERROR;
  }
  // Entries refer to their pack by slot number, so it is taken before the slot is cleared.
  uint32_t slot = qv_res_pack_slot(p);
  // Pins are reported but do not stop the unmount; detaching the handles below gives the pins
  // back.
  if (p->pins > 0)
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "unmount pack 0x%08x while blob pinned (pins=%u) \xE2\x80\x94 consumers will render tofu",
           p->id, p->pins);
  // Handles let go first, while their values and the blob are still alive.
  qv_res_detach_pack(slot);
  for (uint32_t i = 0; i < g_res.entry_high; ++i) {
    ResEntry* e = &g_res.entries[i];
    if (!e->in_use || e->pack != slot) continue;
    // Virtual values belong to their registrant; duplicates share their
    // original's value.
    if (e->state == QV_ENTRY_ACTIVE && e->value && !p->is_virtual && !e->duplicate && e->type < QV_RESOURCE_MAX_TYPES) {
      qv_resource_deactivate_fn deactivate = g_res.types[e->type].deactivate;
      if (deactivate) deactivate(e->value);
    }
    qv_res_free_entry((uint16_t)i);
  }
  // The request is cancelled while the slot still holds its number and source kind; the reset
  // below would lose both.
  cancel_request(p);
  free_pack_memory(p);
  *p = ResPack{};
  // The detached handles may have a candidate in another pack, which the next rebuild finds.
  g_res.rebuild_pending = true;
  return QV_RESOURCE_OK;
}

// >>loading
static ResPack* loadable_pack(const char* function, uint32_t pack_id) {
  qv_res_require_init(function);
  ResPack* p = qv_res_find_pack(pack_id);
  if (!p) qv_fatal(function, "pack not mounted");
  if (p->is_virtual) qv_fatal(function, "a virtual pack cannot load");
  // Only one request per pack can be in flight, since the slot holds a single request number.
  // READY, FAILED and MOUNTED packs may start a load, even with a retry pending.
  if (p->state == QV_PACK_LOADING || p->state == QV_PACK_STREAMING) qv_fatal(function, "pack is already loading");
  return p;
}

static uint32_t issue(ResPack* p) {
  if (p->source_kind == QV_PACK_SOURCE_FILE) return qv_io_file_issue(p->path);
  if (p->source_kind == QV_PACK_SOURCE_STREAM) return qv_io_stream_issue(&p->stream);
  return 0;
}

bool qv_res_issue_load(ResPack* p) {
  // Progress goes back to zero for each attempt, so a retry does not show the bytes of the one
  // before.
  p->loaded = 0;
  p->total = 0;
  p->request = issue(p);
  // A request that cannot be issued fails the pack at once. It does not pass through
  // on_io_failure, so no retry is scheduled.
  if (!p->request) {
    p->state = QV_PACK_FAILED;
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "load failed to issue I/O request");
    return false;
  }
  p->state = QV_PACK_LOADING;
  return true;
}

static int start_load(ResPack* p) {
  p->attempts = 1;
  p->retry_delay_ms = 0;
  p->retry_pending = false;
  p->first_attempt_ms = qv_res_now_ms();
  p->failure[0] = '\0';
  return qv_res_issue_load(p) ? QV_RESOURCE_OK : QV_RESOURCE_ERROR;
}

int qv_resource_load_file(uint32_t pack_id, const char* path) {
  ResPack* p = loadable_pack("qv_resource_load_file", pack_id);
  if (!path) qv_fatal("qv_resource_load_file", "path is null");
  size_t length = strlen(path);
  // The terminator needs a byte too, so the longest path accepted is one below the cap. The check
  // comes before the copy, which leaves an earlier path intact.
  if (length >= QV_RESOURCE_PATH_CAP) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "load_file path too long (%zu bytes, at most 255)", length);
    p->state = QV_PACK_FAILED;  // a load that cannot start fails, so nobody waits for it
    return QV_RESOURCE_ERROR;
  }
  memcpy(p->path, path, length + 1);
  p->source_kind = QV_PACK_SOURCE_FILE;
  qv_log(QV_LOG_INFO, QV_RES_TAG, "loading pack 0x%08X from %s", p->id, p->path);
  return start_load(p);
}

int qv_resource_load_stream(uint32_t pack_id, const qv_resource_stream* source) {
  ResPack* p = loadable_pack("qv_resource_load_stream", pack_id);
  if (!source || !source->poll || !source->read) qv_fatal("qv_resource_load_stream", "stream source needs poll and read");
  // Later retries and reloads issue from this copy, so the callbacks have to stay usable as long
  // as the pack can load, not just during this call.
  p->stream = *source;
  // Tooling shows the path, and a name from an earlier file load would mislead there.
  p->path[0] = '\0';
  p->source_kind = QV_PACK_SOURCE_STREAM;
  qv_log(QV_LOG_INFO, QV_RES_TAG, "loading pack 0x%08X from %s", p->id, "stream");
  return start_load(p);
}

// >>parsing
static char g_last_refusal[QV_LOG_MESSAGE_CAP];

const char* qv_res_last_refusal(void) { return g_last_refusal; }

static bool refuse(const char* text) {
  qv_log(QV_LOG_ERROR, QV_RES_TAG, "%s", text);
  snprintf(g_last_refusal, sizeof g_last_refusal, "%s", text);
  return false;
}

// Checks and registration; on success the pack holds `bytes` (owned) or a
// copy of them.
static bool parse_into(ResPack* p, uint8_t* bytes, size_t size, bool owned) {
  // Every refusal in this function comes before the first entry is taken, so a refused pack leaves
  // the registry and the slot's blob as they were. Keep new checks above the registration loop, or
  // a failure would leave half a pack behind.
  if (p->parsed) return refuse("pack already parsed");
  if (p->is_virtual) return refuse("parse_pack on virtual pack");
  char msg[QV_LOG_MESSAGE_CAP];
  qv_pack_header h;
  if (!qv_pack_check(bytes, size, &h, msg, sizeof msg)) return refuse(msg);
  uint32_t count = h.entry_count;
  // All entries are checked in a pass of their own, because one bad range near the end of the
  // table has to refuse the whole pack before anything is registered.
  for (uint32_t i = 0; i < count; ++i) {
    qv_pack_entry e;
    qv_pack_read_entry(bytes, i, &e);
    if (!qv_pack_entry_in_data(&h, &e)) return refuse("entry data outside data region");
  }
  // A pack alone can ask for more entries than are left; refuse it instead of
  // letting file contents stop the program.
  if (count > qv_res_entries_free()) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "registry full (pack needs %u entries, %u free)", count, qv_res_entries_free());
    return false;
  }
  // A pack whose flags are zero or whose offset lies outside the file still loads, only without
  // metadata. With a size of 1000 and an offset of 900 the region is the last 100 bytes.
  bool has_meta = h.meta_flags != 0 && h.meta_offset > 0 && h.meta_offset < size;
  uint32_t meta_size = has_meta ? (uint32_t)(size - h.meta_offset) : 0;
  uint8_t* meta = nullptr;
  if (has_meta) {
    // The metadata gets its own copy, which stays when the blob is released, so a reload only has
    // to bring back the blob.
    meta = (uint8_t*)malloc(meta_size);
    if (!meta) return refuse("out of memory for the pack metadata");
    memcpy(meta, bytes + h.meta_offset, meta_size);
  }
  uint8_t* blob = bytes;
  // Borrowed bytes are copied because entries keep offsets into the blob long after the caller's
  // buffer may be gone. Owned bytes are adopted as they are.
  if (!owned) {
    blob = (uint8_t*)malloc(size ? size : 1);
    if (!blob) {
      free(meta);
      return refuse("out of memory for the pack blob");
    }
    memcpy(blob, bytes, size);
  }
  for (uint32_t i = 0; i < count; ++i) {
    qv_pack_entry pe;
    qv_pack_read_entry(blob, i, &pe);
    uint16_t index = qv_res_take_entry("qv_resource_parse_pack");
    g_parse_scratch[i] = index;
    ResEntry* e = &g_res.entries[index];
    e->id = pe.id;
    e->offset = pe.data_offset;
    e->size = pe.data_size;
    e->format_version = pe.format_version;
    e->type = pe.type;
    e->pack = (uint8_t)qv_res_pack_slot(p);
    // Stored relative to the metadata copy: an entry offset of 960 with the region at 900 becomes
    // 60. When the test fails the entry keeps QV_RES_NO_META from qv_res_take_entry.
    if (has_meta && pe.meta_offset != 0 && pe.meta_offset >= h.meta_offset) e->meta_offset = pe.meta_offset - h.meta_offset;
    // Same bytes under another entry of this pack: activate once, share the
    // value. The type must match too, or a mesh could stand in for a texture.
    for (uint32_t j = 0; j < i; ++j) {
      const ResEntry* o = &g_res.entries[g_parse_scratch[j]];
      // Duplicates are passed over as originals, so `dup_of` always names a real one. With three
      // equal entries A, B and C, both B and C point at A, and activate_entry never has to follow
      // a longer chain.
      if (!o->duplicate && o->offset == e->offset && o->size == e->size && o->type == e->type) {
        e->duplicate = true;
        e->dup_of = g_parse_scratch[j];
        break;
      }
    }
    // Raw entries have no activation step: they count as active at once with value 0, and readers
    // take their bytes straight from the blob.
    e->state = e->type == QV_RESOURCE_RAW ? QV_ENTRY_ACTIVE : QV_ENTRY_NOT_ACTIVATED;
  }
  p->blob = blob;
  p->blob_size = (uint32_t)size;
  p->meta = meta;
  p->meta_size = meta_size;
  p->meta_flags = has_meta ? h.meta_flags : 0;
  p->entry_count = count;
  p->parsed = true;
  // Size and CRC are remembered as the identity of the file, which qv_res_take_reload compares
  // when the blob has to come back.
  p->parsed_size = (uint32_t)size;
  p->parsed_crc = h.crc;
  p->loaded = p->total = (uint32_t)size;
  p->state = QV_PACK_READY;
  p->needs_activation = true;
  p->last_activity_ms = qv_res_now_ms();
  g_res.rebuild_pending = true;
  return true;
}

bool qv_res_parse(ResPack* p, uint8_t* bytes, size_t size, bool owned) {
  bool ok = parse_into(p, bytes, size, owned);
  // With `owned` set the bytes are spoken for either way: the pack holds them on success and they
  // are freed here on failure. The caller must not free them.
  if (!ok && owned) free(bytes);
  return ok;
}

int qv_resource_parse_pack(uint32_t pack_id, const uint8_t* bytes, size_t size) {
  qv_res_require_init("qv_resource_parse_pack");
  ResPack* p = qv_res_find_pack(pack_id);
  if (!p) {
    refuse("parse_pack not mounted");
    return QV_RESOURCE_ERROR;
  }
  // Dropping const is only for the shared signature; with `owned` false the bytes are read and
  // copied, neither written nor freed.
  return qv_res_parse(p, (uint8_t*)bytes, size, false) ? QV_RESOURCE_OK : QV_RESOURCE_ERROR;
}

// A reload after the blob was released: the entries keep their offsets, so
// only the very same file may come back.
bool qv_res_take_reload(ResPack* p, uint8_t* bytes, uint32_t size) {
  char msg[QV_LOG_MESSAGE_CAP];
  qv_pack_header h;
  // This function owns `bytes` on every path: it frees them or hands them to the pack. The size is
  // compared first, as a mismatch settles the matter without computing a CRC.
  if (size != p->parsed_size) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "pack 0x%08X reload refused: file is %u bytes, was %u when first loaded", p->id, size,
           p->parsed_size);
    free(bytes);
    return false;
  }
  // `h` is read only once the check has passed, since the order of the two conditions guards it.
  if (!qv_pack_check(bytes, size, &h, msg, sizeof msg) || h.crc != p->parsed_crc) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "pack 0x%08X reload refused: file contents changed since the first load", p->id);
    free(bytes);
    return false;
  }
  if (p->blob) {
    // Loaded again while the first copy is still here: keep that one, since
    // consumers of pinned resources may point into it. The bytes are equal.
    free(bytes);
  } else {
    p->blob = bytes;
    p->blob_size = size;
  }
  p->state = QV_PACK_READY;
  // Lets entries reset by an invalidation activate from the returned bytes. Entries that are still
  // active are skipped by their state, so they are not activated twice.
  p->needs_activation = true;
  p->last_activity_ms = qv_res_now_ms();
  // Handles that need the blob may have passed this pack over while it was gone, so they are
  // resolved again.
  g_res.rebuild_pending = true;
  return true;
}

// >>virtual registrations
static ResPack* virtual_pack(uint32_t pack_id, const char* not_found, const char* not_virtual) {
  ResPack* p = qv_res_find_pack(pack_id);
  if (!p) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "%s", not_found);
    return nullptr;
  }
  if (!p->is_virtual) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "%s", not_virtual);
    return nullptr;
  }
  return p;
}

static int32_t find_entry(uint32_t slot, uint64_t resource_id) {
  // Linear over the used range of the registry. The slot has to match as well, because other packs
  // may carry the same resource id.
  for (uint32_t i = 0; i < g_res.entry_high; ++i) {
    const ResEntry* e = &g_res.entries[i];
    if (e->in_use && e->pack == slot && e->id == resource_id) return (int32_t)i;
  }
  return -1;
}

int qv_resource_register(uint32_t pack_id, uint64_t resource_id, uint8_t type, uint32_t value) {
  qv_res_require_init("qv_resource_register");
  ResPack* p = virtual_pack(pack_id, "register pack not found", "register on non-virtual pack");
  if (!p) return QV_RESOURCE_ERROR;
  // Zero stands for "no value" in qv_resource_value, so it cannot be registered.
  if (value == 0) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "register with value 0");
    return QV_RESOURCE_ERROR;
  }
  uint32_t slot = qv_res_pack_slot(p);
  int32_t found = find_entry(slot, resource_id);
  uint16_t index;
  if (found >= 0) {
    index = (uint16_t)found;
    ResEntry* e = &g_res.entries[index];
    // Registering the same type and value again changes nothing, so handles keep their version and
    // no hooks run.
    if (e->type == type && e->value == value) return QV_RESOURCE_OK;
    // Detaching before the overwrite lets the release hook see the old value. The next rebuild
    // attaches the handle to the new one.
    qv_res_detach_entry(index);
  } else {
    index = qv_res_take_entry("qv_resource_register");
    p->entry_count++;
  }
  ResEntry* e = &g_res.entries[index];
  e->id = resource_id;
  e->type = type;
  e->value = value;
  e->pack = (uint8_t)slot;
  e->state = QV_ENTRY_ACTIVE;
  g_res.activation_counter++;
  g_res.rebuild_pending = true;
  return QV_RESOURCE_OK;
}

int qv_resource_unregister(uint32_t pack_id, uint64_t resource_id) {
  qv_res_require_init("qv_resource_unregister");
  ResPack* p = virtual_pack(pack_id, "unregister pack not found", "unregister on non-virtual pack");
  if (!p) return QV_RESOURCE_ERROR;
  int32_t found = find_entry(qv_res_pack_slot(p), resource_id);
  // An id that is not there counts as success, so callers may unregister twice.
  if (found < 0) return QV_RESOURCE_OK;
  // The entry is detached before it is freed, because detaching still reads it. The value itself
  // is left alone, as it belongs to whoever registered it.
  qv_res_detach_entry((uint16_t)found);
  qv_res_free_entry((uint16_t)found);
  p->entry_count--;
  g_res.rebuild_pending = true;
  return QV_RESOURCE_OK;
}

// >>invalidation
void qv_resource_invalidate_type(uint8_t type) {
  qv_res_require_init("qv_resource_invalidate_type");
  if (type >= QV_RESOURCE_MAX_TYPES) qv_fatal("qv_resource_invalidate_type", "type must be below 8");
  const ResType* t = &g_res.types[type];
  if (!t->activate) return;  // nothing could activate the entries again
  // Handles first, while the values they hold are still alive.
  qv_res_detach_type(type);
  for (uint32_t i = 0; i < g_res.entry_high; ++i) {
    ResEntry* e = &g_res.entries[i];
    if (!e->in_use || e->type != type) continue;
    ResPack* p = &g_res.packs[e->pack];
    // Failed entries pass this test too, so invalidating a type also gives them another try.
    if (p->is_virtual || e->state == QV_ENTRY_NOT_ACTIVATED) continue;
    if (e->state == QV_ENTRY_ACTIVE && e->value && !e->duplicate && t->deactivate) t->deactivate(e->value);
    e->state = QV_ENTRY_NOT_ACTIVATED;
    e->value = 0;
    // The new value is a new offer, so a resolve hook that refused the old one is asked again.
    e->refused = false;
    p->needs_activation = true;
    // Activation reads the blob; a released one has to come back first.
    if (!p->blob && p->state == QV_PACK_READY) qv_res_schedule_reload(p);
  }
  g_res.rebuild_pending = true;
}

// >>settings
int qv_resource_set_priority(uint32_t pack_id, int16_t priority) {
  qv_res_require_init("qv_resource_set_priority");
  ResPack* p = qv_res_find_pack(pack_id);
  if (!p) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "set_priority pack not found");
    return QV_RESOURCE_ERROR;
  }
  if (p->priority != priority) {
    p->priority = priority;
    g_res.rebuild_pending = true;
  }
  return QV_RESOURCE_OK;
}

int qv_resource_set_blob_policy(uint32_t pack_id, uint8_t policy, uint32_t release_delay_ms) {
  qv_res_require_init("qv_resource_set_blob_policy");
  if (policy != QV_BLOB_KEEP && policy != QV_BLOB_AUTO) qv_fatal("qv_resource_set_blob_policy", "unknown blob policy");
  ResPack* p = qv_res_find_pack(pack_id);
  if (!p) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "set_blob_policy pack not found");
    return QV_RESOURCE_ERROR;
  }
  p->blob_policy = policy;
  p->release_delay_ms = release_delay_ms;
  // The idle time counts from the change of policy, so a pack that has long been quiet is not
  // released on the next poll. A delay of 0 keeps the blob even under QV_BLOB_AUTO.
  p->last_activity_ms = qv_res_now_ms();
  return QV_RESOURCE_OK;
}

void qv_resource_set_budget(float ms) {
  qv_res_require_init("qv_resource_set_budget");
  g_res.budget_ms = ms > 0.0f ? ms : 0.0f;  // NaN and negatives: unlimited
}

void qv_resource_set_retry_limits(uint32_t give_up_after_ms, bool fail_when_absent) {
  qv_res_require_init("qv_resource_set_retry_limits");
  g_res.retry_give_up_ms = give_up_after_ms;
  g_res.fail_when_absent = fail_when_absent;
}

const char* qv_resource_pack_failure(uint32_t pack_id) {
  qv_res_require_init("qv_resource_pack_failure");
  const ResPack* p = qv_res_find_pack(pack_id);
  return p && p->state == QV_PACK_FAILED ? p->failure : "";
}

void qv_resource_set_retry(uint32_t max_attempts, uint32_t first_delay_ms, uint32_t max_delay_ms) {
  qv_res_require_init("qv_resource_set_retry");
  g_res.retry_max_attempts = max_attempts;
  g_res.retry_first_ms = first_delay_ms;
  g_res.retry_max_ms = max_delay_ms;
}

// >>queries
uint8_t qv_resource_pack_state(uint32_t pack_id) {
  // Unknown packs also report MOUNTED, so this state alone does not prove that the pack exists.
  if (!g_res.initialized) return QV_PACK_MOUNTED;
  const ResPack* p = qv_res_find_pack(pack_id);
  return p ? p->state : (uint8_t)QV_PACK_MOUNTED;
}

void qv_resource_pack_progress(uint32_t pack_id, uint32_t* loaded, uint32_t* total) {
  const ResPack* p = g_res.initialized ? qv_res_find_pack(pack_id) : nullptr;
  if (loaded) *loaded = p ? p->loaded : 0;
  if (total) *total = p ? p->total : 0;
}

void qv_resource_dump_pack(uint32_t pack_id) {
  qv_res_require_init("qv_resource_dump_pack");
  const ResPack* p = qv_res_find_pack(pack_id);
  if (!p) {
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "dump_pack: not mounted");
    return;
  }
  qv_log(QV_LOG_INFO, QV_RES_TAG, "  Pack 0x%08X  prio=%d  state=%d  blob=%s (%u bytes)", p->id, p->priority, p->state,
         p->blob ? "yes" : "no", p->blob_size);
  // The listing comes from the table inside the blob, not from the registry, so virtual packs and
  // released blobs show only the summary line.
  if (!p->blob) {
    qv_log(QV_LOG_INFO, QV_RES_TAG, "  (no blob data to dump)");
    return;
  }
  // The blob passed the checks at parse time, so its table is in bounds.
  uint32_t count = qv_le_u16(p->blob + 10);
  for (uint32_t i = 0; i < count; ++i) {
    qv_pack_entry e;
    qv_pack_read_entry(p->blob, i, &e);
    qv_log(QV_LOG_INFO, QV_RES_TAG, "    [%u] 0x%016llX  %-8s  %u bytes", i, (unsigned long long)e.id,
           qv_resource_type_name(e.type), e.data_size);
  }
}

// >>tooling
uint32_t qv_resource_pack_count(void) {
  uint32_t n = 0;
  if (!g_res.initialized) return 0;
  for (uint32_t i = 0; i < QV_RESOURCE_MAX_PACKS; ++i) n += g_res.packs[i].in_use ? 1 : 0;
  return n;
}

uint32_t qv_resource_entry_count(void) { return g_res.initialized ? g_res.entry_used : 0; }

bool qv_resource_pack_info_at(uint32_t index, qv_resource_pack_info* out) {
  if (!g_res.initialized || !out) return false;
  for (uint32_t i = 0; i < QV_RESOURCE_MAX_PACKS; ++i) {
    const ResPack* p = &g_res.packs[i];
    if (!p->in_use) continue;
    // Counts only slots in use: with slots 0 and 2 mounted, index 1 gives slot 2. An index past
    // the last pack falls out of the loop and returns false.
    if (index-- != 0) continue;
    *out = qv_resource_pack_info{};
    out->pack_id = p->id;
    out->priority = p->priority;
    out->state = p->state;
    out->source_kind = p->source_kind;
    out->is_virtual = p->is_virtual;
    out->mount_seq = p->mount_seq;
    out->attempts = p->attempts;
    out->retry_delay_ms = p->retry_delay_ms;
    out->blob_size = p->blob ? p->blob_size : 0;
    out->entry_count = p->entry_count;
    out->pins = p->pins;
    out->blob_policy = p->blob_policy;
    out->release_delay_ms = p->release_delay_ms;
    // Points into the slot rather than at a copy, so a later load or unmount of the pack changes
    // the text behind it.
    out->path = p->path;
    return true;
  }
  return false;
}

bool qv_resource_entry_info_at(uint32_t index, qv_resource_entry_info* out) {
  if (!g_res.initialized || !out) return false;
  for (uint32_t i = 0; i < g_res.entry_high; ++i) {
    const ResEntry* e = &g_res.entries[i];
    if (!e->in_use) continue;
    // The index is a position among entries in use, not a registry index, so it shifts when
    // entries are added or freed.
    if (index-- != 0) continue;
    out->resource_id = e->id;
    out->pack_id = g_res.packs[e->pack].id;
    out->data_offset = e->offset;
    out->data_size = e->size;
    out->value = e->value;
    out->format_version = e->format_version;
    out->type = e->type;
    out->state = e->state;
    out->duplicate = e->duplicate;
    return true;
  }
  return false;
}
