// qvpack pack writer: collects finished blobs with their resource ids, types,
// format versions and metadata records, and lays them out as one pack file.
//
// Layout is a pure function of what was added and in which order: entries
// keep their order of addition, blobs follow in the same order, identical
// blobs of the same type and version share their bytes (the loader marks such
// entries as duplicates), metadata records follow per entry in order of
// addition. No timestamps, no host-dependent bytes.
//
// Capacity: QVPACK_MAX_ENTRIES entries, 8 metadata records each. Adding a
// resource id twice, id 0, or more entries than that is refused with a reason.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/qvpack/buf.h"

enum { QVPACK_MAX_META_PER_ENTRY = 8 };

struct qvpack_meta_record {
  uint64_t key;
  qvpack_buf value;
};

struct qvpack_entry {
  uint64_t id;
  uint8_t type;
  uint16_t version;
  qvpack_buf blob;
  qvpack_meta_record meta[QVPACK_MAX_META_PER_ENTRY];
  uint32_t meta_count;
};

struct qvpack_writer {
  qvpack_entry* entries;  // QVPACK_MAX_ENTRIES, allocated at init
  uint32_t count;
};

void qvpack_writer_init(qvpack_writer* w);
void qvpack_writer_free(qvpack_writer* w);

// Adds a resource; the blob bytes are copied. Returns the entry index, or -1
// with a reason (duplicate id, id 0, table full, blob over 4 GiB).
int qvpack_writer_add(qvpack_writer* w, uint64_t id, uint8_t type, uint16_t version, const uint8_t* blob, size_t size,
                      char* err, size_t err_cap);
// Adds a metadata record (key = XXH64 of the key text) to an entry.
bool qvpack_writer_add_meta(qvpack_writer* w, int entry, const char* key, const void* value, uint32_t length, char* err,
                            size_t err_cap);

// Lays the pack out into `out`. Fails only when the file would exceed 4 GiB.
bool qvpack_writer_finish(const qvpack_writer* w, qvpack_buf* out, char* err, size_t err_cap);

// Writes bytes to `path` through a temporary file beside it, synced and then
// renamed into place, so the target is never left half-written. Creates the
// target's folder when missing.
bool qvpack_write_file_atomic(const char* path, const uint8_t* data, size_t size, char* err, size_t err_cap);
