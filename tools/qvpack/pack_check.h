// qvpack pack checker: the checks behind `qvpack verify` and the reading
// behind `qvpack list`. It applies the loader's parse rules (header, sizes,
// CRC-32, entry bounds) and then the writer's own guarantees (metadata
// records inside the region, entry metadata offsets on records of their
// resource, the "pack.header_crc" record, one entry per id, blob magic and
// version matching the entry's type and format version).
//
// Pure functions over bytes in memory; the first failed check is reported as
// one message and false.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct qvpack_check_entry {
  uint64_t id;
  uint32_t offset;
  uint32_t size;
  uint16_t version;
  uint8_t type;
  uint32_t meta_offset;
  // The "path" metadata record, or null/0 when the pack has none.
  const uint8_t* path;
  uint32_t path_length;
};

struct qvpack_check_result {
  uint16_t entry_count;
  uint32_t header_size;
  uint32_t total_size;
  uint32_t crc;
  uint32_t meta_offset;
  bool has_header_crc;
};

// Checks a whole pack file. `entries` (may be null) receives up to
// `entry_cap` entries.
bool qvpack_check_pack(const uint8_t* bytes, size_t size, qvpack_check_result* result, qvpack_check_entry* entries,
                       size_t entry_cap, char* err, size_t err_cap);

// Looks up a metadata record of a resource as the loader does: walk from the
// entry's metadata offset while the records belong to the resource.
bool qvpack_check_meta(const uint8_t* bytes, size_t size, uint32_t meta_region, uint32_t entry_meta_offset, uint64_t id,
                       const char* key, const uint8_t** value, uint32_t* length);
