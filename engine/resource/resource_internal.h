// The pack manager's state record and the helpers its source files share.
// Private to engine/resource.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/resource/resource.h"

#define QV_RES_TAG "resource"

enum : uint16_t { QV_RES_NONE = 0xFFFF };  // no entry
enum : uint32_t { QV_RES_NO_META = 0xFFFFFFFFu };

struct ResPack {
  bool in_use;
  bool is_virtual;
  bool parsed;            // entries registered from a first load
  bool retry_pending;     // state 0 with a retry (or reload) due at retry_due_ms
  bool needs_activation;  // entries may wait for activation
  bool pin_warned;        // the pin warning of this pin episode was logged
  uint32_t id;
  int16_t priority;
  uint32_t mount_seq;
  uint8_t state;
  uint8_t source_kind;
  uint32_t request;
  uint32_t attempts;
  uint32_t retry_delay_ms;
  double retry_due_ms;
  double first_attempt_ms;  // when the current load began, for the retry time limit
  char failure[QV_RESOURCE_PATH_CAP + 128];  // why the last load failed, "" otherwise
  double last_activity_ms;
  uint8_t* blob;
  uint32_t blob_size;
  uint32_t parsed_size;  // size and CRC of the first load: a reload must match
  uint32_t parsed_crc;
  uint8_t* meta;
  uint32_t meta_size;
  uint32_t meta_flags;
  uint32_t loaded;
  uint32_t total;
  uint32_t entry_count;
  uint32_t pins;
  uint8_t blob_policy;
  uint32_t release_delay_ms;
  char path[QV_RESOURCE_PATH_CAP];
  qv_resource_stream stream;
};

struct ResEntry {
  bool in_use;
  bool duplicate;
  bool refused;  // the type's resolve hook refused it for its handle
  uint8_t pack;  // slot index
  uint8_t type;
  uint8_t state;
  uint16_t format_version;
  uint16_t dup_of;  // the original of a duplicate
  uint16_t chain;   // next candidate of the same handle during a rebuild
  uint64_t id;
  uint32_t offset;
  uint32_t size;
  uint32_t value;
  uint32_t meta_offset;  // relative to the metadata region, or QV_RES_NO_META
};

struct ResHandle {
  bool in_use;
  bool pinning;  // counted in its pack's pins
  bool changed;  // owes a "changed" notification
  uint8_t type;
  uint8_t pack;
  uint16_t entry;
  uint16_t chain_head;
  uint64_t id;
  uint32_t handle;
  uint32_t value;
  uint32_t version;
  void* user_slot;
};

struct ResType {
  qv_resource_activate_fn activate;
  qv_resource_deactivate_fn deactivate;
  qv_resource_resolve_fn resolve;
  qv_resource_release_fn release;
  qv_resource_changed_fn changed;
  uint32_t flags;
};

struct ResState {
  bool initialized;
  bool rebuild_pending;
  bool in_rebuild;
  uint32_t mount_counter;
  uint32_t activation_counter;
  ResPack packs[QV_RESOURCE_MAX_PACKS];
  ResEntry entries[QV_RESOURCE_MAX_ENTRIES];
  uint32_t entry_high;  // entries [0, entry_high) have been used
  uint32_t entry_used;
  uint32_t entry_free_hint;  // no freed entry below this index
  ResHandle handles[QV_RESOURCE_MAX_HANDLES + 1];  // index 0 unused
  uint16_t handle_free[QV_RESOURCE_MAX_HANDLES];
  uint32_t handle_free_top;
  uint32_t handle_count;
  uint16_t hash[QV_RESOURCE_HASH_SLOTS];  // handle index, 0 = empty
  ResType types[QV_RESOURCE_MAX_TYPES];
  float budget_ms;
  uint32_t retry_max_attempts;
  uint32_t retry_first_ms;
  uint32_t retry_max_ms;
  uint32_t retry_give_up_ms;  // 0: no time limit
  bool fail_when_absent;
};

extern ResState g_res;

// >>shared helpers
double qv_res_now_ms(void);
void qv_res_require_init(const char* function);
ResPack* qv_res_find_pack(uint32_t pack_id);
inline uint32_t qv_res_pack_slot(const ResPack* p) { return (uint32_t)(p - g_res.packs); }
// The resource's bytes in its pack's blob, or null (size 0) without a blob.
const uint8_t* qv_res_entry_blob(const ResEntry* e, uint32_t* size);
// Sets the pack back to state 0 with a load due now (its blob was released).
void qv_res_schedule_reload(ResPack* p);

// >>loading (packs.cpp)
// Issues the pack's I/O request: state 1, or state 5 with the error.
bool qv_res_issue_load(ResPack* p);
// The last parse refusal's text ("CRC32 mismatch"), for the pack's failure.
const char* qv_res_last_refusal(void);
// Validates `bytes` and registers the pack's entries. With `owned` the pack
// takes `bytes` (from malloc) and frees it on failure; otherwise it copies.
bool qv_res_parse(ResPack* p, uint8_t* bytes, size_t size, bool owned);
// Takes a reloaded file (owned) after the blob was released; refuses and
// frees one that differs from the first load.
bool qv_res_take_reload(ResPack* p, uint8_t* bytes, uint32_t size);

// >>registry entries
uint32_t qv_res_entries_free(void);
uint16_t qv_res_take_entry(const char* function);
void qv_res_free_entry(uint16_t index);

// >>handles and rebuild
void qv_res_reset_handles(void);
// Drops a handle's resolution: release hook, unpin, version change, changed
// notification owed, rebuild marked.
void qv_res_detach(ResHandle* h);
void qv_res_detach_pack(uint32_t slot);
void qv_res_detach_entry(uint16_t entry);
void qv_res_detach_type(uint8_t type);
void qv_res_detach_all(void);
void qv_res_run_rebuild(void);
