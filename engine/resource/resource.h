// Quorvane pack manager and resource registry.
//
// Mounts asset packs (.qvpack files), loads them through the file or the
// stream I/O source with retries and back-off, validates them, keeps one
// registry of every resource they hold, and turns resource ids requested by
// the game into live values (GPU handles and the like) through per-type
// activation callbacks, spread over frames within a time budget. When several
// mounted packs hold the same resource, the highest priority wins; equal
// priorities go to the pack mounted last.
//
// It does not decode blobs (the type callbacks do), never touches the GPU and
// never runs work on another thread: the file source reads the whole file when
// the request is issued and reports completion on the next poll.
//
// Capacities: 16 packs, 2048 registry entries, 2048 resource handles (found
// through 4096 hash slots), 8 type slots, 8 requests per I/O source.
//
// Error policy: anything a pack file or a stream can cause is logged with the
// tag "resource" and returned as QV_RESOURCE_ERROR (2); the pack goes to the
// failed state and values stay 0. Contract violations (a 17th pack, a handle
// table overflow, a resource requested with two types, a second different
// activation pair for a type, a rebuild that does not settle) stop the process
// through qv_fatal. Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/resource/resource_id.h"

// >>constants
enum {
  QV_RESOURCE_OK = 0,
  QV_RESOURCE_ERROR = 2,
};

enum {
  QV_RESOURCE_MAX_PACKS = 16,
  QV_RESOURCE_MAX_ENTRIES = 2048,
  QV_RESOURCE_MAX_HANDLES = 2048,
  QV_RESOURCE_HASH_SLOTS = 4096,
  QV_RESOURCE_MAX_TYPES = 8,
  QV_RESOURCE_IO_REQUESTS = 8,
  QV_RESOURCE_PATH_CAP = 256,  // 255 bytes and the terminator
  QV_RESOURCE_REBUILD_ROUNDS = 4,
};

// Resource types (a byte in the pack). Other values up to 7 are free for
// engine modules (fonts use 5, atlases 6).
enum {
  QV_RESOURCE_MESH = 1,
  QV_RESOURCE_TEXTURE = 2,
  QV_RESOURCE_SHADER = 3,
  QV_RESOURCE_RAW = 4,
};

// Pack states; the game treats QV_PACK_READY as loaded and QV_PACK_FAILED as
// failed. QV_PACK_MOUNTED also covers "waiting for a retry".
enum {
  QV_PACK_MOUNTED = 0,
  QV_PACK_LOADING = 1,
  QV_PACK_STREAMING = 2,
  QV_PACK_READY = 4,
  QV_PACK_FAILED = 5,
};

// Source kinds of a pack.
enum {
  QV_PACK_SOURCE_NONE = 0,
  QV_PACK_SOURCE_FILE = 1,
  QV_PACK_SOURCE_STREAM = 2,
};

// Entry activation states.
enum {
  QV_ENTRY_NOT_ACTIVATED = 0,
  QV_ENTRY_FAILED = 1,
  QV_ENTRY_ACTIVE = 3,
};

// Blob policies.
enum {
  QV_BLOB_KEEP = 0,  // the pack file stays in memory while mounted
  QV_BLOB_AUTO = 1,  // freed after the release delay of idleness, unless pinned
};

// Type flags.
enum {
  QV_RESOURCE_FLAG_RESOLVE = 1u << 0,  // resolution needs the resolve hook's consent
  QV_RESOURCE_FLAG_PIN_BLOB = 1u << 1,  // a resolved handle pins its pack's blob
};

// Defaults set by qv_resource_init.
#define QV_RESOURCE_DEFAULT_BUDGET_MS 8.0f
#define QV_RESOURCE_DEFAULT_RETRY_FIRST_MS 500u
#define QV_RESOURCE_DEFAULT_RETRY_MAX_MS 10000u

// Handle: index 1..2048 in the low 16 bits, generation in the high 16 bits;
// 0 is never issued. Handles live until shutdown; a handle from before a
// shutdown is stale afterwards.
typedef uint32_t qv_resource_handle;

// >>type callbacks
// Turns the blob bytes of one resource into a value (0 = failure, not retried
// until the type is invalidated).
typedef uint32_t (*qv_resource_activate_fn)(const uint8_t* blob, uint32_t size);
typedef void (*qv_resource_deactivate_fn)(uint32_t value);
// Called when a handle gains a resolution; with QV_RESOURCE_FLAG_RESOLVE a
// false return refuses the entry for this handle (the next candidate is tried).
// `blob` is the resource's bytes in its pack, null when the pack has none.
typedef bool (*qv_resource_resolve_fn)(const uint8_t* blob, uint32_t size, uint32_t value, void** user_slot);
// Called when a handle loses its resolution; `blob` is null once the pack's
// blob has been freed.
typedef void (*qv_resource_release_fn)(const uint8_t* blob, uint32_t size, uint32_t value, void** user_slot);
// Called after a rebuild for every handle whose resolution changed (value 0
// and a null blob when it lost it).
typedef void (*qv_resource_changed_fn)(const uint8_t* blob, uint32_t size, qv_resource_handle handle, uint32_t value);

// The activate/deactivate pair of a type can be set once; the same pair again
// is accepted, a different one aborts. `type` must be below 8.
void qv_resource_set_type_callbacks(uint8_t type, qv_resource_activate_fn activate, qv_resource_deactivate_fn deactivate);
void qv_resource_set_type_hooks(uint8_t type, qv_resource_resolve_fn resolve, qv_resource_release_fn release);
void qv_resource_set_type_changed(uint8_t type, qv_resource_changed_fn changed);
void qv_resource_set_type_flags(uint8_t type, uint32_t flags);

// >>I/O sources
// The request pools of the two sources, eight requests each. Initialised
// before the pack manager and shut down after it (start-up: stream, file;
// shut-down: file, stream). Shutting a source down cancels its requests.
void qv_resource_io_file_init(void);
void qv_resource_io_file_shutdown(void);
void qv_resource_io_stream_init(void);
void qv_resource_io_stream_shutdown(void);

enum {
  QV_STREAM_PENDING = 0,
  QV_STREAM_DONE = 1,
  QV_STREAM_FAILED = 2,
};

// A stream source (not used by the game). The pack manager calls `open` when
// it issues a request (false: the attempt fails and is retried like a missing
// file), `poll` once per frame until it reports DONE or FAILED, then `read`
// once to copy the `total` bytes, and `close` when the request ends or is
// cancelled. `close` may be null.
typedef struct qv_resource_stream {
  bool (*open)(void* user);
  int32_t (*poll)(void* user, uint32_t* loaded, uint32_t* total);
  bool (*read)(void* user, uint8_t* dst, uint32_t size);
  void (*close)(void* user);
  void* user;
} qv_resource_stream;

// >>lifecycle
void qv_resource_init(void);
void qv_resource_shutdown(void);
bool qv_resource_initialized(void);

// Milliseconds for retries, the activation budget and blob release. Default:
// qv_time_now() × 1000. Null restores the default (tests inject a fake).
typedef struct qv_resource_clock {
  double (*now_ms)(void* user);
  void* user;
} qv_resource_clock;
void qv_resource_set_clock(const qv_resource_clock* clock);

// >>packs
int qv_resource_mount(uint32_t pack_id, int16_t priority);
// A pack that only holds values given through qv_resource_register.
int qv_resource_mount_virtual(uint32_t pack_id, int16_t priority);
int qv_resource_unmount(uint32_t pack_id);
// Starts reading the file (path up to 255 bytes). The pack must be mounted,
// not virtual and not loading.
int qv_resource_load_file(uint32_t pack_id, const char* path);
// Same with a stream source; `source` is copied, its `user` must outlive the load.
int qv_resource_load_stream(uint32_t pack_id, const qv_resource_stream* source);
// Validates a pack held in memory and registers its resources; the pack keeps
// a copy of the bytes. Loads through qv_resource_load_* parse on their own.
int qv_resource_parse_pack(uint32_t pack_id, const uint8_t* bytes, size_t size);
int qv_resource_set_priority(uint32_t pack_id, int16_t priority);
int qv_resource_set_blob_policy(uint32_t pack_id, uint8_t policy, uint32_t release_delay_ms);
// QV_PACK_* state, QV_PACK_MOUNTED (0) when not mounted.
uint8_t qv_resource_pack_state(uint32_t pack_id);
// Why the pack's last load failed ("PATH: no file there", "CRC32 mismatch"),
// "" when it has not failed or is not mounted.
const char* qv_resource_pack_failure(uint32_t pack_id);
// Bytes loaded and total of the current load (both 0 before anything is known).
void qv_resource_pack_progress(uint32_t pack_id, uint32_t* loaded, uint32_t* total);
void qv_resource_dump_pack(uint32_t pack_id);

// Virtual packs only: adds or updates a resource with a ready-made value
// (non-zero), active at once. The registrant keeps ownership of the value.
int qv_resource_register(uint32_t pack_id, uint64_t resource_id, uint8_t type, uint32_t value);
int qv_resource_unregister(uint32_t pack_id, uint64_t resource_id);

// >>settings
// Activation budget per poll in ms; 0 or less = unlimited.
void qv_resource_set_budget(float ms);
// max_attempts 0 = unlimited, 1 = never retry.
void qv_resource_set_retry(uint32_t max_attempts, uint32_t first_delay_ms, uint32_t max_delay_ms);
// Limits for an installation whose packs must be there (the defaults, 0 and
// false, retry as set above without end): a load still failing
// `give_up_after_ms` after its first attempt fails ("... FAILED after %d
// attempts in %u s (reason)"); with `fail_when_absent` a file that is plainly
// not there (nothing at the path, a folder, a FIFO or device, a loop of
// links) fails at once ("pack 0x%08X: cannot read PATH (reason)").
void qv_resource_set_retry_limits(uint32_t give_up_after_ms, bool fail_when_absent);

// >>handles
// Returns the handle of `resource_id`, creating it on first request. The same
// id with another type aborts. Values appear after the next poll.
qv_resource_handle qv_resource_request(uint64_t resource_id, uint8_t type);
qv_resource_handle qv_resource_find(uint64_t resource_id);
// The queries below accept 0 and stale handles and answer 0 / false / null.
uint32_t qv_resource_value(qv_resource_handle handle);
bool qv_resource_is_active(qv_resource_handle handle);
uint8_t qv_resource_type(qv_resource_handle handle);
void* qv_resource_user_slot(qv_resource_handle handle);
// Changes whenever the handle's resolution changes.
uint32_t qv_resource_version(qv_resource_handle handle);
// Type 4 data without its 8-byte prefix, while its pack's blob is present.
const uint8_t* qv_resource_raw(qv_resource_handle handle, uint32_t* size);
// The bytes of the metadata record `key` of the handle's resource.
const uint8_t* qv_resource_meta(qv_resource_handle handle, uint64_t key, uint32_t* length);
// Counts activations and resolution changes; consumers that cache lookups
// re-check when it moves.
uint32_t qv_resource_activation_counter(void);

// Deactivates every active entry of `type` in non-virtual packs so that it is
// activated again from its blob (after the GPU context was rebuilt). Entries
// whose activation failed get another try too.
void qv_resource_invalidate_type(uint8_t type);

// One frame step: I/O completion and retries, activation within the budget,
// blob release, then the rebuild of handle resolutions.
void qv_resource_poll(void);

// >>tooling
typedef struct qv_resource_pack_info {
  uint32_t pack_id;
  int16_t priority;
  uint8_t state;
  uint8_t source_kind;
  bool is_virtual;
  uint32_t mount_seq;
  uint32_t attempts;
  uint32_t retry_delay_ms;
  uint32_t blob_size;  // 0 when no blob is in memory
  uint32_t entry_count;
  uint32_t pins;
  uint8_t blob_policy;
  uint32_t release_delay_ms;
  const char* path;  // empty unless loaded from a file
} qv_resource_pack_info;

typedef struct qv_resource_entry_info {
  uint64_t resource_id;
  uint32_t pack_id;
  uint32_t data_offset;
  uint32_t data_size;
  uint32_t value;
  uint16_t format_version;
  uint8_t type;
  uint8_t state;  // QV_ENTRY_*
  bool duplicate;
} qv_resource_entry_info;

uint32_t qv_resource_pack_count(void);
uint32_t qv_resource_entry_count(void);
uint32_t qv_resource_handle_count(void);
// index < the matching count, in slot order; false past the end.
bool qv_resource_pack_info_at(uint32_t index, qv_resource_pack_info* out);
bool qv_resource_entry_info_at(uint32_t index, qv_resource_entry_info* out);
// "mesh", "texture", "shader", or "???".
const char* qv_resource_type_name(uint8_t type);
